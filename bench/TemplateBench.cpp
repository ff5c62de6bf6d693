// Reading a window template of 2,000 components against making and placing the same widgets
// directly in code.
#include "book/QBTemplate.h"
#include "platform/controls/Forms.h"
#include "tools/TextForm.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int Panels = 200, ChildrenPerPanel = 9; // 2,000 components

QByteArray BigTemplate() {
    QString T = QStringLiteral("object FrmMain: TFrmMain\n  ClientWidth = 800\n"
                               "  ClientHeight = 4000\n");
    for (int P = 0; P < Panels; ++P) {
        T += QStringLiteral("  object Panel%1: TWinControl\n    Align = alTop\n"
                            "    Height = 20\n    Color = clWindow\n")
                 .arg(P);
        for (int C = 0; C < ChildrenPerPanel; ++C)
            T += QStringLiteral("    object Item%1_%2: TControl\n      Left = %3\n      Top = 2\n"
                                "      Width = 80\n      Height = 16\n      Hint = 'Item %2'\n"
                                "      ShowHint = True\n      Font.Name = 'Arial'\n    end\n")
                     .arg(P)
                     .arg(C)
                     .arg(C * 85);
        T += QStringLiteral("  end\n");
    }
    T += QStringLiteral("end\n");
    TTextFormError Error;
    return TextFormToResource(T.toUtf8(), 0, &Error).value_or(QByteArray());
}

// One read, a function of its own so a profiler can count a single pass. Tearing the window
// down is no part of reading it, so both sides free their widgets outside the timed region.
[[gnu::noinline]] std::unique_ptr<TForm> ReadOnce(const QByteArray& Bytes) {
    auto Form = std::make_unique<TForm>(nullptr);
    TMemoryStream S;
    S.Data() = Bytes;
    ReadTemplate(S, *Form);
    QCoreApplication::sendPostedEvents(); // as the event loop would before anything else
    benchmark::DoNotOptimize(Form->ComponentCount());
    return Form;
}

void ReadBigTemplate(benchmark::State& State) {
    RegisterClasses({&TWinControl::StaticClassInfo(), &TControl::StaticClassInfo()});
    const QByteArray Bytes = BigTemplate();
    if (Bytes.isEmpty()) State.SkipWithError("the template did not compile");
    for (auto _ : State) {
        auto Form = ReadOnce(Bytes);
        State.PauseTiming();
        Form.reset();
        QCoreApplication::sendPostedEvents();
        State.ResumeTiming();
    }
}
BENCHMARK(ReadBigTemplate)->Unit(benchmark::kMillisecond);

// The same widget tree with the same settings as the read gives: a hidden window with its font
// and a client area, panels with the window colour placed one under the other, items with a
// tooltip and their own font, every child shown.
[[gnu::noinline]] std::unique_ptr<QWidget> MakeOnce() {
    auto Owned = std::make_unique<QWidget>();
    QWidget& Window = *Owned;
    Window.resize(800, 4000);
    QFont WindowFont(QStringLiteral("MS Sans Serif"));
    WindowFont.setStyleHint(QFont::SansSerif);
    WindowFont.setPixelSize(11);
    Window.setFont(WindowFont);
    auto* Client = new QWidget(&Window);
    Client->setGeometry(0, 0, 800, 4000);
    Client->show();
    QFont Font(QStringLiteral("Arial"));
    Font.setStyleHint(QFont::SansSerif);
    Font.setPixelSize(11);
    for (int P = 0; P < Panels; ++P) {
        auto* Panel = new QWidget(Client);
        QPalette Palette = Panel->palette();
        const QColor Back = Palette.color(QPalette::Base);
        Palette.setColor(QPalette::Window, Back);
        Palette.setColor(QPalette::Base, Back);
        Palette.setColor(QPalette::Button, Back);
        Panel->setPalette(Palette);
        Panel->setAutoFillBackground(true);
        Panel->show();
        for (int C = 0; C < ChildrenPerPanel; ++C) {
            auto* W = new QWidget(Panel);
            W->show();
            W->setGeometry(C * 85, 2, 80, 16);
            W->setToolTip(QStringLiteral("Item %1").arg(C));
            W->setFont(Font);
        }
        Panel->setGeometry(0, P * 20, 800, 20);
    }
    QCoreApplication::sendPostedEvents();
    benchmark::DoNotOptimize(Window.children().size());
    return Owned;
}

void MakeWidgetsDirectly(benchmark::State& State) {
    for (auto _ : State) {
        auto Window = MakeOnce();
        State.PauseTiming();
        Window.reset();
        QCoreApplication::sendPostedEvents();
        State.ResumeTiming();
    }
}
BENCHMARK(MakeWidgetsDirectly)->Unit(benchmark::kMillisecond);

} // namespace
