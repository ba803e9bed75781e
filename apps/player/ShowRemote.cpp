// The words and the JSON object the remote interfaces share.
#include "player/ShowRemote.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

QString ShowPhaseWord(TShowPhase phase)
{
    switch (phase) {
    case TShowPhase::Playing: return QStringLiteral("playing");
    case TShowPhase::Outside: return QStringLiteral("outside");
    case TShowPhase::Waiting: return QStringLiteral("waiting");
    case TShowPhase::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString ShowModeWord(TShowMode mode)
{
    switch (mode) {
    case TShowMode::Auto: return QStringLiteral("auto");
    case TShowMode::On: return QStringLiteral("on");
    case TShowMode::Off: return QStringLiteral("off");
    }
    return {};
}

namespace {

QByteArray Word(QByteArrayView payload)
{
    return payload.toByteArray().trimmed().toLower();
}

QJsonValue OnOff(const std::optional<bool> &state)
{
    if (!state)
        return QJsonValue::Null;
    return *state ? QStringLiteral("ON") : QStringLiteral("OFF");
}

QJsonValue TimeValue(const std::optional<qint64> &utcUs, const QTimeZone &zone)
{
    return utcUs ? QJsonValue(LocalIsoText(*utcUs, zone)) : QJsonValue::Null;
}

} // namespace

std::optional<TShowMode> ParseShowMode(QByteArrayView payload)
{
    const QByteArray word = Word(payload);
    if (word == "auto")
        return TShowMode::Auto;
    if (word == "on")
        return TShowMode::On;
    if (word == "off")
        return TShowMode::Off;
    return std::nullopt;
}

std::optional<TOutletOrder> ParseOutletOrder(QByteArrayView payload)
{
    const QByteArray word = Word(payload);
    if (word == "on")
        return TOutletOrder::On;
    if (word == "off")
        return TOutletOrder::Off;
    if (word == "auto")
        return TOutletOrder::Auto;
    return std::nullopt;
}

QString LocalIsoText(qint64 utcUs, const QTimeZone &zone)
{
    return QDateTime::fromMSecsSinceEpoch(utcUs / 1000, Qt::UTC).toTimeZone(zone).toString(Qt::ISODate);
}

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
        {QStringLiteral("switch"), state.SwitchAnswering ? QStringLiteral("ON") : QStringLiteral("OFF")},
        {QStringLiteral("switch_since"), TimeValue(state.SwitchSinceUs, zone)},
        {QStringLiteral("outlets"), outlets},
        {QStringLiteral("holds"), holds},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("warnings"), QJsonArray::fromStringList(state.Warnings)},
        {QStringLiteral("window_end"), TimeValue(state.WindowEndUs, zone)},
        {QStringLiteral("next_start"), TimeValue(state.NextStartUs, zone)},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

namespace {

// Lower case, each run of characters outside [a-z0-9_-] one "_", none at either end.
QString IdPart(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9_-]+"));
    QString id = text.toLower();
    id.replace(others, QStringLiteral("_"));
    while (id.startsWith(u'_'))
        id.remove(0, 1);
    while (id.endsWith(u'_'))
        id.chop(1);
    return id;
}

} // namespace

QString ShowIdOfFolder(const QString &folder)
{
    // A folder that does not exist (yet) has no canonical path: its cleaned one.
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QString id = IdPart(path.section(QLatin1Char('/'), -1));
    return id.isEmpty() ? QStringLiteral("lumistep") : id;
}

QString DefaultShowId(const QString &hostName, const QString &folder)
{
    constexpr int LongestId = 64;
    const QString folderId = ShowIdOfFolder(folder);
    const QString host = IdPart(hostName.section(QLatin1Char('.'), 0, 0));
    if (host.isEmpty())
        return folderId.left(LongestId);
    // The host name is what tells the boxes apart: the folder's name gives way.
    const QString id = host.left(LongestId - 2) + QLatin1Char('_') + folderId;
    return id.left(LongestId);
}
