// The show's wanted states at an instant, by tables: each played track's step from
// the anchor, the played outlets off, and the holds over both.
#include "player/service/ShowClock.h"
#include "player/show/WantedStates.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 S = 1000000;
constexpr std::optional<bool> On = true;
constexpr std::optional<bool> Off = false;
constexpr std::optional<bool> Alone = std::nullopt; // the show leaves the outlet alone

TEST(WantedStates, TheTracksTheMomentAndTheHolds)
{
    // Track 1 on for 2 s then off for 1 s, track 2 inverted (off for 1 s), track 3
    // not played, track 4 on for 10 s.
    TTrackPlans tracks;
    tracks[0] = MakeTrackPlan(true, false, {2, 1});
    tracks[1] = MakeTrackPlan(true, true, {1});
    tracks[2] = MakeTrackPlan(false, false, {1});
    tracks[3] = MakeTrackPlan(true, false, {10});
    const qint64 anchor = 1000 * S;
    const struct
    {
        const char *name;
        TShowMoment moment;
        TOutletStates holds;
        qint64 nowUs;
        TOutletStates states;
        TOutletTimes sinceUs;
        qint64 nextChangeUs;
    } cases[] = {
        {"at the anchor", {anchor, {}}, {}, anchor, {On, Off, Alone, On}, {anchor, anchor, 0, anchor}, anchor + TickUs},
        {"in track 1's second step, its end the next change", {anchor, {}}, {}, anchor + 2990000, {Off, Off, Alone, On},
         {anchor + 2 * S, anchor + 2 * S, 0, anchor}, anchor + 3 * S},
        {"the played outlets off", {{}, anchor}, {}, anchor + 5 * S, {Off, Off, Alone, Off}, {anchor, anchor, 0, anchor},
         anchor + 5 * S + TickUs},
        {"neither: the outlets are left alone", {}, {}, anchor, {}, {}, anchor + TickUs},
        {"held outlets, waiting from now", {anchor, {}}, {Off, Alone, On, Alone}, anchor + S, {Off, Off, On, On},
         {anchor + S, anchor + S, anchor + S, anchor}, anchor + S + TickUs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TShowSteering steering;
        for (int i = 0; i < OutletCount; ++i)
            steering.Hold(i, c.holds[std::size_t(i)]);
        const TWantedStates wanted = WantedStatesAt(tracks, c.moment, steering, c.nowUs);
        EXPECT_EQ(wanted.States, c.states);
        EXPECT_EQ(wanted.SinceUs, c.sinceUs);
        EXPECT_EQ(wanted.NextChangeUs, c.nextChangeUs);
    }
    EXPECT_EQ(PlayedOutlets(tracks), (TOutletFlags{true, true, false, true}));
}

} // namespace
