// Whether a reply that came is one the show can count as done: it must come from
// a power switch (name an outlet) and show the outlets switched in the states
// sent. Plain functions over plain data.
#pragma once

#include "player/switch/OutletStates.h"

#include <QString>
#include <array>

// How many commands in a row each outlet (0 to 3) was reported in the other state
// than sent.
using TRefusals = std::array<int, OutletCount>;

// A command an outlet is reported not to have taken this many times in a row
// counts as failed: once may be a switch still busy with the relay, twice is a
// switch that does not take it (a stuck relay).
inline constexpr int RefusalsForFailure = 2;

struct TReplyVerdict
{
    enum TKind {
        Sound,             // the reply is one of a power switch that took the command
        NamesNoOutlet,     // the reply names no outlet at all
        NamesNoneSwitched, // a command's reply names none of the outlets switched
        Refused            // an outlet stays in the other state than sent, again
    } Kind = Sound;
    int Outlet = 0;     // Refused: the outlet (0 to 3)
    bool Sent = false;  // Refused: the state sent to it
};

// Judges the reply to sent (empty for the status query) and counts each switched
// outlet's refusals in refusals; a query leaves the counts alone.
TReplyVerdict CheckReply(const TOutletCommand &sent, const TPowerStatus &reply, TRefusals &refusals);

// The verdict as a trouble line's reason; address is the switch's, without the
// login: "outlet 2 stays off although switched on", "the reply names no outlet:
// is 127.0.0.1:9258 the power switch?". Empty for a sound reply.
QString ReplyVerdictText(const TReplyVerdict &verdict, const QString &address);
