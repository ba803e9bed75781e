// The mode and the holds, and what they make of the show's wanted states.
#include "player/show/ShowSteering.h"

#include <algorithm>

// Commands set a mode and a hold per outlet, which act at different points: Plays turns the
// schedule's answer into whether the show plays, and Steer lays the holds over outlet states
// already worked out.
bool TShowSteering::SetMode(TShowMode mode)
{
    FMode = mode;
    return ReleaseHolds();
}

bool TShowSteering::Hold(int index, std::optional<bool> state)
{
    const bool held = FHolds[std::size_t(index)].has_value();
    FHolds[std::size_t(index)] = state;
    return held;
}

bool TShowSteering::ReleaseHolds()
{
    const bool any = std::any_of(FHolds.begin(), FHolds.end(), [](const std::optional<bool> &h) { return h.has_value(); });
    FHolds = {};
    return any;
}

bool TShowSteering::Plays(bool scheduled) const
{
    switch (FMode) {
    case TShowMode::On: return true;
    case TShowMode::Off: return false;
    case TShowMode::Auto: break;
    }
    return scheduled;
}

TOutletStates TShowSteering::Steer(const TOutletStates &wanted) const
{
    TOutletStates steered = wanted;
    for (std::size_t i = 0; i < steered.size(); ++i) {
        // Tests whether a hold exists, not its value, so an outlet held off is overridden too.
        if (FHolds[i])
            steered[i] = FHolds[i];
    }
    return steered;
}
