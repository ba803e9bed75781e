// The show's clock: a monotonic clock that runs the show, set to the UTC wall
// clock, and taking the wall clock's time again whenever the wall clock was
// stepped (set by hand, or by NTP), by more than 10 ms.
#pragma once

#include "player/service/ClockSync.h"
#include "sequencer/SequencerEngine.h"

#include <QtGlobal>
#include <functional>
#include <optional>

// The player ticks as the window does (TickMs); its timing counts microseconds.
inline constexpr qint64 TickUs = qint64(TickMs) * 1000;

// How far the wall clock may stand from the show's clock before the show takes the
// wall clock's time (microseconds). Slewing (NTP's gentle corrections) moves the
// monotonic clock with the wall clock, so any difference between them is a step;
// players in step are meant to stay within this of each other.
inline constexpr qint64 ClockJumpUs = 10000;

// The jump (wall minus show, microseconds) when the wall clock stands more than
// ClockJumpUs from the show's clock; nothing otherwise.
std::optional<qint64> ClockJump(qint64 showUs, qint64 wallUs);

// The first instant at or after nowUs (UTC, microseconds since 1970) that is a
// whole multiple of alignSeconds.
qint64 AlignedAnchorUs(qint64 nowUs, int alignSeconds);

// Where a show's positions count from, and when it begins to send (UTC,
// microseconds since 1970). Without --align both are the start. With --align N
// positions count from 1970-01-01 00:00 UTC, so every player of the same show
// plays the same step at the same instant however often and whenever it was
// (re)started, and sending begins at the next whole multiple of N seconds.
struct TShowStart
{
    qint64 AnchorUs = 0;
    qint64 SendFromUs = 0;
};
TShowStart PlanShowStart(qint64 nowUs, std::optional<int> alignSeconds);

class TShowClock
{
public:
    // Clocks in microseconds: the monotonic one from any origin, the wall clock
    // since 1970 UTC; whether the wall clock is synchronised. Empty functions take
    // the system's.
    using TClock = std::function<qint64()>;
    using TStatus = std::function<TClockSync()>;
    explicit TShowClock(TClock monotonic = {}, TClock wall = {}, TStatus synchronised = {});

    // The show's time: the monotonic clock, set to UTC (microseconds since 1970).
    qint64 NowUs() const;
    // The monotonic clock alone, for waits that must not follow the wall clock.
    qint64 MonotonicUs() const;
    // The show starts now; SinceStartUs counts from here on the monotonic clock.
    void MarkStart() { FStartMonoUs = MonotonicUs(); }
    qint64 SinceStartUs() const { return MonotonicUs() - FStartMonoUs; }

    // Compares the show's time with the wall clock; when they stand more than
    // ClockJumpUs apart, the show takes the wall clock's time and the jump is
    // returned.
    std::optional<qint64> FollowWallClock();

    // Whether the system counts the wall clock as synchronised to a time source.
    const TStatus &Synchronised() const { return FSynchronised; }

private:
    // Wall minus monotonic, read so that being descheduled between the two
    // readings cannot pass for a step of the clock.
    qint64 WallMinusMonotonicUs() const;

    TClock FMonotonic;
    TClock FWall;
    TStatus FSynchronised;
    qint64 FOffsetUs = 0; // wall minus monotonic, when last set
    qint64 FStartMonoUs = 0;
};
