// The player's messages to systemd, through libsystemd's sd_notify.
#include "player/service/ServiceNotifier.h"

#include <QDateTime>
#include <systemd/sd-daemon.h>
#include <ctime>

namespace {

// A change in the counts alone waits this long before it is sent (microseconds).
constexpr qint64 CountsEveryUs = 1000000;
constexpr qint64 DayUs = qint64(86400) * 1000000;

// The format gives only the time of day, which is ambiguous a day or more from now in either
// direction, so the date is put in front from exactly 24 hours on.
QString ClockText(qint64 utcUs, const QTimeZone &zone, qint64 nowUs, const QString &format)
{
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(utcUs / 1000, zone);
    if (utcUs - nowUs >= DayUs || nowUs - utcUs >= DayUs)
        return time.toString(QStringLiteral("yyyy-MM-dd ") + format);
    return time.toString(format);
}

QString PhaseText(const TServiceStatus &status, const QTimeZone &zone, qint64 nowUs)
{
    switch (status.Phase) {
    case TShowPhase::Playing:
        return QStringLiteral("playing");
    case TShowPhase::Outside:
        return status.UntilUs
            ? QStringLiteral("outside the windows until ") + ClockText(*status.UntilUs, zone, nowUs, QStringLiteral("HH:mm"))
            : QStringLiteral("outside the windows");
    case TShowPhase::Waiting:
        return status.UntilUs ? QStringLiteral("waiting until ") + ClockText(*status.UntilUs, zone, nowUs, QStringLiteral("HH:mm:ss"))
                              : QStringLiteral("waiting for the clock");
    case TShowPhase::Stopped:
        break;
    }
    return QStringLiteral("stopped");
}

QString SwitchText(const TServiceStatus &status, const QTimeZone &zone, qint64 nowUs)
{
    if (!status.Answering)
        return QStringLiteral("switch not asked yet");
    const QString text = *status.Answering ? QStringLiteral("switch answering") : QStringLiteral("switch not answering");
    return status.SinceUs ? text + QStringLiteral(" since ") + ClockText(*status.SinceUs, zone, nowUs, QStringLiteral("HH:mm:ss"))
                          : text;
}

QString CountsText(const TServiceStatus &status)
{
    return QStringLiteral("%1 %2, %3 failed")
        .arg(QString::number(status.Requests), status.Requests == 1 ? QStringLiteral("request") : QStringLiteral("requests"),
             QString::number(status.Failed));
}

// Kept apart from the counts so that Ticked can tell a change of phase, switch or trouble, sent at
// once, from a mere change of numbers.
QString StatusHead(const TServiceStatus &status, const QTimeZone &zone, qint64 nowUs)
{
    const QString head = PhaseText(status, zone, nowUs) + QStringLiteral("; ") + SwitchText(status, zone, nowUs);
    return status.Trouble.isEmpty() ? head : head + QStringLiteral("; ") + status.Trouble;
}

} // namespace

TServiceStatus ServiceStatusOf(const TShowState &state, bool clockTrusted, qint64 requests, qint64 failed,
                               const QString &trouble)
{
    TServiceStatus status;
    status.Phase = state.Phase;
    // Waiting for the clock to be set: no time it gives is to be trusted yet.
    if (clockTrusted)
        status.UntilUs = state.NextStartUs;
    // Without a time since when, the switch was not asked yet: SwitchAnswering then means nothing,
    // and Answering stays empty so that SwitchText says so.
    if (state.SwitchSinceUs)
        status.Answering = state.SwitchAnswering;
    status.SinceUs = state.SwitchSinceUs;
    status.Requests = requests;
    status.Failed = failed;
    status.Trouble = trouble;
    return status;
}

QString ServiceStatusText(const TServiceStatus &status, const QTimeZone &zone, qint64 nowUs)
{
    return StatusHead(status, zone, nowUs) + QStringLiteral("; ") + CountsText(status);
}

TServiceNotifier::TServiceNotifier(const QTimeZone &zone) : FZone(zone)
{
    FListening = !qgetenv("NOTIFY_SOCKET").isEmpty();
    uint64_t watchdogUs = 0;
    // Pinging at half the limit leaves room for a late tick: a limit of 30 s gives a ping every 15
    // s. Without a watchdog for this process FPingEveryUs stays empty and Ticked sends no pings.
    if (FListening && sd_watchdog_enabled(0, &watchdogUs) > 0 && watchdogUs > 0)
        FPingEveryUs = qint64(watchdogUs / 2);
}

void TServiceNotifier::Ticked(const TServiceStatus &status, qint64 nowUs, qint64 monoUs)
{
    if (!FListening || FStopping)
        return;
    const QString head = StatusHead(status, FZone, nowUs);
    const QString line = head + QStringLiteral("; ") + CountsText(status);
    // A new head goes out at once, also on the first tick, when the head sent is still empty. If
    // only the counts differ, the line waits until a second has passed since the last one sent: a
    // change after 0.4 s is held back, and a later tick sends the counts as they are by then.
    if (line != FStatusSent && (head != FStatusSentHead || monoUs - FStatusSentMonoUs >= CountsEveryUs)) {
        Send("STATUS=" + line.toUtf8());
        FStatusSent = line;
        FStatusSentHead = head;
        FStatusSentMonoUs = monoUs;
    }
    if (FReadyDue) {
        Send("READY=1");
        FReadyDue = false;
    }
    // The first tick pings at once, later ones when the interval has passed. Pings come only from
    // here, so if the ticks stop, the pings stop too and systemd's watchdog can run out.
    if (FPingEveryUs && (!FLastPingMonoUs || monoUs - *FLastPingMonoUs >= *FPingEveryUs)) {
        Send("WATCHDOG=1");
        FLastPingMonoUs = monoUs;
    }
}

void TServiceNotifier::Reloading()
{
    if (!FListening || FStopping)
        return;
    // The clock is read here and not taken from a tick, because systemd compares this value with
    // its own CLOCK_MONOTONIC. Nanoseconds are cut to microseconds: 12 s and 345678900 ns give
    // 12345678.
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const qint64 monotonicUs = qint64(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    Send("RELOADING=1\nMONOTONIC_USEC=" + QByteArray::number(monotonicUs));
    // The next Ticked sends READY=1, which tells systemd that the reload is over.
    FReadyDue = true;
}

void TServiceNotifier::Stopping(const QString &reason)
{
    if (!FListening || FStopping)
        return;
    // From here on Ticked and Reloading send nothing, so no later status line replaces the reason,
    // and a second call leaves the first reason standing.
    FStopping = true;
    Send("STOPPING=1\nSTATUS=stopping: " + reason.toUtf8());
}

// The 0 keeps NOTIFY_SOCKET in the environment; unsetting it would make every message after the
// first go nowhere.
void TServiceNotifier::Send(const QByteArray &message) const
{
    // systemd not listening any more is nothing the show can mend: it plays on.
    sd_notify(0, message.constData());
}
