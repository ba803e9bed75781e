// lumistep-player on a real mosquitto broker that each test starts on loopback,
// with a scripted switch: what it publishes and announces to Home Assistant, the
// commands it obeys, how it survives the broker, how it ends, TLS and logins.
#include "player/ShowRemote.h"
#include "tests/support/TestBroker.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/TestWait.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

namespace {

// Track 1 on, track 2 inverted (off), track 3 not played, track 4 on; steps of
// an hour.
QByteArray HourLongShow(const QString &address, const char *track4 = "Sequence=3600,1")
{
    return "[9258]\nAddress=" + address.toUtf8() + "\nID=admin\nPassword=Secret99\n"
           "[Track1]\nSequence=3600,3600\n[Track2]\nInvert=1\nSequence=3600\n[Track3]\nEnable=0\nSequence=1\n"
           "[Track4]\n" + track4 + "\n";
}

class PlayerOnMqtt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(ShowFolder()));
        WriteSettings(HourLongShow(FSwitch.Address()));
        QObject::connect(&FPlayer, &QProcess::readyReadStandardOutput, [this] { FOutput += FPlayer.readAllStandardOutput(); });
    }

    void TearDown() override
    {
        if (FPlayer.state() != QProcess::NotRunning) {
            FPlayer.kill();
            FPlayer.waitForFinished(5000);
        }
    }

    QString ShowFolder() const { return FDir.filePath(QStringLiteral("Shop Window")); }

    void WriteSettings(const QByteArray &text) { WriteFile(ShowFolder() + QStringLiteral("/Lumistep.ini"), text); }

    static void WriteFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The player on the broker, as Id().
    void Start(const QStringList &arguments, const QStringList &environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        FPlayer.setProcessEnvironment(env);
        FPlayer.start(QStringLiteral(LUMISTEP_PLAYER_PATH), QStringList{"--dir", ShowFolder()} + arguments);
        ASSERT_TRUE(FPlayer.waitForStarted(10000));
    }
    QStringList BrokerUrl(const QString &scheme = QStringLiteral("mqtt"), const QString &user = {}) const
    {
        const QString login = user.isEmpty() ? QString() : user + QLatin1Char('@');
        return {QStringLiteral("--mqtt"), scheme + QStringLiteral("://") + login + QStringLiteral("127.0.0.1:") + QString::number(FBroker.Port())};
    }

    bool WaitForOutput(const QString &pattern, int timeoutMs = 10000)
    {
        const QRegularExpression expression(pattern);
        return WaitUntil([&] { return expression.match(Output()).hasMatch(); }, timeoutMs);
    }
    bool WaitForRequests(int count) { return WaitUntil([&] { return FSwitch.RequestCount() >= count; }, 10000); }
    QString Output() const { return QString::fromUtf8(FOutput); }
    std::string Said() const { return (Output() + QStringLiteral("\n--- broker:\n") + FBroker.Log()).toStdString(); }
    // The show's id without --mqtt-id: this machine's name and the folder's.
    QString Id() const { return DefaultShowId(QSysInfo::machineHostName(), ShowFolder()); }
    QString Topic(const QString &rest) const { return QStringLiteral("lumistep/") + Id() + QLatin1Char('/') + rest; }
    QJsonObject Json(const QString &topic) const
    {
        return QJsonDocument::fromJson(FBroker.Last(topic).value_or(QString()).toUtf8()).object();
    }

    QTemporaryDir FDir;
    TTestSwitch FSwitch;
    TTestBroker FBroker{FDir.path()};
    QProcess FPlayer;
    QByteArray FOutput;
};

TEST_F(PlayerOnMqtt, AnnouncesItselfToHomeAssistantAndPublishesTheShow)
{
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    // A command the broker kept is not taken at the connection.
    ASSERT_TRUE(FBroker.Publish(Topic("mode/set"), QStringLiteral("off"), true));
    Start(BrokerUrl());
    ASSERT_TRUE(FBroker.WaitFor(Topic("outlet/4"), QStringLiteral("ON"))) << Said();
    EXPECT_TRUE(WaitForOutput(QStringLiteral("mode/set: a retained command \\(\"off\"\\) is not taken"))) << Said();

    // Every value on its topic, as the switch reported it.
    const struct
    {
        const char *topic;
        const char *payload;
    } values[] = {{"availability", "online"}, {"show", "playing"}, {"mode", "auto"},   {"switch", "ON"}, {"outlet/1", "ON"},
                  {"outlet/2", "OFF"},        {"outlet/3", "OFF"},  {"outlet/4", "ON"}, {"warnings", "[]"}};
    for (const auto &v : values)
        EXPECT_TRUE(FBroker.WaitFor(Topic(v.topic), QString::fromLatin1(v.payload))) << v.topic << " " << Said();
    ASSERT_TRUE(WaitUntil([&] { return Json(Topic("state")).value("outlets").toObject().value("4") == "ON"; })) << Said();
    const QJsonObject state = Json(Topic("state"));
    EXPECT_EQ(state.value("id").toString(), Id());
    EXPECT_EQ(state.value("show").toString(), QStringLiteral("playing"));
    EXPECT_EQ(state.value("enabled").toArray(), (QJsonArray{1, 2, 4}));
    EXPECT_TRUE(state.contains("window_end") && state.contains("next_start"));

    // Home Assistant's discovery: a switch per played outlet (none for outlet 3),
    // the mode, the switch's connectivity; one device, each with its own id.
    const QString device = QStringLiteral("homeassistant/%1/lumistep_") + Id() + QStringLiteral("/%2/config");
    const struct
    {
        const char *component;
        const char *key;
        const char *deviceClass;
        const char *stateTopic;
        const char *commandTopic;
    } entities[] = {
        {"switch", "outlet1", "outlet", "outlet/1", "outlet/1/set"},
        {"switch", "outlet2", "outlet", "outlet/2", "outlet/2/set"},
        {"switch", "outlet4", "outlet", "outlet/4", "outlet/4/set"},
        {"select", "mode", nullptr, "mode", "mode/set"},
        {"binary_sensor", "switch", "connectivity", "switch", nullptr},
    };
    QStringList uniqueIds;
    for (const auto &e : entities) {
        SCOPED_TRACE(e.key);
        const QJsonObject config = Json(device.arg(QLatin1String(e.component), QLatin1String(e.key)));
        ASSERT_FALSE(config.isEmpty()) << Said();
        uniqueIds.append(config.value("unique_id").toString());
        EXPECT_EQ(config.value("availability_topic").toString(), Topic("availability"));
        EXPECT_EQ(config.value("state_topic").toString(), Topic(e.stateTopic));
        if (e.deviceClass)
            EXPECT_EQ(config.value("device_class").toString(), QLatin1String(e.deviceClass));
        if (e.commandTopic)
            EXPECT_EQ(config.value("command_topic").toString(), Topic(e.commandTopic));
        const QJsonObject dev = config.value("device").toObject();
        EXPECT_EQ(dev.value("identifiers").toArray(), QJsonArray{QStringLiteral("lumistep_") + Id()});
        EXPECT_FALSE(dev.value("name").toString().isEmpty());
        EXPECT_FALSE(dev.value("model").toString().isEmpty());
        EXPECT_FALSE(dev.value("sw_version").toString().isEmpty());
    }
    EXPECT_EQ(Json(device.arg("select", "mode")).value("options").toArray(), (QJsonArray{"auto", "on", "off"}));
    uniqueIds.removeDuplicates();
    EXPECT_EQ(uniqueIds.size(), 5);
    EXPECT_EQ(FBroker.Last(device.arg("switch", "outlet3")), QString());

    // Home Assistant coming back online gets the announcement again.
    const auto announced = [&] { return FBroker.Lines().filter(QStringLiteral("/outlet1/config ")).size(); };
    const qsizetype before = announced();
    ASSERT_TRUE(FBroker.Publish(QStringLiteral("homeassistant/status"), QStringLiteral("online")));
    EXPECT_TRUE(WaitUntil([&] { return announced() > before; })) << Said();
}

TEST_F(PlayerOnMqtt, ObeysItsCommandsAndIgnoresWhatItDoesNotKnow)
{
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    Start(BrokerUrl());
    ASSERT_TRUE(FBroker.WaitFor(Topic("outlet/4"), QStringLiteral("ON"))) << Said();
    ASSERT_EQ(FSwitch.RequestCount(), 1);

    const struct
    {
        const char *topic;
        const char *payload;
        const char *request; // what the switch gets; nullptr: nothing
        const char *mode;
        const char *show;
    } commands[] = {
        {"mode/set", "off", "GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0", "off", "stopped"},
        {"mode/set", "on", FirstCommand, "on", "playing"},
        {"outlet/1/set", "OFF", "GET /Set.cmd?CMD=SetPower+P60=0 HTTP/1.0", "on", "playing"},
        {"mode/set", " Auto ", "GET /Set.cmd?CMD=SetPower+P60=1 HTTP/1.0", "auto", "playing"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(std::string(c.topic) + " " + c.payload);
        const int before = FSwitch.RequestCount();
        ASSERT_TRUE(FBroker.Publish(Topic(c.topic), QString::fromLatin1(c.payload)));
        ASSERT_TRUE(WaitForRequests(before + 1)) << Said();
        EXPECT_EQ(FSwitch.RequestLine(before), QString::fromLatin1(c.request));
        EXPECT_TRUE(FBroker.WaitFor(Topic("mode"), QString::fromLatin1(c.mode))) << Said();
        EXPECT_TRUE(FBroker.WaitFor(Topic("show"), QString::fromLatin1(c.show))) << Said();
    }

    // Payloads and commands it does not know: a warning line each, nothing else
    // changes.
    const struct
    {
        const char *topic;
        const char *payload;
        const char *said;
    } bad[] = {
        {"mode/set", "party", "mode/set: \"party\" is not auto, on or off; ignored"},
        {"outlet/2/set", "TOGGLE\x01", "outlet/2/set: \"TOGGLE?\" is not ON, OFF or AUTO; ignored"},
        {"outlet/7/set", "ON", "outlet/7/set: no such command; ignored"},
    };
    const int requests = FSwitch.RequestCount();
    for (const auto &b : bad) {
        SCOPED_TRACE(b.said);
        ASSERT_TRUE(FBroker.Publish(Topic(b.topic), QString::fromLatin1(b.payload)));
        EXPECT_TRUE(WaitForOutput(QRegularExpression::escape(QString::fromLatin1(b.said)))) << Said();
    }
    EXPECT_EQ(FSwitch.RequestCount(), requests);
    EXPECT_EQ(FBroker.Last(Topic("mode")), QStringLiteral("auto"));

    // reload/set reads the settings again: outlet 4 no longer played, so Home
    // Assistant loses its switch.
    WriteSettings(HourLongShow(FSwitch.Address(), "Enable=0"));
    ASSERT_TRUE(FBroker.Publish(Topic("reload/set"), QString()));
    EXPECT_TRUE(WaitForOutput(QStringLiteral("settings read again"))) << Said();
    EXPECT_TRUE(FBroker.WaitFor(QStringLiteral("homeassistant/switch/lumistep_%1/outlet4/config").arg(Id()), QString())) << Said();
    EXPECT_TRUE(WaitUntil([&] { return Json(Topic("state")).value("enabled").toArray() == QJsonArray{1, 2}; })) << Said();
}

TEST_F(PlayerOnMqtt, AHeldOutletIsKeptThroughASwitchFaultUntilReleased)
{
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    Start(BrokerUrl());
    ASSERT_TRUE(FBroker.WaitFor(Topic("outlet/2"), QStringLiteral("OFF"))) << Said();

    ASSERT_TRUE(FBroker.Publish(Topic("outlet/2/set"), QStringLiteral("ON")));
    ASSERT_TRUE(WaitForRequests(2)) << Said();
    EXPECT_EQ(FSwitch.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P61=1 HTTP/1.0"));
    EXPECT_TRUE(FBroker.WaitFor(Topic("outlet/2"), QStringLiteral("ON"))) << Said();

    // The switch fails: the trouble is published, and the player, as it sets
    // every outlet again once the switch answers, sets the held one as held.
    FSwitch.SetFailure("HTTP/1.0 503 Service Unavailable");
    ASSERT_TRUE(FBroker.Publish(Topic("mode/set"), QStringLiteral("on"))); // a request that fails
    // The failure alone may be a track's step that went out before the mode
    // arrived: what follows counts on the mode being taken.
    ASSERT_TRUE(FBroker.WaitFor(Topic("mode"), QStringLiteral("on"))) << Said();
    ASSERT_TRUE(FBroker.WaitFor(Topic("switch"), QStringLiteral("OFF"))) << Said();
    // The warnings are a message of their own that may follow the switch's.
    EXPECT_TRUE(WaitUntil([&] { return FBroker.Last(Topic("warnings")).value_or(QString()).contains(QStringLiteral("switch not answering")); }))
        << Said();
    ASSERT_TRUE(FBroker.Publish(Topic("outlet/2/set"), QStringLiteral("on")));
    const int failed = FSwitch.RequestCount();
    FSwitch.SetFailure({});
    ASSERT_TRUE(WaitForRequests(failed + 1)) << Said();
    EXPECT_EQ(FSwitch.RequestLine(failed), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=1+P61=1+P63=1 HTTP/1.0"));
    EXPECT_TRUE(FBroker.WaitFor(Topic("switch"), QStringLiteral("ON"))) << Said();
    EXPECT_TRUE(FBroker.WaitFor(Topic("warnings"), QStringLiteral("[]"))) << Said();

    // AUTO gives the outlet back to its track.
    ASSERT_TRUE(FBroker.Publish(Topic("outlet/2/set"), QStringLiteral("AUTO")));
    ASSERT_TRUE(WaitForRequests(failed + 2)) << Said();
    EXPECT_EQ(FSwitch.RequestLine(failed + 1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P61=0 HTTP/1.0"));
    EXPECT_TRUE(FBroker.WaitFor(Topic("outlet/2"), QStringLiteral("OFF"))) << Said();
}

TEST_F(PlayerOnMqtt, ComesBackWhenTheBrokerDoes)
{
    // The broker is down at start: the show plays all the same.
    Start(BrokerUrl());
    ASSERT_TRUE(WaitForRequests(1)) << Said();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("MQTT: broker mqtt://127.0.0.1:\\d+: .*; trying again"))) << Said();

    const auto count = [&](const QString &text) { return Output().count(text); };
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round == 1 ? "down at start" : "stopped and started again");
        ASSERT_TRUE(FBroker.Start()) << Said();
        FBroker.Watch();
        // Within the back-off so far (1 s, then 2 s, ...), everything again: the
        // broker kept nothing (no persistence).
        EXPECT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("online"), 8000)) << Said();
        EXPECT_TRUE(FBroker.WaitFor(Topic("outlet/4"), QStringLiteral("ON"))) << Said();
        EXPECT_TRUE(WaitUntil([&] { return FBroker.Last(QStringLiteral("homeassistant/select/lumistep_%1/mode/config").arg(Id())).has_value(); }))
            << Said();
        EXPECT_EQ(count(QStringLiteral("MQTT: connected")), round);
        FBroker.StopWatching();
        FBroker.Stop();
        ASSERT_TRUE(WaitUntil([&] { return count(QStringLiteral("connection lost")) == round; })) << Said();
    }
    EXPECT_EQ(FPlayer.state(), QProcess::Running);
}

TEST_F(PlayerOnMqtt, ReachesABrokerByItsHostName)
{
    // "localhost" is looked up away from the event loop, then connected to.
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    Start({"--mqtt", QStringLiteral("mqtt://localhost:%1").arg(FBroker.Port())});
    EXPECT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("online"))) << Said();
    EXPECT_TRUE(WaitForOutput(QStringLiteral("MQTT: connected to mqtt://localhost:\\d+"))) << Said();
}

TEST_F(PlayerOnMqtt, WhenThePlayerEndsTheBrokerSaysOffline)
{
    const struct
    {
        const char *name;
        int signal;
    } ends[] = {{"SIGKILL: the last will", SIGKILL}, {"SIGTERM: a clean end", SIGTERM}};
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    for (const auto &end : ends) {
        SCOPED_TRACE(end.name);
        FOutput.clear();
        Start(BrokerUrl());
        ASSERT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("online"))) << Said();
        ::kill(pid_t(FPlayer.processId()), end.signal);
        EXPECT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("offline"))) << Said();
        ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; })) << Said();
        if (end.signal == SIGTERM)
            EXPECT_EQ(FBroker.Last(Topic("show")), QStringLiteral("stopped")) << FBroker.Lines().join(QLatin1Char('\n')).toStdString();
    }
}

// A CA and a certificate for 127.0.0.1, made with openssl in folder.
bool MakeCertificates(const QString &folder)
{
    const auto run = [&](const QStringList &arguments) {
        QProcess openssl;
        openssl.setWorkingDirectory(folder);
        openssl.start(QStringLiteral("openssl"), arguments);
        return openssl.waitForFinished(30000) && openssl.exitCode() == 0;
    };
    const QStringList ec{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    QFile ext(folder + QStringLiteral("/san.cnf"));
    return ext.open(QIODevice::WriteOnly) && ext.write("subjectAltName=IP:127.0.0.1\n") > 0 && (ext.close(), true)
        && run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Show test CA"})
        && run(QStringList{"req", "-x509"} + ec + QStringList{"-keyout", "other.key", "-out", "other.pem", "-days", "2", "-subj", "/CN=Another CA"})
        && run(QStringList{"req"} + ec + QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"})
        && run({"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out", "server.pem",
                "-days", "2", "-extfile", "san.cnf"});
}

TEST_F(PlayerOnMqtt, TlsTrustsOnlyTheGivenCa)
{
    ASSERT_TRUE(MakeCertificates(FDir.path()));
    FBroker.Configure({"cafile " + FDir.filePath("ca.pem"), "certfile " + FDir.filePath("server.pem"),
                       "keyfile " + FDir.filePath("server.key")});
    FBroker.SetClientOptions({"--cafile", FDir.filePath("ca.pem")});
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();

    // A CA that did not sign the broker's certificate: refused, tried again, and
    // never anything in plain text.
    Start(BrokerUrl(QStringLiteral("mqtts")) + QStringList{"--mqtt-ca", FDir.filePath("other.pem")});
    EXPECT_TRUE(WaitForOutput(QStringLiteral("MQTT: broker mqtts://127.0.0.1:\\d+: .*certificate verify failed"))) << Said();
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_FALSE(FBroker.Last(Topic("availability")).has_value()) << Said();
    EXPECT_FALSE(FBroker.Log().contains(QStringLiteral("lumistep-") + Id())) << Said();
    FPlayer.kill();
    FPlayer.waitForFinished(5000);

    // The CA that did, given, or among the system's (where OpenSSL's
    // SSL_CERT_FILE puts it).
    const struct
    {
        const char *name;
        QStringList arguments;
        QStringList environment;
    } trusted[] = {{"--mqtt-ca", {"--mqtt-ca", FDir.filePath("ca.pem")}, {}},
                   {"the system's CAs", {}, {"SSL_CERT_FILE=" + FDir.filePath("ca.pem")}}};
    for (const auto &t : trusted) {
        SCOPED_TRACE(t.name);
        FOutput.clear();
        FBroker.Publish(Topic("availability"), QString(), true);
        FBroker.Publish(Topic("outlet/1"), QString(), true);
        Start(BrokerUrl(QStringLiteral("mqtts")) + t.arguments, t.environment);
        EXPECT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("online"))) << Said();
        EXPECT_TRUE(FBroker.WaitFor(Topic("outlet/1"), QStringLiteral("ON"))) << Said();
        FPlayer.kill();
        FPlayer.waitForFinished(5000);
    }
}

TEST_F(PlayerOnMqtt, LogsInWithAPasswordItNeverShows)
{
    const QString password = QStringLiteral("Tulip-Lamp-2024");
    QProcess passwd;
    passwd.start(QStringLiteral("mosquitto_passwd"), {"-c", "-b", FDir.filePath("passwords"), "shop", password});
    ASSERT_TRUE(passwd.waitForFinished(10000) && passwd.exitCode() == 0);
    FBroker.Configure({"allow_anonymous false", "password_file " + FDir.filePath("passwords")});
    FBroker.SetClientOptions({"-u", "shop", "-P", password});
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    ASSERT_TRUE(QDir().mkpath(FDir.filePath("credentials")));
    WriteFile(FDir.filePath("credentials/mqtt-password"), password.toUtf8());
    WriteFile(FDir.filePath("right"), password.toUtf8() + "\n");
    WriteFile(FDir.filePath("wrong"), "Daffodil\n");

    const struct
    {
        const char *name;
        QStringList arguments;
        QStringList environment;
        bool admitted;
    } logins[] = {
        {"the credential", {}, {"CREDENTIALS_DIRECTORY=" + FDir.filePath("credentials")}, true},
        {"a file, its line end not part of it", {"--mqtt-password-file", FDir.filePath("right")}, {}, true},
        {"a wrong password", {"--mqtt-password-file", FDir.filePath("wrong")}, {}, false},
    };
    for (const auto &login : logins) {
        SCOPED_TRACE(login.name);
        FOutput.clear();
        Start(BrokerUrl(QStringLiteral("mqtt"), QStringLiteral("shop")) + login.arguments + QStringList{"--verbose"}, login.environment);
        if (login.admitted) {
            EXPECT_TRUE(FBroker.WaitFor(Topic("availability"), QStringLiteral("online"))) << Said();
            EXPECT_TRUE(WaitForOutput(QStringLiteral("MQTT: connected to mqtt://shop@127.0.0.1"))) << Said();
        } else {
            EXPECT_TRUE(WaitForOutput(QStringLiteral("MQTT: broker mqtt://shop@127.0.0.1:\\d+: .*not authori[sz]ed"))) << Said();
        }
        QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(FPlayer.processId()));
        ASSERT_TRUE(commandLine.open(QIODevice::ReadOnly));
        EXPECT_FALSE(commandLine.readAll().contains(password.toUtf8()));
        ::kill(pid_t(FPlayer.processId()), SIGTERM);
        ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; })) << Said();
        FOutput += FPlayer.readAll();
        EXPECT_FALSE(Output().contains(password)) << Said();
        EXPECT_FALSE(Output().contains(QStringLiteral("Daffodil"))) << Said();
        FBroker.Publish(Topic("availability"), QString(), true); // cleared for the next login
    }
}

TEST_F(PlayerOnMqtt, AFileItCannotReadIsRefusedBeforeTheShow)
{
    const struct
    {
        QStringList arguments;
        const char *said;
    } cases[] = {
        {{"--mqtt", "mqtts://127.0.0.1:1", "--mqtt-ca", FDir.filePath("no-ca.pem")}, "cannot read the broker's CA file"},
        {{"--mqtt", "mqtt://shop@127.0.0.1:1", "--mqtt-password-file", FDir.filePath("no-password")}, "cannot read the broker's password"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.said);
        QProcess player;
        player.start(QStringLiteral(LUMISTEP_PLAYER_PATH), QStringList{"--dir", ShowFolder()} + c.arguments);
        ASSERT_TRUE(player.waitForFinished(10000));
        EXPECT_EQ(player.exitCode(), 2);
        const QString said = QString::fromUtf8(player.readAllStandardError());
        EXPECT_TRUE(said.contains(QLatin1String(c.said)) && said.contains(FDir.path()) && said.contains(QStringLiteral("No such file")))
            << said.toStdString();
    }
    EXPECT_EQ(FSwitch.RequestCount(), 0);
}

} // namespace
