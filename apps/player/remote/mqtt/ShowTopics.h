// The show on MQTT as plain data: the topics under lumistep/ID/, the messages
// that carry a state, and Home Assistant's discovery messages.
#pragma once

#include "player/remote/ShowCommand.h"
#include "player/remote/ShowControl.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <optional>
#include <vector>

struct TMqttMessage
{
    QString Topic;
    QByteArray Payload; // empty on a discovery topic: the entity is removed

    bool operator==(const TMqttMessage &) const = default;
};

// lumistep/ID/...: what the player publishes and what it obeys. An outlet is
// given as in the code (0 to OutletCount - 1) and named in the topic as people
// count them (outlet/1 to outlet/4).
class TShowTopics
{
public:
    explicit TShowTopics(const QString &id) : FBase(QStringLiteral("lumistep/") + id + QLatin1Char('/')) {}

    QString Availability() const { return FBase + QStringLiteral("availability"); }
    QString Show() const { return FBase + QStringLiteral("show"); }
    QString Mode() const { return FBase + QStringLiteral("mode"); }
    QString Switch() const { return FBase + QStringLiteral("switch"); }
    QString Outlet(int outlet) const { return FBase + QStringLiteral("outlet/") + QString::number(outlet + 1); }
    QString Warnings() const { return FBase + QStringLiteral("warnings"); }
    QString State() const { return FBase + QStringLiteral("state"); }
    // Which player announces the id: its host name and a token of its run.
    QString Run() const { return FBase + QStringLiteral("run"); }
    QString ModeSet() const { return Mode() + QStringLiteral("/set"); }
    QString OutletSet(int outlet) const { return Outlet(outlet) + QStringLiteral("/set"); }
    QString OutletSetFilter() const { return FBase + QStringLiteral("outlet/+/set"); }
    QString ReloadSet() const { return FBase + QStringLiteral("reload/set"); }

    // What a .../set topic commands; nothing for any other topic.
    std::optional<TCommandTarget> CommandOfTopic(const QString &topic) const;

private:
    QString FBase;
};

// Every value of the state on its topic: show, mode, switch, the outlets whose
// state is known, warnings, and the whole state as one JSON object.
std::vector<TMqttMessage> ShowStateMessages(const TShowState &state, const QTimeZone &zone);

// Home Assistant's discovery messages under prefix: a switch per enabled outlet
// (an empty message for the others), a select for the mode, a binary sensor for
// the switch answering and a sensor for what the show does, all of one device.
std::vector<TMqttMessage> DiscoveryMessages(const TShowState &state, const QString &prefix, const QString &version);
