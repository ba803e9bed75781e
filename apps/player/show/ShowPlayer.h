// The unattended show: keeps the tick, the show's lifecycle, the reload and the
// commands of the remote interfaces, and wires the parts that do the rest (the
// timeline, the wanted states, the switch keeper, the counts, systemd's status).
#pragma once

#include "player/remote/ShowControl.h"
#include "player/options/PlayerOptions.h"
#include "player/options/ShowSettings.h"
#include "player/service/LogSink.h"
#include "player/service/ServiceNotifier.h"
#include "player/show/ClockGate.h"
#include "player/service/ShowClock.h"
#include "player/show/ShowCounts.h"
#include "player/show/ShowCourse.h"
#include "player/show/ShowTimeline.h"
#include "player/show/WantedStates.h"
#include "player/switch/SwitchKeeper.h"

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <optional>

class QTimer;

// Where the show is in its life: it plays; a stop came (the request under way is
// given up); the played outlets are being switched off (--on-stop off); it ended.
enum class TShowLifecycle { Running, Stopping, SwitchingOff, Ended };

class TShowPlayer : public TShowControl
{
    Q_OBJECT

public:
    // Trouble with the switch or the settings is a warning.
    using TLog = TLogSink;

    // The show read from the settings; zone is the local time of the schedule;
    // clock runs the show (tests give one whose wall clock they set).
    TShowPlayer(const TPlayerOptions &options, const TShowSettings &show, const QTimeZone &zone, TLog log,
                TShowClock clock = TShowClock(), QObject *parent = nullptr);

    // Fixes the anchor, says what is played, and starts the show.
    void Start();

    // Ends the show: a request under way is abandoned, with --on-stop off every
    // played outlet is switched off, the summary is written and Finished follows.
    // A further call while that switch-off is under way abandons it too.
    void Stop(const QString &reason);

    // Reads the settings file again at the next tick; the anchor stays.
    void RequestReload();

    // The show as the remote interfaces see and steer it. A mode command and the
    // next window's start release the holds.
    TShowState State() const override;
    void SetMode(TShowMode mode) override;
    void SetOutletHold(int outlet, std::optional<bool> state) override;
    void Reload() override;
    void NoteRemoteTrouble(const QString &trouble) override;

signals:
    // The show is over; the process should end with this status.
    void Finished(int exitCode);

private:
    // The commands taken at the next tick.
    struct TPendingCommands
    {
        std::optional<TShowMode> Mode;
        bool Reload = false;
    };

    // The tick timer's handler: one tick, then the service's report; an error is
    // said once and the show plays on.
    void RunTick();
    // The show's work at a tick: watches the request under way, follows the clock,
    // the reload, the timeline and the commands, and offers the wanted states.
    void PlayTick();
    // After a tick: the hourly line, and systemd's status, readiness and watchdog.
    void ReportToService();
    // The next tick when the show must look again; TickNow: at once, for a command.
    void ScheduleTick(qint64 nowUs);
    void TickNow();

    // Whether the clock can be played by; says what the wait for it says.
    bool ClockTrusted(qint64 nowUs);
    void ReadSettingsAgain();
    void ReadScheduleAgain();

    // A request's report: counted, and the show goes on (AfterRequest).
    void TakeReport(const TSwitchReport &report);
    void AfterRequest();
    // The stop's last steps: the switch-off with --on-stop off, then the end
    // (the summary and Finished).
    void SwitchOffAndEnd();
    void WriteSummaryAndEnd();

    // StateChanged, when State() changed since it was last told.
    void PublishStateChange();
    void Log(const QString &line, TLogPriority priority = TLogPriority::Info) const;
    void LogWarnings() const;
    void LogComingWindows(qint64 nowUs) const;
    QString TimeText(qint64 utcUs) const;

    TPlayerOptions FOptions; // its Schedule is the start's (the timeline holds the one in force)
    TShowSettings FShow;
    TLog FLog;
    TShowClock FClock;
    TShowTimeline FTimeline;
    TClockGate FClockGate;
    TShowCourse FCourse;
    TSwitchKeeper FKeeper; // a member, so that it goes before the clock it reads
    TShowCounts FCounts;
    TServiceNotifier FService;

    QTimer *FTickTimer = nullptr;
    TShowLifecycle FLifecycle = TShowLifecycle::Running;
    QString FTickError; // the error the last tick ended with, said once
    TPendingCommands FPending;
    QString FRemoteTrouble; // a remote interface's trouble line, if any
    TShowState FLastState;  // as StateChanged last told it
};
