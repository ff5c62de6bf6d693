// The reader's main window TFrmMain: opening a book and dressing the window from it, binding the
// template's controls, the command language, and the answers to the page viewer's requests,
// links and sounds.
#pragma once

#include "book/QBFile.h"
#include "book/QBTable.h"
#include "platform/controls/Forms.h"
#include "platform/controls/OneInstance.h"
#include "popup/uQBViewPopup.h"

#include <QString>
#include <memory>

class TFrameViewer;
class TPopupMenu;
class TQBPagecontrol;
class TStatusBar;
class TWinXP;
class TWindowKeys;
class QWidget;

class TFrmMain : public TForm, public TPopupOwner {
    QBV_PERSISTENT(TFrmMain)
public:
    // Whom the window serves: the reader, as its one main window FrmMain; or a check that reads
    // templates into it as the reader would (qbc). Such a window holds what the reader's window
    // holds when the opening reads a template, never runs its creation or destruction handler,
    // never becomes FrmMain, owns no popup, and its single-instance components never act.
    enum class TUse { Reader, TemplateCheck };

    // Publishes the handlers and reads the window's built-in description. The creation handler
    // (FormCreate, which opens the book of the command line) runs from DoCreate().
    explicit TFrmMain(TComponent* Owner, TUse Use = TUse::Reader);
    ~TFrmMain() override;

    // From the built-in description.
    TOneInstance* OneInstance = nullptr;
    // The command line chose the page engine, which then wins over a book's ENGINE setting.
    static inline bool FEngineFromCommandLine = false;

    void FormCreate(TObject* Sender);
    void FormDestroy(TObject* Sender);
    // Opens FileName unless it is the open book (or empty), then runs Command.
    void OpenFile(const QString& FileName, const QString& Command);
    void CloseFile();
    int MessBox(const QString& Key, int Flags);
    void CloseSplashForm(TObject* Sender);
    // The language text of Key, or Key itself.
    QString Lang(const QString& Key) const;

    void ConnectMainForm();
    void CommandButtonClick(TObject* Sender);
    void VIEWMenuPopup(TObject* Sender);
    void VIEWMenuClick(TObject* Sender);
    void VIEWHistoryChange(TObject* Sender);
    void EnableControl(TComponent* Control, bool Enable);

    void ExecCommand(const QString& Command);
    bool LoadTopic(const QString& Topic) override;
    bool SyncTopic(const QString& Topic);

    void VIEWHotSpotTargetClick(TObject* Sender, const QString& Target, const QString& URL,
                                bool& Handled) override;
    void VIEWHotSpotTargetCovered(TObject* Sender, const QString& Target,
                                  const QString& URL) override;
    void VIEWStreamRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream);
    void VIEWImageRequest(TObject* Sender, const QString& SRC, TMemoryStream*& Stream) override;
    void VIEWMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void VIEWMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void VIEWMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void VIEWKeyDown(TObject* Sender, uint16_t& Key, TShiftState Shift);
    int GetDataType(const QString& Name) const;
    // Play false stops the sound and frees the copy; otherwise a non-empty Source replaces the
    // sound playing.
    void PlayWAV(TMemoryStream* Source, bool Play);
    void ExecuteScript(const QString& Text);

    void ContentTreeChange(TObject* Sender, const QString& Data);
    void KeywordListClick(TObject* Sender);
    void SearchListClick(TObject* Sender);
    void keywordmenuClick(TObject* Sender);
    void freekeywordmenu();
    // A later start handed its arguments over: a book and a command, or a command alone.
    void OneInstanceInstanceStarted(TObject* Sender, const QStringList& Params);

    // The reader's own keys (TWindowKeys reads them), beside what the template's controls do.
    // Step +1 and -1 run INCFONT and DECFONT but stop at the ends of the range, 0 brings back
    // the size the book opened with; the topic is shown again as those commands show it.
    void TextSizeKey(int Step);
    // The next (Forward) or previous of the pane's pages whose tab is shown, the focus in it.
    void StepPanePage(bool Forward);
    // Round the pane, the page and the find bar (while it shows), from where the focus is.
    void FocusNextArea(bool Forward);
    // The context menu of the control that has the keyboard: the page menu on the page.
    void ContextMenuKey(QWidget* Target);
    // The file dialog for a book; the chosen one opens as OpenFurtherBook opens it.
    void ChooseBook();
    // A book chosen or dropped on the window opens as a later start's book does (its own
    // template replaces the one shown). A file that is no book this reader can open is refused
    // with a message and the open book stays, where a later start's would end the reader.
    void OpenFurtherBook(const QString& FileName);

    TObject* ActivePageViewer() override;
    // Drops the window's references to a component of its own that goes.
    void Notification(TComponent* Component, TOperation Operation) override;

    TWinXP* FWinXP = nullptr;
    TCursor FSavedCursor = crDefault;
    bool FDragging = false;
    int FDragY = 0;
    bool FTopicShown = false;
    bool FBusy = false;
    bool FPlacedBySettings = false;
    bool FSoundsReady = false;
    uint8_t FCharset = 0;
    QByteArray FPageWav, FLocalLinkCoverWav, FHttpLinkCoverWav, FLocalLinkClickWav,
        FHttpLinkClickWav;
    QString FBookFileName;
    std::unique_ptr<TQBFile> FBook;
    std::unique_ptr<TQBTable> FConfig;
    std::unique_ptr<TQBTable> FLanguage;
    TPopupMenu* FKeywordMenu = nullptr;
    QString FDefaultTopic;
    QString FCurrentTopic;
    TForm* FSplashForm = nullptr;
    std::unique_ptr<TMemoryStream> FSoundStream;
    TQBPagecontrol* FPane = nullptr;
    TFrameViewer* FViewer = nullptr;
    TStatusBar* FStatusBar = nullptr;
    // The page font size the opening gave (DEFFONTSIZE, else the template's), for Ctrl+0.
    int FOwnFontSize = 12;

    // The code page of the book's texts: CHARSET's low byte as soon as the settings are loaded
    // (the template and the title are decoded with it before the character set step runs).
    int TextCharset() const { return FTextCharset; }
    // A name in the page or on the command line as the container's 8-bit entry name.
    QByteArray EntryName(const QString& Name) const;
    QString BookText(const QByteArray& Bytes) const;

private:
    void ShowSplash();
    void PasswordGate();
    void PageSettings();
    void Placement();
    // Before the window first shows: a template's size that the screen's free area cannot hold
    // (a high scale on a small screen) is cut to it, and its place moved in as far as it must.
    // A place the settings gave stays theirs.
    void FitFirstWindow();
    // The components the creation handler makes before the opening reads a template.
    void CreateOwnComponents();
    // Takes from the window what the closed book put into it, so that the next book's template
    // finds none of it: every component made since the template was read, the popup, the menu
    // bar, the window's name, caption and icon. The components leave the window at once and are
    // freed when the event loop is back, since one of them may be running the event that opens
    // the next book.
    void ReleaseTemplate();
    void PlaySound(const QByteArray& EntryName);
    // Tab goes from the template's controls before the viewer through the pane's page, then
    // into the page: the pane's controls are made after the template's and would come last.
    void OrderTabs();
    // Asks before a link opens a file that would run a program; true on Yes.
    bool AgreesToRun(const QString& Path);
    // Topic is the entry's name; Anchor (after "#", as the link wrote it) is where it opens.
    void OpenPopup(const QString& Topic, const QString& Anchor, const QString& Target);
    // "The topic "NAME" is not in this book.", from the language table when it has the text.
    QString MissingTopic(const QString& Name) const;
    // Ends the process after the message of an opening that failed, with exit status 1.
    [[noreturn]] void EndProgram();

    int FTextCharset = 0;
    // Where the components of the book's template begin in the window's list (-1 before any
    // template was read).
    int FTemplateFrom = -1;
    // The window's own properties before a template set them, given back when the template
    // goes, so that the next one starts from them as a first template does.
    struct TOwnProperties {
        QString Name, Caption;
        TColor Color = clBtnFace;
        TFont Font;
        int PixelsPerInch = 96;
        bool Scaled = true, KeyPreview = false;
        TFormBorderStyle BorderStyle = bsSizeable;
        TBorderIcons BorderIcons{};
        TFormStyle FormStyle = fsNormal;
        TPosition Position = poDesigned;
    };
    void SaveOwnProperties();
    void RestoreOwnProperties();
    TOwnProperties FOwn;
    // Holds what ReleaseTemplate took until it is freed (or until the window goes).
    std::unique_ptr<QObject> FReleased = std::make_unique<QObject>();
    TUse FUse;
    std::unique_ptr<TOneInstance::TInert> FInert;
    TWindowKeys* FKeys = nullptr;
};

// The one main window of the program.
extern TFrmMain* FrmMain;
