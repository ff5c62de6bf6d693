// The reader's own message dialog and one-line input prompt, whose texts and button captions
// come from the caller (so they can come from the book's language table).
#pragma once

#include <QDialog>
#include <QFont>
#include <QSize>
#include <QString>
#include <QStringList>
#include <cstdint>

class QPushButton;

enum TMsgDlgType : int { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

enum TMsgDlgBtn : int {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
};

// Bit n stands for the button kind n.
using TMsgDlgButtons = uint32_t;

constexpr TMsgDlgButtons MsgDlgButton(TMsgDlgBtn Button) {
    return TMsgDlgButtons(1) << Button;
}

class TCustomMessageForm : public QDialog {
    Q_OBJECT
public:
    explicit TCustomMessageForm(QWidget* Owner = nullptr);

    int32_t HelpContext = 0;
    QString HelpFile;

public slots:
    // There is no help system to show a topic in; the reader never passes the help button.
    void HelpClick() {}

protected:
    void keyPressEvent(QKeyEvent* Event) override;
    // The frame's close button.
    void reject() override;

private:
    friend TCustomMessageForm* CreateCustomMessageForm(const QString&, const QString&, TMsgDlgType,
                                                       TMsgDlgButtons, const QStringList&);
    QPushButton* FCancelButton = nullptr;
};

// Width (of the 52 letters, divided by 52) and height of the font's average character.
QSize AverageCharSize(const QFont& Font);

// Built, not shown; the caller owns it. Captions label the buttons of the set in the order of
// the button kinds.
TCustomMessageForm* CreateCustomMessageForm(const QString& Caption, const QString& Msg,
                                            TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                            const QStringList& Captions);

// Shows the dialog modally and returns the result of the button pressed (2 for the frame's
// close button). Left and Top of -1 keep it centred.
int CustomMessageBoxAt(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                       TMsgDlgButtons Buttons, const QStringList& Captions, int32_t HelpCtx,
                       int32_t X, int32_t Y, const QString& HelpFileName);

int CustomMessageBox(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                     TMsgDlgButtons Buttons, const QStringList& Captions, int32_t HelpCtx);

// Asks for one line: true with Value set when the first button closed the prompt; otherwise
// false and Value untouched. In password mode the text shows as asterisks.
bool CustomInputBox(const QString& Caption, const QString& Prompt, const QStringList& Captions,
                    QString& Value, bool PasswordMode);
