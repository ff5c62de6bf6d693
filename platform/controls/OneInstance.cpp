// The single-instance component's class description and event.
#include "platform/controls/OneInstance.h"

#include <algorithm>
#include <vector>

namespace {

std::vector<const TComponent*>& InertOwners() {
    static std::vector<const TComponent*> Owners;
    return Owners;
}

} // namespace

const TClassInfo& TOneInstance::StaticClassInfo() {
    static const TClassInfo Info(
        "TOneInstance", &TComponent::StaticClassInfo(), CreateInstance<TOneInstance>,
        {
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

void TOneInstance::InstanceStarted(const QStringList& Params) {
    if (FMayAct && FOnInstanceStarted) FOnInstanceStarted(this, Params);
}
