// What the player tells systemd through sd_notify: that it is ready, one status
// line kept current, the watchdog's pings from the tick, and that it reloads or
// stops. Not run by systemd (no NOTIFY_SOCKET), it says nothing.
#pragma once

#include "player/remote/ShowControl.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>

struct TServiceStatus
{
    TShowPhase Phase = TShowPhase::Playing;
    // Outside: when the next window starts; Waiting: the anchor (UTC,
    // microseconds since 1970). Nothing: not known (waiting for the clock).
    std::optional<qint64> UntilUs;
    std::optional<bool> Answering; // nothing: the switch was not asked yet
    std::optional<qint64> SinceUs; // since when it answers, or does not (UTC, microseconds)
    qint64 Requests = 0;
    qint64 Failed = 0;
    QString Trouble; // a remote interface's trouble line, if any
};

// The status of a show in this state; clockTrusted: whether the times it gives
// can be (not while it waits for the clock to be set); requests, failed: counted
// since the start; trouble: a remote interface's.
TServiceStatus ServiceStatusOf(const TShowState &state, bool clockTrusted, qint64 requests, qint64 failed,
                               const QString &trouble);

// The status line: where the show stands; the switch; the counts. Times are the
// zone's local time, with the date when they are not within a day of nowUs:
// "playing; switch answering since 16:00:01; 1204 requests, 0 failed",
// "outside the windows until 17:00; switch not answering since 16:02:05; 40 requests, 12 failed";
// a remote interface's trouble after the switch.
QString ServiceStatusText(const TServiceStatus &status, const QTimeZone &zone, qint64 nowUs);

class TServiceNotifier
{
public:
    // Reads NOTIFY_SOCKET, and WATCHDOG_USEC with WATCHDOG_PID, as they stand now.
    explicit TServiceNotifier(const QTimeZone &zone);

    // Whether systemd listens (NOTIFY_SOCKET is set).
    bool Listening() const { return FListening; }

    // At the end of each tick, with the show's status, the show's time (UTC) and
    // a monotonic clock (both microseconds): STATUS= when the line changed (a
    // change in the counts alone at most once a second), READY=1 after the first
    // tick and the first one after Reloading(), WATCHDOG=1 when half of the
    // watchdog's time has passed since the last.
    void Ticked(const TServiceStatus &status, qint64 nowUs, qint64 monoUs);
    // RELOADING=1, with the time of the system's monotonic clock as systemd asks.
    void Reloading();
    // STOPPING=1, with the reason as the status line; only the first call.
    void Stopping(const QString &reason);

private:
    void Send(const QByteArray &message) const;

    QTimeZone FZone;
    bool FListening = false;
    std::optional<qint64> FPingEveryUs;
    std::optional<qint64> FLastPingMonoUs;
    bool FReadyDue = true;
    bool FStopping = false;
    QString FStatusSent;
    QString FStatusSentHead; // the line without its counts
    qint64 FStatusSentMonoUs = 0;
};
