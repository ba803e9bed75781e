// The switch kept in the show's states: owns the switch link, the request under
// way, the states the switch last showed, the refused commands, how long each
// outlet has waited, the back-off and the switch's health; says the switch's lines
// and reports each request once.
#pragma once

#include "player/service/LogSink.h"
#include "player/switch/SwitchReport.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

class TShowClock;
class TSwitchLink;

// The wait before the next request after this many failures in a row (at least
// one): 1 s, doubling up to 10 s. In microseconds.
qint64 BackoffDelayUs(int failuresInRow);

// Whether the switch answers, since when it does or does not (UTC, microseconds;
// nothing: not asked yet), and the trouble line in force while it does not.
struct TSwitchHealth
{
    bool Answering = false;
    std::optional<qint64> SinceUs;
    QString Trouble;
};

class TSwitchKeeper : public QObject
{
    Q_OBJECT

public:
    // clock: the show's, which outlives the keeper. log: the trouble lines, and
    // with verbose a line per request; timeText writes an instant for them.
    TSwitchKeeper(const TShowClock &clock, TLogSink log, std::function<QString(qint64)> timeText, bool verbose,
                  QObject *parent = nullptr);
    // The link drops a request under way as it goes, without a report.
    ~TSwitchKeeper() override;

    // The switch's address (it may carry "user:password@") and login, read at the
    // next request; a new address forgets what the old switch showed.
    void SetSwitch(const QString &address, const QString &userId, const QString &password);

    bool Busy() const;
    // The outlets as the switch last reported or confirmed them.
    const TOutletStates &Known() const { return FKnown; }
    const TSwitchHealth &Health() const { return FHealth; }

    enum TOffer {
        Sent,   // a request went out (its report may already have come)
        Kept,   // the switch shows every wanted state: nothing to send
        Resting // in the back-off after a failure: nothing sent
    };
    // The states the show wants at nowUs (a tick), with when each began: the
    // outlets the switch lacks are sent, late by how long each has waited; with
    // nothing to send, the switch is asked for its state once no request went out
    // for queryIdleUs (0: never).
    TOffer Offer(const TOutletStates &wanted, const TOutletTimes &sinceUs, qint64 nowUs, qint64 queryIdleUs);
    // Sends command at once, whatever the back-off says (the switch-off at the end).
    void Send(const TOutletCommand &command);

    // Gives up, as failed, a request that has not ended RequestStuckUs after it
    // went out. Returns whether a request is still under way.
    bool WatchRequest();
    // Gives up the request under way, if any; it is reported as abandoned.
    void Abandon();
    // Gives up the request under way, if any, with no report (the show ends).
    void AbandonUnreported();

    // Every outlet's state counts as unknown (one outlet's: ForgetState, 0 to 3):
    // the next offer sets every wanted one.
    void ForgetStates();
    void ForgetState(int index);
    // The outlets' waits start again: from the next offer (ForgetWaits), or from
    // fromUs, the show's new time (RestartWaits: the start, a clock that was set).
    void ForgetWaits();
    void RestartWaits(qint64 fromUs);

signals:
    // Once for every request, when it has ended or was given up.
    void Reported(const TSwitchReport &report);

private:
    // The request under way: what it asks for, when it was due and when it went out.
    struct TRequest
    {
        TOutletCommand Command;
        std::optional<qint64> DueUs;
        qint64 StartUs = 0;
        qint64 StartMonoUs = 0;
        bool UnderWay = false; // not reported yet
    };

    void StartRequest(const TOutletCommand &command, std::optional<qint64> dueUs);
    void LinkFinished(const TSwitchResult &finished);
    // The verdict on what came, and the request's line with --verbose; returns the
    // trouble line should it count as failed.
    QString Judge(const TSwitchResult &finished, qint64 endMonoUs, TSwitchReport &report);
    // Whatever left a request (its start, the handling of its end, or a request
    // that never ended): it is given up and reported as failed.
    void GiveUpRequest(const QString &message);
    // The back-off and the health after a request; says where trouble begins or ends.
    void TakeOutcome(TSwitchReport &report, const QString &trouble, qint64 endMonoUs);
    void SetHealth(bool answering, qint64 atUs, const QString &trouble);
    // A line that cannot be said stays unsaid: the switch is kept all the same.
    void Say(const QString &line, TLogPriority priority) const;

    TSwitchLink *FLink = nullptr;
    const TShowClock &FClock;
    TLogSink FLog;
    std::function<QString(qint64)> FTimeText;
    bool FVerbose = false;
    bool FDropping = false; // a request is being dropped: its end is not handled

    TRequest FSent;
    TOutletStates FKnown;                              // the switch's outlets as last learned
    TRefusals FRefusals{};                             // commands each outlet did not take, in a row
    std::array<std::optional<qint64>, OutletCount> FDueUs; // since when an outlet waits for its command
    qint64 FOfferedUs = 0;                             // the last offer's time (the last tick)
    int FFailuresInRow = 0;
    qint64 FNextTryMonoUs = 0; // the back-off's end
    TSwitchHealth FHealth;
};
