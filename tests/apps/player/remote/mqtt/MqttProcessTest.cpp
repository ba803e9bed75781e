// lumistep-player on a real mosquitto broker that each test starts on loopback,
// with a scripted switch: what it publishes and announces to Home Assistant, the
// commands it obeys, and a hold through a switch fault.
#include "tests/player/remote/mqtt/PlayerOnMqtt.h"

namespace {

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

} // namespace
