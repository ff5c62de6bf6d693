// The reader on a screen of twice the scale, 1280 x 1024 device pixels (640 x 512 of the
// window's): the first window inside the screen, and the tool bar's glyphs and the tree's
// pictures shown from pictures of twice their size.
#include "ShellFixtures.h"

#include "navigation/QBPagecontrol.h"
#include "platform/controls/Buttons.h"
#include "resources/QBResources.h"
#include "shell/TemplateClasses.h"
#include "shell/uQBviewMain.h"
#include "tests/support/EffectsRecorder.h"

#include <QScreen>

using namespace shelltest;

namespace {

TEST(DoubleScale, TheFirstWindowOfATemplateFor1xFitsTheScreen) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    QTemporaryDir Dir;
    const QString Path = Dir.filePath("book.qbf");
    WriteBook(Path, {{"|CONFIG", "CONTENTS=a.htm\n"},
                     {"|MAINFORM", TemplateResource("object Book: TForm\n  Width = 768\n"
                                                    "  Height = 600\n  object View: TFrameViewer\n"
                                                    "    Align = alClient\n  end\nend\n")},
                     {"|LANGUAGE", ""},
                     {"a.htm", "<p>Page A</p>"}});
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(Path, {});
    const QRect Screen = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(Screen.size(), QSize(640, 512));
    const QRect Frame = Main->Widget()->frameGeometry();
    EXPECT_TRUE(Screen.contains(Frame))
        << Frame.x() << "," << Frame.y() << " " << Frame.width() << " x " << Frame.height();
    EXPECT_TRUE(Effects.Messages.empty());
}

// Each opaque pixel of a glyph shows as its doubled picture gives it; the glyphs of the guide
// have slopes, where that differs from each pixel made a block.
TEST(DoubleScale, GlyphsAndTreePicturesShowFromPicturesOfTwiceTheSize) {
    TRecordingEffects Effects;
    TEffectsScope Scope(Effects);
    auto Main = std::make_unique<TFrmMain>(nullptr);
    Main->OpenFile(QBV_BINARY_DIR "/samples/guide.qbf", {});
    for (const char16_t* Name :
         {u"GOBACK", u"GONEXT", u"GODEFAULT", u"PRINT", u"INCFONT", u"DECFONT", u"ABOUT"}) {
        auto* B = dynamic_cast<TSpeedButton*>(Main->FindComponent(Name));
        ASSERT_NE(B, nullptr);
        const std::string Which = QString::fromUtf16(Name).toStdString();
        const QImage Shot = B->Widget()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Shot.size(), 2 * QSize(B->Width(), B->Height())) << Which;
        QRect Glyph, Text;
        B->CalcLayout(Glyph, Text);
        const QImage Double = DoublePicture(B->GlyphImage(B->Enabled() ? B->State() : bsDisabled));
        ASSERT_EQ(Double.size(), 2 * Glyph.size()) << Which;
        int Differ = 0, Opaque = 0;
        for (int Y = 0; Y < Double.height(); ++Y)
            for (int X = 0; X < Double.width(); ++X) {
                const QRgb P = Double.pixel(X, Y);
                if (qAlpha(P) != 255) continue;
                ++Opaque;
                Differ += Shot.pixel(2 * Glyph.left() + X, 2 * Glyph.top() + Y) != P;
            }
        EXPECT_GT(Opaque, 0) << Which;
        EXPECT_EQ(Differ, 0) << Which;
    }

    // The tree's icons at this scale are the pictures drawn at 32 x 32.
    TQBTreeView* Tree = Main->FPane->ContentTree();
    for (TTreeNode* Node = Tree->Items()->GetFirstNode(); Node; Node = Node->GetNext()) {
        // The node's image index is asked for as its icon is made.
        const QImage Shown = Tree->NodeIcon(Node)
                                 .pixmap(QSize(16, 16), 2.0)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        const QImage Drawn = QImage::fromData(TreeImageResource(Node->ImageIndex(), 2), "BMP")
                                 .convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(Drawn.size(), QSize(32, 32)) << Node->ImageIndex();
        ASSERT_EQ(Shown.size(), QSize(32, 32)) << Node->ImageIndex();
        for (int Y = 0; Y < 32; ++Y)
            for (int X = 0; X < 32; ++X) {
                const QRgb D = Drawn.pixel(X, Y);
                const bool Clear = QColor(D) == QColor(Qt::magenta);
                ASSERT_EQ(qAlpha(Shown.pixel(X, Y)) == 0, Clear)
                    << Node->ImageIndex() << " at " << X << "," << Y;
                if (!Clear) {
                    ASSERT_EQ(Shown.pixel(X, Y), D) << Node->ImageIndex();
                }
            }
    }
    EXPECT_TRUE(Effects.Messages.empty());
}

} // namespace

int main(int argc, char** argv) {
    return RunOnScreen(argc, argv, RegisterTemplateClasses, 640, 512, 2);
}
