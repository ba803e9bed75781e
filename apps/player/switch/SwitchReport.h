// What the switch keeper reports of each request, once, when it has ended: what it
// asked, how it ended and counts, the verdict on the reply, how late it went out,
// and whether the switch's trouble began or ended with it.
#pragma once

#include "player/switch/OutletStates.h"
#include "player/switch/ReplyCheck.h"

#include <QtGlobal>
#include <optional>

// How a request counts, the same in the summary, the hourly line and systemd's
// status: done (a sound reply), failed (no reply, an HTTP error, a reply no power
// switch that took the command gives, or a request that never ended), dropped
// (the link was still busy: it was not sent) or abandoned (given up at the end).
enum class TRequestOutcome { Done, Failed, Dropped, Abandoned };

struct TSwitchReport
{
    TOutletCommand Command;                         // empty: the status query
    TExchangeResult Result = TExchangeResult::Done; // Abandoned also for one the keeper gave up
    TReplyVerdict Verdict;                          // on a reply that came
    TRequestOutcome Outcome = TRequestOutcome::Done;
    qint64 StartUs = 0;                // when it went out (the show's time, UTC microseconds)
    std::optional<qint64> LatenessUs;  // how late it went out, when it was due and ended
    bool TroubleBegan = false;         // the first failure after the switch answered
    bool TroubleEnded = false;         // the first done after failures
};
