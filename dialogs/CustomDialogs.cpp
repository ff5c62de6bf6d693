// The message dialog and the input prompt, laid out in units of the dialog font's average
// character so that they scale with it.
#include "dialogs/CustomDialogs.h"

#include "platform/controls/Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <memory>
#include <vector>

namespace {

// Pairs the object name a button gets with the number its dialog closes with. The 0 for Help is
// not passed to done(), because that button is wired to HelpClick and leaves the dialog open.
struct TButtonKind {
    const char* Name;
    int Result;
};

// In the order of TMsgDlgBtn.
const TButtonKind ButtonKinds[] = {
    {"Yes", 6},    {"No", 7},  {"OK", 1},      {"Cancel", 2},    {"Abort", 3}, {"Retry", 4},
    {"Ignore", 5}, {"All", 8}, {"NoToAll", 9}, {"YesToAll", 10}, {"Help", 0},
};
// Bounds the walk over the button kinds. A row's index is also the bit number in TMsgDlgButtons,
// so the table and the enum must keep the same order and length.
constexpr int ButtonKindCount = int(sizeof ButtonKinds / sizeof ButtonKinds[0]);

// Turns layout units into pixels: a quarter of the average width across, an eighth of the height
// down. With a 6 by 16 average character, H(50) is 75 and V(14) is 28.
struct TUnits {
    QSize Average;
    int H(int K) const { return MulDiv(K, Average.width(), 4); }
    int V(int K) const { return MulDiv(K, Average.height(), 8); }
};

QRect ScreenRect() {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->geometry() : QRect(0, 0, 640, 480);
}

// Reads the widget's current size, so the size has to be set before this is called.
void CentreOnScreen(QWidget* W) {
    const QRect S = ScreenRect();
    W->move(S.width() / 2 - W->width() / 2, S.height() / 2 - W->height() / 2);
}

// A caption's width as drawn: "&" marks the mnemonic and takes no room, "&&" is one ampersand.
int CaptionWidth(const QFontMetrics& Metrics, const QString& Caption) {
    QString Shown;
    for (qsizetype I = 0; I < Caption.size(); ++I) {
        // Steps past the marker and keeps what follows: "&Yes" measures as "Yes" and "A&&B" as
        // "A&B". A lone "&" at the very end has nothing to mark and is measured itself.
        if (Caption[I] == u'&' && I + 1 < Caption.size()) ++I;
        Shown += Caption[I];
    }
    return Metrics.horizontalAdvance(Shown);
}

// The default serves mtConfirmation; mtCustom gets no icon and so does not come here.
QStyle::StandardPixmap IconOf(TMsgDlgType Type) {
    switch (Type) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxQuestion;
    }
}

// Changes one style hint, the character that hides a password, and leaves the rest to the base
// style.
class TAsteriskStyle : public QProxyStyle {
public:
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* Return) const override {
        if (Hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(Hint, Option, Widget, Return);
    }
};

} // namespace

QSize AverageCharSize(const QFont& Font) {
    const QFontMetrics Metrics(Font);
    const QString Letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return QSize(Metrics.horizontalAdvance(Letters) / 52, Metrics.height());
}

TCustomMessageForm::TCustomMessageForm(QWidget* Owner) : QDialog(Owner) {
    // The platform's message font where it names one, else the default font.
    setFont(QApplication::font("QMessageBoxLabel"));
}

// Escape is turned into a click so that the dialog closes with that button's own result: in a
// Yes/No box it returns 7, where QDialog's handling would go through reject() and give 2.
void TCustomMessageForm::keyPressEvent(QKeyEvent* Event) {
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        // Escape belongs to the cancel button; without one it does nothing.
        if (FCancelButton) FCancelButton->click();
        Event->accept();
        return;
    }
    QDialog::keyPressEvent(Event);
}

// The same number as the Cancel button, even when the set has no such button; QDialog's own
// version would end with 0.
void TCustomMessageForm::reject() {
    done(2);
}

// Measures the text and the buttons first, fixes the form's size from them, and only then creates
// the child widgets at their final places.
TCustomMessageForm* CreateCustomMessageForm(const QString& Caption, const QString& Msg,
                                            TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                                            const QStringList& Captions) {
    auto* Form = new TCustomMessageForm;
    Form->setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    const QFontMetrics Metrics(Form->font());
    const TUnits U{AverageCharSize(Form->font())};
    const int HMargin = U.H(8), VMargin = U.V(8), HSpacing = U.H(10), VSpacing = U.V(10);
    const int MinButtonWidth = U.H(50), ButtonHeight = U.V(14), ButtonSpacing = U.H(4);

    // Wraps the message at half the screen's width; the zero height is no limit, as the returned
    // rectangle grows to what the text needs.
    const QRect Text = Metrics.boundingRect(QRect(0, 0, ScreenRect().width() / 2, 0),
                                            Qt::TextWordWrap | Qt::TextExpandTabs, Msg);
    // Relies on the enum's order, with mtCustom last.
    const bool HasIcon = DlgType >= mtWarning && DlgType < mtCustom;
    int IconTextWidth = Text.width(), IconTextHeight = Text.height();
    if (HasIcon) {
        IconTextWidth += 32 + HSpacing;
        IconTextHeight = std::max(IconTextHeight, 32);
    }

    // A captions list shorter than the button set labels the rest with nothing rather than fail.
    struct TPlanned {
        int Kind;
        QString Caption;
        int Width;
    };
    std::vector<TPlanned> Planned;
    for (int Kind = 0; Kind < ButtonKindCount; ++Kind) {
        // Captions are used up by the buttons present, not by kind: for No and Cancel, Captions[0]
        // goes to No and Captions[1] to Cancel.
        if (!(Buttons & MsgDlgButton(TMsgDlgBtn(Kind)))) continue;
        const qsizetype Next = qsizetype(Planned.size());
        const QString Label = Next < Captions.size() ? Captions[Next] : QString();
        Planned.push_back(
            {Kind, Label,
             std::max(MinButtonWidth, CaptionWidth(Metrics, Label) + 4 * ButtonSpacing)});
    }
    int RowWidth = 0;
    for (const TPlanned& P : Planned)
        RowWidth += P.Width;
    // Gaps lie only between buttons. The check keeps an empty set from wrapping the unsigned
    // size() - 1.
    if (!Planned.empty()) RowWidth += ButtonSpacing * int(Planned.size() - 1);

    const int ClientWidth = std::max(IconTextWidth, RowWidth) + 2 * HMargin;
    const int ClientHeight = IconTextHeight + ButtonHeight + VSpacing + 2 * VMargin;
    Form->setFixedSize(ClientWidth, ClientHeight);
    CentreOnScreen(Form);
    Form->setWindowTitle(Caption);

    if (HasIcon) {
        auto* Image = new QLabel(Form);
        Image->setObjectName("Image");
        Image->setGeometry(HMargin, VMargin, 32, 32);
        Image->setPixmap(Form->style()->standardIcon(IconOf(DlgType)).pixmap(32, 32));
    }
    auto* Message = new QLabel(Form);
    Message->setObjectName("Message");
    // Plain text: a book's message shows as written, ampersands and angle brackets included.
    Message->setTextFormat(Qt::PlainText);
    Message->setWordWrap(true);
    Message->setText(Msg);
    // The difference is 0 without an icon and 32 + HSpacing with one, which puts the text to the
    // icon's right.
    Message->setGeometry(IconTextWidth - Text.width() + HMargin, VMargin, Text.width(),
                         Text.height());

    auto Has = [&](TMsgDlgBtn B) { return (Buttons & MsgDlgButton(B)) != 0; };
    // The first match wins: Yes, No and Cancel together make Yes the default and Cancel the Escape
    // button, while a lone OK is both.
    const int DefaultKind = Has(mbOK) ? mbOK : Has(mbYes) ? mbYes : mbRetry;
    const int CancelKind = Has(mbCancel) ? mbCancel : Has(mbNo) ? mbNo : mbOK;
    int X = (ClientWidth - RowWidth) / 2;
    const int Top = IconTextHeight + VMargin + VSpacing;
    for (const TPlanned& P : Planned) {
        auto* Button = new QPushButton(P.Caption, Form);
        Button->setObjectName(ButtonKinds[P.Kind].Name);
        Button->setGeometry(X, Top, P.Width, ButtonHeight);
        if (P.Kind == DefaultKind) {
            Button->setDefault(true);
            Button->setFocus();
        }
        if (P.Kind == CancelKind) Form->FCancelButton = Button;
        if (P.Kind == mbHelp) {
            QObject::connect(Button, &QPushButton::clicked, Form, &TCustomMessageForm::HelpClick);
        } else {
            // Copied for the lambda, which runs long after this loop has moved on.
            const int Result = ButtonKinds[P.Kind].Result;
            QObject::connect(Button, &QPushButton::clicked, Form,
                             [Form, Result] { Form->done(Result); });
        }
        X += P.Width + ButtonSpacing;
    }
    return Form;
}

int CustomMessageBoxAt(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                       TMsgDlgButtons Buttons, const QStringList& Captions, int32_t HelpCtx,
                       int32_t X, int32_t Y, const QString& HelpFileName) {
    // The form is created without a parent, so this pointer is what deletes it after exec().
    std::unique_ptr<TCustomMessageForm> Form(
        CreateCustomMessageForm(Caption, Msg, DlgType, Buttons, Captions));
    Form->HelpContext = HelpCtx;
    Form->HelpFile = HelpFileName;
    // Each axis is handled alone: X = 100 with Y = -1 moves the box sideways and keeps it centred
    // vertically.
    if (X >= 0) Form->move(X, Form->y());
    if (Y >= 0) Form->move(Form->x(), Y);
    return Form->exec();
}

int CustomMessageBox(const QString& Caption, const QString& Msg, TMsgDlgType DlgType,
                     TMsgDlgButtons Buttons, const QStringList& Captions, int32_t HelpCtx) {
    return CustomMessageBoxAt(Caption, Msg, DlgType, Buttons, Captions, HelpCtx, -1, -1, QString());
}

bool CustomInputBox(const QString& Caption, const QString& Prompt, const QStringList& Captions,
                    QString& Value, bool PasswordMode) {
    // Outlives the dialog, whose edit box draws with it.
    TAsteriskStyle Asterisks;
    QDialog Form;
    Form.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    Form.setFont(QApplication::font());
    const TUnits U{AverageCharSize(Form.font())};
    Form.setWindowTitle(Caption);
    Form.setFixedSize(U.H(180), U.V(63));
    CentreOnScreen(&Form);

    auto* Label = new QLabel(&Form);
    Label->setTextFormat(Qt::PlainText);
    Label->setText(Prompt);
    Label->move(U.H(8), U.V(8));
    Label->adjustSize();

    auto* Edit = new QLineEdit(&Form);
    // Also applies to the initial text, so a longer Value is cut to 255 characters when set.
    Edit->setMaxLength(255);
    if (PasswordMode) {
        // setStyle takes no ownership, so the style can live on the stack.
        Edit->setStyle(&Asterisks);
        Edit->setEchoMode(QLineEdit::Password);
    }
    Edit->setGeometry(U.H(8), U.V(19), U.H(164), Edit->sizeHint().height());
    Edit->setText(Value);
    Edit->selectAll();
    Edit->setFocus();

    // A missing caption leaves its button blank.
    const QString First = Captions.size() > 0 ? Captions[0] : QString();
    const QString Second = Captions.size() > 1 ? Captions[1] : QString();
    auto* Ok = new QPushButton(First, &Form);
    // The buttons span units 38 to 88 and 92 to 142 of 180, which leaves 38 on either side.
    Ok->setGeometry(U.H(38), U.V(41), U.H(50), U.V(14));
    Ok->setDefault(true);
    QObject::connect(Ok, &QPushButton::clicked, &Form, [&Form] { Form.done(1); });
    auto* Cancel = new QPushButton(Second, &Form);
    Cancel->setGeometry(U.H(92), U.V(41), U.H(50), U.V(14));
    QObject::connect(Cancel, &QPushButton::clicked, &Form, [&Form] { Form.done(2); });

    // Besides the second button's 2, Escape and the frame's close button end here with QDialog's
    // 0.
    if (Form.exec() != 1) return false;
    Value = Edit->text();
    return true;
}
