// The template check reads templates into the reader's own main window: what the reader reads
// passes, what it refuses fails with its message, and the window made for it leaves no trace.
#include "shell/TemplateCheck.h"
#include "book/QBTemplate.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/Menus.h"
#include "platform/controls/OneInstance.h"
#include "platform/viewer/FramView.h"
#include "popup/uQBViewPopup.h"
#include "shell/QBViewHandlers.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/QtTestApp.h"
#include "tools/TextForm.h"

#include <QApplication>
#include <QFile>
#include <gtest/gtest.h>

// Turns short text forms into resource bytes and has them read as the main window's template. Most
// tests go through CheckWindowTemplate, which returns the problem's text, or nothing when the read
// succeeds. Two tests register the template classes and call ReadTemplate on a check window of
// their own, because they look at the components afterwards. The global FrmMain is shared by the
// whole program, and one test needs it null at its start, so a test that makes an ordinary window
// must also destroy it.
QBV_TEST_APPLICATION(QApplication);

namespace {

// A text that does not convert is recorded as a failure with the converter's message, and empty
// bytes are returned so that the caller can go on. ASSERT_TRUE is no choice here, since it cannot
// leave a function that returns a value.
QByteArray Resource(const QByteArray& Text) {
    TTextFormError Error;
    const std::optional<QByteArray> Bytes = TextFormToResource(Text, 0, &Error);
    EXPECT_TRUE(Bytes) << FormatTextFormError(Error).toStdString();
    return Bytes.value_or(QByteArray());
}

// Body has to consist of whole lines, the last one ended too, because the closing "end" is
// appended directly to it.
QByteArray Window(const QByteArray& Body) {
    return Resource("object FrmMain: TFrmMain\n" + Body + "end\n");
}

TEST(TemplateCheck, TheGuidesWindowReads) {
    // The path is joined to the source folder at compile time, so the test does not depend on the
    // directory it is started in.
    QFile File(QStringLiteral(QBV_SOURCE_DIR "/samples/guide/window.dfm"));
    ASSERT_TRUE(File.open(QIODevice::ReadOnly));
    const std::optional<QString> Problem = CheckWindowTemplate(Resource(File.readAll()), 0);
    EXPECT_FALSE(Problem) << Problem.value_or(QString()).toStdString();
}

TEST(TemplateCheck, WhatTheReaderRefusesFailsWithItsMessage) {
    struct TCase {
        const char* Name;
        const char* Body;
        const char* Message; // a part of the reader's message, or null when the read succeeds
    };
    // The first four rows separate name from class: "inherited" changes the component the window
    // already has, "object" with the same name clashes in any letter case, and a second component
    // of the same class under another name is accepted.
    const TCase Cases[] = {
        {"the window's own single-instance component, inherited",
         "  inherited OneInstance: TOneInstance\n    UseHaltToExit = False\n  end\n", nullptr},
        {"a new component named like the window's own",
         "  object OneInstance: TOneInstance\n  end\n",
         "A component named OneInstance already exists (OneInstance: TOneInstance"},
        {"a control named like it, in other letter case", "  object oneinstance: TButton\n  end\n",
         "A component named oneinstance already exists"},
        {"another single-instance component", "  object Second: TOneInstance\n  end\n", nullptr},
        {"a class outside the template class set", "  object Edit1: TEdit\n  end\n",
         "Class TEdit not found"},
        {"a handler the window publishes",
         "  object Go: TButton\n    OnClick = CommandButtonClick\n  end\n", nullptr},
        {"a menu item's handler",
         "  object Menu: TPopupMenu\n    object Item: TMenuItem\n      OnClick = "
         "VIEWMenuClick\n    end\n  end\n",
         nullptr},
        {"a published method with no event shape",
         "  object Go: TButton\n    OnClick = openfile\n  end\n", nullptr},
        {"the window's own events", "  OnCreate = FormDestroy\n  OnDestroy = FormCreate\n",
         nullptr},
        {"a handler the window does not publish",
         "  object Go: TButton\n    OnClick = NoSuchHandler\n  end\n", "NoSuchHandler"},
        {"a property path the font does not have",
         "  object Go: TButton\n    Font.Nope = 1\n  end\n", "Property Font.Nope does not exist"},
        {"an inherited component that does not exist", "  inherited Missing: TButton\n  end\n",
         "A component named Missing to inherit does not exist"},
        {"the frame viewer's ancestors and a plain menu",
         "  object Base: TFrameViewerBase\n    Align = alClient\n  end\n"
         "  object FV: TFVBase\n  end\n"
         "  object Plain: TMenu\n    object Item: TMenuItem\n      Caption = 'x'\n    end\n"
         "  end\n",
         nullptr},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const std::optional<QString> Problem = CheckWindowTemplate(Window(Case.Body), 0);
        // A row without a message expects success and must skip the checks below, which need a
        // problem to look into.
        if (!Case.Message) {
            EXPECT_FALSE(Problem) << Problem.value_or(QString()).toStdString();
            continue;
        }
        // The next line dereferences Problem, so a missing one has to end the test here; the
        // remaining rows are then not run.
        ASSERT_TRUE(Problem);
        EXPECT_TRUE(Problem->contains(QLatin1String(Case.Message))) << Problem->toStdString();
    }
    // Empty input has to count as a problem. Otherwise the empty bytes that Resource returns after
    // a failed conversion would look like a good template.
    const std::optional<QString> Empty = CheckWindowTemplate(QByteArray(), 0);
    ASSERT_TRUE(Empty);
    EXPECT_TRUE(Empty->startsWith("The resource header is missing")) << Empty->toStdString();
}

TEST(TemplateCheck, EveryHandlerOfTheTableMayBeNamed) {
    // The loop runs over the table itself, so a handler added there is covered without a change
    // here.
    for (const TMainWindowHandler& Handler : MainWindowHandlers()) {
        SCOPED_TRACE(Handler.Name);
        // Each handler is put on OnClick whatever its shape: the check accepts the name, and
        // whether it gets bound is a separate matter, tested below.
        const std::optional<QString> Problem =
            CheckWindowTemplate(Window(QByteArray("  object Go: TSpeedButton\n    OnClick = ") +
                                       Handler.Name + "\n  end\n"),
                                0);
        EXPECT_FALSE(Problem) << Problem.value_or(QString()).toStdString();
    }
}

// A template's event binds the handler of the table when its shape is the event's, and nothing
// otherwise.
TEST(TemplateCheck, AHandlerBindsByItsShape) {
    RegisterTemplateClasses();
    TFrmMain Main(nullptr, TFrmMain::TUse::TemplateCheck);
    TMemoryStream Bytes;
    // Three buttons name published methods, but only CommandButtonClick has the shape of OnClick.
    // The other two must be read without an error and leave their event empty.
    Bytes.Data() = Window("  object Go: TButton\n    OnClick = CommandButtonClick\n  end\n"
                          "  object NoShape: TButton\n    OnClick = LoadTopic\n  end\n"
                          "  object OtherShape: TButton\n    OnClick = ContentTreeChange\n  end\n"
                          "  object View: TFrameViewer\n    OnHotSpotTargetClick = "
                          "VIEWHotSpotTargetClick\n  end\n");
    ReadTemplate(Bytes, Main);
    // The result is dereferenced unchecked below, so only names of controls in the template above
    // may be passed.
    auto Button = [&](const char16_t* Name) {
        return dynamic_cast<TControl*>(Main.FindComponent(Name));
    };
    EXPECT_TRUE(Button(u"Go")->FOnClick);
    EXPECT_FALSE(Button(u"NoShape")->FOnClick);
    EXPECT_FALSE(Button(u"OtherShape")->FOnClick);
    auto* View = dynamic_cast<TFrameViewer*>(Main.FindComponent(u"View"));
    ASSERT_TRUE(View);
    // An empty event must stop the test before it is called below.
    ASSERT_TRUE(View->FOnHotSpotTargetClick);
    // Without a book the handler leaves the link to the viewer.
    bool Handled = true;
    // Handled goes in as true, so finding it false afterwards proves that the handler ran and set
    // it.
    View->FOnHotSpotTargetClick(View, QString(), "b.htm", Handled);
    EXPECT_FALSE(Handled);
}

TEST(TemplateCheck, TheCheckWindowLeavesTheProgramsWindowsAlone) {
    // The checks for null below mean something only if no earlier test left a window behind.
    ASSERT_EQ(FrmMain, nullptr);
    EXPECT_FALSE(CheckWindowTemplate(Window("  Caption = 'x'\n"), 0));
    EXPECT_EQ(FrmMain, nullptr);
    EXPECT_EQ(FrmPopup, nullptr);

    // An ordinary window enters itself in FrmMain; the check windows made while it lives must not
    // replace or clear that.
    TFrmMain Reader(nullptr);
    ASSERT_EQ(FrmMain, &Reader);
    // A refused template and an accepted one are both tried, since the check's window has to go
    // without a trace on either way out.
    EXPECT_TRUE(CheckWindowTemplate(Window("  object OneInstance: TOneInstance\n  end\n"), 0));
    EXPECT_FALSE(CheckWindowTemplate(Window("  object Go: TButton\n  end\n"), 0));
    EXPECT_EQ(FrmMain, &Reader);
}

TEST(TemplateCheck, TheCheckWindowsSingleInstanceComponentsNeverAct) {
    RegisterTemplateClasses();
    // The windows are made with new so that the check window can be deleted first, while the
    // reader's window still exists.
    auto* Main = new TFrmMain(nullptr, TFrmMain::TUse::TemplateCheck);
    // What the reader's window holds when the opening reads a template.
    ASSERT_TRUE(Main->OneInstance);
    ASSERT_TRUE(Main->FWinXP);
    EXPECT_FALSE(Main->OneInstance->MayAct());
    // What a hand-over would do: open or show the window.
    Main->OneInstance->InstanceStarted({"d:topic"});
    EXPECT_FALSE(Main->Widget()->isVisible());

    TMemoryStream Bytes;
    Bytes.Data() = Window("  object Second: TOneInstance\n  end\n");
    // A single-instance component made by the template must be held back just like the one the
    // window brings along.
    ReadTemplate(Bytes, *Main);
    auto* Second = dynamic_cast<TOneInstance*>(Main->FindComponent(u"Second"));
    ASSERT_TRUE(Second);
    EXPECT_FALSE(Second->MayAct());

    // The reader's own window, made meanwhile, keeps its hand-over.
    auto* Reader = new TFrmMain(nullptr);
    EXPECT_TRUE(Reader->OneInstance->MayAct());
    delete Main;
    delete Reader;
    // A window made after both deletions must be able to act again, so neither may leave a mark on
    // later windows.
    TFrmMain After(nullptr);
    EXPECT_TRUE(After.OneInstance->MayAct());
}

} // namespace
