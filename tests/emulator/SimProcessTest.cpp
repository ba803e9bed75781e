// The lumistep-sim executable as a script starts it: its exit status on bad
// arguments, its "listening on" line, its log file, its control port.
#include "tests/support/TestWait.h"

#include <QProcess>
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

// Starts lumistep-sim with the arguments and reads its "listening on" and
// "control on" lines; the ports are 0 when a line did not come.
struct TStartedSim
{
    quint16 Port = 0;
    quint16 ControlPort = 0;
};

TStartedSim StartSim(QProcess &sim, const QStringList &arguments)
{
    TStartedSim started;
    sim.start(LUMISTEP_SIM_PATH, arguments);
    for (const auto &[prefix, port] : {std::pair{"listening on 127.0.0.1:", &started.Port},
             std::pair{"control on 127.0.0.1:", &started.ControlPort}}) {
        if (!WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000))
            return started;
        const QByteArray line = sim.readLine().trimmed();
        if (line.startsWith(prefix))
            *port = line.mid(qstrlen(prefix)).toUShort();
    }
    return started;
}

// The soak's refused phase: the switch quits on a control command, is started
// again on the same ports while its closed connections are still in TIME_WAIT,
// and answers there.
TEST(SimProcess, QuitsOnCommandAndStartsAgainOnTheSamePorts)
{
    QProcess first;
    const TStartedSim started = StartSim(first, {"--listen", "127.0.0.1:0", "--control", "127.0.0.1:0", "--headless", "--no-auth"});
    ASSERT_NE(started.Port, 0);
    ASSERT_NE(started.ControlPort, 0);
    const auto query = [](quint16 port) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("GET /Set.cmd?CMD=GetPower HTTP/1.0\r\n\r\n");
        QByteArray reply;
        WaitUntil([&] {
            reply += socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        }, 10000);
        return reply + socket.readAll();
    };
    for (int i = 0; i < 3; ++i) // the switch closes these: TIME_WAIT on its side
        EXPECT_TRUE(query(started.Port).startsWith("HTTP/1.0 200 OK\r\n"));

    QTcpSocket control;
    control.connectToHost(QHostAddress::LocalHost, started.ControlPort);
    control.write("quit\n");
    EXPECT_TRUE(WaitUntil([&] { return control.canReadLine(); }, 10000));
    EXPECT_EQ(control.readLine(), "ok\n");
    ASSERT_TRUE(WaitUntil([&] { return first.state() == QProcess::NotRunning; }, 10000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    QProcess second;
    const QString listen = "127.0.0.1:" + QString::number(started.Port);
    const QString controlAt = "127.0.0.1:" + QString::number(started.ControlPort);
    const TStartedSim again = StartSim(second, {"--listen", listen, "--control", controlAt, "--headless", "--no-auth"});
    EXPECT_EQ(again.Port, started.Port) << second.readAllStandardError().toStdString();
    EXPECT_EQ(again.ControlPort, started.ControlPort);
    EXPECT_TRUE(query(started.Port).startsWith("HTTP/1.0 200 OK\r\n"));
    second.kill();
    EXPECT_TRUE(second.waitForFinished(10000));
}

} // namespace
