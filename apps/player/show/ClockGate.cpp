// The wait for a clock that is set.
#include "player/show/ClockGate.h"

// Decides in two stages whether the show may play by the clock: first the wait for
// synchronisation, then the check against the earliest plausible time. Check is meant to be called
// again and again while the show waits, and its flags remember which stage is done and which lines
// were said. A waitSyncUs of 0 or less skips the first stage, and an empty setAfterUs the second.
TClockGate::TClockGate(std::optional<qint64> setAfterUs, qint64 waitSyncUs, std::function<QString(qint64)> timeText)
    : FSetAfterUs(setAfterUs), FWaitSyncUs(waitSyncUs), FTimeText(std::move(timeText)), FSyncDone(waitSyncUs <= 0)
{
}

TClockGate::TState TClockGate::Check(qint64 nowUs, qint64 sinceStartUs, const std::function<TClockSync()> &synchronised,
                                     QStringList &say)
{
    say.clear();
    // Once open, the gate stays open, even if the clock is later set back before setAfterUs.
    if (FOpen)
        return Open;
    if (!FSyncDone) {
        const QString seconds = QString::number(FWaitSyncUs / 1000000.0, 'g', 12);
        const TClockSync sync = synchronised();
        if (!sync.Known) {
            // The three ways out of the first stage set this flag and fall through to the date
            // check in the same call, so the system is not asked again.
            FSyncDone = true;
            say.append(QStringLiteral("cannot tell whether the clock is synchronised (%1); playing by the clock it has: %2")
                           .arg(sync.Reason, FTimeText(nowUs)));
        } else if (sync.Synchronised) {
            FSyncDone = true;
            if (FWaited)
                say.append(QStringLiteral("the clock is synchronised: %1").arg(FTimeText(nowUs)));
        } else if (sinceStartUs >= FWaitSyncUs) {
            FSyncDone = true;
            say.append(QStringLiteral("the clock is still not synchronised after %1 s; playing by the clock it has: %2")
                      .arg(seconds, FTimeText(nowUs)));
        } else {
            if (!FWaited)
                say.append(QStringLiteral("waiting up to %1 s for the clock to be synchronised").arg(seconds));
            FWaited = true;
            return Closed;
        }
    }
    // This stage has no time limit, unlike the first. A clock exactly at setAfterUs passes.
    if (FSetAfterUs && nowUs < *FSetAfterUs) {
        if (!FSaidUnset)
            say.append(QStringLiteral("waiting for the clock to be set: it shows %1, before this release's date").arg(FTimeText(nowUs)));
        FSaidUnset = true;
        FWaited = true;
        return Closed;
    }
    FOpen = true;
    if (FSaidUnset)
        say.append(QStringLiteral("the clock is set: %1").arg(FTimeText(nowUs)));
    // OpenedNow comes at most once, as later calls return Open at the top; a gate that passes at
    // its first call gives Open straight away.
    return FWaited ? OpenedNow : Open;
}
