// The unattended show: plays the tracks from the anchor by the clock, keeps the
// switch's outlets in the states they ask for, follows the schedule, and reports
// trouble and a summary.
#pragma once

#include "player/ClockGate.h"
#include "player/JournalLine.h"
#include "player/PlayerOptions.h"
#include "player/ReplyCheck.h"
#include "player/ServiceNotifier.h"
#include "player/ShowClock.h"
#include "player/remote/ShowControl.h"
#include "calendar/ShowWindows.h"
#include "player/ShowSettings.h"
#include "player/ShowSteering.h"
#include "player/ShowTally.h"
#include "player/SwitchKeeping.h"

#include <QObject>
#include <QString>
#include <QTimeZone>
#include <functional>
#include <optional>

class QTimer;
class TSwitchLink;
struct TSwitchResult;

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
    ~TShowPlayer() override;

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
    struct TStats
    {
        int Requests = 0;
        int Done = 0;
        int Failed = 0;
        int Dropped = 0;
        int Abandoned = 0;
        qint64 MaxLatenessUs = 0;
    };

    void Tick();
    void TickGuarded();
    // After every tick: the hourly summary, and systemd's status, readiness and
    // watchdog.
    void ReportTick();
    void ArmTick(qint64 nowUs);
    void ReadSettingsAgain();
    void ReloadSchedule();
    bool ClockReady(qint64 nowUs);
    void LogNextWindows(qint64 nowUs);
    void UpdateWindow(qint64 nowUs);
    TOutletStates WantedStates(qint64 nowUs);
    TOutletFlags PlayedOutlets() const;
    // Sends one command (a switch command, or the status query when command is
    // empty); RequestFinished takes in what the exchange taught and goes on with
    // the show. dueUs: when the command should have gone out.
    void SendCommand(const TOutletCommand &command, std::optional<qint64> dueUs);
    void RequestFinished(const TSwitchResult &result);
    // A failed request: counted, its trouble said when the trouble starts, and
    // the back-off.
    void RequestFailed(qint64 startUs, qint64 endMono, const QString &trouble);
    // Whatever left a request (its start, the handling of its end, or a request
    // that never ended): the request is given up and counts as failed, and the
    // show goes on.
    void RequestLeft(const QString &message);
    // Gives up the request under way, if any, without handling its end.
    void DropRequest();
    // After a request: the next tick, or the end of the show.
    void GoOn();
    void Finish();
    void EndShow();
    void ApplyPendingMode(qint64 nowUs);
    // The played outlets go off once (a window's end, --outside off).
    void Darken(qint64 nowUs);
    void NoteSwitch(bool answering, qint64 atUs, const QString &trouble);
    void NoteState();
    void TickSoon();
    void Log(const QString &line, TLogPriority priority = TLogPriority::Info) const;
    TServiceStatus ServiceStatus() const;
    void LogWarnings() const;
    QString TimeText(qint64 utcUs) const;
    QString ShowText() const;
    bool Playing(qint64 nowUs) const;
    // Outside the schedule's windows with --outside off: every played outlet is
    // wanted off, and the switch is asked now and then.
    bool OffOutside(qint64 nowUs) const;
    std::optional<qint64> AnchorUs() const;

    TPlayerOptions FOptions;
    TShowSettings FShow;
    QTimeZone FZone;
    TLog FLog;
    TShowClock FClock;
    TClockGate FClockGate;
    bool FNextWindowsSaid = false; // the schedule's coming windows, at the start

    TSwitchLink *FSwitchLink = nullptr;
    QTimer *FTickTimer = nullptr;
    QTimer *FStopDeadline = nullptr;
    bool FDiscardingFinish = false; // a request is being dropped: its end is not handled
    QString FTickError;             // the error the last tick ended with, said once

    qint64 FStartMonoUs = 0;
    qint64 FPrevTickUs = 0;
    // Without a schedule: the anchor (UTC), and whether the show has reached it.
    qint64 FAnchorUs = 0;   // where the tracks' positions count from
    qint64 FSendFromUs = 0; // when the show begins to send
    bool FStarted = false;
    // With a schedule: the window being played, and when to look at the schedule
    // again (the window's end, or the next window's start).
    std::optional<TShowWindow> FWindow;
    QString FWindowText; // the entries it comes from
    qint64 FScheduleCheckUs = 0;
    bool FOffPending = false; // a window ended: the played outlets go off once
    qint64 FOffDueUs = 0;
    qint64 FNextChangeUs = 0; // the next step change of a played track

    TOutletStates FKnown;                          // the switch's outlets as last learned
    TRefusals FRefusals{};                         // commands each outlet did not take, in a row
    std::array<std::optional<qint64>, OutletCount> FDueUs; // since when an outlet waits for its command

    // The request under way: what it asks for, when it should have gone out, and
    // when it went out.
    struct TSentCommand
    {
        TOutletCommand Command;
        std::optional<qint64> DueUs;
        qint64 StartUs = 0;
        qint64 StartMonoUs = 0;
        // What the summary has counted of it so far.
        bool Counted = false;
        bool CountedDone = false;
        bool CountedFailed = false;
    };
    TSentCommand FSent;
    qint64 FLastRequestMonoUs = 0;
    int FFailuresInRow = 0;
    qint64 FNextTryMonoUs = 0;
    qint64 FTroubleSinceUs = 0;

    TShowSteering FSteering;
    std::optional<TShowMode> FPendingMode; // taken at the next tick
    qint64 FOnAnchorUs = 0;                // the anchor while the mode is on
    std::optional<qint64> FNextStartUs;    // the next window's start
    bool FSwitchAnswering = false;
    std::optional<qint64> FSwitchSinceUs;
    QString FSwitchTrouble; // the trouble line in force, if any
    QString FRemoteTrouble; // a remote interface's, if any
    TShowState FLastState;  // as StateChanged last told it

    bool FReloadPending = false;
    bool FStopping = false;
    bool FFinishing = false;
    bool FEnded = false;
    TStats FStats;
    TShowTally FTally;
    TServiceNotifier FService;
};
