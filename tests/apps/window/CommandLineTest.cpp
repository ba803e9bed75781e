// The window's command line: only --help and --version, both answered without a
// display, and anything else refused with status 2.
#include "window/CommandLine.h"

#include "common/BuildConfig.h"
#include "tests/support/ConsoleText.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace {

TEST(WindowCommandLine, ReadsOnlyHelpAndVersion)
{
    const struct
    {
        QStringList arguments;
        decltype(TWindowCommandLine::Outcome) expected;
    } cases[] = {
        {{}, TWindowCommandLine::Run},
        {{"--help"}, TWindowCommandLine::Help},
        {{"-h"}, TWindowCommandLine::Help},
        {{"--version"}, TWindowCommandLine::Version},
        {{"-v"}, TWindowCommandLine::Version},
        {{"--version", "--help"}, TWindowCommandLine::Help},
        {{"--bogus"}, TWindowCommandLine::Error},
        {{"--help=yes"}, TWindowCommandLine::Error},
        {{"Lumistep.ini"}, TWindowCommandLine::Error},
    };
    for (const auto &c : cases) {
        const TWindowCommandLine read = ReadWindowCommandLine(QStringList{"lumistep"} + c.arguments);
        EXPECT_EQ(read.Outcome, c.expected) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(read.Message.isEmpty(), c.expected != TWindowCommandLine::Error)
            << c.arguments.join(' ').toStdString();
    }
}

struct TRun
{
    int Status;
    QString Out;
    QString Err;
};

// Runs the real program with no display at all unless a platform is named.
TRun RunLumistep(const QStringList &arguments, const QString &platform = {})
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    if (!platform.isEmpty())
        environment.insert("QT_QPA_PLATFORM", platform);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(LUMISTEP_PATH, arguments);
    EXPECT_TRUE(process.waitForFinished(20000)) << arguments.join(' ').toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << arguments.join(' ').toStdString();
    return {process.exitCode(), ConsoleText(process.readAllStandardOutput()),
        ConsoleText(process.readAllStandardError())};
}

TEST(WindowCommandLine, TheProgramAnswersWithoutADisplay)
{
    const TRun version = RunLumistep({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, QString("lumistep " LUMISTEP_VERSION "\n"));

    const TRun help = RunLumistep({"--help"});
    EXPECT_EQ(help.Status, 0);
    EXPECT_EQ(help.Out, WindowUsage());
    EXPECT_TRUE(help.Err.isEmpty()) << help.Err.toStdString();
}

TEST(WindowCommandLine, QtOptionsPassAndUnknownOnesAreRefused)
{
    // Qt takes -platform for itself; what is left is read as usual.
    const TRun version = RunLumistep({"-platform", "offscreen", "--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, QString("lumistep " LUMISTEP_VERSION "\n"));

    const TRun bogus = RunLumistep({"--bogus"}, "offscreen");
    EXPECT_EQ(bogus.Status, 2);
    EXPECT_TRUE(bogus.Out.isEmpty()) << bogus.Out.toStdString();
    EXPECT_TRUE(bogus.Err.contains("bogus")) << bogus.Err.toStdString();
    EXPECT_TRUE(bogus.Err.contains("lumistep --help")) << bogus.Err.toStdString();
}

} // namespace
