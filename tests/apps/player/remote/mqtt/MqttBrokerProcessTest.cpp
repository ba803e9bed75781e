// lumistep-player on a real mosquitto broker that each test starts on loopback:
// how it survives the broker and reaches it by name, how it ends, TLS and logins.
#include "tests/player/remote/mqtt/PlayerOnMqtt.h"

namespace {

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
