// The show's clock and its anchors.
#include "player/service/ShowClock.h"

#include "player/service/ClockSync.h"

#include <chrono>

namespace {

// Runs the show on the monotonic clock plus a stored offset to UTC. The constructor measures that
// offset, NowUs adds it to a fresh reading without looking at the wall clock, and a step of the
// wall clock is taken over only when FollowWallClock measures the offset again. MonotonicUs stays
// free of the offset, so waits built on it do not move with such a step.
qint64 SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

qint64 SystemUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

std::optional<qint64> ClockJump(qint64 showUs, qint64 wallUs)
{
    const qint64 jump = wallUs - showUs;
    // A difference of exactly 10000 either way is still no jump; 10001 is.
    if (jump > ClockJumpUs || jump < -ClockJumpUs)
        return jump;
    return std::nullopt;
}

qint64 AlignedAnchorUs(qint64 nowUs, int alignSeconds)
{
    const qint64 period = qint64(alignSeconds) * 1000000;
    // The second modulo keeps the rest from 0 to period - 1 for times before 1970 too. With 5 s,
    // 12.5 s leaves 2.5 s and gives 15 s, and -3 s leaves 2 s and gives 0. alignSeconds must not
    // be 0, for it is the divisor.
    const qint64 rest = ((nowUs % period) + period) % period;
    return rest == 0 ? nowUs : nowUs - rest + period;
}

TShowStart PlanShowStart(qint64 nowUs, std::optional<int> alignSeconds)
{
    if (!alignSeconds)
        return {nowUs, nowUs};
    return {0, AlignedAnchorUs(nowUs, *alignSeconds)};
}

TShowClock::TShowClock(TClock monotonic, TClock wall, TStatus synchronised)
    : FMonotonic(monotonic ? std::move(monotonic) : TClock(SteadyUs)), FWall(wall ? std::move(wall) : TClock(SystemUs)),
      FSynchronised(synchronised ? std::move(synchronised) : TStatus(KernelClockSynchronised))
{
    FOffsetUs = WallMinusMonotonicUs();
}

qint64 TShowClock::WallMinusMonotonicUs() const
{
    // The wall clock read between two readings of the monotonic one: the tightest
    // of a few tries bounds the error by half its width, far below ClockJumpUs
    // unless the machine kept the process off the processor every time.
    constexpr int Tries = 5;
    constexpr qint64 TightUs = 200;
    qint64 bestWidth = 0;
    qint64 best = 0;
    for (int i = 0; i < Tries; ++i) {
        const qint64 before = FMonotonic();
        const qint64 wall = FWall();
        const qint64 after = FMonotonic();
        const qint64 width = after - before;
        if (i == 0 || width < bestWidth) {
            bestWidth = width;
            best = wall - (before + width / 2);
        }
        // A try no wider than 200 us is at most 100 us off, so further tries would gain little.
        if (bestWidth <= TightUs)
            break;
    }
    return best;
}

qint64 TShowClock::NowUs() const
{
    return FMonotonic() + FOffsetUs;
}

qint64 TShowClock::MonotonicUs() const
{
    return FMonotonic();
}

std::optional<qint64> TShowClock::FollowWallClock()
{
    const qint64 offset = WallMinusMonotonicUs();
    // Comparing offsets equals comparing times, as the monotonic reading cancels out. A smaller
    // difference leaves FOffsetUs alone, so small ones add up here until they pass the limit.
    const std::optional<qint64> jump = ClockJump(FOffsetUs, offset);
    if (jump)
        FOffsetUs = offset;
    return jump;
}
