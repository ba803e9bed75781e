// The player's words for lengths, instants and tracks, the same in every line it
// writes, in its status for systemd and in --check.
#pragma once

#include "sequencer/TrackPlan.h"

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

// A length in milliseconds with one decimal: "12.3 ms".
QString MsText(qint64 us);
// A length of the show as its steps add up: "2 s", "0.25 s", "7200 s".
QString SecondsText(qint64 us);
// A length measured on the clock: "7.1 s", "-3600.0 s".
QString MeasuredSecondsText(qint64 us);
// A step of the clock: in milliseconds below a second ("-12.5 ms"), else in
// seconds ("3600.2 s").
QString StepText(qint64 us);
// An instant (UTC, microseconds since 1970) as the zone's local time in ISO 8601
// with milliseconds: "2026-12-16T17:00:00.000".
QString LocalTimeText(qint64 utcUs, const QTimeZone &zone);
// One track as the start line and --check name it: "track 1 2 steps in 7200 s",
// "track 2 1 step in 3600 s inverted", "track 3 not played". index counts from 0.
QString TrackText(int index, const TTrackPlan &plan);
// Every track so, joined: "track 1 2 steps in 7200 s, track 2 ..., track 4 not played".
QString TracksText(const TTrackPlans &tracks);
