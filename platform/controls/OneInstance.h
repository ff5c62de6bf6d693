// The single-instance component of the main window: its published properties and event, and
// the hand-over between two starts that it makes when the window is loaded.
#pragma once

#include "components/Classes.h"

#include <memory>

class TInstanceServer;

// Sender and the arguments of the later start.
using TInstanceStartedEvent = std::function<void(TObject* Sender, const QStringList& Params)>;

class TOneInstance : public TComponent {
    QBV_PERSISTENT(TOneInstance)
public:
    explicit TOneInstance(TComponent* Owner);
    ~TOneInstance() override;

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

    // A second start ends the process at once, before any window shows. Without it, the start
    // ends through the event loop once the window's creation has run.
    bool UseHaltToExit() const { return FUseHaltToExit; }
    void SetUseHaltToExit(bool Value) { FUseHaltToExit = Value; }
    // On a hand-over the owner form is restored if minimised and brought to the front, before
    // OnInstanceStarted.
    bool ShowOnNewInstance() const { return FShowOnNewInstance; }
    void SetShowOnNewInstance(bool Value) { FShowOnNewInstance = Value; }

    TInstanceStartedEvent FOnInstanceStarted;
    // Raises OnInstanceStarted with the arguments that a later start handed over.
    void InstanceStarted(const QStringList& Params);

    // The end of loading: a second start hands its arguments to the running reader and ends;
    // a first start becomes the running reader, unless the user has no private folder to meet
    // in (then it is a reader of its own that takes no hand-overs). Only the first component
    // loaded in a process acts.
    void Loaded() override;
    // True while this process is the running reader that later starts hand over to.
    bool IsRunningReader() const;
    // Gives the name up at once, for a reader that is ending: later starts no longer hand over
    // to it but become the running reader themselves.
    void StopListening();
    // While paused, hand-overs wait (an opening must not start inside another); resuming
    // handles those that arrived meanwhile, in order.
    void SetPaused(bool Paused);
    bool Paused() const;

private:
    void HandOverArrived(const QStringList& Params);

    bool FUseHaltToExit = false;
    bool FShowOnNewInstance = true;
    bool FMayAct;
    std::unique_ptr<TInstanceServer> FServer;
};
