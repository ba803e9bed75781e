// The player's run: a tick at least every TickMs (and at each step change) works out
// the wanted states from the clock and offers them to the switch keeper, which
// sends what the switch lacks, one request at a time.
#include "player/show/ShowPlayer.h"

#include "common/Errors.h"
#include "player/options/PlayerSchedule.h"
#include "player/service/ShowTexts.h"

#include <QMetaMethod>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

// A stop ends the show within this, whatever a request under way does.
constexpr int StopDeadlineMs = 800;

} // namespace

TShowPlayer::TShowPlayer(const TPlayerOptions &options, const TShowSettings &show, const QTimeZone &zone, TLog log,
                         TShowClock clock, QObject *parent)
    : TShowControl(parent), FOptions(options), FShow(show), FLog(std::move(log)), FClock(std::move(clock)),
      FTimeline(options.Schedule, options.AlignSeconds, zone),
      // A clock before the release's date is not set yet: that matters where the
      // positions count from a fixed instant.
      FClockGate(FTimeline.CountsFromFixedInstant() ? FOptions.ClockSetAfterUs : std::nullopt,
                 qint64(FOptions.WaitClockSeconds) * 1000000, [this](qint64 utcUs) { return TimeText(utcUs); }),
      FCourse(FTimeline, FOptions.OffOutside, FLog, [this](qint64 utcUs) { return TimeText(utcUs); }),
      FKeeper(FClock, FLog, [this](qint64 utcUs) { return TimeText(utcUs); }, FOptions.Verbose), FService(zone)
{
    FKeeper.SetSwitch(FShow.Address, FShow.UserID, FShow.Password);
    connect(&FKeeper, &TSwitchKeeper::Reported, this, &TShowPlayer::TakeReport);

    FTickTimer = new QTimer(this);
    FTickTimer->setObjectName(QStringLiteral("TickTimer"));
    FTickTimer->setTimerType(Qt::PreciseTimer);
    FTickTimer->setSingleShot(true);
    connect(FTickTimer, &QTimer::timeout, this, &TShowPlayer::RunTick);
}

void TShowPlayer::Start()
{
    const qint64 now = FClock.NowUs();
    FClock.MarkStart();
    FTimeline.Start(now);
    FKeeper.RestartWaits(now);
    Log(QStringLiteral("playing %1 on %2; %3; %4")
            .arg(FShow.IniPath, AddressWithoutLogin(FShow.Address), TracksText(FShow.Tracks), FTimeline.AnchorText()));
    LogWarnings();
    FTickTimer->start(0);
}

void TShowPlayer::Stop(const QString &reason)
{
    if (FLifecycle == TShowLifecycle::Running) {
        FLifecycle = TShowLifecycle::Stopping;
        // The end comes by this deadline, whatever a request under way does.
        QTimer::singleShot(StopDeadlineMs, this, [this] {
            FKeeper.AbandonUnreported();
            WriteSummaryAndEnd();
        });
        Log(QStringLiteral("stopping: %1").arg(reason));
        FService.Stopping(reason);
    }
    if (FLifecycle == TShowLifecycle::Ended)
        return;
    try {
        PublishStateChange();
        // A request under way is given up (at a second call, also the switch-off);
        // its report goes on with the end of the show.
        if (FKeeper.Busy())
            FKeeper.Abandon();
        else if (FLifecycle == TShowLifecycle::Stopping)
            SwitchOffAndEnd();
    } catch (...) {
        // The deadline ends the show.
    }
}

void TShowPlayer::RequestReload()
{
    FPending.Reload = true;
}

void TShowPlayer::RunTick()
{
    try {
        PlayTick();
        ReportToService();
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
        if ((FLifecycle == TShowLifecycle::Running || FLifecycle == TShowLifecycle::Stopping) && !FTickTimer->isActive())
            FTickTimer->start(TickMs);
    }
}

void TShowPlayer::PlayTick()
{
    // Switching off, the switch-off's report (or the stop's deadline) ends the show.
    if (FLifecycle == TShowLifecycle::SwitchingOff || FLifecycle == TShowLifecycle::Ended)
        return;
    // While a request is under way the tick only watches it: its report arms the
    // next tick, and one that does not end in time is given up.
    if (FKeeper.Busy()) {
        if (FKeeper.WatchRequest())
            FTickTimer->start(TickMs);
        return;
    }
    if (FLifecycle == TShowLifecycle::Stopping) {
        SwitchOffAndEnd();
        return;
    }
    if (const std::optional<qint64> jump = FClock.FollowWallClock()) {
        const qint64 now = FClock.NowUs();
        Log(QStringLiteral("the clock was set by %1; the show plays on at %2").arg(StepText(*jump), TimeText(now)),
            TLogPriority::Warning);
        FTimeline.ClockStepped(now);
        FKeeper.RestartWaits(now);
    }
    if (FOptions.DurationUs && FClock.SinceStartUs() >= *FOptions.DurationUs) {
        Stop(QStringLiteral("the show has run for %1").arg(SecondsText(*FOptions.DurationUs)));
        return;
    }
    if (FPending.Reload)
        ReadSettingsAgain();

    const qint64 now = FClock.NowUs();
    if (!ClockTrusted(now)) {
        PublishStateChange();
        FTickTimer->start(TickMs);
        return;
    }
    if (FCourse.FollowTimeline(FTimeline.Advance(now), now))
        FKeeper.ForgetStates();
    if (FPending.Mode) {
        const TShowMode mode = *std::exchange(FPending.Mode, std::nullopt);
        if (mode == TShowMode::On)
            FTimeline.TakeOnAnchor();
        if (FCourse.TakeMode(mode, now))
            FKeeper.ForgetStates();
    }
    const TWantedStates wanted = WantedStatesAt(FShow.Tracks, FCourse.Moment(now), FCourse.Steering(), now);
    FTimeline.NoteNextStepChange(wanted.NextChangeUs);
    switch (FKeeper.Offer(wanted.States, wanted.SinceUs, now, FCourse.QueryIdleUs())) {
    case TSwitchKeeper::Sent:
        // The tick watches the request while it is under way.
        if (FKeeper.Busy())
            FTickTimer->start(TickMs);
        return;
    case TSwitchKeeper::Kept:
        FCourse.SwitchedOff(); // the switch has them off
        break;
    case TSwitchKeeper::Resting:
        break;
    }
    PublishStateChange();
    ScheduleTick(now);
}

void TShowPlayer::ReportToService()
{
    if (FLifecycle == TShowLifecycle::SwitchingOff || FLifecycle == TShowLifecycle::Ended)
        return;
    const qint64 now = FClock.NowUs();
    const qint64 mono = FClock.MonotonicUs();
    if (const std::optional<QString> summary = FCounts.HourlySummary(mono, now))
        Log(*summary);
    if (FService.Listening())
        FService.Ticked(ServiceStatusOf(State(), FClockGate.IsOpen(), FCounts.Requests(), FCounts.Failed(), FRemoteTrouble), now, mono);
}

void TShowPlayer::ScheduleTick(qint64 nowUs)
{
    const qint64 delayUs = std::max<qint64>(0, FTimeline.NextLookUs(nowUs, FCourse.Playing()) - nowUs);
    FTickTimer->start(int((delayUs + 999) / 1000));
}

void TShowPlayer::TickNow()
{
    if (!FKeeper.Busy() && FLifecycle == TShowLifecycle::Running)
        FTickTimer->start(0);
}

bool TShowPlayer::ClockTrusted(qint64 nowUs)
{
    QStringList say;
    const bool wasOpen = FClockGate.IsOpen();
    const TClockGate::TState state = FClockGate.Check(nowUs, FClock.SinceStartUs(), FClock.Synchronised(), say);
    for (const QString &line : say)
        Log(line);
    if (state == TClockGate::OpenedNow) {
        if (const std::optional<qint64> sendFrom = FTimeline.ClockTrusted(nowUs))
            Log(QStringLiteral("sending from %1").arg(TimeText(*sendFrom)));
    }
    // The coming windows, once the clock can tell which they are.
    if (state != TClockGate::Closed && !wasOpen)
        LogComingWindows(nowUs);
    return state != TClockGate::Closed;
}

void TShowPlayer::ReadSettingsAgain()
{
    FPending.Reload = false;
    FService.Reloading(); // ready again at the end of this tick
    try {
        const TShowSettings show = ReadShowSettings(FOptions.Folder);
        FKeeper.SetSwitch(show.Address, show.UserID, show.Password);
        FShow = show;
        FKeeper.ForgetWaits();
        Log(QStringLiteral("settings read again: playing on %1; %2; same anchor").arg(AddressWithoutLogin(FShow.Address), TracksText(FShow.Tracks)));
        LogWarnings();
    } catch (const ELumistepError &e) {
        Log(QStringLiteral("settings not read again, the show plays on as it was: %1").arg(e.Message()), TLogPriority::Warning);
    }
    ReadScheduleAgain();
}

void TShowPlayer::ReadScheduleAgain()
{
    // A show started without a schedule keeps its anchor: it does not take one up.
    if (!FTimeline.HasSchedule())
        return;
    std::variant<TSchedule, QString> schedule = ReloadSchedule(FOptions);
    if (const QString *error = std::get_if<QString>(&schedule)) {
        Log(QStringLiteral("schedule not read again, the old schedule goes on: %1").arg(*error), TLogPriority::Warning);
        return;
    }
    const qint64 now = FClock.NowUs();
    FTimeline.TakeSchedule(std::get<TSchedule>(std::move(schedule)), now);
    Log(QStringLiteral("schedule read again"));
    if (FClockGate.IsOpen())
        LogComingWindows(now);
}

void TShowPlayer::TakeReport(const TSwitchReport &report)
{
    FCounts.Add(report);
    try {
        AfterRequest();
    } catch (...) {
        if (FLifecycle == TShowLifecycle::SwitchingOff)
            WriteSummaryAndEnd();
        else if (FLifecycle != TShowLifecycle::Ended && !FTickTimer->isActive())
            FTickTimer->start(TickMs);
    }
}

void TShowPlayer::AfterRequest()
{
    switch (FLifecycle) {
    case TShowLifecycle::Running:
        PublishStateChange();
        ScheduleTick(FClock.NowUs());
        break;
    case TShowLifecycle::Stopping:
        FTickTimer->start(0); // the next tick goes on with the end
        break;
    case TShowLifecycle::SwitchingOff:
        WriteSummaryAndEnd(); // the switch-off was the last request
        break;
    case TShowLifecycle::Ended:
        break;
    }
}

void TShowPlayer::SwitchOffAndEnd()
{
    if (FLifecycle != TShowLifecycle::Stopping)
        return;
    FLifecycle = TShowLifecycle::SwitchingOff;
    FTickTimer->stop();
    const TOutletFlags played = PlayedOutlets(FShow.Tracks);
    if (FOptions.OffAtStop && played != TOutletFlags{}) {
        FKeeper.Send(AllOutlets(played, false)); // its report ends the show
        return;
    }
    WriteSummaryAndEnd();
}

void TShowPlayer::WriteSummaryAndEnd()
{
    if (FLifecycle == TShowLifecycle::Ended)
        return;
    FLifecycle = TShowLifecycle::Ended;
    FTickTimer->stop();
    // The show ends whatever the summary does.
    const auto finished = qScopeGuard([this] { emit Finished(0); });
    Log(FCounts.SummaryText());
}

TShowState TShowPlayer::State() const
{
    TShowState state;
    state.Id = FOptions.Id;
    state.Mode = FCourse.Mode();
    if (FLifecycle != TShowLifecycle::Running || state.Mode == TShowMode::Off)
        state.Phase = TShowPhase::Stopped;
    else if (!FClockGate.IsOpen())
        state.Phase = TShowPhase::Waiting; // for the clock
    else if (FCourse.Playing())
        state.Phase = TShowPhase::Playing;
    else
        state.Phase = FTimeline.Outside() ? TShowPhase::Outside : TShowPhase::Waiting;
    const TSwitchHealth &health = FKeeper.Health();
    state.SwitchAnswering = health.Answering;
    state.SwitchSinceUs = health.SinceUs;
    state.Enabled = PlayedOutlets(FShow.Tracks);
    state.Outlets = FKeeper.Known();
    state.Holds = FCourse.Steering().Holds();
    if (!health.Trouble.isEmpty())
        state.Warnings.append(health.Trouble);
    if (!FRemoteTrouble.isEmpty())
        state.Warnings.append(FRemoteTrouble);
    state.WindowEndUs = FTimeline.WindowEndUs();
    state.NextStartUs = FTimeline.NextStartUs();
    return state;
}

void TShowPlayer::SetMode(TShowMode mode)
{
    FPending.Mode = mode;
    TickNow();
}

void TShowPlayer::SetOutletHold(int outlet, std::optional<bool> state)
{
    if (outlet < 0 || outlet >= OutletCount)
        return;
    if (FCourse.HoldOutlet(outlet, state, FShow.Tracks[std::size_t(outlet)].Enable, FClock.NowUs()))
        FKeeper.ForgetState(outlet);
    TickNow();
}

void TShowPlayer::Reload()
{
    RequestReload();
    TickNow();
}

void TShowPlayer::NoteRemoteTrouble(const QString &trouble)
{
    FRemoteTrouble = trouble;
    PublishStateChange();
}

void TShowPlayer::PublishStateChange()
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

void TShowPlayer::Log(const QString &line, TLogPriority priority) const
{
    if (FLog)
        FLog(priority, line);
}

void TShowPlayer::LogWarnings() const
{
    for (const QString &warning : FShow.Warnings)
        Log(QStringLiteral("warning: ") + warning, TLogPriority::Warning);
}

void TShowPlayer::LogComingWindows(qint64 nowUs) const
{
    for (const QString &line : FTimeline.ComingWindowsLines(nowUs, NextWindowsSaidDays))
        Log(line);
}

QString TShowPlayer::TimeText(qint64 utcUs) const
{
    return LocalTimeText(utcUs, FTimeline.Zone());
}
