// The show's MQTT messages as plain data: which topic carries what, and which
// topic a command names.
#include "player/remote/mqtt/ShowTopics.h"
#include "player/remote/ShowStateJson.h"

#include <gtest/gtest.h>

namespace {

// The whole message list is compared in one go, so the order of the topics, their number and their
// exact text are all part of the rule: a message that is added, dropped or moved fails the test.
TEST(ShowTopics, EachValueOnItsTopicAndUnknownOutletsLeftOut)
{
    TShowState state;
    state.Id = QStringLiteral("hall");
    state.Phase = TShowPhase::Outside;
    state.Mode = TShowMode::Off;
    state.SwitchAnswering = true;
    // Outlets 2 and 4 are unknown and so get no message at all, rather than an empty or an OFF
    // one. The topics count from 1: index 2 here comes out as outlet/3.
    state.Outlets = {true, std::nullopt, false, std::nullopt};
    state.Warnings = {QStringLiteral("switch \"9258\" not answering")};
    const std::vector<TMqttMessage> messages = ShowStateMessages(state, QTimeZone::utc());
    const std::vector<TMqttMessage> expected{
        {"lumistep/hall/show", "outside"},
        {"lumistep/hall/mode", "off"},
        {"lumistep/hall/switch", "ON"},
        {"lumistep/hall/outlet/1", "ON"},
        {"lumistep/hall/outlet/3", "OFF"},
        {"lumistep/hall/warnings", "[\"switch \\\"9258\\\" not answering\"]"},
        {"lumistep/hall/state", ShowStateJson(state, QTimeZone::utc())},
    };
    EXPECT_EQ(messages, expected);
}

// A topic counts outlets 1 to 4 and a target 0 to 3, so outlet/4/set gives index 3. Numbers
// outside that range, the zero-padded 01, another show's id and a topic without its closing /set
// name no command. Neither does show/set, as the show's phase is only published.
TEST(ShowTopics, TheCommandATopicNames)
{
    const TShowTopics topics(QStringLiteral("hall"));
    using TTarget = std::optional<TCommandTarget>;
    const struct
    {
        const char *topic;
        TTarget target;
    } cases[] = {
        {"lumistep/hall/mode/set", TCommandTarget{TCommandKind::Mode}},
        {"lumistep/hall/reload/set", TCommandTarget{TCommandKind::Reload}},
        {"lumistep/hall/outlet/1/set", TCommandTarget{TCommandKind::Outlet, 0}},
        {"lumistep/hall/outlet/4/set", TCommandTarget{TCommandKind::Outlet, 3}},
        {"lumistep/hall/outlet/0/set", std::nullopt},
        {"lumistep/hall/outlet/5/set", std::nullopt},
        {"lumistep/hall/outlet/1", std::nullopt},
        {"lumistep/other/outlet/1/set", std::nullopt},
        {"lumistep/hall/outlet/01/set", std::nullopt},
        {"lumistep/hall/mode", std::nullopt},
        {"lumistep/hall/show/set", std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(topics.CommandOfTopic(QString::fromLatin1(c.topic)), c.target) << c.topic;
    // The outlets as the code counts them, named as people count them.
    EXPECT_EQ(topics.Outlet(0), QStringLiteral("lumistep/hall/outlet/1"));
    EXPECT_EQ(topics.OutletSet(3), QStringLiteral("lumistep/hall/outlet/4/set"));
}

} // namespace
