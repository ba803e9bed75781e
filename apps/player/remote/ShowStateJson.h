// The show's state as one JSON object: the MQTT state topic's payload, the
// page's /api/state and each of its events.
#pragma once

#include "player/remote/ShowControl.h"

#include <QByteArray>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

// id, show, mode, switch ("ON"/"OFF"), switch_since, outlets {"1": "ON"|"OFF"|null,
// ...}, holds {"1": "ON"|"OFF"|null, ...}, enabled [1, 3], warnings [...],
// window_end and next_start (ISO 8601 local time with its offset, or null).
QByteArray ShowStateJson(const TShowState &state, const QTimeZone &zone);

// A time as ISO 8601 local time with its offset ("2026-12-16T17:05:00+01:00").
QString LocalIsoText(qint64 utcUs, const QTimeZone &zone);
