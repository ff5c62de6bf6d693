// The single-instance component's class description and event.
#include "platform/controls/OneInstance.h"

const TClassInfo& TOneInstance::StaticClassInfo() {
    static const TClassInfo Info(
        "TOneInstance", &TComponent::StaticClassInfo(), CreateInstance<TOneInstance>,
        {
            Prop::Bool("UseHaltToExit", &TOneInstance::SetUseHaltToExit),
            Prop::Event("OnInstanceStarted", &TOneInstance::FOnInstanceStarted),
        });
    return Info;
}

TOneInstance::TOneInstance(TComponent* Owner) : TComponent(Owner) {}

void TOneInstance::InstanceStarted(const QStringList& Params) {
    if (FOnInstanceStarted) FOnInstanceStarted(this, Params);
}
