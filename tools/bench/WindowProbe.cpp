// The program's window started as its main starts it, for the benchmarks and the
// soak; run it from a folder with a Lumistep.ini.
// lumistep-startup-probe: right after show(), which delivers the first show event,
// it prints "shown NS" (the monotonic clock, ns) and, half a second later,
// "peak_rss_kb KB" (VmHWM), then quits. lumistep-minimal-window
// (LUMISTEP_MINIMAL_WINDOW) does the same as the smallest Qt Widgets program with a
// window, a label on a widget, linking nothing else: what Lumistep is measured beside.
// lumistep-soak-window (LUMISTEP_SOAK_WINDOW) runs the window's sequence offscreen
// instead, and prints "late <UTC ms> <ms>" for each timer probe firing later than
// all before it, and "error-box <text>" for each error box; the end of its input
// closes the window as a user does.
#include "bench/BenchProbes.h"

#include <QApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <unistd.h>
#ifdef LUMISTEP_MINIMAL_WINDOW
#include <QLabel>
#else
#include "window/ErrorBox.h"
#include "window/Form1.h"
#include "window/Startup.h"
#endif

static void Say(const QByteArray &line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
#ifdef LUMISTEP_MINIMAL_WINDOW
    QWidget window;
    QLabel label(QStringLiteral("Hello"), &window);
#else
    SetUpApplication();
#ifdef LUMISTEP_SOAK_WINDOW
    SetErrorBoxSink([](const QString &text) { Say("error-box " + text.toUtf8()); });
#endif
    TForm1 window;
#endif
    window.show();
#ifndef LUMISTEP_SOAK_WINDOW
    Say("shown " + QByteArray::number(std::chrono::nanoseconds(std::chrono::steady_clock::now().time_since_epoch()).count()));
    QTimer::singleShot(500, [] { // the window paints and settles meanwhile
        Say("peak_rss_kb " + QByteArray::number(SampleProc().PeakRssKb, 'f', 0));
        QCoreApplication::quit();
    });
#else
    std::unique_ptr<TTimerProbe> probe;
    double worstMs = -INFINITY;
    QTimer::singleShot(0, &window, [&window, &probe, &worstMs] {
        probe = std::make_unique<TTimerProbe>([&worstMs](double ms) {
            if (ms > worstMs) {
                worstMs = ms;
                Say("late " + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ' ' + QByteArray::number(ms, 'f', 1));
            }
        });
        window.findChild<QToolButton *>(QStringLiteral("ButtonSequence"))->click(); // waits for the switch's first answer
    });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &window, [&] {
        char buffer[256];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            window.close();
        }
    });
#endif
    return app.exec();
}
