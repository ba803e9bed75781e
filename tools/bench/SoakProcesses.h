// The soak's processes: the switch emulators, steered through their control
// ports, and the programs under soak; how each started and how it ended.
#pragma once

#include "bench/SoakFigures.h"
#include "tests/support/TestWait.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpSocket>
#include <cstdio>
#include <functional>
#include <memory>

// How long a process may take to start, and to end once asked (ms).
inline constexpr int StartTimeoutMs = 20000, ExitTimeoutMs = 15000;
inline constexpr char SimUser[] = "admin", SimPassword[] = "27182818";

inline void Say(const QString &text)
{
    std::fprintf(stderr, "lumistep-soak: %s\n", qPrintable(text));
    std::fflush(stderr);
}

inline QByteArray ReadAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline qint64 Now() { return QDateTime::currentMSecsSinceEpoch(); }

// How often the soak looks while it waits (ms): over a long soak its wake-ups
// would take CPU from the programs it measures.
inline constexpr int PollMs = 5;

// A process the soak starts and ends, an emulator or a program; its files are
// Work/Name plus ".log", ".err", ".out", ".counts" or ".samples".
struct TChild
{
    QString Name, Executable, Work;
    std::unique_ptr<QProcess> Process;
    bool Asked = false, Killed = false; // killed by the soak itself: its end is no finding
    QStringList Crashes; // ended unasked, or not with 0
    bool Hung = false;   // not ended when asked

    TChild(const QString &name, const QString &executable, const QString &work) : Name(name), Executable(executable), Work(work) {}
    QString Path(const char *suffix) const { return Work + '/' + Name + suffix; }
    bool Running() const { return Process && Process->state() != QProcess::NotRunning; }

    // A new process, with these variables added to the environment.
    QProcess *Make(const std::vector<std::pair<QString, QString>> &variables)
    {
        Asked = Killed = false;
        Process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto &[name, value] : variables)
            env.insert(name, value);
        Process->setProcessEnvironment(env);
        QObject::connect(Process.get(), &QProcess::finished, Process.get(), [this](int code, QProcess::ExitStatus status) {
            if (!Killed && !(Asked && status == QProcess::NormalExit && code == 0))
                Crashes << QStringLiteral("%1 (%2%3)")
                               .arg(Name, status == QProcess::CrashExit ? QStringLiteral("ended by a signal") : "exit status " + QString::number(code))
                               .arg(Asked ? "" : ", unasked");
        });
        return Process.get();
    }

    void Kill()
    {
        Killed = true;
        Process->kill();
        Process->waitForFinished(5000);
    }

    // Asks it to end and waits; how long it took (ms), NaN when it was not running.
    double Stop(const std::function<void()> &ask)
    {
        if (!Running())
            return NAN;
        Asked = true;
        QElapsedTimer clock;
        clock.start();
        ask();
        if (!WaitUntil([this] { return !Running(); }, ExitTimeoutMs, PollMs)) {
            Hung = true;
            Kill();
        }
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
};

// A switch emulator, steered through its control port; started again on its
// ports after a refused phase.
struct TSim : TChild
{
    using TChild::TChild;
    std::vector<TPhase> Ran;        // the phases as it took their commands, UTC
    std::vector<qint64> RestartsMs; // each start after the first, its outlets all off
    int CommandErrors = 0;
    std::unique_ptr<QTcpSocket> Control;
    quint16 Port = 0, ControlPort = 0;
    qint64 LastAnswerMs = 0;

    // Started again after a refused phase, on ports that may not be free yet.
    bool Start(quint32 seed)
    {
        for (int attempt = 0; attempt < 40; ++attempt) {
            QProcess *process = Make({{"LUMISTEP_SIM_PASSWORD", SimPassword}});
            process->setStandardErrorFile(Path(".err"), QIODevice::Append);
            process->start(Executable, {"--listen", "127.0.0.1:" + QString::number(Port), "--control",
                "127.0.0.1:" + QString::number(ControlPort), "--headless", "--user", SimUser, "--log", Path(".log")});
            QByteArray out;
            const bool ready = WaitUntil([&] {
                out += process->readAllStandardOutput();
                return (out.contains("control on ") && out.endsWith('\n')) || process->state() == QProcess::NotRunning;
            }, StartTimeoutMs, PollMs);
            const QRegularExpressionMatch match
                = QRegularExpression(R"(listening on 127\.0\.0\.1:(\d+)\ncontrol on 127\.0\.0\.1:(\d+)\n)").match(QString::fromLatin1(out));
            if (!ready || !match.hasMatch()) {
                Kill(); // a port still taken is no crash
                WaitUntil([] { return false; }, 50, PollMs);
                continue;
            }
            LastAnswerMs = Now();
            if (Port != 0)
                RestartsMs.push_back(LastAnswerMs);
            Port = match.captured(1).toUShort();
            ControlPort = match.captured(2).toUShort();
            Control = std::make_unique<QTcpSocket>();
            Control->connectToHost(QHostAddress::LocalHost, ControlPort);
            if (!Control->waitForConnected(StartTimeoutMs))
                return false;
            Command("seed " + QByteArray::number(seed));
            return true;
        }
        return false;
    }

    // Sends a line on the control port and waits for its answer.
    void Command(const QByteArray &line)
    {
        if (!Control || Control->state() != QAbstractSocket::ConnectedState)
            return;
        Control->write(line + '\n');
        while (!Control->canReadLine())
            if (!Control->waitForReadyRead(5000))
                return;
        const QByteArray answer = Control->readLine().trimmed();
        LastAnswerMs = Now();
        if (answer != "ok") {
            ++CommandErrors;
            Say(Name + " control: " + QString::fromLatin1(answer));
        }
    }

    // Puts the emulator into the behaviour of a phase and notes when it took it.
    void Begin(TPhaseKind kind, quint32 seed)
    {
        const bool restart = kind != TPhaseKind::Refused && !Running();
        if (kind == TPhaseKind::Refused) {
            Stop();
        } else {
            if (restart && !Start(seed))
                return Say("the emulator " + Name + " did not start again");
            Command(kind == TPhaseKind::Slow ? "delay 100-400" : "delay 0"); // slow replies wait 100 to 400 ms
            Command("fault " + QByteArray(kind == TPhaseKind::Normal || kind == TPhaseKind::Slow ? "none" : PhaseName(kind)));
        }
        const qint64 at = restart ? RestartsMs.back() : LastAnswerMs;
        if (!Ran.empty())
            Ran.back().EndMs = at;
        Ran.push_back({kind, at, 0});
    }

    void Stop()
    {
        TChild::Stop([this] { Command("quit"); });
    }
};
