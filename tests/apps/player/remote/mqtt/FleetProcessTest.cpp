// A chain's players on one real mosquitto broker: boxes set up the same way, each
// with a host name of its own (a UTS namespace), get ids of their own; two
// players given the same id do not fight over it; a broker's name is tried on
// each of its addresses (a hosts file of the player's own, in a mount namespace).
#include "tests/player/remote/page/PageClient.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/TestBroker.h"
#include "tests/support/TestWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <csignal>
#include <memory>

namespace {

// Track 1 on for an hour, the others not played: nothing changes while a test runs.
QByteArray HourLongShow(const QString &address)
{
    return "[9258]\nAddress=" + address.toUtf8() + "\nID=admin\nPassword=Secret99\n[Track1]\nSequence=3600,3600\n"
           "[Track2]\nEnable=0\nSequence=1\n[Track3]\nEnable=0\nSequence=1\n[Track4]\nEnable=0\nSequence=1\n";
}

// One show box: its folder, its switch, its player.
struct TBox
{
    QString Folder;
    TTestSwitch Switch;
    QProcess Player;
    QByteArray Output;

    QString Said() const { return QString::fromUtf8(Output); }
    bool WaitForOutput(const QString &pattern, int timeoutMs = 10000) const
    {
        const QRegularExpression expression(pattern);
        return WaitUntil([&] { return expression.match(Said()).hasMatch(); }, timeoutMs);
    }
};

// Whether this process may make the namespaces (root's right): the reason when not.
QString CannotUnshare(const QStringList &namespaces)
{
    QProcess unshare;
    unshare.start(QStringLiteral("unshare"), namespaces + QStringList{QStringLiteral("true")});
    if (!unshare.waitForFinished(10000) || unshare.exitStatus() != QProcess::NormalExit || unshare.exitCode() != 0)
        return QStringLiteral("unshare %1 is not allowed here (it needs root): %2")
            .arg(namespaces.join(u' '), QString::fromLocal8Bit(unshare.readAllStandardError()).trimmed());
    return {};
}

class PlayersOnOneBroker : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    void TearDown() override
    {
        for (const std::unique_ptr<TBox> &box : FBoxes) {
            if (box->Player.state() != QProcess::NotRunning) {
                box->Player.kill();
                box->Player.waitForFinished(5000);
            }
        }
    }

    // A box whose show is in FOLDER/window, as README sets it up.
    TBox &AddBox(const QString &folder)
    {
        auto box = std::make_unique<TBox>();
        box->Folder = FDir.filePath(folder + QStringLiteral("/window"));
        EXPECT_TRUE(QDir().mkpath(box->Folder));
        QFile settings(box->Folder + QStringLiteral("/Lumistep.ini"));
        EXPECT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(HourLongShow(box->Switch.Address()));
        TBox *raw = box.get();
        QObject::connect(&raw->Player, &QProcess::readyReadStandardOutput, [raw] { raw->Output += raw->Player.readAllStandardOutput(); });
        FBoxes.push_back(std::move(box));
        return *raw;
    }

    // The player of box, run through wrapper (a command that ends by running the
    // rest of its arguments), on the broker.
    void Start(TBox &box, const QStringList &wrapper, const QStringList &arguments, const QString &url = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        box.Player.setProcessEnvironment(env);
        const QStringList player = QStringList{QStringLiteral(LUMISTEP_PLAYER_PATH), QStringLiteral("--dir"), box.Folder,
                                               QStringLiteral("--mqtt"), url.isEmpty() ? BrokerUrl() : url}
            + arguments;
        const QStringList command = wrapper + player;
        box.Player.start(command.first(), command.mid(1));
        ASSERT_TRUE(box.Player.waitForStarted(10000));
    }

    // A box with a host name of its own.
    static QStringList OnHost(const QString &hostName)
    {
        return {QStringLiteral("unshare"), QStringLiteral("--uts"), QStringLiteral("sh"), QStringLiteral("-c"),
                QStringLiteral("hostname \"$0\" && exec \"$@\""), hostName};
    }

    QString BrokerUrl() const { return QStringLiteral("mqtt://127.0.0.1:%1").arg(FBroker.Port()); }
    static QString Topic(const QString &id, const QString &rest) { return QStringLiteral("lumistep/%1/%2").arg(id, rest); }

    std::string Said() const
    {
        QString text;
        for (std::size_t i = 0; i < FBoxes.size(); ++i)
            text += QStringLiteral("--- box %1:\n").arg(i + 1) + FBoxes[i]->Said();
        return (text + QStringLiteral("--- broker:\n") + FBroker.Log()).toStdString();
    }

    // The broker's connections of the players' client ids: "lumistep-ID-TOKEN".
    QStringList PlayerConnections() const
    {
        static const QRegularExpression connected(QStringLiteral("New client connected from \\S+ as (lumistep-\\S+)"));
        QStringList ids;
        for (auto match = connected.globalMatch(FBroker.Log()); match.hasNext();)
            ids.append(match.next().captured(1));
        return ids;
    }

    QTemporaryDir FDir;
    TTestBroker FBroker{FDir.path()};
    std::vector<std::unique_ptr<TBox>> FBoxes;
};

TEST_F(PlayersOnOneBroker, TwoBoxesWithTheSameFolderHaveIdsOfTheirOwn)
{
    if (const QString reason = CannotUnshare({QStringLiteral("--uts")}); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    TBox &first = AddBox(QStringLiteral("1"));
    TBox &second = AddBox(QStringLiteral("2"));
    Start(first, OnHost(QStringLiteral("shop-1")), {});
    Start(second, OnHost(QStringLiteral("Shop-2")), {});
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop-1_window", "availability"), QStringLiteral("online"))) << Said();
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop-2_window", "availability"), QStringLiteral("online"))) << Said();
    EXPECT_TRUE(first.WaitForOutput(QStringLiteral("MQTT: the show is lumistep/shop-1_window on mqtt://"))) << Said();
    EXPECT_TRUE(second.WaitForOutput(QStringLiteral("MQTT: the show is lumistep/shop-2_window on mqtt://"))) << Said();
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop-1_window", "outlet/1"), QStringLiteral("ON"))) << Said();
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop-2_window", "outlet/1"), QStringLiteral("ON"))) << Said();

    // A command for one box reaches its switch alone.
    const int secondRequests = second.Switch.RequestCount();
    const int firstRequests = first.Switch.RequestCount();
    ASSERT_TRUE(FBroker.Publish(Topic("shop-1_window", "outlet/1/set"), QStringLiteral("OFF")));
    ASSERT_TRUE(WaitUntil([&] { return first.Switch.RequestCount() > firstRequests; })) << Said();
    EXPECT_EQ(first.Switch.RequestLine(firstRequests), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0 HTTP/1.0"));
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop-1_window", "outlet/1"), QStringLiteral("OFF"))) << Said();
    EXPECT_EQ(second.Switch.RequestCount(), secondRequests);
    EXPECT_EQ(FBroker.Last(Topic("shop-2_window", "outlet/1")), QStringLiteral("ON"));

    // One box's last will leaves the other online; nobody was pushed off.
    ::kill(pid_t(first.Player.processId()), SIGKILL);
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop-1_window", "availability"), QStringLiteral("offline"))) << Said();
    EXPECT_EQ(FBroker.Last(Topic("shop-2_window", "availability")), QStringLiteral("online"));
    EXPECT_EQ(PlayerConnections().size(), 2) << Said();
    EXPECT_FALSE(FBroker.Log().contains(QStringLiteral("already connected"))) << Said();
    EXPECT_FALSE(second.Said().contains(QStringLiteral("connection lost"))) << Said();
}

TEST_F(PlayersOnOneBroker, APlayerWhoseIdIsTakenSaysSoAndLeavesItToTheOther)
{
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    TBox &first = AddBox(QStringLiteral("1"));
    TBox &second = AddBox(QStringLiteral("2"));
    Start(first, {}, {QStringLiteral("--mqtt-id"), QStringLiteral("shop")});
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("online"))) << Said();
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop", "outlet/1"), QStringLiteral("ON"))) << Said();
    ASSERT_EQ(PlayerConnections().size(), 1) << Said();
    const QString firstClient = PlayerConnections().first();

    Start(second, {}, {QStringLiteral("--mqtt-id"), QStringLiteral("shop"), QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")});
    const QString clash = QStringLiteral("MQTT: another player on %1: uses the id \"shop\" (on %2); give this show --mqtt-id")
                              .arg(BrokerUrl(), QSysInfo::machineHostName());
    ASSERT_TRUE(second.WaitForOutput(QRegularExpression::escape(clash))) << Said();
    QElapsedTimer sinceClash;
    sinceClash.start();
    const auto secondConnections = [&] { return PlayerConnections().size() - PlayerConnections().count(firstClient); };

    // It looks again later and later (1 s, then 2 s), saying nothing more.
    ASSERT_TRUE(WaitUntil([&] { return secondConnections() >= 3; }, 20000)) << Said();
    EXPECT_GE(sinceClash.elapsed(), 2500) << Said();
    EXPECT_EQ(second.Said().count(QStringLiteral("another player")), 1) << Said();
    EXPECT_FALSE(second.Said().contains(QStringLiteral("connection lost"))) << Said();

    // The first keeps the id undisturbed: online, its commands its own.
    EXPECT_EQ(FBroker.Last(Topic("shop", "availability")), QStringLiteral("online"));
    EXPECT_FALSE(first.Said().contains(QStringLiteral("connection lost"))) << Said();
    EXPECT_FALSE(FBroker.Log().contains(QStringLiteral("already connected"))) << Said();
    const int firstRequests = first.Switch.RequestCount();
    const int secondRequests = second.Switch.RequestCount();
    ASSERT_TRUE(FBroker.Publish(Topic("shop", "outlet/1/set"), QStringLiteral("OFF")));
    ASSERT_TRUE(WaitUntil([&] { return first.Switch.RequestCount() > firstRequests; })) << Said();
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop", "outlet/1"), QStringLiteral("OFF"))) << Said();
    EXPECT_EQ(second.Switch.RequestCount(), secondRequests);

    // The second counts the clash as trouble on its page.
    const QRegularExpression pageLine(QStringLiteral("the show's page is at (http://127\\.0\\.0\\.1:[0-9]+/)\n"));
    const QString pageUrl = pageLine.match(second.Said()).captured(1);
    ASSERT_FALSE(pageUrl.isEmpty()) << Said();
    const auto pageWarnings = [&] {
        TPageClient client(quint16(QUrl(pageUrl).port()));
        client.Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        const std::optional<TPageReply> reply = client.Read();
        return reply ? QJsonDocument::fromJson(reply->Body).object().value("warnings").toArray() : QJsonArray{QStringLiteral("no reply")};
    };
    const QJsonArray warnings = pageWarnings();
    ASSERT_EQ(warnings.size(), 1) << Said();
    EXPECT_TRUE(warnings.first().toString().startsWith(QStringLiteral("another player on "))) << Said();

    // Once the first has gone, the second takes the id at its next look.
    ::kill(pid_t(first.Player.processId()), SIGTERM);
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("offline"))) << Said();
    ASSERT_TRUE(second.WaitForOutput(QStringLiteral("MQTT: the id \"shop\" on mqtt://127\\.0\\.0\\.1:\\d+ is free again; this show takes it"),
                                     40000))
        << Said();
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("online"))) << Said();
    EXPECT_TRUE(WaitUntil([&] { return pageWarnings().isEmpty(); })) << Said();
    const int before = second.Switch.RequestCount();
    ASSERT_TRUE(FBroker.Publish(Topic("shop", "outlet/1/set"), QStringLiteral("OFF")));
    EXPECT_TRUE(WaitUntil([&] { return second.Switch.RequestCount() > before; })) << Said();
}

TEST_F(PlayersOnOneBroker, AClientThatTakesThePlayersClientIdIsNamed)
{
    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    TBox &box = AddBox(QStringLiteral("1"));
    Start(box, {}, {QStringLiteral("--mqtt-id"), QStringLiteral("shop")});
    ASSERT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("online"))) << Said();
    ASSERT_EQ(PlayerConnections().size(), 1) << Said();

    // A client with the player's client id that comes back whenever it is pushed
    // off: the broker drops the player right after each connection.
    QProcess thief;
    thief.start(QStringLiteral("mosquitto_sub"), {QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"),
                                                  QString::number(FBroker.Port()), QStringLiteral("-i"), PlayerConnections().first(),
                                                  QStringLiteral("-t"), QStringLiteral("nothing")});
    ASSERT_TRUE(thief.waitForStarted(5000));
    const auto end = qScopeGuard([&] {
        thief.kill();
        thief.waitForFinished(5000);
    });
    const QString named = QStringLiteral("MQTT: another client on %1: takes the client id of the show \"shop\"").arg(BrokerUrl());
    ASSERT_TRUE(box.WaitForOutput(QRegularExpression::escape(named), 30000)) << Said();

    // Once it has gone, the player's connection holds again.
    thief.kill();
    thief.waitForFinished(5000);
    EXPECT_TRUE(box.WaitForOutput(QStringLiteral("MQTT: connected to mqtt://127\\.0\\.0\\.1:\\d+; the connection holds"), 45000)) << Said();
    EXPECT_EQ(box.Said().count(QStringLiteral("another client")), 1) << Said();
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("online"))) << Said();
}

TEST_F(PlayersOnOneBroker, ABrokerByNameIsTriedOnEachOfItsAddresses)
{
    if (const QString reason = CannotUnshare({QStringLiteral("-m")}); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();
    // Debian's own /etc/hosts gives localhost as ::1 and as 127.0.0.1: here ::1
    // comes first, and the broker listens on 127.0.0.1 alone.
    const QString hosts = FDir.filePath(QStringLiteral("hosts"));
    {
        QFile file(hosts);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("::1 localhost\n127.0.0.1 localhost\n");
    }
    const QStringList ownHosts{QStringLiteral("unshare"), QStringLiteral("-m"), QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("mount --bind \"$0\" /etc/hosts && exec \"$@\""), hosts};
    QProcess lookup;
    lookup.start(ownHosts.first(), ownHosts.mid(1) + QStringList{QStringLiteral("getent"), QStringLiteral("ahosts"), QStringLiteral("localhost")});
    ASSERT_TRUE(lookup.waitForFinished(10000));
    const QString first = QString::fromLatin1(lookup.readAllStandardOutput()).section(QLatin1Char(' '), 0, 0);
    if (first != u"::1")
        GTEST_SKIP() << "localhost does not give ::1 first here (no IPv6 on the loopback?): " << first.toStdString();

    ASSERT_TRUE(FBroker.Start()) << Said();
    FBroker.Watch();
    TBox &box = AddBox(QStringLiteral("1"));
    Start(box, ownHosts, {QStringLiteral("--mqtt-id"), QStringLiteral("shop")},
          QStringLiteral("mqtt://localhost:%1").arg(FBroker.Port()));
    EXPECT_TRUE(FBroker.WaitFor(Topic("shop", "availability"), QStringLiteral("online"))) << Said();
    EXPECT_TRUE(box.WaitForOutput(QStringLiteral("MQTT: connected to mqtt://localhost:\\d+"))) << Said();
    EXPECT_FALSE(box.Said().contains(QStringLiteral("MQTT: broker"))) << Said();
}

} // namespace
