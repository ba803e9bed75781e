// The MQTT client on the event loop against a real mosquitto on 127.0.0.1: it
// connects, subscribes, publishes and hears back through its signals, leaves its
// last will when it goes without a word, and names a broker that is not there.
#include "player/remote/mqtt/MqttClient.h"
#include "tests/support/TestBroker.h"
#include "tests/support/TestWait.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

struct TMessage
{
    QString Topic;
    QByteArray Payload;
    bool Retained = false;

    bool operator==(const TMessage &) const = default;
};

class MqttClientTest : public ::testing::Test
{
protected:
    // A client that records what it hears and how its connections end.
    std::unique_ptr<TMqttClient> Client(const QByteArray &id)
    {
        TMqttClient::TSetup setup;
        setup.ClientId = id;
        setup.WillTopic = QStringLiteral("test/") + QString::fromLatin1(id) + QStringLiteral("/will");
        auto client = std::make_unique<TMqttClient>(setup);
        TMqttClient *raw = client.get();
        QObject::connect(raw, &TMqttClient::Answered, [this, id](int rc) { FAnswers[id].append(rc); });
        QObject::connect(raw, &TMqttClient::Lost, [this, id, raw](int rc) {
            FLost[id].append(raw->ErrorText(rc));
            raw->DropSocket();
        });
        QObject::connect(raw, &TMqttClient::MessageReceived, [this, id](const QString &topic, const QByteArray &payload, bool retained) {
            FHeard[id].append({topic, payload, retained});
        });
        return client;
    }

    bool Connect(TMqttClient &client, const QByteArray &id)
    {
        return client.ConnectTo("127.0.0.1", FBroker.Port(), 30) == 0
            && WaitUntil([&] { return !FAnswers[id].isEmpty(); }) && FAnswers[id] == QList<int>{0};
    }

    QTemporaryDir FDir;
    TTestBroker FBroker{FDir.path()};
    QHash<QByteArray, QList<int>> FAnswers;
    QHash<QByteArray, QStringList> FLost;
    QHash<QByteArray, QList<TMessage>> FHeard;
};

TEST_F(MqttClientTest, PublishesAndHearsThroughItsSignals)
{
    ASSERT_TRUE(FBroker.Start()) << FBroker.Log().toStdString();
    const std::unique_ptr<TMqttClient> listener = Client("listener");
    const std::unique_ptr<TMqttClient> talker = Client("talker");
    ASSERT_TRUE(Connect(*listener, "listener")) << FBroker.Log().toStdString();
    ASSERT_TRUE(Connect(*talker, "talker")) << FBroker.Log().toStdString();
    EXPECT_TRUE(listener->Watching());

    // Kept by the broker before the listener subscribes: it comes as retained.
    QList<int> published;
    QObject::connect(talker.get(), &TMqttClient::Published, [&published](int messageId) { published.append(messageId); });
    int keptId = 0;
    talker->Publish(QStringLiteral("test/kept"), "on", true, &keptId);
    ASSERT_TRUE(WaitUntil([&] { return published.size() == 1; }));
    EXPECT_NE(keptId, 0);
    EXPECT_EQ(published, QList<int>{keptId});
    listener->Subscribe(QStringLiteral("test/#"));
    ASSERT_TRUE(WaitUntil([&] { return FHeard["listener"].size() == 1; }));
    talker->Publish(QStringLiteral("test/now"), "off", false);
    ASSERT_TRUE(WaitUntil([&] { return FHeard["listener"].size() == 2; }));
    EXPECT_EQ(FHeard["listener"], (QList<TMessage>{{QStringLiteral("test/kept"), "on", true}, {QStringLiteral("test/now"), "off", false}}));

    // Gone without a word (no DISCONNECT): the broker sends its last will, retained.
    FBroker.Publish(QStringLiteral("test/kept"), QString(), true); // the kept message removed
    ASSERT_TRUE(WaitUntil([&] { return FHeard["listener"].size() == 3; }));
    std::unique_ptr<TMqttClient> leaver = Client("leaver");
    ASSERT_TRUE(Connect(*leaver, "leaver"));
    leaver.reset();
    ASSERT_TRUE(WaitUntil([&] { return FHeard["listener"].size() == 4; })) << FBroker.Log().toStdString();
    EXPECT_EQ(FHeard["listener"].last(), (TMessage{QStringLiteral("test/leaver/will"), "offline", false}));

    // A clean end says nothing of the will.
    talker->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return !FLost["talker"].isEmpty(); }));
    EXPECT_FALSE(talker->Watching());
    listener->Unsubscribe(QStringLiteral("test/#"));
    EXPECT_EQ(FHeard["listener"].size(), 4);
    EXPECT_EQ(FAnswers["talker"], QList<int>{0});
}

TEST_F(MqttClientTest, ABrokerThatIsNotThereIsNamedAndOneThatGoesIsLost)
{
    const std::unique_ptr<TMqttClient> client = Client("lonely");
    // Refused at once, or once the connection is tried: the system's reason either way.
    QString said;
    if (const int rc = client->ConnectTo("127.0.0.1", FBroker.Port(), 30); rc != 0) {
        said = client->ErrorText(rc);
    } else {
        ASSERT_TRUE(WaitUntil([&] { return !FLost["lonely"].isEmpty(); }));
        said = FLost["lonely"].first();
    }
    EXPECT_TRUE(said.contains(QStringLiteral("refused"), Qt::CaseInsensitive)) << said.toStdString();
    EXPECT_FALSE(client->Watching());
    EXPECT_TRUE(FAnswers["lonely"].isEmpty());

    ASSERT_TRUE(FBroker.Start()) << FBroker.Log().toStdString();
    FLost.clear();
    ASSERT_TRUE(Connect(*client, "lonely")) << FBroker.Log().toStdString();
    FBroker.Stop();
    ASSERT_TRUE(WaitUntil([&] { return !FLost["lonely"].isEmpty(); }));
    EXPECT_FALSE(client->Watching());
}

} // namespace
