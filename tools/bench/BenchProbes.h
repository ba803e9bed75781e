// The probes, headers alone so that the minimal window links nothing but Qt:
// one reading of a process from /proc, and a timer that tells how late it fires.
#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QTimer>
#include <cmath>
#include <functional>
#include <unistd.h>

// One reading of a process from /proc (status, stat and fd): its memory, CPU time
// and open descriptors.
struct TProcSample
{
    double RssKb = NAN;      // resident memory now (VmRSS)
    double PeakRssKb = NAN;  // the most it held (VmHWM)
    double CpuSeconds = NAN; // user and system time so far
    double Fds = NAN;        // open descriptors
    double SocketFds = NAN;  // those of them that are sockets
};

// pid 0 reads this process. Whatever cannot be read (the process has ended)
// stays NaN.
inline TProcSample SampleProc(qint64 pid = 0)
{
    const QString proc = pid ? "/proc/" + QString::number(pid) : QStringLiteral("/proc/self");
    TProcSample sample;
    QFile status(proc + "/status"), stat(proc + "/stat");
    for (const QByteArray &line : status.open(QIODevice::ReadOnly) ? status.readAll().split('\n') : QList<QByteArray>{}) {
        if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:"))
            (line[2] == 'R' ? sample.RssKb : sample.PeakRssKb) = line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    // After the name in brackets: state is the 3rd field, utime the 14th, stime the 15th.
    const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    bool userOk = false, systemOk = false;
    const double ticks = fields.value(11).toDouble(&userOk) + fields.value(12).toDouble(&systemOk);
    if (userOk && systemOk)
        sample.CpuSeconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
    const QStringList fds = QDir(proc + "/fd").entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    if (fds.isEmpty())
        return sample;
    sample.Fds = static_cast<double>(fds.size());
    sample.SocketFds = 0;
    for (const QString &fd : fds) {
        char target[64] = {};
        if (::readlink(QFile::encodeName(proc + "/fd/" + fd).constData(), target, sizeof target - 1) > 0
            && QByteArray(target).startsWith("socket:"))
            ++sample.SocketFds;
    }
    return sample;
}

// A precise 10 ms timer on the calling thread: how much later than 10 ms after
// its previous firing each firing comes (a sequencer tick is as late).
class TTimerProbe
{
public:
    static constexpr int IntervalMs = 10;

    // firing gets each firing's lateness, ms; what it keeps is the caller's choice.
    explicit TTimerProbe(const std::function<void(double)> &firing)
    {
        FTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FTimer, &QTimer::timeout, [this, firing] {
            const double late = static_cast<double>(FSince.nsecsElapsed()) / 1e6 - IntervalMs;
            FSince.start();
            firing(late);
        });
        FSince.start();
        FTimer.start(IntervalMs);
    }

private:
    QTimer FTimer;
    QElapsedTimer FSince;
};
