// The termination signals (SIGTERM, SIGINT, SIGHUP) as an event of the event loop, so that a
// reader asked to stop ends as a closed window ends it, rather than dying where it stands.
#pragma once

#include <QObject>
#include <memory>

class QSocketNotifier;

// While one lives, a termination signal raises Ending from the event loop and then ends every
// event loop of the application with status 0. A signal that was ignored when it was made (a
// SIGHUP under nohup, say) stays ignored. One at a time.
class TEndSignals : public QObject {
    Q_OBJECT
public:
    explicit TEndSignals(QObject* Parent = nullptr);
    ~TEndSignals() override;
    TEndSignals(const TEndSignals&) = delete;
    TEndSignals& operator=(const TEndSignals&) = delete;

    // True once a termination signal has reached the event loop: a modal loop that returned then
    // was ended by it, not answered by the user.
    static bool Received();

signals:
    // Raised once, at the first signal, before the event loops end.
    void Ending();

private:
    void Arrived();

    std::unique_ptr<QSocketNotifier> FNotifier;
};
