// The states the show wants of the switch's outlets at an instant: a pure function
// of the tracks' plans, where the show stands, the steering and a pending
// switch-off.
#pragma once

#include "player/show/ShowSteering.h"
#include "player/switch/OutletStates.h"
#include "sequencer/TrackPlan.h"

#include <QtGlobal>
#include <optional>

// Where the show stands for its outlets: playing from an anchor, switching the
// played outlets off, or neither (they are left alone).
struct TShowMoment
{
    std::optional<qint64> AnchorUs;   // playing: where the tracks' positions count from (UTC microseconds)
    std::optional<qint64> OffSinceUs; // not playing: every played outlet is wanted off, since then
};

struct TWantedStates
{
    TOutletStates States{};
    TOutletTimes SinceUs{}; // when each wanted state began (UTC microseconds)
    qint64 NextChangeUs = 0; // the next step change of a played track, at most a tick after nowUs
};

// The wanted states at nowUs (UTC microseconds): each played track's step at the
// moment's anchor, or every played outlet off, with the held outlets in their held
// states (a hold's state begins at nowUs).
TWantedStates WantedStatesAt(const TTrackPlans &tracks, const TShowMoment &moment, const TShowSteering &steering, qint64 nowUs);

// The outlets a track plays (its Seq box).
TOutletFlags PlayedOutlets(const TTrackPlans &tracks);
