// The player's run: a tick at least every TickMs (and at each step change) works out
// the wanted states from the clock and sends what the switch lacks, one request
// at a time, with the window's login rule and request time.
#include "player/ShowPlayer.h"

#include "common/Errors.h"
#include "device/SwitchLink.h"
#include "player/ScheduleFile.h"
#include "player/ShowTexts.h"
#include "sequencer/SequencerEngine.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>

namespace {

// The player ticks as the window does; its timing counts microseconds.
constexpr qint64 TickUs = qint64(TickMs) * 1000;
// A switch that got no command for this long is asked for its state.
constexpr qint64 QueryIdleUs = 10000000;
// Outside the windows with --outside off, the switch is asked this often.
constexpr qint64 OutsideQueryIdleUs = 60000000;
// A request that has not ended this long after it went out (its time to answer
// is RequestTimeoutMs) is given up at the tick.
constexpr qint64 RequestStuckUs = 1000000;
// A stop ends the show within this, whatever a request under way does.
constexpr int StopDeadlineMs = 800;
// A schedule with no window in the four years ahead (a season of polar day at
// dusk) is looked at again after an hour; a reload or a clock step look at once.
constexpr qint64 NoWindowRecheckUs = 3600LL * 1000000;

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

TShowPlayer::TShowPlayer(const TPlayerOptions &options, const TShowSettings &show, const QTimeZone &zone, TLog log,
                         TShowClock clock, QObject *parent)
    : TShowControl(parent), FOptions(options), FShow(show), FZone(zone), FLog(std::move(log)), FClock(std::move(clock)),
      FClockGate(FOptions.AlignSeconds || !FOptions.Schedule.Entries.empty() ? FOptions.ClockSetAfterUs : std::nullopt,
                 qint64(FOptions.WaitClockSeconds) * 1000000, [this](qint64 utcUs) { return TimeText(utcUs); }),
      FService(zone)
{
    FSwitchLink = new TSwitchLink(this);
    FSwitchLink->SetAddress(FShow.Address);
    FSwitchLink->SetCredentials(FShow.UserID, FShow.Password);
    connect(FSwitchLink, &TSwitchLink::Finished, this, [this](const TSwitchResult &result) {
        if (FDiscardingFinish)
            return;
        try {
            RequestFinished(result);
        } catch (...) {
            RequestLeft(CurrentErrorMessage());
        }
    });

    FStopDeadline = new QTimer(this);
    FStopDeadline->setSingleShot(true);
    FStopDeadline->setInterval(StopDeadlineMs);
    connect(FStopDeadline, &QTimer::timeout, this, [this] {
        DropRequest();
        EndShow();
    });

    FTickTimer = new QTimer(this);
    FTickTimer->setObjectName(QStringLiteral("TickTimer"));
    FTickTimer->setTimerType(Qt::PreciseTimer);
    FTickTimer->setSingleShot(true);
    connect(FTickTimer, &QTimer::timeout, this, [this] { TickGuarded(); });
}

// The switch link drops a request under way as it goes, without a Finished.
TShowPlayer::~TShowPlayer() = default;

void TShowPlayer::Start()
{
    const qint64 now = FClock.NowUs();
    FStartMonoUs = FClock.MonotonicUs();
    FPrevTickUs = now;
    QString anchor;
    if (FOptions.Schedule.Entries.empty()) {
        const TShowStart start = PlanShowStart(now, FOptions.AlignSeconds);
        FAnchorUs = start.AnchorUs;
        FSendFromUs = start.SendFromUs;
        anchor = FOptions.AlignSeconds
            ? QStringLiteral("anchor 1970-01-01T00:00:00Z (the same for every player with --align), sending from %1 "
                             "(next multiple of %2 s)")
                  .arg(TimeText(FSendFromUs), QString::number(*FOptions.AlignSeconds))
            : QStringLiteral("anchor %1 (start)").arg(TimeText(FAnchorUs));
    } else {
        anchor = QStringLiteral("anchor the start of each window (local time %1)").arg(QString::fromUtf8(FZone.id()));
        FScheduleCheckUs = now; // the first tick looks where the show stands
    }
    Log(QStringLiteral("playing %1 on %2; %3; %4").arg(FShow.IniPath, AddressWithoutLogin(FShow.Address), ShowText(), anchor));
    LogWarnings();
    FTickTimer->start(0);
}

void TShowPlayer::Stop(const QString &reason)
{
    if (!FStopping) {
        FStopping = true;
        Log(QStringLiteral("stopping: %1").arg(reason));
        FService.Stopping(reason);
    }
    // A request under way is given up (at a second call, also the switch-off);
    // its end goes on with the end of the show.
    if (!FStopDeadline->isActive())
        FStopDeadline->start();
    try {
        NoteState();
        if (FSwitchLink->Busy()) {
            FSwitchLink->Abandon();
        } else if (!FFinishing) {
            Finish();
        }
    } catch (...) {
        // The deadline ends the show.
    }
}

void TShowPlayer::RequestReload()
{
    FReloadPending = true;
}

void TShowPlayer::TickGuarded()
{
    try {
        Tick();
        ReportTick();
        FTickError.clear();
    } catch (...) {
        // Nothing of the show should throw; if something does, say so once and
        // play on.
        const QString message = CurrentErrorMessage();
        if (message != FTickError) {
            FTickError = message;
            try {
                Log(QStringLiteral("error: %1").arg(message), TLogPriority::Error);
            } catch (...) {
            }
        }
        if (!FFinishing && !FTickTimer->isActive())
            FTickTimer->start(int(TickUs / 1000));
    }
}

void TShowPlayer::Tick()
{
    if (FFinishing)
        return;
    // While a request is under way the tick only watches it: its end arms the
    // next tick, and one that does not end in time is given up.
    if (FSwitchLink->Busy()) {
        if (FClock.MonotonicUs() - FSent.StartMonoUs >= RequestStuckUs)
            RequestLeft(QStringLiteral("the request did not end"));
        else
            FTickTimer->start(int(TickUs / 1000));
        return;
    }
    if (FStopping) {
        Finish();
        return;
    }
    if (const std::optional<qint64> jump = FClock.FollowWallClock()) {
        const qint64 now = FClock.NowUs();
        const QString by = *jump > -1000000 && *jump < 1000000 ? MsText(*jump) : MeasuredSecondsText(*jump);
        Log(QStringLiteral("the clock was set by %1; the show plays on at %2").arg(by, TimeText(now)), TLogPriority::Warning);
        FPrevTickUs = now;
        FDueUs = {};
        FScheduleCheckUs = now;
    }
    const qint64 mono = FClock.MonotonicUs();
    if (FOptions.DurationUs && mono - FStartMonoUs >= *FOptions.DurationUs) {
        Stop(QStringLiteral("the show has run for %1").arg(SecondsText(*FOptions.DurationUs)));
        return;
    }
    if (FReloadPending)
        ReadSettingsAgain();

    qint64 now = FClock.NowUs();
    if (!ClockReady(now)) {
        NoteState();
        FTickTimer->start(int(TickUs / 1000));
        return;
    }
    UpdateWindow(now);
    ApplyPendingMode(now);
    const TOutletStates wanted = WantedStates(now);
    FPrevTickUs = now;
    if (mono >= FNextTryMonoUs) {
        const TOutletCommand command = OutletsToSwitch(wanted, FKnown);
        if (!command.Empty()) {
            std::optional<qint64> due;
            for (std::size_t i = 0; i < FDueUs.size(); ++i) {
                if (command.Changed[i] && FDueUs[i])
                    due = due ? std::min(*due, *FDueUs[i]) : *FDueUs[i];
            }
            SendCommand(command, due);
            return;
        }
        const qint64 queryIdle = Playing(now) ? QueryIdleUs : OffOutside(now) ? OutsideQueryIdleUs : 0;
        if (FOffPending) {
            FOffPending = false; // the switch has them off
        } else if (queryIdle > 0 && mono - FLastRequestMonoUs >= queryIdle) {
            SendCommand(TOutletCommand{}, std::nullopt);
            return;
        }
    }
    NoteState();
    ArmTick(now);
}

void TShowPlayer::ReportTick()
{
    if (FFinishing)
        return;
    const qint64 now = FClock.NowUs();
    const qint64 mono = FClock.MonotonicUs();
    if (const std::optional<QString> summary = FTally.HourlySummary(mono, now))
        Log(*summary);
    if (FService.Listening())
        FService.Ticked(ServiceStatus(), now, mono);
}

void TShowPlayer::ArmTick(qint64 nowUs)
{
    qint64 target = nowUs + TickUs;
    if (Playing(nowUs))
        target = std::min(target, FNextChangeUs);
    else if (FOptions.Schedule.Entries.empty())
        target = std::min(target, FSendFromUs);
    if (!FOptions.Schedule.Entries.empty())
        target = std::min(target, FScheduleCheckUs);
    const qint64 delayUs = std::max<qint64>(0, target - nowUs);
    FTickTimer->start(int((delayUs + 999) / 1000));
}

void TShowPlayer::ReadSettingsAgain()
{
    FReloadPending = false;
    FService.Reloading(); // ready again at the end of this tick
    try {
        const TShowSettings show = ReadShowSettings(FOptions.Folder);
        if (show.Address != FShow.Address)
            FKnown = {};
        FShow = show;
        FSwitchLink->SetAddress(FShow.Address);
        FSwitchLink->SetCredentials(FShow.UserID, FShow.Password);
        FDueUs = {};
        Log(QStringLiteral("settings read again: playing on %1; %2; same anchor").arg(AddressWithoutLogin(FShow.Address), ShowText()));
        LogWarnings();
    } catch (...) {
        Log(QStringLiteral("settings not read again, the show plays on as it was: %1").arg(CurrentErrorMessage()),
            TLogPriority::Warning);
    }
    ReloadSchedule();
}

void TShowPlayer::ReloadSchedule()
{
    // A show started without a schedule keeps its anchor: it does not take one up.
    if (FOptions.Schedule.Entries.empty())
        return;
    std::variant<TSchedule, QString> schedule = LoadSchedule(FOptions);
    if (const QString *error = std::get_if<QString>(&schedule)) {
        Log(QStringLiteral("schedule not read again, the old schedule goes on: %1").arg(*error), TLogPriority::Warning);
        return;
    }
    if (std::get<TSchedule>(schedule).Entries.empty()) {
        const QString path = ScheduleFilePath(FOptions);
        Log(QStringLiteral("schedule not read again, the old schedule goes on: %1")
                .arg(path.isEmpty() ? QStringLiteral("there is no schedule file in %1 any more").arg(FOptions.Folder)
                                    : QStringLiteral("%1 holds no entry").arg(path)),
            TLogPriority::Warning);
        return;
    }
    FOptions.Schedule = std::get<TSchedule>(std::move(schedule));
    FScheduleCheckUs = FClock.NowUs();
    Log(QStringLiteral("schedule read again"));
    if (FClockGate.IsOpen())
        LogNextWindows(FScheduleCheckUs);
}

void TShowPlayer::LogNextWindows(qint64 nowUs)
{
    if (FOptions.Schedule.Entries.empty())
        return;
    for (const QString &line : NextWindowsLines(FOptions.Schedule, FZone, nowUs, NextWindowsSaidDays))
        Log(line);
}

bool TShowPlayer::ClockReady(qint64 nowUs)
{
    QStringList say;
    const TClockGate::TState state = FClockGate.Check(nowUs, FClock.MonotonicUs() - FStartMonoUs, FClock.Synchronised(), say);
    for (const QString &line : say)
        Log(line);
    if (state == TClockGate::OpenedNow && FOptions.Schedule.Entries.empty()) {
        // What the start planned came from a clock that was not to be trusted.
        const TShowStart start = PlanShowStart(nowUs, FOptions.AlignSeconds);
        FAnchorUs = start.AnchorUs;
        FSendFromUs = start.SendFromUs;
        FStarted = false;
        Log(QStringLiteral("sending from %1").arg(TimeText(FSendFromUs)));
    }
    if (state == TClockGate::OpenedNow)
        FScheduleCheckUs = nowUs;
    // The coming windows, once the clock can tell which they are.
    if (state != TClockGate::Closed && !FNextWindowsSaid) {
        FNextWindowsSaid = true;
        LogNextWindows(nowUs);
    }
    return state != TClockGate::Closed;
}

void TShowPlayer::UpdateWindow(qint64 nowUs)
{
    if (FOptions.Schedule.Entries.empty()) {
        if (!FStarted && nowUs >= FSendFromUs) {
            FStarted = true;
            FSteering.ReleaseHolds(); // the show's start is its only window's
        }
        return;
    }
    if (nowUs < FScheduleCheckUs)
        return;
    const std::optional<TShowWindow> window = ShowWindowAt(FOptions.Schedule, FZone, nowUs);
    // A window read again with the same start is the same window (its end may have moved).
    const bool sameWindow = FWindow && window && window->StartUs == FWindow->StartUs;
    if (FWindow && !sameWindow) {
        const QString text = FWindowText;
        FWindow.reset();
        if (FSteering.Mode() != TShowMode::Auto) {
            Log(QStringLiteral("window %1 ends; mode %2 stays").arg(text, ShowModeWord(FSteering.Mode())));
        } else if (FOptions.OffOutside) {
            Log(QStringLiteral("window %1 ends; the played outlets go off").arg(text));
            Darken(nowUs);
        } else {
            Log(QStringLiteral("window %1 ends; the outlets stay as they are").arg(text));
        }
    }
    if (window && !sameWindow) {
        if (FSteering.Mode() != TShowMode::Off) {
            FOffPending = false;
            FKnown = {}; // the window starts as the window's sequence start does: every outlet is set
        }
        FWindowText = WindowEntriesText(FOptions.Schedule, *window);
        Log(QStringLiteral("window %1 begins; anchor %2%3")
                .arg(FWindowText, TimeText(window->StartUs),
                     FSteering.ReleaseHolds() ? QStringLiteral("; the held outlets follow their tracks again") : QString()));
    }
    if (window) {
        FWindow = window;
        FWindowText = WindowEntriesText(FOptions.Schedule, *window); // a schedule read again may add to it
    }
    FNextStartUs.reset();
    if (const std::optional<TShowWindow> next = NextShowWindow(FOptions.Schedule, FZone, nowUs))
        FNextStartUs = next->StartUs;
    if (FWindow)
        FScheduleCheckUs = FWindow->EndUs;
    else
        FScheduleCheckUs = FNextStartUs.value_or(nowUs + NoWindowRecheckUs);
}

bool TShowPlayer::OffOutside(qint64 nowUs) const
{
    return !FOptions.Schedule.Entries.empty() && FOptions.OffOutside && FSteering.Mode() == TShowMode::Auto && !Playing(nowUs);
}

bool TShowPlayer::Playing(qint64 nowUs) const
{
    if (!FOptions.Schedule.Entries.empty())
        return FSteering.Plays(FWindow.has_value());
    return FSteering.Plays(FStarted || nowUs >= FSendFromUs);
}

std::optional<qint64> TShowPlayer::AnchorUs() const
{
    if (FSteering.Mode() == TShowMode::On)
        return FOnAnchorUs;
    if (!FOptions.Schedule.Entries.empty())
        return FWindow ? std::optional<qint64>(FWindow->StartUs) : std::nullopt;
    return FAnchorUs;
}

TOutletStates TShowPlayer::WantedStates(qint64 nowUs)
{
    TOutletStates wanted{};
    std::array<qint64, OutletCount> since{}; // when each wanted state began
    FNextChangeUs = nowUs + TickUs;
    if (Playing(nowUs)) {
        const qint64 anchor = *AnchorUs();
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            const TTrackPlan &plan = FShow.Tracks[i];
            if (!plan.Enable)
                continue;
            const TTrackState state = TrackStateAt(plan, nowUs - anchor);
            wanted[i] = state.Output;
            since[i] = anchor + state.StepStartUs;
            FNextChangeUs = std::min(FNextChangeUs, anchor + state.StepEndUs);
        }
    } else if (FOffPending || OffOutside(nowUs)) {
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            if (FShow.Tracks[i].Enable) {
                wanted[i] = false;
                since[i] = FOffPending ? FOffDueUs : nowUs;
            }
        }
    }
    // A held outlet waits for its command from when it was held.
    const TOutletStates steered = FSteering.Steer(wanted);
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (steered[i] != wanted[i])
            since[i] = nowUs;
    }
    wanted = steered;
    // An outlet waits for its command from when its step began, or from the last
    // tick when it was found wrong later (a reply, a failure).
    for (std::size_t i = 0; i < wanted.size(); ++i) {
        if (!wanted[i] || FKnown[i] == wanted[i])
            FDueUs[i].reset();
        else if (!FDueUs[i])
            FDueUs[i] = std::max(since[i], FPrevTickUs);
    }
    return wanted;
}

TOutletFlags TShowPlayer::PlayedOutlets() const
{
    TOutletFlags played{};
    for (std::size_t i = 0; i < played.size(); ++i)
        played[i] = FShow.Tracks[i].Enable;
    return played;
}

void TShowPlayer::SendCommand(const TOutletCommand &command, std::optional<qint64> dueUs)
{
    FSent = {command, dueUs, FClock.NowUs(), FClock.MonotonicUs()};
    FLastRequestMonoUs = FSent.StartMonoUs;
    try {
        if (command.Empty())
            FSwitchLink->Send(TDeviceCommand::dcGetPower, QString());
        else
            FSwitchLink->Send(TDeviceCommand::dcSetPower, CommandText(command));
    } catch (...) {
        RequestLeft(CurrentErrorMessage());
        return;
    }
    // The tick watches the request while it is under way.
    if (FSwitchLink->Busy() && !FFinishing)
        FTickTimer->start(int(TickUs / 1000));
}

void TShowPlayer::RequestLeft(const QString &message)
{
    DropRequest();
    try {
        // Counted once, as a failure, whatever of it had been counted before.
        if (!FSent.Counted) {
            ++FStats.Requests;
            FSent.Counted = true;
        }
        if (FSent.CountedDone) {
            --FStats.Done;
            FSent.CountedDone = false;
        }
        FKnown = {};
        if (!FSent.CountedFailed) {
            RequestFailed(FSent.StartUs, FClock.MonotonicUs(),
                          QStringLiteral("switch requests failing since %1: %2").arg(TimeText(FSent.StartUs), message));
        }
    } catch (...) {
        // Counted; what could not be said stays unsaid.
    }
    try {
        GoOn();
    } catch (...) {
        if (FFinishing)
            EndShow();
        else if (!FTickTimer->isActive())
            FTickTimer->start(int(TickUs / 1000));
    }
}

void TShowPlayer::DropRequest()
{
    if (!FSwitchLink->Busy())
        return;
    FDiscardingFinish = true;
    const auto done = qScopeGuard([this] { FDiscardingFinish = false; });
    FSwitchLink->Abandon();
}

void TShowPlayer::RequestFinished(const TSwitchResult &finished)
{
    const TSentCommand sent = FSent;
    const qint64 endMono = FClock.MonotonicUs();
    const TExchangeResult result = finished.Kind;
    const bool query = sent.Command.Empty();
    const TPowerStatus reply = result == TExchangeResult::Done ? finished.Outlets : TPowerStatus{};

    ++FStats.Requests;
    FSent.Counted = true;
    std::optional<qint64> lateness;
    if (sent.DueUs) {
        lateness = std::max<qint64>(0, sent.StartUs - *sent.DueUs);
        FStats.MaxLatenessUs = std::max(FStats.MaxLatenessUs, *lateness);
    }
    FTally.Add(result, sent.StartUs, lateness);
    const QString resultText = ExchangeResultText(result, finished.StatusCode, finished.ReasonPhrase);
    // A reply must come from a power switch that took the command.
    const TReplyVerdict verdict
        = result == TExchangeResult::Done ? CheckReply(sent.Command, reply, FRefusals) : TReplyVerdict{};
    const QString verdictText = ReplyVerdictText(verdict, AddressWithoutLogin(FShow.Address));
    if (FOptions.Verbose) {
        QString line = TimeText(sent.StartUs) + QLatin1Char(' ') + (query ? QStringLiteral("query") : CommandText(sent.Command))
            + QStringLiteral(": ") + (verdictText.isEmpty() ? resultText : QStringLiteral("failed (%1)").arg(verdictText));
        if (result == TExchangeResult::Done || result == TExchangeResult::HttpError)
            line += QStringLiteral(" in ") + MsText(endMono - sent.StartMonoUs);
        if (lateness)
            line += QStringLiteral(", ") + MsText(*lateness) + QStringLiteral(" late");
        const QString reported = ReportedText(reply);
        if (!reported.isEmpty())
            line += QStringLiteral("; switch reports ") + reported;
        Log(line);
    }

    switch (result) {
    case TExchangeResult::Done:
        if (verdict.Kind != TReplyVerdict::Sound) {
            RequestFailed(sent.StartUs, endMono,
                          (verdict.Kind == TReplyVerdict::Refused ? QStringLiteral("switch not taking commands since %1: %2")
                                                                  : QStringLiteral("switch not answering as a power switch since %1: %2"))
                              .arg(TimeText(sent.StartUs), verdictText));
            break;
        }
        ++FStats.Done;
        FSent.CountedDone = true;
        if (FFailuresInRow > 0) {
            Log(QStringLiteral("switch answering again after %1 (%2 failed %3)")
                    .arg(MeasuredSecondsText(sent.StartUs - FTroubleSinceUs), QString::number(FFailuresInRow),
                         FFailuresInRow == 1 ? QStringLiteral("request") : QStringLiteral("requests")));
        }
        FFailuresInRow = 0;
        FNextTryMonoUs = 0;
        NoteSwitch(true, sent.StartUs, QString());
        break;
    case TExchangeResult::Dropped:
        ++FStats.Dropped;
        break;
    case TExchangeResult::Abandoned:
        ++FStats.Abandoned;
        break;
    default:
        RequestFailed(sent.StartUs, endMono,
                      QStringLiteral("switch not answering since %1: %2").arg(TimeText(sent.StartUs), resultText));
        break;
    }
    FKnown = verdict.Kind == TReplyVerdict::Sound ? KnownAfterExchange(FKnown, sent.Command, result, reply) : TOutletStates{};
    GoOn();
}

void TShowPlayer::RequestFailed(qint64 startUs, qint64 endMono, const QString &trouble)
{
    ++FStats.Failed;
    FSent.CountedFailed = true;
    const bool troubleStarts = FFailuresInRow == 0;
    ++FFailuresInRow;
    FNextTryMonoUs = endMono + BackoffDelayUs(FFailuresInRow);
    if (troubleStarts) {
        FTroubleSinceUs = startUs;
        NoteSwitch(false, startUs, trouble);
        Log(FSwitchTrouble, TLogPriority::Warning);
    }
}

void TShowPlayer::GoOn()
{
    // The show goes on: the switch-off at the end was the last request, a stop
    // that came meanwhile ends the show, and otherwise the next tick is armed.
    if (FFinishing) {
        EndShow();
    } else if (FStopping) {
        Finish();
    } else {
        NoteState();
        ArmTick(FClock.NowUs());
    }
}

void TShowPlayer::Finish()
{
    if (FFinishing)
        return;
    FFinishing = true;
    FTickTimer->stop();
    const TOutletFlags played = PlayedOutlets();
    if (FOptions.OffAtStop && played != TOutletFlags{}) {
        SendCommand(AllOutlets(played, false), std::nullopt); // its end ends the show
        return;
    }
    EndShow();
}

void TShowPlayer::EndShow()
{
    if (FEnded)
        return;
    FEnded = true;
    FFinishing = true;
    FTickTimer->stop();
    FStopDeadline->stop();
    // The show ends whatever the summary does.
    const auto finished = qScopeGuard([this] { emit Finished(0); });
    Log(QStringLiteral("summary: requests %1, done %2, failed %3, dropped %4, abandoned %5, largest lateness %6")
            .arg(QString::number(FStats.Requests), QString::number(FStats.Done), QString::number(FStats.Failed),
                 QString::number(FStats.Dropped), QString::number(FStats.Abandoned), MsText(FStats.MaxLatenessUs)));
}

void TShowPlayer::LogWarnings() const
{
    for (const QString &warning : FShow.Warnings)
        Log(QStringLiteral("warning: ") + warning, TLogPriority::Warning);
}

TShowState TShowPlayer::State() const
{
    TShowState state;
    state.Id = FOptions.Id;
    state.Mode = FSteering.Mode();
    if (FStopping || state.Mode == TShowMode::Off)
        state.Phase = TShowPhase::Stopped;
    else if (!FClockGate.IsOpen())
        state.Phase = TShowPhase::Waiting; // for the clock
    else if (Playing(FPrevTickUs))
        state.Phase = TShowPhase::Playing;
    else
        state.Phase = FOptions.Schedule.Entries.empty() ? TShowPhase::Waiting : TShowPhase::Outside;
    state.SwitchAnswering = FSwitchAnswering;
    state.SwitchSinceUs = FSwitchSinceUs;
    state.Enabled = PlayedOutlets();
    state.Outlets = FKnown;
    state.Holds = FSteering.Holds();
    if (!FSwitchTrouble.isEmpty())
        state.Warnings.append(FSwitchTrouble);
    if (FWindow)
        state.WindowEndUs = FWindow->EndUs;
    state.NextStartUs = FOptions.Schedule.Entries.empty() ? (FStarted ? std::nullopt : std::optional<qint64>(FSendFromUs)) : FNextStartUs;
    return state;
}

void TShowPlayer::SetMode(TShowMode mode)
{
    FPendingMode = mode;
    TickSoon();
}

void TShowPlayer::HoldOutlet(int outlet, std::optional<bool> state)
{
    if (outlet < 1 || outlet > OutletCount)
        return;
    const std::size_t i = std::size_t(outlet - 1);
    const bool wasHeld = FSteering.Hold(outlet - 1, state);
    if (state) {
        Log(QStringLiteral("outlet %1 held %2").arg(QString::number(outlet), *state ? QStringLiteral("on") : QStringLiteral("off")));
    } else if (wasHeld) {
        Log(QStringLiteral("outlet %1 follows its track again").arg(outlet));
        // Outside the show a released outlet goes off as the others did.
        if (!Playing(FPrevTickUs) && FOptions.OffOutside && FShow.Tracks[i].Enable) {
            FOffPending = true;
            FOffDueUs = FClock.NowUs();
            FKnown[i].reset();
        }
    }
    TickSoon();
}

void TShowPlayer::Reload()
{
    RequestReload();
    TickSoon();
}

void TShowPlayer::ApplyPendingMode(qint64 nowUs)
{
    if (!FPendingMode)
        return;
    const TShowMode mode = *FPendingMode;
    FPendingMode.reset();
    const bool before = Playing(nowUs);
    const bool released = FSteering.SetMode(mode);
    // On plays from the anchor the show has, or from now outside the windows.
    if (mode == TShowMode::On)
        FOnAnchorUs = FOptions.Schedule.Entries.empty() ? FAnchorUs : FWindow ? FWindow->StartUs : nowUs;
    const bool after = Playing(nowUs);
    Log(QStringLiteral("mode %1%2").arg(ShowModeWord(mode), released ? QStringLiteral("; the held outlets follow their tracks again") : QString()));
    if (!before && after) {
        FOffPending = false;
        FKnown = {}; // the show starts: every outlet is set
    } else if (!after && FOptions.OffOutside && (before || released)) {
        Darken(nowUs);
    }
}

void TShowPlayer::Darken(qint64 nowUs)
{
    FOffPending = true;
    FOffDueUs = nowUs;
    FKnown = {}; // every played outlet is switched off, whatever it showed
}

void TShowPlayer::NoteSwitch(bool answering, qint64 atUs, const QString &trouble)
{
    if (answering != FSwitchAnswering || !FSwitchSinceUs)
        FSwitchSinceUs = atUs;
    FSwitchAnswering = answering;
    FSwitchTrouble = trouble;
}

void TShowPlayer::NoteState()
{
    // Nothing to work out while no remote interface listens.
    if (!isSignalConnected(QMetaMethod::fromSignal(&TShowControl::StateChanged)))
        return;
    TShowState state = State();
    if (state == FLastState)
        return;
    FLastState = std::move(state);
    emit StateChanged();
}

void TShowPlayer::TickSoon()
{
    if (!FSwitchLink->Busy() && !FStopping && !FFinishing)
        FTickTimer->start(0);
}

void TShowPlayer::Log(const QString &line, TLogPriority priority) const
{
    if (FLog)
        FLog(priority, line);
}

TServiceStatus TShowPlayer::ServiceStatus() const
{
    const TShowState state = State();
    TServiceStatus status;
    status.Phase = state.Phase;
    // Waiting for the clock to be set: no time it gives is to be trusted yet.
    if (FClockGate.IsOpen())
        status.UntilUs = state.NextStartUs;
    if (state.SwitchSinceUs)
        status.Answering = state.SwitchAnswering;
    status.SinceUs = state.SwitchSinceUs;
    status.Requests = FStats.Requests;
    status.Failed = FStats.Failed;
    return status;
}

QString TShowPlayer::TimeText(qint64 utcUs) const
{
    return LocalTimeText(utcUs, FZone);
}

QString TShowPlayer::ShowText() const
{
    QStringList tracks;
    for (std::size_t i = 0; i < FShow.Tracks.size(); ++i)
        tracks.append(TrackText(int(i), FShow.Tracks[i]));
    return tracks.join(QStringLiteral(", "));
}
