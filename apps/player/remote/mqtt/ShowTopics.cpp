// The show's MQTT messages and Home Assistant's discovery format.
#include "player/remote/mqtt/ShowTopics.h"

#include "player/remote/ShowStateJson.h"
#include "player/remote/ShowWords.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Turns a show's state into topic and payload pairs, and a received topic back into a command
// target; nothing here touches a connection. Both directions take their topic names from
// TShowTopics, so the command topics announced to Home Assistant are the very ones CommandOfTopic
// recognises. The two message builders keep nothing between calls and return their full list each
// time.
QByteArray Compact(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

// Compares whole topics instead of parsing them, so another player's id or an outlet number out of
// range simply matches nothing.
std::optional<TCommandTarget> TShowTopics::CommandOfTopic(const QString &topic) const
{
    if (topic == ModeSet())
        return TCommandTarget{TCommandKind::Mode};
    if (topic == ReloadSet())
        return TCommandTarget{TCommandKind::Reload};
    for (int outlet = 0; outlet < OutletCount; ++outlet) {
        // OutletSet adds one, so a topic ending in outlet/3/set is found at outlet 2.
        if (topic == OutletSet(outlet))
            return TCommandTarget{TCommandKind::Outlet, outlet};
    }
    return std::nullopt;
}

std::vector<TMqttMessage> ShowStateMessages(const TShowState &state, const QTimeZone &zone)
{
    const TShowTopics topics(state.Id);
    std::vector<TMqttMessage> messages{
        {topics.Show(), ShowPhaseWord(state.Phase).toUtf8()},
        {topics.Mode(), ShowModeWord(state.Mode).toUtf8()},
        {topics.Switch(), OnOffWord(state.SwitchAnswering)},
    };
    for (int i = 0; i < OutletCount; ++i) {
        // An outlet in an unknown state gets no message rather than an "off" nobody measured.
        if (const std::optional<bool> &on = state.Outlets[std::size_t(i)])
            messages.push_back({topics.Outlet(i), OnOffWord(*on)});
    }
    // Without warnings the payload is "[]", not empty: an empty retained message would delete the
    // topic on the broker.
    messages.push_back({topics.Warnings(), QJsonDocument(QJsonArray::fromStringList(state.Warnings)).toJson(QJsonDocument::Compact)});
    messages.push_back({topics.State(), ShowStateJson(state, zone)});
    return messages;
}

std::vector<TMqttMessage> DiscoveryMessages(const TShowState &state, const QString &prefix, const QString &version)
{
    const TShowTopics topics(state.Id);
    // Goes into the device's identifier, the unique ids and the discovery topics; Home Assistant
    // takes a changed value for a new device.
    const QString node = QStringLiteral("lumistep_") + state.Id;
    const QJsonObject device{
        {QStringLiteral("identifiers"), QJsonArray{node}},
        {QStringLiteral("name"), QStringLiteral("Lumistep ") + state.Id},
        {QStringLiteral("manufacturer"), QStringLiteral("Lumistep")},
        {QStringLiteral("model"), QStringLiteral("lumistep-player")},
        {QStringLiteral("sw_version"), version},
    };
    // What every entity of the player shares; object is the entity's own part.
    const auto entity = [&](const QString &component, const QString &key, QJsonObject object) {
        // The key alone tells the player's entities apart here, as the component is not part of
        // the id: no two entities may share one, even of different kinds.
        object.insert(QStringLiteral("unique_id"), node + QLatin1Char('_') + key);
        // No payloads are named for it, so Home Assistant expects its defaults, "online" and
        // "offline".
        object.insert(QStringLiteral("availability_topic"), topics.Availability());
        object.insert(QStringLiteral("qos"), 1);
        object.insert(QStringLiteral("device"), device);
        // With prefix "homeassistant" and id "hall", the first outlet's topic is
        // homeassistant/switch/lumistep_hall/outlet1/config.
        return TMqttMessage{prefix + QLatin1Char('/') + component + QLatin1Char('/') + node + QLatin1Char('/') + key
                                + QStringLiteral("/config"),
                            Compact(object)};
    };

    std::vector<TMqttMessage> messages;
    for (int outlet = 0; outlet < OutletCount; ++outlet) {
        // Home Assistant names the outlet as people count them, 1 to 4.
        const QString number = QString::number(outlet + 1);
        // No state_on or state_off is given, so Home Assistant also reads the state topic by these
        // two payloads: they must stay the words OnOffWord publishes there.
        TMqttMessage message = entity(QStringLiteral("switch"), QStringLiteral("outlet") + number,
                                      {{QStringLiteral("name"), QStringLiteral("Outlet ") + number},
                                       {QStringLiteral("device_class"), QStringLiteral("outlet")},
                                       {QStringLiteral("command_topic"), topics.OutletSet(outlet)},
                                       {QStringLiteral("state_topic"), topics.Outlet(outlet)},
                                       {QStringLiteral("payload_on"), OutletOrderWord(TOutletOrder::On)},
                                       {QStringLiteral("payload_off"), OutletOrderWord(TOutletOrder::Off)}});
        // The entity is built even when disabled because its topic is needed: only an empty
        // payload on that same topic removes an earlier announcement.
        if (!state.Enabled[std::size_t(outlet)])
            message.Payload.clear();
        messages.push_back(message);
    }
    // Home Assistant accepts only listed options as a state, so a new mode must be added here too.
    messages.push_back(entity(QStringLiteral("select"), QStringLiteral("mode"),
                              {{QStringLiteral("name"), QStringLiteral("Mode")},
                               {QStringLiteral("command_topic"), topics.ModeSet()},
                               {QStringLiteral("state_topic"), topics.Mode()},
                               {QStringLiteral("options"), QJsonArray{ShowModeWord(TShowMode::Auto), ShowModeWord(TShowMode::On), ShowModeWord(TShowMode::Off)}}}));
    messages.push_back(entity(QStringLiteral("binary_sensor"), QStringLiteral("switch"),
                              {{QStringLiteral("name"), QStringLiteral("Switch")},
                               {QStringLiteral("device_class"), QStringLiteral("connectivity")},
                               {QStringLiteral("state_topic"), topics.Switch()},
                               {QStringLiteral("payload_on"), QString::fromLatin1(OnOffWord(true))},
                               {QStringLiteral("payload_off"), QString::fromLatin1(OnOffWord(false))}}));
    // An enum sensor likewise refuses a state missing from its options: each word ShowPhaseWord
    // can publish belongs in this list.
    messages.push_back(entity(QStringLiteral("sensor"), QStringLiteral("show"),
                              {{QStringLiteral("name"), QStringLiteral("Show")},
                               {QStringLiteral("device_class"), QStringLiteral("enum")},
                               {QStringLiteral("state_topic"), topics.Show()},
                               {QStringLiteral("options"), QJsonArray{ShowPhaseWord(TShowPhase::Playing), ShowPhaseWord(TShowPhase::Outside),
                                                                      ShowPhaseWord(TShowPhase::Waiting), ShowPhaseWord(TShowPhase::Stopped)}}}));
    return messages;
}
