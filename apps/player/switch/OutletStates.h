// The outlets' states (TOutletStates) as the show wants them and as the switch is
// known to be in them: the command that brings the switch to them and what an
// exchange teaches about them. Plain functions over plain data.
#pragma once

#include "device/DeviceCommands.h"
#include "device/PowerStatus.h"
#include "device/SwitchLink.h"

#include <QString>
#include <QtGlobal>
#include <array>
#include <optional>

// Per outlet 0 to 3: the state the show wants (nothing: the show leaves the outlet
// alone), or the state the switch is known to be in (nothing: not known).
using TOutletStates = std::array<std::optional<bool>, OutletCount>;
// Per outlet 0 to 3: an instant (UTC, microseconds since 1970).
using TOutletTimes = std::array<qint64, OutletCount>;

// The outlets to switch in one request: those the show wants in a state the switch
// is not known to be in.
struct TOutletCommand
{
    TOutletFlags Changed{};
    TOutletFlags States{};

    bool Empty() const { return Changed == TOutletFlags{}; }
};
TOutletCommand OutletsToSwitch(const TOutletStates &wanted, const TOutletStates &known);

// Every outlet the show plays, to one state (the switch-off at a window's end or
// at stop).
TOutletCommand AllOutlets(const TOutletFlags &played, bool state);

// A result after which the switch gets a rest (the back-off) and every outlet's
// state counts as unknown.
bool IsFailure(TExchangeResult result);

// What the switch's outlets are known to be after an exchange that sent the
// command (empty for a status query). A reply names states: they are taken as
// they stand; an outlet switched but not named is taken to be in the state sent.
// After a failure nothing is known any more: the switch may have restarted, so
// the next request sets every outlet the show plays. A dropped or abandoned
// request teaches nothing.
TOutletStates KnownAfterExchange(const TOutletStates &known, const TOutletCommand &sent, TExchangeResult result,
                                 const TPowerStatus &reply);

// "P60=1+P63=0", the outlets of a command as the switch gets them.
QString CommandText(const TOutletCommand &command);
