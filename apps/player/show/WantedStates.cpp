// The show's wanted states from its tracks, its moment and its steering.
#include "player/show/WantedStates.h"

#include "player/service/ShowClock.h"

#include <algorithm>

// Works in two passes: each enabled track first gives its outlet a state and the instant it began,
// then the steering's holds are laid over the result. An outlet without an enabled track stays
// empty unless held.
TWantedStates WantedStatesAt(const TTrackPlans &tracks, const TShowMoment &moment, const TShowSteering &steering, qint64 nowUs)
{
    TWantedStates wanted;
    wanted.NextChangeUs = nowUs + TickUs;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const TTrackPlan &plan = tracks[i];
        if (!plan.Enable)
            continue;
        if (moment.AnchorUs) {
            const qint64 anchor = *moment.AnchorUs;
            // Track times count from the anchor, so it is added back: with anchor 1000, now 1700
            // and a step from 500 to 900, the state began at 1500 and changes at 1900.
            const TTrackState state = TrackStateAt(plan, nowUs - anchor);
            wanted.States[i] = state.Output;
            wanted.SinceUs[i] = anchor + state.StepStartUs;
            wanted.NextChangeUs = std::min(wanted.NextChangeUs, anchor + state.StepEndUs);
        } else if (moment.OffSinceUs) {
            wanted.States[i] = false;
            wanted.SinceUs[i] = *moment.OffSinceUs;
        }
    }
    // A held outlet waits for its command from when it was held.
    const TOutletStates steered = steering.Steer(wanted.States);
    for (std::size_t i = 0; i < steered.size(); ++i) {
        if (steered[i] != wanted.States[i])
            wanted.SinceUs[i] = nowUs;
    }
    wanted.States = steered;
    return wanted;
}

TOutletFlags PlayedOutlets(const TTrackPlans &tracks)
{
    TOutletFlags played{};
    for (std::size_t i = 0; i < played.size(); ++i)
        played[i] = tracks[i].Enable;
    return played;
}
