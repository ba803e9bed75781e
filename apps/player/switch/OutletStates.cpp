// What to send for the wanted states, and what an exchange teaches.
#include "player/switch/OutletStates.h"

#include <algorithm>

// Sending and learning form a loop: the command is the difference between wanted and known states,
// and KnownAfterExchange turns its result into the known states for the next comparison.
TOutletCommand OutletsToSwitch(const TOutletStates &wanted, const TOutletStates &known)
{
    TOutletCommand command;
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        // An unknown state differs from both on and off, so it is always sent. Wanted on, off,
        // none against known on, unknown, on switches only the second outlet.
        if (wanted[i] && known[i] != wanted[i]) {
            command.Changed[i] = true;
            command.States[i] = *wanted[i];
        }
    }
    return command;
}

TOutletCommand AllOutlets(const TOutletFlags &played, bool state)
{
    TOutletCommand command;
    command.Changed = played;
    command.States.fill(state);
    return command;
}

bool IsFailure(TExchangeResult result)
{
    return result != TExchangeResult::Done && result != TExchangeResult::Dropped
        && result != TExchangeResult::Abandoned;
}

TOutletStates KnownAfterExchange(const TOutletStates &known, const TOutletCommand &sent, TExchangeResult result,
                                 const TPowerStatus &reply)
{
    if (IsFailure(result))
        return {};
    if (result != TExchangeResult::Done)
        return known;
    TOutletStates after = known;
    for (std::size_t i = 0; i < after.size(); ++i) {
        // The reply outranks the command: if on was sent but off is reported, off is kept, and the
        // next comparison sends on again.
        if (reply.Seen[i])
            after[i] = reply.States[i];
        else if (sent.Changed[i])
            after[i] = sent.States[i];
    }
    return after;
}

QString CommandText(const TOutletCommand &command)
{
    return SwitchArgument(command.Changed, command.States);
}
