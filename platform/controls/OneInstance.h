// The single-instance component of the main window: its published properties and event. The
// hand-over between two starts lives behind it.
#pragma once

#include "components/Classes.h"

// Sender and the arguments of the later start.
using TInstanceStartedEvent = std::function<void(TObject* Sender, const QStringList& Params)>;

class TOneInstance : public TComponent {
    QBV_PERSISTENT(TOneInstance)
public:
    explicit TOneInstance(TComponent* Owner);

    // A second start ends the process by halting instead of closing its windows.
    bool UseHaltToExit() const { return FUseHaltToExit; }
    void SetUseHaltToExit(bool Value) { FUseHaltToExit = Value; }

    TInstanceStartedEvent FOnInstanceStarted;
    // Raises OnInstanceStarted with the arguments that a later start handed over.
    void InstanceStarted(const QStringList& Params);

private:
    bool FUseHaltToExit = false;
};
