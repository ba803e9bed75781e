// Whether the clock can be played by: a small box without a clock battery boots
// in 1970 or at its last shutdown, and learns the time from the network later.
#pragma once

#include "player/service/ClockSync.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <optional>

// Holds the show back while the clock is not trusted: first, at most waitSyncUs
// from the start, while the system reports it unsynchronised; then as long as it
// shows a time before setAfterUs (certainly never set). Where the system cannot
// say whether it is synchronised, it says why once and does not wait for that.
class TClockGate
{
public:
    // timeText writes an instant (UTC, microseconds since 1970) for the lines.
    TClockGate(std::optional<qint64> setAfterUs, qint64 waitSyncUs, std::function<QString(qint64)> timeText);

    enum TState {
        Closed,     // the show waits
        OpenedNow,  // it waited, and may play from now on
        Open        // it may play (and did not wait, or opened before)
    };
    // nowUs: the wall clock (UTC, microseconds since 1970); sinceStartUs: time since
    // the start on the monotonic clock; synchronised: what the system says (asked
    // only while it matters). The lines to say (each change once) go to say.
    TState Check(qint64 nowUs, qint64 sinceStartUs, const std::function<TClockSync()> &synchronised, QStringList &say);
    // Whether it opened (the show no longer waits for the clock).
    bool IsOpen() const { return FOpen; }

private:
    std::optional<qint64> FSetAfterUs;
    qint64 FWaitSyncUs = 0;
    std::function<QString(qint64)> FTimeText;
    bool FSyncDone = false;
    bool FWaited = false;
    bool FSaidUnset = false;
    bool FOpen = false;
};
