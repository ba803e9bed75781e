// The operator's say over a running show: the mode (the schedule decides, or the
// show plays, or it is stopped) and the outlets held on or off by a command.
#pragma once

#include "player/remote/ShowControl.h"
#include "player/switch/OutletStates.h"

class TShowSteering
{
public:
    TShowMode Mode() const { return FMode; }
    const TOutletStates &Holds() const { return FHolds; }

    // A mode command: the mode is taken and every hold released. Returns whether
    // any outlet was held.
    bool SetMode(TShowMode mode);
    // Holds outlet index (0 to 3) in a state; nothing releases it. Returns whether
    // it was held before.
    bool Hold(int index, std::optional<bool> state);
    // Returns whether any outlet was held.
    bool ReleaseHolds();

    // Whether the show plays, given whether the schedule says it should.
    bool Plays(bool scheduled) const;
    // The states the show wants, with the held outlets in their held states.
    TOutletStates Steer(const TOutletStates &wanted) const;

private:
    TShowMode FMode = TShowMode::Auto;
    TOutletStates FHolds{};
};
