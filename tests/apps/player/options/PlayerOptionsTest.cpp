// The player's command line: values read, and every wrong value refused with a
// message that names the option.
#include "player/options/PlayerOptions.h"
#include "player/remote/ShowId.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TParsedPlayerOptions Parse(const QStringList &arguments)
{
    return ParsePlayerOptions(QStringList{QStringLiteral("lumistep-player")} + arguments);
}

TEST(PlayerOptions, Defaults)
{
    const TParsedPlayerOptions parsed = Parse({});
    ASSERT_EQ(parsed.Outcome, TParsedPlayerOptions::Run);
    EXPECT_EQ(parsed.Options.Folder, QStringLiteral("."));
    EXPECT_FALSE(parsed.Options.AlignSeconds);
    EXPECT_TRUE(parsed.Options.Schedule.Entries.empty());
    EXPECT_FALSE(parsed.Options.Schedule.Location);
    EXPECT_TRUE(parsed.Options.ScheduleFile.isEmpty());
    EXPECT_FALSE(parsed.Options.NextWindowsDays);
    EXPECT_EQ(parsed.Options.WaitClockSeconds, 0);
    // No clock that runs this release can show a time before it came out.
    ASSERT_TRUE(parsed.Options.ClockSetAfterUs);
    EXPECT_GT(*parsed.Options.ClockSetAfterUs, qint64(1700000000) * 1000000);
    EXPECT_TRUE(parsed.Options.OffOutside);
    EXPECT_FALSE(parsed.Options.OffAtStop);
    EXPECT_FALSE(parsed.Options.DurationUs);
    EXPECT_FALSE(parsed.Options.Verbose);
}

TEST(PlayerOptions, ValuesRead)
{
    const TParsedPlayerOptions parsed
        = Parse({"--dir", "/srv/show", "--schedule", "18:00-23:00", "--schedule=Mon-Sat dusk-23:30", "--outside", "keep",
                 "--on-stop", "off", "--duration", "90.5", "--verbose", "--location", "52.52,13.405", "--schedule-file",
                 "/etc/show/schedule", "--next-windows", "14", "--wait-clock", "120"});
    ASSERT_EQ(parsed.Outcome, TParsedPlayerOptions::Run) << parsed.Text.toStdString();
    const TPlayerOptions &o = parsed.Options;
    EXPECT_EQ(o.Folder, QStringLiteral("/srv/show"));
    ASSERT_EQ(o.Schedule.Entries.size(), 2u);
    EXPECT_EQ(o.Schedule.Entries[0].Text, QStringLiteral("18:00-23:00"));
    EXPECT_EQ(o.Schedule.Entries[1].Text, QStringLiteral("Mon-Sat dusk-23:30"));
    EXPECT_EQ(o.Schedule.Location, (TGeoLocation{52.52, 13.405}));
    EXPECT_EQ(o.ScheduleFile, QStringLiteral("/etc/show/schedule"));
    EXPECT_EQ(o.NextWindowsDays, 14);
    EXPECT_EQ(o.WaitClockSeconds, 120);
    EXPECT_FALSE(o.OffOutside);
    EXPECT_TRUE(o.OffAtStop);
    EXPECT_EQ(o.DurationUs, 90500000);
    EXPECT_TRUE(o.Verbose);
    EXPECT_EQ(Parse({"--align", "10"}).Options.AlignSeconds, 10);
}

TEST(PlayerOptions, WrongValuesAreRefused)
{
    const struct
    {
        QStringList arguments;
        const char *mentions;
    } cases[] = {
        {{"--align", "0"}, "--align"},
        {{"--align", "1.5"}, "--align"},
        {{"--align", "86401"}, "--align"},
        {{"--schedule", "25:00-01:00"}, "--schedule"},
        {{"--schedule", "18:00-18:00"}, "--schedule"},
        {{"--schedule", "Mon-Sat dusk-23:30"}, "\"Mon-Sat dusk-23:30\" needs --location"},
        {{"--schedule", "Mon-Xyz 18:00-20:00"}, "\"Xyz\" is no weekday"},
        {{"--location", "52.5"}, "--location"},
        {{"--location", "95,10"}, "--location"},
        {{"--schedule-file", ""}, "--schedule-file"},
        {{"--next-windows", "0"}, "--next-windows"},
        {{"--next-windows", "week"}, "--next-windows"},
        {{"--wait-clock", "-1"}, "--wait-clock"},
        {{"--wait-clock", "1.5"}, "--wait-clock"},
        {{"--align", "10", "--schedule", "18:00-23:00"}, "--align"},
        {{"--outside", "maybe"}, "--outside"},
        {{"--on-stop", "on"}, "--on-stop"},
        {{"--duration", "0"}, "--duration"},
        {{"--duration", "-5"}, "--duration"},
        {{"--duration", "ten"}, "--duration"},
        {{"--duration", "inf"}, "--duration"},
        {{"--dir", ""}, "--dir"},
        {{"--fast"}, "fast"},
        {{"show"}, "show"},
        {{"--dir"}, "dir"},
        {{"--mqtt", "http://broker"}, "--mqtt"},
        {{"--mqtt", "mqtt://"}, "--mqtt"},
        {{"--mqtt", "mqtt://show:Secret@broker"}, "password"},
        {{"--mqtt", "mqtt://broker/lumistep"}, "--mqtt"},
        {{"--mqtt", "mqtt://broker:0"}, "--mqtt"},
        {{"--mqtt", "mqtt://broker:70000"}, "--mqtt"},
        {{"--mqtt", "mqtt://broker", "--mqtt-ca", "ca.pem"}, "--mqtt-ca"},
        {{"--mqtt", "mqtt://broker", "--mqtt-password-file", "pw"}, "user"},
        {{"--mqtt", "mqtt://broker", "--ha-prefix", "home/#"}, "--ha-prefix"},
        {{"--mqtt-id", "shop/window"}, "--mqtt-id"},
        {{"--mqtt-id", ""}, "--mqtt-id"},
        {{"--no-ha-discovery"}, "needs --mqtt"},
        {{"--mqtt-ca", "ca.pem"}, "needs --mqtt"},
        {{"--http", "shopbox.local:8080"}, "--http"},
        {{"--http", "127.0.0.1:65536"}, "--http"},
        {{"--http", "::1:8080"}, "--http"},
        {{"--http", ""}, "--http"},
        {{"--http-password-file", ""}, "--http-password-file"},
    };
    for (const auto &c : cases) {
        const TParsedPlayerOptions parsed = Parse(c.arguments);
        EXPECT_EQ(parsed.Outcome, TParsedPlayerOptions::Error) << c.arguments.join(' ').toStdString();
        EXPECT_TRUE(parsed.Text.contains(QLatin1String(c.mentions))) << parsed.Text.toStdString();
    }
}

TEST(PlayerOptions, Broker)
{
    const struct
    {
        QStringList arguments;
        QString url; // as the player names the broker
        bool tls;
        int port;
        QString user;
        QString id;
        QString haPrefix;
        bool discovery;
    } cases[] = {
        {{"--mqtt", "mqtt://127.0.0.1"}, "mqtt://127.0.0.1:1883", false, 1883, "", "*_show_window_1", "homeassistant", true},
        {{"--mqtt", "mqtts://lumi@broker.local", "--mqtt-ca", "/etc/ca.pem", "--mqtt-id", "Shop-2", "--no-ha-discovery"},
         "mqtts://lumi@broker.local:8883", true, 8883, "lumi", "Shop-2", "homeassistant", false},
        {{"--mqtt", "mqtt://[::1]:1884", "--ha-prefix", "ha"}, "mqtt://[::1]:1884", false, 1884, "", "*_show_window_1", "ha", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const TParsedPlayerOptions parsed = Parse(QStringList{"--dir", "/srv/Show Window (1)/"} + c.arguments);
        ASSERT_EQ(parsed.Outcome, TParsedPlayerOptions::Run) << parsed.Text.toStdString();
        ASSERT_TRUE(parsed.Options.Mqtt);
        const TMqttOptions &m = *parsed.Options.Mqtt;
        EXPECT_EQ(m.Url(), c.url);
        EXPECT_EQ(m.Tls, c.tls);
        EXPECT_EQ(m.Port, c.port);
        EXPECT_EQ(m.User, c.user);
        // "*": the default, the host name's part, then the folder's.
        if (c.id.startsWith(u'*')) {
            EXPECT_TRUE(parsed.Options.Id.endsWith(c.id.mid(1))) << parsed.Options.Id.toStdString();
            EXPECT_EQ(parsed.Options.Id, DefaultShowId(QSysInfo::machineHostName(), QStringLiteral("/srv/Show Window (1)")));
        } else {
            EXPECT_EQ(parsed.Options.Id, c.id);
        }
        EXPECT_EQ(m.HaPrefix, c.haPrefix);
        EXPECT_EQ(m.HaDiscovery, c.discovery);
    }
    EXPECT_FALSE(Parse({}).Options.Mqtt);
    EXPECT_EQ(ShowIdOfFolder(QStringLiteral("/srv/%%%")), QStringLiteral("lumistep"));
}

TEST(PlayerOptions, TheFoldersIdIsTheSameHoweverItIsSpelled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir().mkpath(dir.filePath("lumistep/window")));
    ASSERT_TRUE(QFile::link(dir.filePath("lumistep/window"), dir.filePath("shop")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.filePath("lumistep/window")));
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    const QString window = dir.filePath("lumistep/window");
    for (const QString &spelling : {window, window + "/", window + "//", window + "/.", window + "/./", window + "/../window",
                                    dir.filePath("shop"), dir.filePath("shop/"), QStringLiteral("."), QStringLiteral("./"),
                                    QStringLiteral("../window"), QStringLiteral("../window//")}) {
        EXPECT_EQ(ShowIdOfFolder(spelling), QStringLiteral("window")) << spelling.toStdString();
        EXPECT_EQ(Parse({"--dir", spelling}).Options.Id, DefaultShowId(QSysInfo::machineHostName(), window)) << spelling.toStdString();
    }
}

TEST(PlayerOptions, Page)
{
    const struct
    {
        QStringList arguments;
        const char *address;
        quint16 port;
    } cases[] = {
        {{"--http", "127.0.0.1:8080"}, "127.0.0.1", 8080},
        {{"--http", "8080"}, "127.0.0.1", 8080},
        {{"--http", "localhost:0"}, "127.0.0.1", 0},
        {{"--http", "[::1]:80"}, "::1", 80},
        {{"--http", "0.0.0.0:8080", "--http-password-file", "/etc/lumistep/pw"}, "0.0.0.0", 8080},
    };
    for (const auto &c : cases) {
        const TParsedPlayerOptions parsed = Parse(c.arguments);
        ASSERT_EQ(parsed.Outcome, TParsedPlayerOptions::Run) << parsed.Text.toStdString();
        EXPECT_EQ(parsed.Options.HttpAddress, QHostAddress(QLatin1String(c.address))) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(parsed.Options.HttpPort, c.port) << c.arguments.join(' ').toStdString();
    }
    EXPECT_EQ(Parse({"--http", "0.0.0.0:80", "--http-password-file", "/pw"}).Options.HttpPasswordFile, QStringLiteral("/pw"));
    EXPECT_EQ(Parse({}).Options.HttpAddress, std::nullopt);
}

TEST(PlayerOptions, HelpAndVersion)
{
    EXPECT_EQ(Parse({"--help"}).Outcome, TParsedPlayerOptions::Help);
    EXPECT_TRUE(Parse({"--help"}).Text.contains(QStringLiteral("--schedule")));
    // The grammar of an entry is in the help (and so in the manual page).
    for (const char *word : {"[DAYS] [DATES] START-END", "Fri-Mon", "Dec01-Jan06", "dusk+15", "--location", "--schedule-file",
                             "--next-windows", "--wait-clock"})
        EXPECT_TRUE(Parse({"--help"}).Text.contains(QLatin1String(word))) << word;
    EXPECT_EQ(Parse({"--version"}).Outcome, TParsedPlayerOptions::Version);
}

} // namespace
