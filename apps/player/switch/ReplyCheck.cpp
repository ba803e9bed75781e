// Judging the switch's replies beyond their HTTP status.
#include "player/switch/ReplyCheck.h"

// Judges a reply in stages: it must name an outlet, then one of those switched, and then no outlet
// may have refused too often. The caller's counts carry refusals from one command to the next.
TReplyVerdict CheckReply(const TOutletCommand &sent, const TPowerStatus &reply, TRefusals &refusals)
{
    TReplyVerdict verdict;
    if (reply.Seen == TOutletFlags{}) {
        verdict.Kind = TReplyVerdict::NamesNoOutlet;
        return verdict;
    }
    // A query switches nothing, so it starts out satisfied.
    bool namesSwitched = sent.Empty();
    for (std::size_t i = 0; i < refusals.size(); ++i) {
        if (!sent.Changed[i] || !reply.Seen[i])
            continue;
        namesSwitched = true;
        // A first mismatch gives 1 and still passes, a second gives 2 and is refused; a match
        // between them resets to 0. Outlets not named keep their count.
        refusals[i] = reply.States[i] == sent.States[i] ? 0 : refusals[i] + 1;
        // The first refusing outlet is reported, but the loop runs on to update the others'
        // counts.
        if (refusals[i] >= RefusalsForFailure && verdict.Kind == TReplyVerdict::Sound) {
            verdict.Kind = TReplyVerdict::Refused;
            verdict.Outlet = int(i);
            verdict.Sent = sent.States[i];
        }
    }
    if (!namesSwitched)
        verdict.Kind = TReplyVerdict::NamesNoneSwitched;
    return verdict;
}

QString ReplyVerdictText(const TReplyVerdict &verdict, const QString &address)
{
    const auto stateWord = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    switch (verdict.Kind) {
    case TReplyVerdict::Sound:
        return {};
    case TReplyVerdict::NamesNoOutlet:
        return QStringLiteral("the reply names no outlet: is %1 the power switch?").arg(address);
    case TReplyVerdict::NamesNoneSwitched:
        return QStringLiteral("the reply names none of the outlets switched: is %1 the power switch?").arg(address);
    case TReplyVerdict::Refused:
        return QStringLiteral("outlet %1 stays %2 although switched %3")
            .arg(QString::number(verdict.Outlet + 1), stateWord(!verdict.Sent), stateWord(verdict.Sent));
    }
    return {};
}
