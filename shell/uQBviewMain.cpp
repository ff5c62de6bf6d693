// The main window: start-up, the opening sequence, template binding, commands, links, page and
// picture requests, sounds, dragging and keys on the page.
#include "shell/uQBviewMain.h"

#include "book/QBTemplate.h"
#include "components/CodePage.h"
#include "dialogs/CustomDialogs.h"
#include "navigation/FTSearch.h"
#include "navigation/QBPagecontrol.h"
#include "platform/controls/Buttons.h"
#include "platform/controls/ComCtrls.h"
#include "platform/controls/Cursors.h"
#include "platform/controls/Menus.h"
#include "platform/controls/StdCtrls.h"
#include "platform/system/Effects.h"
#include "platform/system/EndSignals.h"
#include "platform/system/Sound.h"
#include "platform/viewer/FindBar.h"
#include "platform/viewer/FramView.h"
#include "platform/viewer/HtmlBrowser.h"
#include "platform/viewer/PageEngine.h"
#include "resources/QBResources.h"
#include "shell/QBViewHandlers.h"
#include "shell/QBViewRules.h"
#include "shell/WinXP.h"
#include "shell/WindowKeys.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPagedPaintDevice>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>
#include <sys/stat.h>

// Runs the reader's window from start to exit: it opens a book, reads the book's template into
// itself, connects the viewer, pane, status bar and buttons found there, and carries out commands.
// Start arguments, buttons and later starts lead to ExecCommand, which loads a page through
// LoadTopic and marks it in the pane through SyncTopic; the viewer then asks back for the bytes
// through the stream and image requests. Changing books needs CloseFile first, then
// ReleaseTemplate, and only then the new tables and book. FBusy keeps pane events out while a book
// or topic is being opened.
TFrmMain* FrmMain = nullptr;

namespace {

// Runs Step; a failure is dropped (an optional step of the opening). Ending the process is no
// failure and goes on up.
template <class F> void Optional(F&& Step) {
    try {
        Step();
    } catch (const EHalted&) {
        // Has to stand before the catch-all, which would otherwise swallow the halt and let the
        // opening carry on after the program was told to end.
        throw;
    } catch (...) {
    }
}

// Two names of one file: the file itself is compared, so that a relative and an absolute name
// of a book are one book and names that differ in letter case are two. A name of no file is
// the same as another only when both read alike once made absolute.
bool SameFile(const QString& A, const QString& B) {
    struct stat SA {};
    struct stat SB {};
    // Inode numbers are unique only within one device, so both numbers are compared. stat follows
    // symbolic links, so a link and the book it points to count as one book, and so do two hard
    // links.
    if (::stat(QFile::encodeName(A).constData(), &SA) == 0 &&
        ::stat(QFile::encodeName(B).constData(), &SB) == 0)
        return SA.st_dev == SB.st_dev && SA.st_ino == SB.st_ino;
    return QFileInfo(A).absoluteFilePath() == QFileInfo(B).absoluteFilePath();
}

// The timer of the splash window: CloseSplashForm tells it from a click by its class.
class TSplashTimer : public TComponent {
public:
    explicit TSplashTimer(TComponent* Owner) : TComponent(Owner) {}
    QTimer Timer;
};

// Components a closed book's window held, freed once the event loop that was running when the
// book closed has control again (not inside a modal loop of the next opening): the event that
// opened the next book may be one of theirs, and it must return into them.
class TReleasedComponents : public QObject {
public:
    explicit TReleasedComponents(QObject* Parent) : QObject(Parent) {}
    // Held by value, so the components inserted into it are freed together with this object,
    // whether by deleteLater or by its parent's destruction.
    TComponent Owner{nullptr};
};

// The splash picture: a click closes the splash.
class TSplashImage : public QLabel {
public:
    std::function<void()> OnClick;

protected:
    void mousePressEvent(QMouseEvent* Event) override {
        Event->accept();
        if (OnClick) OnClick();
    }
};

} // namespace

const TClassInfo& TFrmMain::StaticClassInfo() {
    static const TClassInfo Info("TFrmMain", &TForm::StaticClassInfo(), nullptr, {});
    return Info;
}

TFrmMain::TFrmMain(TComponent* Owner, TUse Use) : TForm(Owner), FUse(Use) {
    if (FUse == TUse::Reader)
        FrmMain = this;
    else
        FInert = std::make_unique<TOneInstance::TInert>(*this);
    DeclareFieldClass(TOneInstance::StaticClassInfo());
    for (const TMainWindowHandler& Handler : MainWindowHandlers()) {
        const QString Name = QString::fromLatin1(Handler.Name);
        if (Handler.Bind)
            PublishMethod<std::any>(Name, Handler.Bind(*this));
        else
            PublishName(Name);
    }

    TMemoryStream Description;
    Description.Data() = MainFormResource();
    ReadTemplate(Description, *this);
    OneInstance = dynamic_cast<TOneInstance*>(FindComponent(u"OneInstance"));
    if (FUse == TUse::TemplateCheck)
        CreateOwnComponents();
    else
        FKeys = new TWindowKeys(*this);
}

TFrmMain::~TFrmMain() {
    // A check window was never created, so it is not destroyed as the reader's window is: a
    // template may have bound its destruction event to any handler.
    if (FUse == TUse::TemplateCheck) return;
    delete FKeys;
    FKeys = nullptr;
    // The window's destruction releases the book, as closing the program does. A template may
    // have bound the event to another handler; whatever that handler raises must not end the
    // program in the middle of closing it (the book is freed with the window in any case).
    try {
        DoDestroy();
    } catch (...) {
    }
    if (FrmMain == this) FrmMain = nullptr;
    // What closed books left behind goes while the window is still whole.
    FReleased.reset();
}

void TFrmMain::CreateOwnComponents() {
    FWinXP = new TWinXP(this);
}

void TFrmMain::FormCreate(TObject*) {
    CreateOwnComponents();
    InstallHandCursors();
    // Without arguments the program's own file is opened as the book. With the arguments "reader",
    // "guide" and "d:start.htm", Args[1] gives the book "guide" and Args[2] the command
    // "d:start.htm".
    QString BookName = QCoreApplication::applicationFilePath();
    QString Command;
    const QStringList Args = QCoreApplication::arguments();
    if (Args.size() > 1) BookName = Args[1];
    if (Args.size() > 2) Command = Args[2];
    OpenFile(BookName, Command);
}

void TFrmMain::FormDestroy(TObject*) {
    CloseFile();
}

QByteArray TFrmMain::EntryName(const QString& Name) const {
    // Entry names are bytes in the book's code page, so the result depends on FTextCharset, which
    // OpenFile sets from the configuration. A name that cannot be written in that code page falls
    // back to UTF-8, so a lookup still gets some bytes instead of failing here.
    if (auto Bytes = EncodeBookText(Name, FTextCharset)) return *Bytes;
    return Name.toUtf8();
}

QString TFrmMain::BookText(const QByteArray& Bytes) const {
    return DecodeBookText(Bytes, FTextCharset);
}

QString TFrmMain::Lang(const QString& Key) const {
    const QByteArray K = EntryName(Key);
    // The key is its own fallback text: it comes back unchanged while no language table exists and
    // when the entry is missing or empty. That is why the messages of a failed opening can be
    // passed as whole English sentences.
    if (!FLanguage) return Key;
    const QByteArray Value = FLanguage->Value(K);
    return Value.isEmpty() ? Key : BookText(Value);
}

int TFrmMain::MessBox(const QString& Key, int Flags) {
    return Effects().MessageBox(Widget(), Lang(Key), Caption(), Flags);
}

void TFrmMain::EndProgram() {
    // A book that could not be opened is a failure to whatever started the reader.
    HaltProcess(1);
}

void TFrmMain::OpenFile(const QString& FileName, const QString& Command) {
    ShowScreenHourGlass(true);
    FBusy = true;
    // The splash and the prompts let the event loop run: a later start's hand-over waits until
    // this opening has ended, so that no opening starts inside it.
    struct THoldHandOvers {
        TOneInstance* Instance;
        bool Was;
        ~THoldHandOvers() {
            if (Instance) Instance->SetPaused(Was);
        }
    } Hold{OneInstance, OneInstance && OneInstance->Paused()};
    if (OneInstance) OneInstance->SetPaused(true);
    QString Cmd = Command;
    const bool SameBook =
        FileName.isEmpty() || (!FBookFileName.isEmpty() && SameFile(FileName, FBookFileName));
    if (!SameBook) {
        if (!FBookFileName.isEmpty()) {
            CloseFile();
            ReleaseTemplate();
        }
        FBookFileName = FileName;
        FTopicShown = false;
        // Topics of the closed book: a start command other than a display one must not find
        // them in the new book.
        FDefaultTopic.clear();
        FCurrentTopic.clear();
        // A book without CHARSET keeps the default character set, not the closed book's.
        FCharset = 0;
        FConfig = std::make_unique<TQBTable>();
        FLanguage = std::make_unique<TQBTable>();
        FBook = std::make_unique<TQBFile>();
        try {
            if (!FBook->Open(FileName, 0)) {
                // Named as it is; the template step would report only a missing template.
                ShowScreenHourGlass(false);
                const QString Problem = QFileInfo::exists(FileName)
                                            ? Lang("The file \"%1\" is not a book.")
                                            : Lang("The file \"%1\" does not exist.");
                Effects().Tell(Problem.arg(FileName));
                CustomMessageBox("Error", Problem.arg(FileName), mtError, MsgDlgButton(mbOK),
                                 {"OK"}, 0);
                EndProgram();
            }
            if (FBook->Version() > QBFileVersion) {
                ShowScreenHourGlass(false);
                MessBox("This viewer is not up-to-date. Please get a newer version.", MB_ICONERROR);
                EndProgram();
            }
            FConfig->LoadFromBytes(FBook->GetEntry("|CONFIG").Bytes());
            FTextCharset = BookCharset(*FConfig);
            // Found by its ASCII name; every other name folds by the book's own code page.
            FBook->SetCharset(FTextCharset);

            // The page engine of the template's viewers; the command line's choice wins. Another
            // reader ignores the key.
            if (!FEngineFromCommandLine)
                ChoosePageEngine(
                    EngineKindOf(BookText(FConfig->Value("ENGINE"))).value_or(TEngineKind::Text));
            try {
                FTemplateFrom = ComponentCount();
                FPlacedBySettings = false;
                SaveOwnProperties();
                ReadTemplate(FBook->GetEntry("|MAINFORM"), *this, FTextCharset);
                if (FConfig->IsOn("WINDOWMAXIMIZED")) {
                    SetWindowState(wsMaximized);
                } else {
                    SetWindowState(wsNormal);
                    if (!FConfig->Value("LEFT").isEmpty()) Optional([&] { Placement(); });
                }
            } catch (const EHalted&) {
                throw;
            } catch (...) {
                ShowScreenHourGlass(false);
                Effects().Tell("No form template defined");
                CustomMessageBox("Error", "No form template defined", mtError, MsgDlgButton(mbOK),
                                 {"OK"}, 0);
                EndProgram();
            }

            if (FBook->Exists("|MAINICON"))
                Optional([&] {
                    QImage Icon;
                    if (!Icon.loadFromData(FBook->GetEntry("|MAINICON").Bytes(), "ICO")) return;
                    QApplication::setWindowIcon(QIcon(QPixmap::fromImage(Icon)));
                    Widget()->setWindowIcon(QApplication::windowIcon());
                });
            if (FBook->Exists("|SPLASHBMP")) Optional([&] { ShowSplash(); });

            FLanguage->LoadFromBytes(FBook->GetEntry("|LANGUAGE").Bytes());

            // The caption is the title, and the task bar shows the caption. No application
            // display name is set: the platform would append it to every other window's title.
            SetCaption(BookText(FConfig->Value("TITLE")).left(255));

            ConnectMainForm();

            Optional([&] {
                const auto Charset = FConfig->Integer("CHARSET");
                if (!Charset) return;
                FCharset = uint8_t(*Charset & 0xFF);
                Font()->SetCharset(FCharset);
                if (FViewer) FViewer->SetCharSet(FCharset);
                if (FPane) FPane->Font()->SetCharset(FCharset);
            });

            Optional([&] {
                const QByteArray Splash = FConfig->Value("SPLASHWAV");
                if (!Splash.isEmpty() && FBook->Exists(Splash))
                    PlayWAV(&FBook->GetEntry(Splash), true);
            });

            FPageWav = FConfig->Value("PAGEWAV");
            FLocalLinkCoverWav = FConfig->Value("LOCALLINKCOVERWAV");
            FHttpLinkCoverWav = FConfig->Value("HTTPLINKCOVERWAV");
            FLocalLinkClickWav = FConfig->Value("LOCALLINKCLICKWAV");
            FHttpLinkClickWav = FConfig->Value("HTTPLINKCLICKWAV");

            if (!FConfig->Value("PASSWORD").isEmpty()) PasswordGate();
        } catch (const EHalted&) {
            throw;
        } catch (...) {
            ShowScreenHourGlass(false);
            MessBox("The document contains invalid data.", MB_ICONERROR);
            EndProgram();
        }

        if (FViewer) PageSettings();
        FSoundsReady = true;
        FDefaultTopic = BookText(FConfig->Value("CONTENTS"));
        if (Cmd.isEmpty()) Cmd = "d:" + FDefaultTopic;
    }

    if (!Widget()->isVisible()) FitFirstWindow();
    Show();
    BringToFront();
    // The keyboard starts on the page, not on the first button of a tool bar.
    if (!SameBook && FViewer && !Widget()->focusWidget())
        if (THTMLViewer* Page = FViewer->ActiveViewer())
            if (QWidget* Keys = Page->Engine().FocusWidget()) Keys->setFocus();
    // The splash stays above the window until it closes, also where no window manager keeps
    // stay-on-top windows on top.
    if (FSplashForm && FSplashForm->Widget()->isVisible()) FSplashForm->Widget()->raise();
    ShowScreenHourGlass(false);
    // The opening is over: its command runs as any later one does. A contents step it makes
    // raises the contents event, which a busy window would drop, leaving the entry selected and
    // its page not shown.
    FBusy = false;
    ExecCommand(Cmd);
}

void TFrmMain::Placement() {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) return;
    const int W = Screen->geometry().width(), H = Screen->geometry().height();
    const auto L = FConfig->Integer("LEFT");
    const auto T = FConfig->Integer("TOP");
    const auto Wi = FConfig->Integer("WIDTH");
    const auto He = FConfig->Integer("HEIGHT");
    if (!L || !T || !Wi || !He) return;
    SetBounds(PlacementPixels(*L, W), PlacementPixels(*T, H), PlacementPixels(*Wi, W),
              PlacementPixels(*He, H));
    // Placed by the book: the window manager must not choose another place when it shows.
    SetPosition(poDesigned);
    FPlacedBySettings = true;
}

void TFrmMain::FitFirstWindow() {
    if (FPlacedBySettings || WindowState() != wsNormal) return;
    const QScreen* Screen = QGuiApplication::primaryScreen();
    if (!Screen) return;
    const QRect Now(Left(), Top(), Width(), Height());
    const QRect Fitted = FirstWindowBounds(Now, Screen->availableGeometry());
    if (Fitted == Now) return;
    SetBounds(Fitted.x(), Fitted.y(), Fitted.width(), Fitted.height());
    // A window the window manager is to place still shows where the template put it when there
    // is no window manager, or one that keeps a program's place: that place must show it too.
    if (Position() == poDefault || Position() == poDefaultPosOnly) Widget()->move(Fitted.topLeft());
}

void TFrmMain::ShowSplash() {
    QImage Picture;
    // A picture that does not load throws before any window or timer has been made. The caller
    // runs this through Optional, so the book simply opens without a splash.
    if (!Picture.loadFromData(FBook->GetEntry("|SPLASHBMP").Bytes(), "BMP"))
        throw std::runtime_error("splash picture");
    FSplashForm = new TForm(nullptr);
    FSplashForm->SetBorderStyle(bsNone);
    FSplashForm->SetFormStyle(fsStayOnTop);
    auto* Image = new TSplashImage;
    // As a child of the form's client widget the picture is freed with the splash form and needs
    // no delete of its own.
    Image->setParent(FSplashForm->ClientWidget());
    Image->setPixmap(QPixmap::fromImage(Picture));
    Image->setGeometry(0, 0, Picture.width(), Picture.height());
    Image->OnClick = [this] { CloseSplashForm(nullptr); };
    const QScreen* Screen = QGuiApplication::primaryScreen();
    // Without a screen the picture's own size stands in, so the offsets below become 0. On a 1920
    // by 1080 screen a 400 by 300 picture is placed at (1920 - 400) / 2 = 760 and (1080 - 300) / 2
    // = 390.
    const QSize S = Screen ? Screen->geometry().size() : QSize(Picture.width(), Picture.height());
    FSplashForm->SetBounds((S.width() - Picture.width()) / 2, (S.height() - Picture.height()) / 2,
                           Picture.width(), Picture.height());
    // Owned by the main window and made after FTemplateFrom was taken, so ReleaseTemplate finds it
    // among the outgoing components and can stop it. The interval below is in milliseconds, which
    // gives two and a half seconds.
    auto* Timer = new TSplashTimer(this);
    Timer->Timer.setInterval(2500);
    QObject::connect(&Timer->Timer, &QTimer::timeout, [this, Timer] { CloseSplashForm(Timer); });
    Timer->Timer.start();
    FSplashForm->Show();
    // The opening goes on without returning to the event loop, so the splash needs this call to be
    // drawn while the book is still loading.
    QCoreApplication::processEvents();
}

void TFrmMain::CloseSplashForm(TObject* Sender) {
    if (FSplashForm) {
        // The close is put off to the event loop because a click reaches this from inside a child
        // of that same window. CloseFile may delete the form before the loop gets there; the
        // QPointer is then null and nothing is closed.
        QPointer<QWidget> Splash = FSplashForm->Widget();
        QTimer::singleShot(0, qApp, [Splash] {
            if (Splash) Splash->close();
        });
    }
    if (auto* Timer = dynamic_cast<TSplashTimer*>(Sender)) {
        // A QTimer repeats by default, so it is stopped before its deletion is queued. After a
        // click the timer is still running and comes through here once more when it times out;
        // that call stops and frees it.
        Timer->Timer.stop();
        // Freed once its own timeout has returned, unless the book's close has freed it first.
        QTimer::singleShot(0, &Timer->Timer, [Timer] { delete Timer; });
    }
}

void TFrmMain::PasswordGate() {
    ShowScreenHourGlass(false);
    QString Value;
    const bool Ok = CustomInputBox(Lang("ENTERPASSWORD"), Lang("PASSWORD"),
                                   {Lang("OK"), Lang("CANCEL")}, Value, true);
    const bool Match = Ok && EntryName(Value) == FConfig->Value("PASSWORD");
    Value.fill(QChar(0));
    if (!Match) {
        // A prompt that a termination signal ended was not answered: the reader ends as asked.
        if (!Ok && TEndSignals::Received()) HaltProcess(0);
        Effects().Beep();
        Effects().Tell(Lang("INVALIDPASSWORD"));
        CustomMessageBox("Error", Lang("INVALIDPASSWORD"), mtError, MsgDlgButton(mbOK),
                         {Lang("OK")}, 0);
        EndProgram();
    }
}

void TFrmMain::PageSettings() {
    FViewer->SetNoSelect(!FConfig->IsOn("ENABLESELECT"));
    FViewer->SetDefFontSize(DefFontSizeOf(FConfig->Integer("DEFFONTSIZE"), FViewer->DefFontSize()));
    FOwnFontSize = FViewer->DefFontSize();
    FViewer->SetDefFontName(BookText(FConfig->Value("DEFFONTNAME")));
    if (const auto C = FConfig->Colour("DEFLINKNORMAL")) FViewer->SetDefHotSpotColor(TColor(*C));
    if (const auto C = FConfig->Colour("DEFLINKHOVER")) FViewer->SetDefOverLinkColor(TColor(*C));
    if (const auto C = FConfig->Colour("DEFLINKVISITED"))
        FViewer->SetDefVisitedLinkColor(TColor(*C));
    TSetValue Options = FViewer->fvOptions();
    const TSetValue Over = SetOf({fvOverLinksActive});
    if (FViewer->DefHotSpotColor() != FViewer->DefOverLinkColor())
        Options |= Over;
    else
        Options &= ~Over;
    FViewer->SetfvOptions(Options);
    FViewer->SetCursor(FViewer->NoSelect() ? crHandPoint : crDefault);
    // Only the texts the book gives replace the find bar's own: a bare key is no text to show.
    TFindTexts Find;
    const auto Take = [this](const char* Key, QString& Text) {
        const QByteArray Value = FLanguage->Value(Key);
        if (!Value.isEmpty()) Text = BookText(Value);
    };
    Take("FIND.CAPTION", Find.Label);
    Take("FIND.NOTFOUND", Find.NotFound);
    Take("FIND.MATCHES", Find.Matches);
    FViewer->SetFindTexts(Find);
}

// Frees what belongs to the book but leaves the template's components in the window, because
// closing the program comes this way too and the window then frees them itself. FBookFileName also
// stays, and OpenFile replaces it. After this Lang returns bare keys, as the language table is
// gone.
void TFrmMain::CloseFile() {
    if (FSplashForm) {
        delete FSplashForm;
        FSplashForm = nullptr;
    }
    if (FSoundStream) PlayWAV(nullptr, false);
    // The pane refers to the book; it must not keep one that is gone.
    if (FPane) FPane->SetBook(nullptr);
    FLanguage.reset();
    FConfig.reset();
    FBook.reset();
}

void TFrmMain::ReleaseTemplate() {
    // Made as a child of FReleased, so if the program ends before the deferred deletion is carried
    // out, the window's destructor still frees it and the components it holds.
    auto* Released = new TReleasedComponents(FReleased.get());
    if (TFrmPopup* Popup = FrmPopup) {
        FrmPopup = nullptr;
        Popup->Hide();
        Released->Owner.InsertComponent(Popup);
    }
    FDragging = false;
    FSavedCursor = crDefault;
    SetMenu(nullptr);
    SetActiveControl(nullptr);
    if (FTemplateFrom >= 0) {
        // The outgoing components are copied into a list first. Moving them to another owner
        // shortens the window's own list, and a loop running over that list by index would skip
        // entries.
        std::vector<TComponent*> Going;
        for (int I = FTemplateFrom; I < ComponentCount(); ++I)
            Going.push_back(Components(I));
        DisableAlign();
        for (TComponent* C : Going) {
            // Only direct children are taken off the window. A control inside a panel stays in its
            // panel and leaves the screen along with it.
            if (auto* Control = dynamic_cast<TControl*>(C); Control && Control->Parent() == this)
                Control->SetParent(nullptr);
            if (auto* Menu = dynamic_cast<TPopupMenu*>(C); Menu && Menu->RootWidget())
                Menu->RootWidget()->hide();
            // A splash timer that fired later would close the next book's splash.
            if (auto* Timer = dynamic_cast<TSplashTimer*>(C)) Timer->Timer.stop();
            RemoveFreeNotification(C);
        }
        // Leaving the window frees their names for the next template and tells the window.
        for (TComponent* C : Going)
            Released->Owner.InsertComponent(C);
        EnableAlign();
        // Done after the components have left, so the saved name, font and colour are restored on
        // a window that holds only its own parts. Setting the mark to -1 afterwards keeps a second
        // call from moving anything.
        RestoreOwnProperties();
        FTemplateFrom = -1;
    }
    QApplication::setWindowIcon(QIcon());
    Widget()->setWindowIcon(QIcon());
    Released->deleteLater();
}

void TFrmMain::SaveOwnProperties() {
    FOwn.Name = Name();
    FOwn.Caption = Caption();
    FOwn.Color = Color();
    FOwn.Font.Assign(*Font());
    FOwn.PixelsPerInch = PixelsPerInch();
    FOwn.Scaled = Scaled();
    FOwn.KeyPreview = KeyPreview();
    FOwn.BorderStyle = BorderStyle();
    FOwn.BorderIcons = BorderIcons();
    FOwn.FormStyle = FormStyle();
    FOwn.Position = Position();
}

void TFrmMain::RestoreOwnProperties() {
    SetName(FOwn.Name);
    SetCaption(FOwn.Caption);
    SetColor(FOwn.Color);
    Font()->Assign(FOwn.Font);
    SetPixelsPerInch(FOwn.PixelsPerInch);
    SetScaled(FOwn.Scaled);
    SetKeyPreview(FOwn.KeyPreview);
    SetBorderStyle(FOwn.BorderStyle);
    SetBorderIcons(FOwn.BorderIcons);
    SetFormStyle(FOwn.FormStyle);
    SetPosition(FOwn.Position);
}

void TFrmMain::Notification(TComponent* Component, TOperation Operation) {
    TForm::Notification(Component, Operation);
    // Clears the pointers that ConnectMainForm and KeywordListClick keep, as soon as their
    // component leaves the window or is freed. This lets the other methods treat a null FViewer,
    // FPane or FStatusBar as "the template has none", also between two books.
    if (Operation != opRemove) return;
    if (Component == FViewer) FViewer = nullptr;
    if (Component == FPane) FPane = nullptr;
    if (Component == FStatusBar) FStatusBar = nullptr;
    if (Component == FKeywordMenu) FKeywordMenu = nullptr;
}

void TFrmMain::ConnectMainForm() {
    for (int I = 1; I < ComponentCount(); ++I) {
        TComponent* C = Components(I);
        if (auto* V = dynamic_cast<TFrameViewer*>(C)) FViewer = V;
        if (auto* P = dynamic_cast<TQBPagecontrol*>(C)) FPane = P;
        if (auto* S = dynamic_cast<TStatusBar*>(C)) FStatusBar = S;
        if (dynamic_cast<TButton*>(C) || dynamic_cast<TSpeedButton*>(C)) {
            auto* B = static_cast<TControl*>(C);
            B->FOnClick = [this](TObject* S) { CommandButtonClick(S); };
            if (!B->Hint().isEmpty()) {
                B->SetHint(Lang(B->Hint() + ".hint"));
                B->SetShowHint(true);
            }
            if (!B->Caption().isEmpty()) B->SetCaption(Lang(B->Caption() + ".caption"));
        }
    }
    if (!FViewer) return;

    FViewer->FOnHotSpotTargetClick = [this](TObject* S, const QString& Target, const QString& URL,
                                            bool& Handled) {
        VIEWHotSpotTargetClick(S, Target, URL, Handled);
    };
    FViewer->FOnHotSpotTargetCovered = [this](TObject* S, const QString& Target,
                                              const QString& URL) {
        VIEWHotSpotTargetCovered(S, Target, URL);
    };
    FViewer->FOnStreamRequest = [this](TObject* S, const QString& SRC, TMemoryStream*& Stream) {
        VIEWStreamRequest(S, SRC, Stream);
    };
    FViewer->FOnImageRequest = [this](TObject* S, const QString& SRC, TMemoryStream*& Stream) {
        VIEWImageRequest(S, SRC, Stream);
    };
    FViewer->FOnHistoryChange = [this](TObject* S) { VIEWHistoryChange(S); };
    FViewer->FOnMouseDown = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        VIEWMouseDown(S, B, Sh, X, Y);
    };
    FViewer->FOnMouseMove = [this](TObject* S, TShiftState Sh, int X, int Y) {
        VIEWMouseMove(S, Sh, X, Y);
    };
    FViewer->FOnMouseUp = [this](TObject* S, TMouseButton B, TShiftState Sh, int X, int Y) {
        VIEWMouseUp(S, B, Sh, X, Y);
    };
    FViewer->FOnKeyDown = [this](TObject* S, uint16_t& Key, TShiftState Sh) {
        VIEWKeyDown(S, Key, Sh);
    };

    if (FPane) {
        FPane->SetBook(FBook.get());
        for (const char* Key :
             {"CONTENT", "INDEX", "SEARCHKEYWORD", "SEARCH", "SEARCHRESULT", "SEARCHBUTTON"})
            FPane->SetCaption(QString::fromLatin1(Key), Lang(QString::fromLatin1(Key)));
        FPane->FOnContentChange = [this](TObject* S, const QString& Data) {
            ContentTreeChange(S, Data);
        };
        FPane->FOnKeywordClick = [this](TObject* S) { KeywordListClick(S); };
        FPane->FOnSearchResultClick = [this](TObject* S) { SearchListClick(S); };
        FPane->SetIndexVisible(!FConfig->IsOff("SHOWINDEX"));
        FPane->SetSearchVisible(!FConfig->IsOff("SHOWSEARCH"));
        OrderTabs();
    }

    if (FStatusBar) {
        FStatusBar->Panels()->Clear();
        FStatusBar->SetSimplePanel(true);
    }

    if (auto* Menu = dynamic_cast<TPopupMenu*>(FViewer->PopupMenu())) {
        Menu->FOnPopup = [this](TObject* S) { VIEWMenuPopup(S); };
        auto Add = [&](const QString& Caption, int Tag) {
            auto* Item = new TMenuItem(Menu);
            Item->SetCaption(Caption);
            Item->SetTag(Tag);
            if (Tag >= 0) Item->FOnClick = [this](TObject* S) { VIEWMenuClick(S); };
            Menu->Items()->Add(Item);
        };
        if (FConfig->IsOn("ENABLESELECT")) Add(Lang("COPY.HINT"), 0);
        Add(Lang("PRINT.HINT"), 1);
        Add(Lang("GODEFAULT.HINT"), 2);
        Add(Lang("GOBACK.HINT"), 3);
        Add(Lang("GONEXT.HINT"), 4);
        Add("-", -1);
        Add(Lang("ABOUT.HINT") + " " + BookText(FConfig->Value("TITLE")), 5);
    }
}

void TFrmMain::OrderTabs() {
    QWidget* Last = nullptr;
    const auto Follow = [&Last](QWidget* W) {
        if (!W || W->focusPolicy() == Qt::NoFocus) return;
        if (Last) QWidget::setTabOrder(Last, W);
        Last = W;
    };
    for (TControl* C : std::initializer_list<TControl*>{
             FPane->ContentTree(), FPane->KeywordEdit(), FPane->KeywordlistControl(),
             FPane->SearchEdit(), FPane->SearchButton(), FPane->ResultList()})
        if (C && C->Widget() && C->Widget()->window() == Widget()) Follow(C->Widget());
    if (!Last || !FViewer->Widget() || FViewer->Widget()->window() != Widget()) return;
    // Then the page, and the find bar below it.
    for (QWidget* Page : FViewer->PageFocusWidgets())
        Follow(Page);
    if (TFindBar* Find = FViewer->FindBar()) Follow(Find->Edit());
}

void TFrmMain::CommandButtonClick(TObject* Sender) {
    // The component name is the command, so a template gives a button its function by naming it.
    // The caption can be translated without touching what the button does.
    if (auto* C = dynamic_cast<TComponent*>(Sender)) ExecCommand(C->Name());
}

void TFrmMain::VIEWMenuPopup(TObject* Sender) {
    auto* Menu = dynamic_cast<TPopupMenu*>(Sender);
    if (!Menu || !FViewer) return;
    for (int I = 0; I < Menu->Items()->Count(); ++I) {
        TMenuItem* Item = Menu->Items()->Items(I);
        // Back and forward are brought up to date each time the menu opens, since the history
        // changes while the menu is closed.
        if (Item->Tag() == 3)
            Item->SetEnabled(FViewer->BackButtonEnabled());
        else if (Item->Tag() == 4)
            Item->SetEnabled(FViewer->FwdButtonEnabled());
    }
}

void TFrmMain::VIEWMenuClick(TObject* Sender) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    if (!Item) return;
    switch (Item->Tag()) {
    case 0:
        if (FViewer) FViewer->CopyToClipboard();
        break;
    case 1:
        ExecCommand("PRINT");
        break;
    case 2:
        ExecCommand("GODEFAULT");
        break;
    case 3:
        ExecCommand("GOBACK");
        break;
    case 4:
        ExecCommand("GONEXT");
        break;
    case 5:
        ExecCommand("ABOUT");
        break;
    default:
        break;
    }
}

void TFrmMain::VIEWHistoryChange(TObject*) {
    if (!FViewer) return;
    // The buttons are looked up by name at each change, so a template may leave out either one or
    // both.
    if (TComponent* Back = FindComponent(u"GoBack"))
        EnableControl(Back, FViewer->BackButtonEnabled());
    if (TComponent* Next = FindComponent(u"GoNext"))
        EnableControl(Next, FViewer->FwdButtonEnabled());
}

void TFrmMain::EnableControl(TComponent* Control, bool Enable) {
    if (!Control) return;
    // The control may be of different classes, so its properties are set through the published
    // class information, and a class without a matching Enabled or Color is left alone. A button
    // gets only Enabled; an edit, combo box, list box or tree also changes its background between
    // the window and the button face colour.
    const TClassInfo& Class = Control->ClassInfo();
    const TPropInfo* Enabled = Class.FindPublished(u"Enabled");
    if (Enabled && Enabled->Kind == TPropKind::Boolean && Enabled->SetOrd)
        Enabled->SetOrd(*Control, Enable ? 1 : 0);
    const bool Coloured = Class.InheritsFrom(u"TCustomEdit") ||
                          Class.InheritsFrom(u"TCustomComboBox") ||
                          Class.InheritsFrom(u"TCustomListBox") || Class.InheritsFrom(u"TTreeView");
    const TPropInfo* Color = Class.FindPublished(u"Color");
    if (Coloured && Color && Color->Kind == TPropKind::Integer && Color->SetOrd)
        Color->SetOrd(*Control, Enable ? clWindow : clBtnFace);
}

void TFrmMain::ExecCommand(const QString& Command) {
    if (!FViewer) return;
    const TCommand C = ParseCommand(Command);
    switch (C.Kind) {
    case TCommandKind::Display: {
        QString Topic = C.Argument;
        if (Topic.isEmpty() && !FTopicShown) Topic = FDefaultTopic;
        if (FPane) FPane->SetTabIndex(0);
        LoadTopic(Topic);
        SyncTopic(Topic);
        FTopicShown = true;
        return;
    }
    case TCommandKind::Keyword:
        if (FPane) FPane->ShowKeyword(C.Argument);
        return;
    case TCommandKind::Other:
        return;
    case TCommandKind::Word:
        break;
    }
    const QString& W = C.Argument;
    if (W == u"GOBACK") {
        if (FViewer->BackButtonEnabled()) {
            FViewer->GoBack();
            SyncTopic(FViewer->CurrentFile());
        }
    } else if (W == u"GONEXT") {
        if (FViewer->FwdButtonEnabled()) {
            FViewer->GoFwd();
            SyncTopic(FViewer->CurrentFile());
        }
    } else if (W == u"GODEFAULT") {
        LoadTopic(FDefaultTopic);
        SyncTopic(FDefaultTopic);
    } else if (W == u"INCFONT") {
        FViewer->SetDefFontSize(IncreasedFontSize(FViewer->DefFontSize()));
        LoadTopic(FCurrentTopic);
    } else if (W == u"DECFONT") {
        if (const auto S = DecreasedFontSize(FViewer->DefFontSize())) {
            FViewer->SetDefFontSize(*S);
            LoadTopic(FCurrentTopic);
        }
    } else if (W == u"PRINT") {
        if (std::unique_ptr<QPagedPaintDevice> Printer = Effects().ChoosePrinter(nullptr))
            FViewer->Print(1, 9999, *Printer);
    } else if (W == u"GODOWN") {
        if (FPane) FPane->StepTopic(true);
    } else if (W == u"GOUP") {
        if (FPane) FPane->StepTopic(false);
    } else if (W == u"ABOUT") {
        bool Handled = false;
        VIEWHotSpotTargetClick(FViewer, "Popup", "|ABOUT", Handled);
    }
}

bool TFrmMain::LoadTopic(const QString& Topic) {
    // A topic may name a place in its page ("page#part"), as the contents of a manual of one
    // page do: the page before the "#" is what the book must hold, and the viewer goes to the
    // place.
    const QString Page = WithoutAnchor(Topic);
    if (FBook && FViewer && !Page.isEmpty() && FBook->Exists(EntryName(Page))) {
        FViewer->LoadFromFile(Topic);
        return true;
    }
    // The window says nothing in words, as a command never does; the line on the standard
    // error tells an author which name the book lacks.
    if (FBook && FViewer && !Page.isEmpty()) Effects().Tell(MissingTopic(Page));
    Effects().Beep();
    return false;
}

QString TFrmMain::MissingTopic(const QString& Name) const {
    return MissingTopicText(Lang(QStringLiteral("The topic \"%1\" is not in this book.")), Name);
}

bool TFrmMain::SyncTopic(const QString& Topic) {
    // Kept even when the template has no pane, since the font commands reload the page from it.
    FCurrentTopic = Topic;
    if (FPane) return FPane->SelectTopic(Topic);
    return false;
}

void TFrmMain::PlaySound(const QByteArray& Entry) {
    if (FSoundsReady && !Entry.isEmpty() && FBook) PlayWAV(&FBook->GetEntry(Entry), true);
}

void TFrmMain::VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                      bool& Handled) {
    Handled = false;
    if (!FBook) return;
    QString L = URL.toLower();
    if (IsExternalLink(L)) {
        PlaySound(FHttpLinkClickWav);
        Effects().ShellOpen(URL);
        Handled = true;
        return;
    }
    PlaySound(FLocalLinkClickWav);
    L = WithoutAnchor(L);
    if (FBook->Exists(EntryName(L))) {
        if (IsPopupTarget(Target)) {
            OpenPopup(L, URL.mid(WithoutAnchor(URL).size() + 1), Target);
            Handled = true;
        } else if (Sender == FViewer) {
            SyncTopic(URL);
        }
        return;
    }
    // Not in the book: a file beside it. The link keeps its letter case, since the file system
    // tells names apart by case.
    const QString Path = LocalFilePath(WithoutAnchor(URL), FBookFileName);
    if (!QFileInfo(Path).isFile()) {
        Effects().Beep();
    } else if (!RunsWhenOpened(Path) || AgreesToRun(Path)) {
        Effects().ShellOpen(Path);
    }
    Handled = true;
}

bool TFrmMain::AgreesToRun(const QString& Path) {
    // A book's link must not start a program with one click: the reader decides, and No is what
    // a hurried Return gives.
    const QString Question = Lang("\"%1\" is a program or starts one. Open it anyway?").arg(Path);
    return Effects().MessageBox(Widget(), Question, Caption(),
                                MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2) == IDYES;
}

void TFrmMain::OpenPopup(const QString& Topic, const QString& Anchor, const QString& Target) {
    if (!FViewer) return;
    auto* Popup = new TFrmPopup(*this);
    FrmPopup = Popup;
    Popup->FCenter = IsPopupCenterTarget(Target);
    const QByteArray Name = EntryName(Topic);
    TMemoryStream* Buffer;
    if (::GetDataType(Name) == dtPicture) {
        // VIEWStreamRequest writes its picture pages into this same entry, and both clear it
        // first. A page built there holds only until the next one is made, so it is handed to the
        // popup further down without another request in between.
        Buffer = &FBook->GetEntry(QByteArray());
        Buffer->Clear();
        Buffer->Data() = PicturePopupPage(Name);
    } else {
        Buffer = &FBook->GetEntry(Name);
    }
    TPopupViewer* V = Popup->pView;
    V->SetDefBackground(FViewer->DefBackground());
    V->SetDefFontSize(FViewer->DefFontSize());
    V->SetCharSet(FViewer->CharSet());
    V->SetDefHotSpotColor(FViewer->DefHotSpotColor());
    V->SetDefOverLinkColor(FViewer->DefOverLinkColor());
    V->SetDefVisitedLinkColor(FViewer->DefVisitedLinkColor());
    if (FViewer->DefHotSpotColor() != FViewer->DefOverLinkColor())
        V->SethtOptions(SetOf({htOverLinksActive}));
    // The text comes from the buffer, while the second argument tells the viewer under which name
    // it goes; a topic "page.htm" with the anchor "top" is passed as "page.htm#top". The colours
    // and sizes are set before this call, so the page is loaded with them.
    V->LoadFromBuffer(Buffer->Bytes(), Anchor.isEmpty() ? Topic : Topic + u'#' + Anchor);
    Popup->Show();
}

void TFrmMain::VIEWHotSpotTargetCovered(TObject*, const QString&, const QString& URL) {
    // An empty URL makes no sound but still reaches the status bar, where it clears the text of
    // the link shown before.
    if (FSoundsReady && !URL.isEmpty())
        PlaySound(IsExternalForHover(URL) ? FHttpLinkCoverWav : FLocalLinkCoverWav);
    if (FStatusBar) FStatusBar->SetSimpleText(URL);
}

void TFrmMain::VIEWStreamRequest(TObject*, const QString& SRC, TMemoryStream*& Stream) {
    Stream = nullptr;
    if (!FBook) return;
    const QByteArray Name = EntryName(SRC);
    if (::GetDataType(Name) == dtPicture) {
        TMemoryStream& Buffer = FBook->GetEntry(QByteArray());
        Buffer.Clear();
        const QByteArray Page = PictureWrapperPage(Name);
        Buffer.Write(Page.constData(), Page.size());
        // Stream points into a buffer that belongs to the book, here and for an ordinary entry
        // below. It must not be freed by the receiver and is gone once CloseFile has run.
        Stream = &Buffer;
        return;
    }
    Stream = &FBook->GetEntry(Name);
}

void TFrmMain::VIEWImageRequest(TObject*, const QString& SRC, TMemoryStream*& Stream) {
    Stream = nullptr;
    try {
        if (!FBook) return;
        TMemoryStream& Entry = FBook->GetEntry(EntryName(SRC));
        // An empty entry and a failed read both end as a null stream, so a missing picture does
        // not interrupt the page that contains it.
        if (Entry.Size() > 0) Stream = &Entry;
    } catch (...) {
        Stream = nullptr;
    }
}

int TFrmMain::GetDataType(const QString& Name) const {
    // The leading :: is needed: without it the name would find this method, the bytes would
    // convert back to a QString, and the call would go round without end.
    return ::GetDataType(EntryName(Name));
}

void TFrmMain::PlayWAV(TMemoryStream* Source, bool Play) {
    if (!Play) {
        SoundPlayer().Stop();
        FSoundStream.reset();
        return;
    }
    // A missing or empty source leaves a sound that is already playing alone.
    if (!Source || Source->Size() <= 0) return;
    if (FSoundStream)
        SoundPlayer().Stop();
    else
        FSoundStream = std::make_unique<TMemoryStream>();
    // The sound is copied, so what is played does not depend on the book's entry staying as it is.
    // A running sound is stopped above before the bytes it was started from are cleared.
    FSoundStream->Clear();
    FSoundStream->Write(Source->Memory(), Source->Size());
    // The earlier cursor state is put back instead of simply switching the hourglass off, because
    // the splash sound is started in the middle of an opening that still needs it.
    const bool WasBusy = ScreenIsHourGlass();
    ShowScreenHourGlass(true);
    Optional([&] { SoundPlayer().Play(FSoundStream->Bytes()); });
    ShowScreenHourGlass(WasBusy);
}

void TFrmMain::ExecuteScript(const QString& Text) {
    Effects().MessageBox(Widget(), "run script: " + Text, QCoreApplication::applicationName(),
                         MB_OK | MB_ICONINFORMATION);
}

void TFrmMain::TextSizeKey(int Step) {
    if (!FViewer) return;
    if (const auto Size = FontSizeAfterKey(FViewer->DefFontSize(), Step, FOwnFontSize)) {
        FViewer->SetDefFontSize(*Size);
        LoadTopic(FCurrentTopic);
    }
}

void TFrmMain::StepPanePage(bool Forward) {
    if (FPane && FPane->Showing()) FPane->StepPage(Forward);
}

void TFrmMain::FocusNextArea(bool Forward) {
    // Each area by the widget that takes the focus there, and whether the focus is in it now.
    struct TArea {
        QWidget* Entry;
        bool Holds;
    };
    std::vector<TArea> Areas;
    const QWidget* Focus = QApplication::focusWidget();
    const auto Inside = [Focus](const QWidget* W) {
        return Focus && W && (W == Focus || W->isAncestorOf(Focus));
    };
    if (FPane && FPane->Showing())
        if (TWinControl* Entry = FPane->PageFocusControl(); Entry && Entry->Widget())
            Areas.push_back({Entry->Widget(), FPane->HasFocus()});
    if (FViewer && FViewer->Showing()) {
        TFindBar* Find = FViewer->FindBar();
        const bool Finding = Find && Find->isVisible();
        if (THTMLViewer* Page = FViewer->ActiveViewer())
            Areas.push_back({Page->Engine().FocusWidget(),
                             Inside(FViewer->Widget()) && !(Finding && Inside(Find))});
        if (Finding) Areas.push_back({Find->Edit(), Inside(Find)});
    }
    if (Areas.empty()) return;
    const int Count = int(Areas.size());
    int At = -1;
    for (int I = 0; I < Count; ++I)
        if (Areas[size_t(I)].Holds) At = I;
    const int Next = At < 0 ? (Forward ? 0 : Count - 1) : (At + (Forward ? 1 : Count - 1)) % Count;
    Areas[size_t(Next)].Entry->setFocus(Qt::TabFocusReason);
}

void TFrmMain::ContextMenuKey(QWidget* Target) {
    QWidget* W = QApplication::focusWidget();
    if (!W || W->window() != Widget()) W = Target;
    if (!W) return;
    // Where the keyboard is: a text's caret or a list's current item when they show, else the
    // top left corner of what has the focus.
    QPoint At(4, 4);
    if (auto* Text = qobject_cast<QTextEdit*>(W)) {
        const QRect Caret = Text->cursorRect();
        if (Text->viewport()->rect().intersects(Caret))
            At = Text->viewport()->mapTo(W, Caret.bottomLeft());
    } else if (auto* View = qobject_cast<QAbstractItemView*>(W)) {
        const QRect Item = View->visualRect(View->currentIndex());
        if (Item.isValid() && View->viewport()->rect().intersects(Item))
            At = View->viewport()->mapTo(W, Item.center());
    }
    QContextMenuEvent Menu(QContextMenuEvent::Keyboard, At, W->mapToGlobal(At));
    QCoreApplication::sendEvent(W, &Menu);
}

void TFrmMain::ChooseBook() {
    const QString Folder =
        FBookFileName.isEmpty() ? QDir::currentPath() : QFileInfo(FBookFileName).absolutePath();
    // A self-running book is a program of any name: all files are offered too.
    const QString Chosen = Effects().ChooseFile(
        Widget(), Lang("Open a book"), Folder,
        {Lang("Books (*.qbf)"), Lang("All files, self-running books too (*)")});
    if (!Chosen.isEmpty()) OpenFurtherBook(Chosen);
}

void TFrmMain::OpenFurtherBook(const QString& FileName) {
    if (FBusy || FileName.isEmpty()) return;
    QString Problem;
    {
        TQBFile Probe;
        if (!Probe.Open(FileName, 0))
            Problem = (QFileInfo::exists(FileName) ? Lang("The file \"%1\" is not a book.")
                                                   : Lang("The file \"%1\" does not exist."))
                          .arg(FileName);
        else if (Probe.Version() > QBFileVersion)
            Problem = Lang("This viewer is not up-to-date. Please get a newer version.");
    }
    if (!Problem.isEmpty()) {
        Effects().MessageBox(Widget(), Problem, Caption(), MB_ICONERROR);
        return;
    }
    OneInstanceInstanceStarted(this, {FileName});
}

TObject* TFrmMain::ActivePageViewer() {
    return FViewer ? FViewer->ActiveViewer() : nullptr;
}

void TFrmMain::VIEWMouseDown(TObject*, TMouseButton Button, TShiftState, int, int Y) {
    // Dragging the page works only where selection is off. The test of FDragging keeps a second
    // press from saving the drag cursor as the one to return to.
    if (!FViewer || !FViewer->NoSelect() || Button != mbLeft || FDragging || ScreenIsHourGlass())
        return;
    FSavedCursor = FViewer->Cursor();
    FViewer->SetCursor(crDrag);
    FDragging = true;
    FDragY = Y;
}

void TFrmMain::VIEWMouseMove(TObject*, TShiftState, int, int Y) {
    if (!FDragging || Y <= 20 || !FViewer) return;
    if (THTMLViewer* Page = FViewer->ActiveViewer())
        Page->SetVScrollBarPosition(Page->VScrollBarPosition() + FDragY - Y);
    FDragY = Y;
}

void TFrmMain::VIEWMouseUp(TObject*, TMouseButton, TShiftState, int, int) {
    if (!FDragging) return;
    FDragging = false;
    if (FViewer) FViewer->SetCursor(FSavedCursor);
}

void TFrmMain::VIEWKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift) {
    // The shift state must be Ctrl and nothing else, so Ctrl+Shift+C is passed over. Where
    // selection is off, neither key does anything.
    if (Shift != SetOf({ssCtrl}) || !FViewer || FViewer->NoSelect()) return;
    auto* Page = dynamic_cast<THTMLViewer*>(Sender);
    if (!Page) Page = FViewer->ActiveViewer();
    if (!Page) return;
    if (Key == 'A')
        Page->SelectAll();
    else if (Key == 'C')
        Page->CopyToClipboard();
}

void TFrmMain::ContentTreeChange(TObject*, const QString& Data) {
    // The flag is shared with OpenFile and also stops this method from being entered again while a
    // topic loads. Restore clears it on each return and when an exception leaves.
    if (FBusy) return;
    FBusy = true;
    struct TRestore {
        bool& Flag;
        ~TRestore() { Flag = false; }
    } Restore{FBusy};
    if (IsExternalLink(Data)) {
        PlaySound(FHttpLinkClickWav);
        Effects().ShellOpen(Data);
        return;
    }
    PlaySound(FPageWav);
    // An entry without a topic makes the page sound but loads nothing, and FCurrentTopic keeps the
    // page that is still shown.
    if (Data.isEmpty()) return;
    ShowScreenHourGlass(true);
    QString Failure;
    try {
        LoadTopic(Data);
    } catch (const EHalted&) {
        throw;
    } catch (const std::exception& Error) {
        Failure = QString::fromUtf8(Error.what());
    } catch (...) {
        Failure = QStringLiteral("The topic could not be shown.");
    }
    // Set directly and not through SyncTopic, because the choice came from the pane and needs no
    // selecting there again.
    FCurrentTopic = Data;
    ShowScreenHourGlass(false);
    // The pane raises this from the event loop, which cannot carry an error on: it is shown here,
    // once the cursor and the busy flag are back.
    if (!Failure.isEmpty()) {
        // Cleared before the message and not just at the end of the method, since the message lets
        // events run while it is open and a choice made in the pane would otherwise be ignored.
        FBusy = false;
        Effects().MessageBox(Widget(), Failure, Caption(), MB_ICONERROR);
    }
}

void TFrmMain::KeywordListClick(TObject* Sender) {
    auto* List = dynamic_cast<TCustomListBox*>(Sender);
    if (!List || !FPane || !FBook || List->ItemIndex() < 0) return;
    const intptr_t Line = List->ItemData(List->ItemIndex());
    if (Line < 0 || Line >= FPane->Keywordstrings()->Count()) return;
    QString Topics = FPane->Keywordstrings()->GetTopics(int(Line));
    freekeywordmenu();
    FKeywordMenu = new TPopupMenu(this);
    for (qsizetype Next; (Next = Topics.indexOf(u'\t')) >= 0;) {
        const QString Topic = Topics.left(Next);
        Topics.remove(0, Next + 1);
        QString Caption = BookText(FBook->GetTitleOf(EntryName(Topic)));
        if (Caption.isEmpty()) Caption = Topic + " " + Lang("UNTITLEDTOPIC");
        auto* Item = new TMenuItem(FKeywordMenu);
        Item->SetCaption(Caption);
        Item->SetHint(Topic);
        Item->FOnClick = [this](TObject* S) { keywordmenuClick(S); };
        FKeywordMenu->Items()->Add(Item);
    }
    if (FKeywordMenu->Items()->Count() == 1) {
        keywordmenuClick(FKeywordMenu->Items()->Items(0));
        return;
    }
    QListView* Widget = List->ListView();
    const int Row = List->ItemIndex() - List->TopIndex();
    const QPoint At = Widget->viewport()->mapToGlobal(
        QPoint(Widget->viewport()->width() * 2 / 3, Row * Widget->sizeHintForRow(0)));
    if (FKeywordMenu->Items()->Count() > 0) FKeywordMenu->Popup(At.x(), At.y(), List);
}

void TFrmMain::keywordmenuClick(TObject* Sender) {
    auto* Item = dynamic_cast<TMenuItem*>(Sender);
    if (Item && !Item->Hint().isEmpty()) {
        // The item goes with the menu at the next keyword; keep the topic name.
        const QString Topic = Item->Hint();
        ShowScreenHourGlass(true);
        Optional([&] {
            LoadTopic(Topic);
            SyncTopic(Topic);
        });
    }
    ShowScreenHourGlass(false);
}

void TFrmMain::SearchListClick(TObject* Sender) {
    auto* List = dynamic_cast<TCustomListBox*>(Sender);
    if (!List || !FBook || List->ItemIndex() < 0) return;
    const intptr_t Index = List->ItemData(List->ItemIndex());
    if (Index < 0 || Index > INT32_MAX) return;
    const QString Topic = BookText(FBook->GetName(int32_t(Index)));
    ShowScreenHourGlass(true);
    Optional([&] {
        // The page shows where the words are, as the search found them.
        if (LoadTopic(Topic) && FPane && FViewer) {
            const int Charset = BookCharsetOf(*FBook);
            const QString& Text = FPane->ListedText();
            FViewer->MarkWords(TPageWords{TrimSearchText(Text), SearchWordsAsShown(Text, Charset),
                                          SearchFold(Charset)});
        }
        SyncTopic(Topic);
    });
    ShowScreenHourGlass(false);
}

void TFrmMain::freekeywordmenu() {
    // Not called when an item is clicked, because that item belongs to this menu and its handler
    // is still running. The menu therefore stays until the next keyword or the next start handed
    // over, and deleting a null pointer does nothing.
    delete FKeywordMenu;
    FKeywordMenu = nullptr;
}

void TFrmMain::OneInstanceInstanceStarted(TObject*, const QStringList& Params) {
    freekeywordmenu();
    if (Params.isEmpty()) return;
    // A first parameter that names a file is the book, and the second its command. Otherwise the
    // open book stays: "d:start.htm" alone is taken as the command, and of two parameters the
    // second is. The empty name tells OpenFile to keep the book.
    if (QFileInfo(Params[0]).isFile())
        OpenFile(Params[0], Params.value(1));
    else
        OpenFile(QString(), Params.size() > 1 ? Params[1] : Params[0]);
}
