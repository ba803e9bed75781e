// lumistep-bench: how punctually the sequencer switches the outlets. Runs the real
// main window against the in-process switch emulator, records when each outlet
// command reaches the switch and compares it with the tracks' step durations.
//
//   build/bin/lumistep-bench --seconds 10           # the program's precise 50 ms tick
//   build/bin/lumistep-bench --seconds 10 --coarse  # and again with a coarse timer
//
// Prints the round trip of one command (connect, login challenge, retry with the
// login, reply) and, per track, the lateness of each step change (time since the
// previous change minus the step's duration), how many changes missed a tick, and
// the drift of whole cycles against the sum of their durations.
#include "device/DeviceLink.h"
#include "emulator/SwitchCommand.h"
#include "emulator/SwitchServer.h"
#include "window/ErrorBox.h"
#include "window/Form1.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

namespace {

// The tracks the bench runs: all enabled, none inverted (seconds per step).
const std::array<std::vector<double>, 4> BenchTracks = {{{0.5, 0.5}, {1.0, 1.0}, {0.5, 1.5}, {2.0}}};
constexpr int RoundTrips = 200;
// The sequencer's tick (ms); a change this much late or more missed a tick.
constexpr double TickMs = 50;

void Print(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stdout);
}

// Nearest-rank percentile of sorted values (p in 0..100).
double Percentile(const std::vector<double> &sorted, double p)
{
    if (sorted.empty())
        return NAN;
    const auto rank = static_cast<size_t>(std::ceil(p / 100.0 * static_cast<double>(sorted.size())));
    return sorted[std::clamp<size_t>(rank, 1, sorted.size()) - 1];
}

QString Ms(double value)
{
    return std::isnan(value) ? QStringLiteral("-") : QString::number(value, 'f', 0);
}

// The settings file of the window: the emulator's address and the bench's tracks.
QByteArray IniText(quint16 port)
{
    QByteArray text = "[9258]\nAddress=127.0.0.1:" + QByteArray::number(port) + "\n";
    for (size_t i = 0; i < BenchTracks.size(); ++i) {
        QStringList steps;
        for (double d : BenchTracks[i])
            steps << QString::number(d, 'f', 1);
        text += "[Track" + QByteArray::number(i + 1) + "]\nEnable=1\nInvert=0\nSequence=" + steps.join(',').toLatin1() + "\n";
    }
    return text + "[INIfile]\nReadOnly=1\n";
}

// Runs the event loop for ms milliseconds; handlers nested in it (ticks waiting
// for the switch) finish before it returns.
void RunFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// When each outlet was named by a switching command, in milliseconds on the
// emulator's clock.
using TChangeTimes = std::array<std::vector<qint64>, 4>;

void RecordChanges(const TSwitchServer &server, const QString &logLine, TChangeTimes &times)
{
    // <time> <peer> "<request line>" <status> <outlets>; only the answered
    // request switches (the first of each pair is the login challenge).
    const qsizetype open = logLine.indexOf('"');
    const qsizetype close = logLine.lastIndexOf('"');
    if (open < 0 || close <= open || !logLine.mid(close + 1).startsWith(QStringLiteral(" 200")))
        return;
    const QByteArray target = logLine.mid(open + 1, close - open - 1).split(' ').value(1).toLatin1();
    const TSwitchCommand command = ParseSwitchTarget(target);
    if (command.Kind != TSwitchCommandKind::SetPower)
        return;
    for (int i = 0; i < 4; ++i)
        if (command.Changes[i])
            times[i].push_back(server.NowMs());
}

void PrintStepTiming(const TChangeTimes &times, const char *timerName, double seconds)
{
    Print(QStringLiteral("Step timing, %1 s, Timer1 %2 (ms on the switch's clock)\n").arg(seconds).arg(timerName));
    Print(QStringLiteral("track  steps (s)  changes  a tick late  late min  median  p95  max   cycles  drift mean  max\n"));
    for (size_t i = 0; i < times.size(); ++i) {
        const std::vector<double> &durations = BenchTracks[i];
        const std::vector<qint64> &t = times[i];
        // Change k ends the step started by change k-1, step (k-1) mod n.
        std::vector<double> late;
        for (size_t k = 1; k < t.size(); ++k)
            late.push_back(static_cast<double>(t[k] - t[k - 1]) - 1000.0 * durations[(k - 1) % durations.size()]);
        const size_t n = durations.size();
        const double cycleMs = 1000.0 * std::accumulate(durations.begin(), durations.end(), 0.0);
        std::vector<double> drift;
        for (size_t k = n; k < t.size(); k += n)
            drift.push_back(static_cast<double>(t[k] - t[k - n]) - cycleMs);
        const double driftMean = drift.empty() ? NAN : std::accumulate(drift.begin(), drift.end(), 0.0) / drift.size();
        std::sort(late.begin(), late.end());
        const auto tickLate = std::count_if(late.begin(), late.end(), [](double ms) { return ms >= TickMs / 2; });
        std::sort(drift.begin(), drift.end());
        QStringList steps;
        for (double d : durations)
            steps << QString::number(d);
        Print(QString::asprintf("%-6zu %-10s %7zu  %11td  %8s %7s %4s %4s   %6zu %11s %4s\n", i + 1, qPrintable(steps.join(',')),
            late.size(), tickLate, qPrintable(Ms(Percentile(late, 0))), qPrintable(Ms(Percentile(late, 50))),
            qPrintable(Ms(Percentile(late, 95))), qPrintable(Ms(Percentile(late, 100))), drift.size(),
            qPrintable(Ms(driftMean)), qPrintable(Ms(drift.empty() ? NAN : drift.back()))));
    }
}

// Runs the sequence for the given time with Timer1 of the given type.
TChangeTimes RunSequence(TForm1 &form, TSwitchServer &server, Qt::TimerType timerType, double seconds)
{
    TChangeTimes times;
    const QMetaObject::Connection logged = QObject::connect(&server, &TSwitchServer::RequestLogged,
        [&](const QString &line) { RecordChanges(server, line, times); });
    form.findChild<QTimer *>(QStringLiteral("Timer1"))->setTimerType(timerType);
    auto *sequence = form.findChild<QToolButton *>(QStringLiteral("ButtonSequence"));
    sequence->click(); // start: returns once the switch has taken the first command
    RunFor(static_cast<int>(seconds * 1000));
    sequence->click(); // stop
    QObject::disconnect(logged);
    return times;
}

void PrintRoundTrips(TForm1 &form)
{
    std::vector<double> ms;
    QElapsedTimer clock;
    for (int i = 0; i < RoundTrips; ++i) {
        clock.start();
        form.DeviceLink()->SendCommand(TDeviceCommand::dcGetPower, QString());
        ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
    std::sort(ms.begin(), ms.end());
    Print(QString::asprintf("Round trip of one command, send to reply incl. login retry (%d requests): "
                            "median %.2f ms, p95 %.2f ms, max %.2f ms\n",
        RoundTrips, Percentile(ms, 50), Percentile(ms, 95), Percentile(ms, 100)));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumistep"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures how punctually Lumistep switches the outlets."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("seconds"), QStringLiteral("How long each sequence runs (default 10)."),
        QStringLiteral("seconds"), QStringLiteral("10")});
    parser.addOption({QStringLiteral("coarse"), QStringLiteral("Run a second time with Timer1 as a coarse timer.")});
    parser.process(app);
    bool ok = false;
    const double seconds = parser.value(QStringLiteral("seconds")).toDouble(&ok);
    if (!ok || !(seconds >= 1 && seconds <= 3600)) {
        std::fputs("lumistep-bench: --seconds takes a number from 1 to 3600\n", stderr);
        return 2;
    }

    TSimOptions options; // the factory login, as the window uses by default
    options.Port = 0;
    options.Headless = true;
    TSwitchServer server(options);
    if (!server.Listen()) {
        std::fprintf(stderr, "lumistep-bench: the switch emulator cannot listen: %s\n", qPrintable(server.ListenError()));
        return 1;
    }

    QTemporaryDir dir;
    QFile ini(dir.filePath(QStringLiteral("Lumistep.ini")));
    if (!dir.isValid() || !ini.open(QIODevice::WriteOnly) || ini.write(IniText(server.Port())) < 0 || !ini.flush()) {
        std::fputs("lumistep-bench: cannot write the settings file in a temporary folder\n", stderr);
        return 1;
    }
    ini.close();
    const QString oldCurrent = QDir::currentPath();
    QDir::setCurrent(dir.path());
    SetErrorBoxSink([](const QString &text) { std::fprintf(stderr, "lumistep-bench: error: %s\n", qPrintable(text)); });

    {
        TForm1 form;
        form.show();
        QCoreApplication::processEvents();

        Print(QStringLiteral("Lumistep step timing against the switch emulator on 127.0.0.1:%1\n").arg(server.Port()));
        PrintRoundTrips(form);
        Print(QStringLiteral("\n"));
        PrintStepTiming(RunSequence(form, server, Qt::PreciseTimer, seconds), "precise", seconds);
        if (parser.isSet(QStringLiteral("coarse"))) {
            Print(QStringLiteral("\n"));
            PrintStepTiming(RunSequence(form, server, Qt::CoarseTimer, seconds), "coarse", seconds);
        }
    }
    SetErrorBoxSink({});
    QDir::setCurrent(oldCurrent);
    return 0;
}
