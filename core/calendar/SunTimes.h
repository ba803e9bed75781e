// Sunrise and sunset for a place and a local day: the upper limb of the sun on
// the horizon with standard refraction, the sun's place from ERFA.
#pragma once

#include <QDate>
#include <QTimeZone>
#include <QtGlobal>
#include <optional>

// A place on the earth in degrees, north and east positive.
struct TGeoLocation
{
    double LatitudeDeg = 0;
    double LongitudeDeg = 0;

    bool operator==(const TGeoLocation &) const = default;
};

// The sun's rise and set within one local day, to the nearest whole minute, in
// microseconds since 1970 UTC. Either is missing on a day the sun does not rise
// or does not set (polar night and polar day, and the days around them).
struct TSunEvents
{
    std::optional<qint64> SunriseUs;
    std::optional<qint64> SunsetUs;
};

// The local day is the date in the zone, from its midnight to the next one
// (23 or 25 hours when daylight saving begins or ends).
TSunEvents SunEventsOn(const QDate &date, const QTimeZone &zone, const TGeoLocation &where);
