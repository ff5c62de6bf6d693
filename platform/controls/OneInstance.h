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

    // While one lives, the single-instance components made with its owner never act: a window
    // made only to have a template read into it must neither hand a start over nor take one.
    class TInert {
    public:
        explicit TInert(const TComponent& Owner);
        ~TInert();
        TInert(const TInert&) = delete;
        TInert& operator=(const TInert&) = delete;

    private:
        const TComponent* FOwner;
    };
    // False for a component made with the owner of a living TInert; whatever it would do, it
    // leaves undone.
    bool MayAct() const { return FMayAct; }

    // A second start ends the process by halting instead of closing its windows.
    bool UseHaltToExit() const { return FUseHaltToExit; }
    void SetUseHaltToExit(bool Value) { FUseHaltToExit = Value; }

    TInstanceStartedEvent FOnInstanceStarted;
    // Raises OnInstanceStarted with the arguments that a later start handed over.
    void InstanceStarted(const QStringList& Params);

private:
    bool FUseHaltToExit = false;
    bool FMayAct;
};
