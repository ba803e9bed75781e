// Keeping the switch in the show's states, one request at a time, with the
// window's login rule and request time.
#include "player/switch/SwitchKeeper.h"

#include "common/Errors.h"
#include "device/SwitchLink.h"
#include "player/options/ShowSettings.h"
#include "player/service/ShowClock.h"
#include "player/service/ShowTexts.h"

#include <QScopeGuard>
#include <QStringList>
#include <algorithm>

namespace {

// A request that has not ended this long after it went out (its time to answer
// is RequestTimeoutMs) is given up at the tick.
constexpr qint64 RequestStuckUs = 1000000;

// The outlets a reply names, as tokens: "P60=1,P61=0".
QString ReportedText(const TPowerStatus &status)
{
    QStringList tokens;
    for (std::size_t i = 0; i < status.Seen.size(); ++i) {
        if (status.Seen[i])
            tokens.append(OutletToken(int(i), status.States[i]));
    }
    return tokens.join(QLatin1Char(','));
}

} // namespace

qint64 BackoffDelayUs(int failuresInRow)
{
    constexpr qint64 First = 1000000;
    constexpr qint64 Longest = 10000000;
    qint64 delay = First;
    for (int i = 1; i < failuresInRow && delay < Longest; ++i)
        delay *= 2;
    return std::min(delay, Longest);
}

TSwitchKeeper::TSwitchKeeper(const TShowClock &clock, TLogSink log, std::function<QString(qint64)> timeText, bool verbose,
                             QObject *parent)
    : QObject(parent), FLink(new TSwitchLink(this)), FClock(clock), FLog(std::move(log)), FTimeText(std::move(timeText)),
      FVerbose(verbose)
{
    // The window asks each time without the login first; a show that sends a command
    // every half second needs no refusal before each one.
    FLink->SetSendLoginOnceAsked(true);
    connect(FLink, &TSwitchLink::Finished, this, &TSwitchKeeper::LinkFinished);
}

TSwitchKeeper::~TSwitchKeeper() = default;

void TSwitchKeeper::SetSwitch(const QString &address, const QString &userId, const QString &password)
{
    if (address != FLink->Address())
        FKnown = {};
    FLink->SetAddress(address);
    FLink->SetCredentials(userId, password);
}

bool TSwitchKeeper::Busy() const
{
    return FLink->Busy();
}

TSwitchKeeper::TOffer TSwitchKeeper::Offer(const TOutletStates &wanted, const TOutletTimes &sinceUs, qint64 nowUs,
                                           qint64 queryIdleUs)
{
    // An outlet waits for its command from when its state began, or from the last
    // offer when it was found wrong later (a reply, a failure).
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i] || FKnown[i] == wanted[i])
            FDueUs[i].reset();
        else if (!FDueUs[i])
            FDueUs[i] = std::max(sinceUs[i], FOfferedUs);
    }
    FOfferedUs = nowUs;
    const qint64 mono = FClock.MonotonicUs();
    if (mono < FNextTryMonoUs)
        return Resting;
    const TOutletCommand command = OutletsToSwitch(wanted, FKnown);
    if (!command.Empty()) {
        std::optional<qint64> due;
        for (std::size_t i = 0; i < FDueUs.size(); ++i) {
            if (command.Changed[i] && FDueUs[i])
                due = due ? std::min(*due, *FDueUs[i]) : *FDueUs[i];
        }
        StartRequest(command, due);
        return Sent;
    }
    if (queryIdleUs > 0 && mono - FSent.StartMonoUs >= queryIdleUs) {
        StartRequest(TOutletCommand{}, std::nullopt);
        return Sent;
    }
    return Kept;
}

void TSwitchKeeper::Send(const TOutletCommand &command)
{
    StartRequest(command, std::nullopt);
}

void TSwitchKeeper::StartRequest(const TOutletCommand &command, std::optional<qint64> dueUs)
{
    FSent = {command, dueUs, FClock.NowUs(), FClock.MonotonicUs(), true};
    try {
        if (command.Empty())
            FLink->Send(TDeviceCommand::dcGetPower, QString());
        else
            FLink->Send(TDeviceCommand::dcSetPower, CommandText(command));
    } catch (...) {
        GiveUpRequest(CurrentErrorMessage());
    }
}

bool TSwitchKeeper::WatchRequest()
{
    if (FLink->Busy() && FClock.MonotonicUs() - FSent.StartMonoUs >= RequestStuckUs)
        GiveUpRequest(QStringLiteral("the request did not end"));
    return FLink->Busy();
}

void TSwitchKeeper::Abandon()
{
    FLink->Abandon();
}

void TSwitchKeeper::AbandonUnreported()
{
    if (!FLink->Busy())
        return;
    FDropping = true;
    const auto done = qScopeGuard([this] { FDropping = false; });
    FLink->Abandon();
}

void TSwitchKeeper::ForgetStates()
{
    FKnown = {};
}

void TSwitchKeeper::ForgetState(int index)
{
    FKnown[std::size_t(index)].reset();
}

void TSwitchKeeper::ForgetWaits()
{
    FDueUs = {};
}

void TSwitchKeeper::RestartWaits(qint64 fromUs)
{
    FDueUs = {};
    FOfferedUs = fromUs;
}

void TSwitchKeeper::LinkFinished(const TSwitchResult &finished)
{
    if (FDropping || !FSent.UnderWay)
        return;
    FSent.UnderWay = false;
    const qint64 endMono = FClock.MonotonicUs();
    TSwitchReport report;
    report.Command = FSent.Command;
    report.Result = finished.Kind;
    report.StartUs = FSent.StartUs;
    if (FSent.DueUs)
        report.LatenessUs = std::max<qint64>(0, FSent.StartUs - *FSent.DueUs);
    QString trouble;
    try {
        trouble = Judge(finished, endMono, report);
        const TPowerStatus reply = finished.Kind == TExchangeResult::Done ? finished.Outlets : TPowerStatus{};
        FKnown = report.Verdict.Kind == TReplyVerdict::Sound ? KnownAfterExchange(FKnown, report.Command, finished.Kind, reply)
                                                            : TOutletStates{};
    } catch (...) {
        // Whatever kept its end from being taken in: a failure, as any other.
        report.Outcome = TRequestOutcome::Failed;
        trouble = QStringLiteral("switch requests failing since %1: %2").arg(FTimeText(report.StartUs), CurrentErrorMessage());
        FKnown = {};
    }
    TakeOutcome(report, trouble, endMono);
    emit Reported(report);
}

QString TSwitchKeeper::Judge(const TSwitchResult &finished, qint64 endMonoUs, TSwitchReport &report)
{
    const TExchangeResult result = finished.Kind;
    const bool done = result == TExchangeResult::Done;
    const TPowerStatus reply = done ? finished.Outlets : TPowerStatus{};
    const QString resultText = ExchangeResultText(result, finished.StatusCode, finished.ReasonPhrase);
    // A reply must come from a power switch that took the command.
    if (done)
        report.Verdict = CheckReply(report.Command, reply, FRefusals);
    const QString verdictText = ReplyVerdictText(report.Verdict, AddressWithoutLogin(FLink->Address()));
    if (FVerbose) {
        QString line = FTimeText(report.StartUs) + QLatin1Char(' ')
            + (report.Command.Empty() ? QStringLiteral("query") : CommandText(report.Command)) + QStringLiteral(": ")
            + (verdictText.isEmpty() ? resultText : QStringLiteral("failed (%1)").arg(verdictText));
        if (done || result == TExchangeResult::HttpError)
            line += QStringLiteral(" in ") + MsText(endMonoUs - FSent.StartMonoUs);
        if (report.LatenessUs)
            line += QStringLiteral(", ") + MsText(*report.LatenessUs) + QStringLiteral(" late");
        const QString reported = ReportedText(reply);
        if (!reported.isEmpty())
            line += QStringLiteral("; switch reports ") + reported;
        FLog(TLogPriority::Info, line);
    }

    const QString since = FTimeText(report.StartUs);
    switch (result) {
    case TExchangeResult::Done:
        if (report.Verdict.Kind == TReplyVerdict::Sound) {
            report.Outcome = TRequestOutcome::Done;
            return {};
        }
        report.Outcome = TRequestOutcome::Failed;
        return (report.Verdict.Kind == TReplyVerdict::Refused ? QStringLiteral("switch not taking commands since %1: %2")
                                                              : QStringLiteral("switch not answering as a power switch since %1: %2"))
            .arg(since, verdictText);
    case TExchangeResult::Dropped:
        report.Outcome = TRequestOutcome::Dropped;
        return {};
    case TExchangeResult::Abandoned:
        report.Outcome = TRequestOutcome::Abandoned;
        return {};
    default:
        report.Outcome = TRequestOutcome::Failed;
        return QStringLiteral("switch not answering since %1: %2").arg(since, resultText);
    }
}

void TSwitchKeeper::GiveUpRequest(const QString &message)
{
    if (!FSent.UnderWay)
        return;
    AbandonUnreported();
    FSent.UnderWay = false;
    TSwitchReport report;
    report.Command = FSent.Command;
    report.Result = TExchangeResult::Abandoned;
    report.Outcome = TRequestOutcome::Failed;
    report.StartUs = FSent.StartUs;
    FKnown = {};
    QString trouble;
    try {
        trouble = QStringLiteral("switch requests failing since %1: %2").arg(FTimeText(FSent.StartUs), message);
    } catch (...) {
    }
    TakeOutcome(report, trouble, FClock.MonotonicUs());
    emit Reported(report);
}

void TSwitchKeeper::TakeOutcome(TSwitchReport &report, const QString &trouble, qint64 endMonoUs)
{
    if (report.Outcome == TRequestOutcome::Failed) {
        report.TroubleBegan = FFailuresInRow == 0;
        ++FFailuresInRow;
        FNextTryMonoUs = endMonoUs + BackoffDelayUs(FFailuresInRow);
        if (report.TroubleBegan) {
            SetHealth(false, report.StartUs, trouble);
            Say(trouble, TLogPriority::Warning);
        }
    } else if (report.Outcome == TRequestOutcome::Done) {
        report.TroubleEnded = FFailuresInRow > 0;
        if (report.TroubleEnded) {
            Say(QStringLiteral("switch answering again after %1 (%2 failed %3)")
                    .arg(MeasuredSecondsText(report.StartUs - FHealth.SinceUs.value_or(report.StartUs)),
                         QString::number(FFailuresInRow), FFailuresInRow == 1 ? QStringLiteral("request") : QStringLiteral("requests")),
                TLogPriority::Info);
        }
        FFailuresInRow = 0;
        FNextTryMonoUs = 0;
        SetHealth(true, report.StartUs, QString());
    }
}

void TSwitchKeeper::SetHealth(bool answering, qint64 atUs, const QString &trouble)
{
    if (answering != FHealth.Answering || !FHealth.SinceUs)
        FHealth.SinceUs = atUs;
    FHealth.Answering = answering;
    FHealth.Trouble = trouble;
}

void TSwitchKeeper::Say(const QString &line, TLogPriority priority) const
{
    try {
        if (FLog)
            FLog(priority, line);
    } catch (...) {
    }
}
