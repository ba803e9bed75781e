// The show's clock: anchors on whole multiples of UTC seconds, positions from
// 1970 with --align, and the wall clock taken again whenever it was stepped.
#include "player/service/ShowClock.h"
#include "sequencer/TrackPlan.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

constexpr qint64 S = 1000000;

TEST(ShowClock, AlignedAnchors)
{
    const struct
    {
        qint64 now;
        int align;
        qint64 anchor;
    } cases[] = {
        {1700000000 * S, 10, 1700000000 * S}, // already on a multiple: now
        {1700000000 * S + 1, 10, 1700000010 * S},
        {1700000009 * S + 999999, 10, 1700000010 * S},
        {1700000001 * S, 60, 1700000040 * S},
        {1700000001 * S, 1, 1700000001 * S},
        {1700000001 * S + 500000, 1, 1700000002 * S},
        {1700000001 * S, 86400, 1700006400 * S},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlignedAnchorUs(c.now, c.align), c.anchor) << c.now << " / " << c.align;
}

qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

TEST(ShowClock, WithAlignPositionsCountFromNineteenSeventy)
{
    const struct
    {
        const char *name;
        qint64 now;
        std::optional<int> align;
        TShowStart start;
    } cases[] = {
        {"no --align: the start", Utc("2024-06-01T18:00:00.25Z"), std::nullopt,
         {Utc("2024-06-01T18:00:00.25Z"), Utc("2024-06-01T18:00:00.25Z")}},
        {"--align 60 at 18:00:00", Utc("2024-06-01T18:00:00Z"), 60, {0, Utc("2024-06-01T18:00:00Z")}},
        {"--align 60, restarted at 20:13:27", Utc("2024-06-01T20:13:27Z"), 60, {0, Utc("2024-06-01T20:14:00Z")}},
        {"--align 7", Utc("2024-06-01T20:13:27Z"), 7, {0, Utc("2024-06-01T20:13:29Z")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TShowStart start = PlanShowStart(c.now, c.align);
        EXPECT_EQ(start.AnchorUs, c.start.AnchorUs);
        EXPECT_EQ(start.SendFromUs, c.start.SendFromUs);
    }

    // Two players of a 7 s cycle with --align 60: one started at 18:00:00, the
    // other restarted at 20:13:27 (8040 s later, 4 s off a whole cycle): the same
    // step at every instant, whenever each began.
    const TTrackPlan plan = MakeTrackPlan(true, false, {1.5, 2, 0.5, 3});
    const TShowStart first = PlanShowStart(Utc("2024-06-01T18:00:00Z"), 60);
    const TShowStart restarted = PlanShowStart(Utc("2024-06-01T20:13:27Z"), 60);
    for (qint64 at = restarted.SendFromUs; at < restarted.SendFromUs + 15 * S; at += 250000) {
        const TTrackState a = TrackStateAt(plan, at - first.AnchorUs);
        const TTrackState b = TrackStateAt(plan, at - restarted.AnchorUs);
        EXPECT_EQ(a.StepIndex, b.StepIndex) << at;
        EXPECT_EQ(first.AnchorUs + a.StepEndUs, restarted.AnchorUs + b.StepEndUs) << at;
    }
}

TEST(ShowClock, StepsOfTheWallClockOverTenMilliseconds)
{
    constexpr qint64 Ms = 1000;
    const struct
    {
        qint64 show, wall;
        std::optional<qint64> jump;
    } cases[] = {
        {100 * S, 100 * S, std::nullopt},
        {100 * S, 100 * S + 10 * Ms, std::nullopt}, // 10 ms is no step
        {100 * S, 100 * S - 10 * Ms, std::nullopt},
        {100 * S, 100 * S + 10 * Ms + 1, 10 * Ms + 1},
        {100 * S, 100 * S - 11 * Ms, -11 * Ms},
        {100 * S, 100 * S + 700 * Ms, 700 * Ms}, // timesyncd's first step after boot
        {100 * S, 40 * S, -60 * S},
        {100 * S, 3700 * S, 3600 * S},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ClockJump(c.show, c.wall), c.jump) << c.show << " -> " << c.wall;
}

TEST(ShowClock, RunsOnTheMonotonicClockAndFollowsEveryStep)
{
    qint64 monotonic = 5 * S;
    qint64 wall = 1700000000 * S;
    // The process may be descheduled right after a reading of the monotonic
    // clock: both clocks then run on by pauseUs before the next reading.
    qint64 pauseUs = 0;
    TShowClock clock(
        [&] {
            const qint64 now = monotonic;
            monotonic += pauseUs;
            wall += pauseUs;
            pauseUs = 0;
            return now;
        },
        [&] { return wall; });
    EXPECT_EQ(clock.NowUs(), 1700000000 * S);

    // Both run on together, as they do while NTP slews: no step.
    monotonic += 10 * S;
    wall += 10 * S;
    EXPECT_EQ(clock.FollowWallClock(), std::nullopt);
    EXPECT_EQ(clock.NowUs(), 1700000010 * S);
    EXPECT_EQ(clock.MonotonicUs(), 15 * S);

    // Under 10 ms: stays. 0.7 s: followed.
    wall += 9000;
    EXPECT_EQ(clock.FollowWallClock(), std::nullopt);
    wall += 700000 - 9000;
    EXPECT_EQ(clock.FollowWallClock(), 700000);
    EXPECT_EQ(clock.NowUs(), wall);

    // Descheduled for 50 ms between two readings: no step, the show keeps its time.
    pauseUs = 50000;
    EXPECT_EQ(clock.FollowWallClock(), std::nullopt);
    EXPECT_EQ(clock.NowUs(), wall);

    // Set back an hour: the show takes the new time.
    wall -= 3600 * S;
    EXPECT_EQ(clock.FollowWallClock(), -3600 * S);
    EXPECT_EQ(clock.NowUs(), wall);
    monotonic += S;
    wall += S;
    EXPECT_EQ(clock.NowUs(), wall);
    EXPECT_EQ(clock.FollowWallClock(), std::nullopt);
}

} // namespace
