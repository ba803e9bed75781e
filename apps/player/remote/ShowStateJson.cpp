// The show's state as the JSON object the remote interfaces share.
#include "player/remote/ShowStateJson.h"

#include "player/remote/ShowWords.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Keeps three states apart: an unknown or unheld outlet becomes null, not "OFF".
QJsonValue OnOff(const std::optional<bool> &state)
{
    if (!state)
        return QJsonValue::Null;
    return QString::fromLatin1(OnOffWord(*state));
}

QJsonValue TimeValue(const std::optional<qint64> &utcUs, const QTimeZone &zone)
{
    return utcUs ? QJsonValue(LocalIsoText(*utcUs, zone)) : QJsonValue::Null;
}

} // namespace

// Microseconds become milliseconds by whole division, and the ISO format then shows whole seconds:
// 1,500,000 µs is 1500 ms and is written as second 1. The change to the zone comes before the text
// is made, so that the text has local time and offset.
QString LocalIsoText(qint64 utcUs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcUs / 1000, Qt::UTC).toTimeZone(zone).toString(Qt::ISODate);
}

// Outlets are counted from 0 in the state and from 1 in the JSON. The outlets and holds objects
// have a key for every outlet, with null where nothing is known or held, while enabled lists just
// the numbers that are set: true, false, true, false gives [1,3].
QByteArray ShowStateJson(const TShowState &state, const QTimeZone &zone)
{
    QJsonObject outlets;
    QJsonObject holds;
    QJsonArray enabled;
    for (int i = 0; i < OutletCount; ++i) {
        const QString key = QString::number(i + 1);
        outlets.insert(key, OnOff(state.Outlets[std::size_t(i)]));
        holds.insert(key, OnOff(state.Holds[std::size_t(i)]));
        if (state.Enabled[std::size_t(i)])
            enabled.append(i + 1);
    }
    const QJsonObject object{
        {QStringLiteral("id"), state.Id},
        {QStringLiteral("show"), ShowPhaseWord(state.Phase)},
        {QStringLiteral("mode"), ShowModeWord(state.Mode)},
        {QStringLiteral("switch"), QString::fromLatin1(OnOffWord(state.SwitchAnswering))},
        {QStringLiteral("switch_since"), TimeValue(state.SwitchSinceUs, zone)},
        {QStringLiteral("outlets"), outlets},
        {QStringLiteral("holds"), holds},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(state.Warnings)},
        {QStringLiteral("window_end"), TimeValue(state.WindowEndUs, zone)},
        {QStringLiteral("next_start"), TimeValue(state.NextStartUs, zone)},
    };
    // The compact form has no line breaks, so the whole state is one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
