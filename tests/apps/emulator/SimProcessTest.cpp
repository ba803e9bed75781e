// The lumistep-sim executable as a script starts it: its exit status on bad
// arguments, its "listening on" line, its log file, the settings file it takes
// its login from and writes its address into, its control port.
#include "common/BuildConfig.h"
#include "emulator/SimOptions.h"
#include "settings/IniText.h"
#include "tests/support/ConsoleText.h"
#include "tests/support/TestWait.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Waits for the emulator's "listening on 127.0.0.1:PORT" line; 0 when it did not come.
quint16 ListeningPort(QProcess &sim)
{
    if (!WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000))
        return 0;
    const QString line = ConsoleText(sim.readLine());
    const QRegularExpressionMatch match = QRegularExpression(R"(^listening on 127\.0\.0\.1:(\d+)\n$)").match(line);
    EXPECT_TRUE(match.hasMatch()) << line.toStdString();
    return match.captured(1).toUShort();
}

// Sends a request and gives back the reply, all of it once the emulator closed.
QByteArray Exchange(quint16 port, const QByteArray &request)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    socket.write(request);
    QByteArray reply;
    EXPECT_TRUE(WaitUntil([&] {
        reply += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 10000));
    return reply + socket.readAll();
}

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
        EXPECT_EQ(ConsoleText(sim.readAllStandardOutput()), c.expected) << c.option;
    }
}

TEST(SimProcess, SaysWhereItListensAndLogsEachRequest)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString logPath = dir.filePath("sim.log");
    QProcess sim;
    sim.start(LUMISTEP_SIM_PATH, {"--listen", "127.0.0.1:0", "--headless", "--log", logPath});
    const quint16 port = ListeningPort(sim);
    ASSERT_NE(port, 0);
    EXPECT_TRUE(Exchange(port, "GET /Set.cmd?CMD=GetPower HTTP/1.0\r\n\r\n").startsWith("HTTP/1.0 401 Unauthorized\r\n"));

    QFile log(logPath);
    EXPECT_TRUE(WaitUntil([&] { return log.size() > 0; }));
    // A text file, with CR LF on Windows.
    ASSERT_TRUE(log.open(QIODevice::ReadOnly | QIODevice::Text));
    EXPECT_TRUE(QString::fromUtf8(log.readAll())
                    .contains(QRegularExpression(R"(Z 127\.0\.0\.1:\d+ "GET /Set\.cmd\?CMD=GetPower HTTP/1\.0" 401 P60=0,P61=0,P62=0,P63=0\n$)")));

    sim.kill();
    EXPECT_TRUE(sim.waitForFinished(10000));
}

TEST(SimProcess, TakesTheProgramsLoginFromItsSettingsFileAndWritesItsAddressThere)
{
    const QByteArray defaultLogin = QByteArray("admin:") + LUMISTEP_DEFAULT_PASSWORD;
    const struct
    {
        const char *name;
        std::optional<QByteArray> file; // none: no file yet
        QByteArray login;               // what the program would send
    } cases[] = {
        {"a login of its own", "; hall lamps\r\n[9258]\r\nAddress=192.168.1.10\r\nid=lampwright\r\nPassword= dim \r\n"
                              "[Track1]\r\nSequence=1.0\r\n",
         "lampwright:dim"},
        {"no login: the program's default", "[Track1]\nEnable=0\n", defaultLogin},
        {"no file: the program's default", std::nullopt, defaultLogin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // A folder named in Japanese: on Windows its name reaches the emulator
        // only through the UTF-16 command line.
        const QString folder = dir.filePath(QString::fromUtf8("照明 テスト"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + "/Lumistep.ini";
        if (c.file) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(*c.file);
        }
        QProcess sim;
        sim.start(LUMISTEP_SIM_PATH, {"--listen", "127.0.0.1:0", "--headless", "--ini", path});
        const quint16 port = ListeningPort(sim);
        ASSERT_NE(port, 0) << sim.readAllStandardError().toStdString();

        // The address is in the file once the emulator says where it listens.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        const QString address = "127.0.0.1:" + QString::number(port);
        EXPECT_EQ(FindIniValue(text, "9258", "Address"), address);
        if (c.file) {
            EXPECT_EQ(text, SetIniValue(*c.file, "9258", "Address", address)); // every other line as it was
        }

        const auto status = [port](const QByteArray &login) {
            return Exchange(port, "GET /Set.cmd?CMD=GetPower HTTP/1.0\r\nAuthorization: Basic " + login.toBase64()
                                      + "\r\n\r\n").left(12);
        };
        EXPECT_EQ(status(c.login), "HTTP/1.0 200");
        EXPECT_EQ(status("admin:wrong"), "HTTP/1.0 401");
        if (c.login != defaultLogin) {
            EXPECT_EQ(status(defaultLogin), "HTTP/1.0 401");
        }
        sim.kill();
        EXPECT_TRUE(sim.waitForFinished(10000));
    }
}

// Starts lumistep-sim with a control port and waits for both its lines; the
// ports are 0 when a line did not come.
struct TStartedSim
{
    quint16 Port = 0;
    quint16 ControlPort = 0;
};

TStartedSim StartWithControl(QProcess &sim, const QString &listen, const QString &control)
{
    TStartedSim started;
    sim.start(LUMISTEP_SIM_PATH, {"--listen", listen, "--control", control, "--headless", "--no-auth"});
    started.Port = ListeningPort(sim);
    if (started.Port == 0 || !WaitUntil([&] { return sim.canReadLine() || sim.state() == QProcess::NotRunning; }, 10000))
        return started;
    const QByteArray line = sim.readLine().trimmed();
    if (line.startsWith("control on 127.0.0.1:"))
        started.ControlPort = line.mid(21).toUShort();
    return started;
}

// The soak's refused phase: the switch quits on a control command, is started
// again on the same ports while its closed connections are still in TIME_WAIT,
// and answers there.
TEST(SimProcess, QuitsOnCommandAndStartsAgainOnTheSamePorts)
{
    QProcess first;
    const TStartedSim started = StartWithControl(first, "127.0.0.1:0", "127.0.0.1:0");
    ASSERT_NE(started.Port, 0);
    ASSERT_NE(started.ControlPort, 0);
    const auto query = [](quint16 port) { return Exchange(port, "GET /Set.cmd?CMD=GetPower HTTP/1.0\r\n\r\n"); };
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
    const TStartedSim again = StartWithControl(second, "127.0.0.1:" + QString::number(started.Port),
        "127.0.0.1:" + QString::number(started.ControlPort));
    EXPECT_EQ(again.Port, started.Port) << second.readAllStandardError().toStdString();
    EXPECT_EQ(again.ControlPort, started.ControlPort);
    EXPECT_TRUE(query(started.Port).startsWith("HTTP/1.0 200 OK\r\n"));
    second.kill();
    EXPECT_TRUE(second.waitForFinished(10000));
}

} // namespace
