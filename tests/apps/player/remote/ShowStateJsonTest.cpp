// The show's state as the JSON object MQTT's state topic and the page carry: every
// key, the outlets as people count them, times in local time with their offset.
#include "player/remote/ShowStateJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

namespace {

qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

TEST(ShowStateJson, EveryKeyWithOutletsCountedFromOne)
{
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    TShowState state;
    state.Id = QStringLiteral("shop-12_window");
    state.Phase = TShowPhase::Outside;
    state.Mode = TShowMode::On;
    state.SwitchAnswering = false;
    state.SwitchSinceUs = Utc("2026-12-16T20:04:13Z");
    state.Enabled = {true, false, true, true};
    state.Outlets = {true, false, std::nullopt, std::nullopt};
    state.Holds = {std::nullopt, std::nullopt, false, std::nullopt};
    state.Warnings = {QStringLiteral("switch not answering since 21:04:13")};
    state.NextStartUs = Utc("2026-07-01T15:00:00Z");
    const QJsonObject expected{
        {"id", "shop-12_window"},
        {"show", "outside"},
        {"mode", "on"},
        {"switch", "OFF"},
        {"switch_since", "2026-12-16T21:04:13+01:00"},
        {"outlets", QJsonObject{{"1", "ON"}, {"2", "OFF"}, {"3", QJsonValue::Null}, {"4", QJsonValue::Null}}},
        {"holds", QJsonObject{{"1", QJsonValue::Null}, {"2", QJsonValue::Null}, {"3", "OFF"}, {"4", QJsonValue::Null}}},
        {"enabled", QJsonArray{1, 3, 4}},
        {"warnings", QJsonArray{"switch not answering since 21:04:13"}},
        {"window_end", QJsonValue::Null},
        {"next_start", "2026-07-01T17:00:00+02:00"},
    };
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(ShowStateJson(state, berlin), &error);
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(document.object(), expected) << ShowStateJson(state, berlin).toStdString();
    EXPECT_FALSE(ShowStateJson(state, berlin).contains('\n')) << "one line, as a topic's payload and an event";
}

} // namespace
