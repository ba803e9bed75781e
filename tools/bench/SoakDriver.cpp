// lumistep-soak (README.md): the window and the player, each against an emulator
// of its own whose behaviour changes on a seeded plan; then one line per figure,
// and the phases, tracks and notes as a Markdown table.
#include "bench/SoakDriver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>
#include <signal.h>

// Writes the show into the program's folder and starts it there.
static bool StartProgram(TChild &program, const QString &preload, quint16 port, const TBenchTracks &tracks)
{
    const QString dir = program.Path("");
    try {
        QDir().mkpath(dir);
        WriteShow(dir, "127.0.0.1:" + QString::number(port), SimUser, SimPassword, tracks);
    } catch (const std::exception &error) {
        Say(QString::fromLocal8Bit(error.what()));
        return false;
    }
    QProcess *process = program.Make({{"LC_ALL", "C.UTF-8"}, {"QT_QPA_PLATFORM", "offscreen"},
        {"LUMISTEP_SOAK_COUNTS", program.Path(".counts")}, {"LD_PRELOAD", preload}});
    process->setStandardOutputFile(program.Path(".out"));
    process->setStandardErrorFile(program.Path(".err"));
    process->setWorkingDirectory(dir);
    process->start(program.Executable, QStringList{"--dir", dir} + (program.Name == "player" ? QStringList{"--verbose"} : QStringList{}));
    return process->waitForStarted(StartTimeoutMs);
}

int TSoak::Run(const QString &preload)
{
    quint32 seeds = 0;
    const auto nextSeed = [&] { return Seed + 7919u * ++seeds; };
    for (int i : {0, 1})
        if (!Sims[i].Start(nextSeed()) || !StartProgram(Programs[i], preload, Sims[i].Port, Plan.Tracks)) {
            Say("the emulator " + Sims[i].Name + " or its program did not start: " + QString::fromLocal8Bit(ReadAll(Sims[i].Path(".err"))));
            return 2;
        }
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    QObject::connect(&sampler, &QTimer::timeout, [this] {
        for (const TChild &program : Programs)
            Sample(program);
    });
    sampler.start(SampleMs);
    FStartMs = Now();
    // Runs the event loop until ms after the start.
    const auto waitUntil = [this](qint64 ms) { WaitUntil([&] { return Now() >= FStartMs + ms; }, static_cast<int>(ms) + 1000, PollMs); };
    // Puts every emulator into the behaviour of a phase.
    const auto apply = [&](TPhaseKind kind) {
        for (TSim &sim : Sims)
            sim.Begin(kind, nextSeed());
    };
    for (const TPhase &phase : Plan.Phases) {
        waitUntil(phase.StartMs);
        Say(Seconds(phase.StartMs) + " s: " + PhaseName(phase.Kind) + " for " + Seconds(phase.EndMs - phase.StartMs) + " s");
        apply(phase.Kind);
    }
    waitUntil(Plan.EndMs);
    sampler.stop();

    Say(QStringLiteral("end: %1 for %2 s, then the programs are asked to end").arg(PhaseName(Plan.ExitKind), Seconds(ExitDelayMs)));
    apply(Plan.ExitKind);
    waitUntil(Plan.EndMs + ExitDelayMs);
    // The window is closed as a user closes it (at the end of its input), the player ends on SIGTERM.
    FExitMs[0] = Programs[0].Stop([this] { Programs[0].Process->closeWriteChannel(); });
    FExitMs[1] = Programs[1].Stop([this] { Programs[1].Process->terminate(); });
    for (TSim &sim : Sims) {
        sim.Ran.back().EndMs = Now();
        sim.Stop();
    }
    return Report();
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    signal(SIGPIPE, SIG_IGN);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("A long unattended show against failing switches, in a short time."));
    parser.addHelpOption();
    parser.addOptions({{"seconds", "How long to run (at least 20).", "seconds", "600"}, {"seed", "The plan's seed (default: drawn).", "n"},
        {"bin", "Where lumistep-sim, lumistep-player, lumistep-soak-window and the counting hook are.", "folder",
            QCoreApplication::applicationDirPath()},
        {"work", "Where the logs go (default: a temporary folder, removed).", "folder"},
        {"table", "Write the phases and notes as Markdown to this file.", "file"},
        {"check", "Exit with 1 on a crash, sanitizer report, hung exit or growth of descriptors, sockets or timers."}});
    parser.process(app);

    QTemporaryDir temporary;
    const QString bin = QFileInfo(parser.value("bin")).absoluteFilePath(), hook = bin + "/liblumistep-soak-hook.so";
    TSoak soak(bin, parser.isSet("work") ? QFileInfo(parser.value("work")).absoluteFilePath() : temporary.path());
    bool secondsOk = false, seedOk = true;
    const qint64 runMs = static_cast<qint64>(parser.value("seconds").toDouble(&secondsOk) * 1000);
    soak.Seed = parser.isSet("seed") ? parser.value("seed").toUInt(&seedOk) : QRandomGenerator::system()->generate();
    soak.Table = parser.value("table");
    soak.Check = parser.isSet("check");
    if (!secondsOk || runMs < 20000 || !seedOk || !QFileInfo::exists(hook) || !QDir().mkpath(soak.Sims[0].Work)) {
        Say(QStringLiteral("wants --seconds of 20 or more, a whole --seed, the counting hook in --bin (see --help)"));
        return 2;
    }
    soak.Plan = MakeSoakPlan(soak.Seed, runMs);
    Say(QStringLiteral("seed %1, %2 s, %3 phases, work in %4").arg(soak.Seed).arg(runMs / 1000).arg(soak.Plan.Phases.size()).arg(soak.Sims[0].Work));
    const QString runtime = SanitizerRuntime(); // AddressSanitizer has to come first
    return soak.Run(runtime.isEmpty() ? hook : runtime + ' ' + hook);
}
