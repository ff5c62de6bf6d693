// The single-instance component's class description, the hand-over it makes at the end of
// loading, and its event.
#include "platform/controls/OneInstance.h"

#include "platform/controls/Forms.h"
#include "platform/system/Effects.h"
#include "platform/system/Instance.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

std::vector<const TComponent*>& InertOwners() {
    static std::vector<const TComponent*> Owners;
    return Owners;
}

// The component that acts for this process. There is one reader per process: a further
// component (one that a book's template holds, say) would only hand the process over to itself.
const TOneInstance* Acting = nullptr;

} // namespace

const TClassInfo& TOneInstance::StaticClassInfo() {
    static const TClassInfo Info(
        "TOneInstance", &TComponent::StaticClassInfo(), CreateInstance<TOneInstance>,
        {
            Prop::Bool("ShowOnNewInstance", &TOneInstance::SetShowOnNewInstance),
            Prop::Bool("UseHaltToExit", &TOneInstance::SetUseHaltToExit),
            Prop::Event("OnInstanceStarted", &TOneInstance::FOnInstanceStarted),
        });
    return Info;
}

TOneInstance::TInert::TInert(const TComponent& Owner) : FOwner(&Owner) {
    InertOwners().push_back(FOwner);
}

TOneInstance::TInert::~TInert() {
    auto& Owners = InertOwners();
    Owners.erase(std::find(Owners.begin(), Owners.end(), FOwner));
}

TOneInstance::TOneInstance(TComponent* Owner)
    : TComponent(Owner),
      FMayAct(std::find(InertOwners().begin(), InertOwners().end(), Owner) == InertOwners().end()) {
}

TOneInstance::~TOneInstance() {
    if (Acting == this) Acting = nullptr;
}

void TOneInstance::Loaded() {
    TComponent::Loaded();
    if (!FMayAct || Acting || !QCoreApplication::instance()) return;
    Acting = this;
    const QString Name = InstanceName(QCoreApplication::applicationFilePath());
    const QStringList Arguments =
        HandOverArguments(QCoreApplication::arguments().mid(1), QDir::currentPath());
    if (HandOver(Name, Arguments)) {
        if (FUseHaltToExit) HaltProcess(0);
        QTimer::singleShot(0, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
        return;
    }
    // No running reader answered in time: this start is the running reader from now on.
    auto Server = std::make_unique<TInstanceServer>();
    Server->OnHandOver = [this](const QStringList& Params) { HandOverArrived(Params); };
    if (Server->Listen(Name)) FServer = std::move(Server);
}

bool TOneInstance::IsRunningReader() const {
    return FServer && FServer->IsListening();
}

void TOneInstance::StopListening() {
    if (FServer) FServer->Close();
}

void TOneInstance::SetPaused(bool Paused) {
    if (FServer) FServer->SetPaused(Paused);
}

bool TOneInstance::Paused() const {
    return FServer && FServer->Paused();
}

void TOneInstance::HandOverArrived(const QStringList& Params) {
    auto* Form = dynamic_cast<TForm*>(Owner());
    if (FShowOnNewInstance && Form && Form->Widget()) {
        QWidget* Window = Form->Widget();
        if (Window->isMinimized())
            Window->setWindowState(Window->windowState() & ~Qt::WindowMinimized);
        Form->BringToFront();
    }
    InstanceStarted(Params);
}

void TOneInstance::InstanceStarted(const QStringList& Params) {
    if (FMayAct && FOnInstanceStarted) FOnInstanceStarted(this, Params);
}
