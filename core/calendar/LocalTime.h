// Local time in a zone as arithmetic on instants: the instant a local minute
// begins (with daylight saving), the local date of an instant, and its text.
#pragma once

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <QtGlobal>

// The instant (microseconds since 1970 UTC) at which a local date and minute of
// day begins in the zone. A time that the clock shows twice (when daylight saving
// ends) is taken the first time; a time that does not exist that day (when it
// begins) gives the first whole minute after it that does.
qint64 LocalMinuteToUtcUs(const QDate &date, int minute, const QTimeZone &zone);

// The date in the zone at an instant (microseconds since 1970 UTC).
QDate LocalDate(const QTimeZone &zone, qint64 utcUs);

// An instant (microseconds since 1970 UTC) as the zone's clock shows it, in a
// QDateTime format, in English whatever the locale.
QString LocalText(qint64 utcUs, const QTimeZone &zone, const QString &format);
