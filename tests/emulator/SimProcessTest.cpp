// The lumistep-sim executable as a script starts it: its exit status on bad
// arguments, its "listening on" line, its log file.
#include "emulator/SimOptions.h"
#include "tests/support/TestWait.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(SimProcess, RefusesBadArgumentsWithStatusTwo)
{
    QProcess sim;
    sim.start(LUMISTEP_SIM_PATH, {"--headless", "--delay", "soon"});
    ASSERT_TRUE(sim.waitForFinished(10000));
    EXPECT_EQ(sim.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(sim.exitCode(), 2);
    EXPECT_TRUE(sim.readAllStandardError().contains("--delay"));
    EXPECT_TRUE(sim.readAllStandardOutput().isEmpty());
}

TEST(SimProcess, AnswersVersionAndHelpWithoutADisplay)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(name);
    const struct
    {
        const char *option;
        QString expected;
    } cases[] = {{"--version", SimVersion()}, {"--help", SimUsage()}};
    for (const auto &c : cases) {
        QProcess sim;
        sim.setProcessEnvironment(environment);
        sim.start(LUMISTEP_SIM_PATH, {c.option});
        ASSERT_TRUE(sim.waitForFinished(10000)) << c.option;
        EXPECT_EQ(sim.exitCode(), 0) << c.option;
        EXPECT_EQ(QString::fromLocal8Bit(sim.readAllStandardOutput()), c.expected) << c.option;
    }
}

TEST(SimProcess, SaysWhereItListensAndLogsEachRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath("sim.log");
    QProcess sim;
    sim.start(LUMISTEP_SIM_PATH, {"--listen", "127.0.0.1:0", "--headless", "--log", logPath});
    ASSERT_TRUE(WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000));
    const QString line = QString::fromLatin1(sim.readLine());
    const QRegularExpressionMatch match = QRegularExpression(R"(^listening on 127\.0\.0\.1:(\d+)\n$)").match(line);
    ASSERT_TRUE(match.hasMatch()) << line.toStdString();
    const quint16 port = match.captured(1).toUShort();
    EXPECT_NE(port, 0);

    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write("GET /Set.cmd?CMD=GetPower HTTP/1.0\r\n\r\n");
    QByteArray reply;
    EXPECT_TRUE(WaitUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    EXPECT_TRUE((reply + socket.readAll()).startsWith("HTTP/1.0 401 Unauthorized\r\n"));

    QFile log(logPath);
    EXPECT_TRUE(WaitUntil([&] { return log.size() > 0; }));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QRegularExpression(R"(Z 127\.0\.0\.1:\d+ "GET /Set\.cmd\?CMD=GetPower HTTP/1\.0" 401 P60=0,P61=0,P62=0,P63=0\n$)")));

    sim.kill();
    EXPECT_TRUE(sim.waitForFinished(10000));
}

} // namespace
