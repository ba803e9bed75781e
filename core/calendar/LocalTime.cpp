// Local time as arithmetic: the zone's offsets around an instant, and the search
// for the change of daylight saving when a local minute does not exist.
#include "calendar/LocalTime.h"

#include <QDateTime>
#include <QLocale>
#include <algorithm>
#include <vector>

namespace {

constexpr qint64 MsPerDay = 86400000;
constexpr qint64 MsPerMinute = 60000;
// QDate::toJulianDay() of 1970-01-01.
constexpr qint64 EpochJulianDay = 2440588;

qint64 FloorDiv(qint64 a, qint64 b)
{
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Milliseconds of the zone's offset from UTC at an instant.
qint64 OffsetMs(const QTimeZone &zone, qint64 utcMs)
{
    return qint64(zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC))) * 1000;
}

// A local time written as if it were UTC: milliseconds since 1970-01-01 00:00.
qint64 LocalMs(const QDate &date, int minute)
{
    return (date.toJulianDay() - EpochJulianDay) * MsPerDay + qint64(minute) * MsPerMinute;
}

} // namespace

qint64 LocalMinuteToUtcUs(const QDate &date, int minute, const QTimeZone &zone)
{
    const qint64 local = LocalMs(date, minute);
    // The offsets a day before and a day after: a change of daylight saving
    // happens at most once in between.
    const qint64 before = OffsetMs(zone, local - MsPerDay);
    const qint64 after = OffsetMs(zone, local + MsPerDay);
    std::vector<qint64> instants;
    for (const qint64 offset : {before, after}) {
        const qint64 utc = local - offset;
        if (OffsetMs(zone, utc) == offset)
            instants.push_back(utc);
    }
    if (!instants.empty())
        return *std::min_element(instants.begin(), instants.end()) * 1000;

    // The clock skips this time: find the change (between the two candidates), at
    // whole seconds, and start at the first whole local minute from there.
    qint64 lo = local - after;  // still on the old offset
    qint64 hi = local - before; // already on the new one
    if (lo > hi)
        std::swap(lo, hi);
    while (hi - lo > 1000) {
        const qint64 mid = lo + (hi - lo) / 2000 * 1000;
        if (OffsetMs(zone, mid) == before)
            lo = mid;
        else
            hi = mid;
    }
    const qint64 localAtChange = hi + OffsetMs(zone, hi);
    const qint64 pastMinute = (MsPerMinute - (localAtChange % MsPerMinute + MsPerMinute) % MsPerMinute) % MsPerMinute;
    return (hi + pastMinute) * 1000;
}

QDate LocalDate(const QTimeZone &zone, qint64 utcUs)
{
    const qint64 utcMs = FloorDiv(utcUs, 1000);
    return QDate::fromJulianDay(FloorDiv(utcMs + OffsetMs(zone, utcMs), MsPerDay) + EpochJulianDay);
}

QString LocalText(qint64 utcUs, const QTimeZone &zone, const QString &format)
{
    return QLocale::c().toString(QDateTime::fromMSecsSinceEpoch(FloorDiv(utcUs, 1000), zone), format);
}
