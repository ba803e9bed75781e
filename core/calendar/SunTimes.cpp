// The sun's place comes from ERFA (the IAU's SOFA routines): the earth's
// heliocentric position (eraEpv00), precession to the mean equator and equinox
// of date (eraPmat06) and Greenwich mean sidereal time (eraGmst06); the horizon
// crossings are searched here. Nutation (under 20") and the equation of the
// equinoxes (at most 1.1 s) are left out: they move a sunrise by a few seconds
// at most at middle latitudes. libnova 0.16 (Debian 12) was measured first
// against the same published tables: its sun stands up to a quarter of a degree
// off, which moves sunrise and sunset by up to 14 minutes at 80 degrees.
#include "calendar/SunTimes.h"

#include "calendar/LocalTime.h"

#include <erfa.h>
#include <erfam.h>

#include <array>
#include <cmath>

namespace {

// The sun's centre 50' below the horizon: its radius (16') and the standard
// refraction at the horizon (34').
constexpr double SunriseAltitudeDeg = -0.8333;
constexpr double UsPerDay = 86400e6;
// Julian day of 1970-01-01 00:00 UTC.
constexpr double EpochJulianDay = 2440587.5;
constexpr qint64 UsPerMinute = 60000000;
constexpr qint64 UsPerSecond = 1000000;
// The altitude is looked at every 5 minutes for a change of sign, then the
// crossing is narrowed down to a second.
constexpr qint64 ScanStepUs = 5 * UsPerMinute;
constexpr double Pi = 3.14159265358979323846;
// Terrestrial time runs ahead of UTC by 32.184 s plus the leap seconds (37 since
// 2017); a few seconds either way move the sun by a fraction of an arc second.
constexpr double TtMinusUtcDays = 69.184 / 86400.0;

double JulianDay(qint64 utcUs)
{
    return EpochJulianDay + double(utcUs) / UsPerDay;
}

double Radians(double degrees)
{
    return degrees * Pi / 180.0;
}

qint64 NearestMinute(qint64 us)
{
    return qint64(std::llround(double(us) / double(UsPerMinute))) * UsPerMinute;
}

// The sun's right ascension and declination over one day, interpolated through
// three places libnova computes (the sun moves about a degree a day, smoothly).
class TSunPath
{
public:
    TSunPath(qint64 fromUs, qint64 toUs)
    {
        for (std::size_t i = 0; i < FTimes.size(); ++i) {
            FTimes[i] = fromUs + (toUs - fromUs) * qint64(i) / 2;
            const double tt = JulianDay(FTimes[i]) + TtMinusUtcDays - ERFA_DJ00;
            double heliocentric[2][3];
            double barycentric[2][3];
            eraEpv00(ERFA_DJ00, tt, heliocentric, barycentric);
            // The sun seen from the earth, displaced by aberration towards the
            // earth's motion (velocity in AU a day over light's).
            double sun[3];
            for (int k = 0; k < 3; ++k)
                sun[k] = -heliocentric[0][k] / std::sqrt(eraPdp(heliocentric[0], heliocentric[0]))
                         + heliocentric[1][k] * ERFA_AULT / 86400.0;
            double precession[3][3];
            eraPmat06(ERFA_DJ00, tt, precession);
            double ofDate[3];
            eraRxp(precession, sun, ofDate);
            double ra = 0;
            double dec = 0;
            eraC2s(ofDate, &ra, &dec);
            FRa[i] = ra * 180.0 / Pi;
            FDec[i] = dec * 180.0 / Pi;
        }
        // Right ascension runs on through 360 degrees.
        for (std::size_t i = 1; i < FRa.size(); ++i) {
            while (FRa[i] - FRa[i - 1] > 180)
                FRa[i] -= 360;
            while (FRa[i] - FRa[i - 1] < -180)
                FRa[i] += 360;
        }
    }

    // Degrees above the horizon (the sun's centre, no refraction) at an instant.
    double Altitude(qint64 utcUs, const TGeoLocation &where) const
    {
        const double ra = Interpolate(FRa, utcUs);
        const double dec = Radians(Interpolate(FDec, utcUs));
        const double ut = JulianDay(utcUs) - ERFA_DJ00;
        const double siderealDeg = eraGmst06(ERFA_DJ00, ut, ERFA_DJ00, ut + TtMinusUtcDays) * 180.0 / Pi;
        const double hourAngle = Radians(siderealDeg + where.LongitudeDeg - ra);
        const double latitude = Radians(where.LatitudeDeg);
        const double sine = std::sin(latitude) * std::sin(dec) + std::cos(latitude) * std::cos(dec) * std::cos(hourAngle);
        return std::asin(std::clamp(sine, -1.0, 1.0)) * 180.0 / Pi;
    }

private:
    double Interpolate(const std::array<double, 3> &values, qint64 utcUs) const
    {
        const double t = double(utcUs);
        const std::array<double, 3> x{double(FTimes[0]), double(FTimes[1]), double(FTimes[2])};
        double sum = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            double weight = 1;
            for (std::size_t j = 0; j < 3; ++j) {
                if (j != i)
                    weight *= (t - x[j]) / (x[i] - x[j]);
            }
            sum += values[i] * weight;
        }
        return sum;
    }

    std::array<qint64, 3> FTimes{};
    std::array<double, 3> FRa{};
    std::array<double, 3> FDec{};
};

} // namespace

TSunEvents SunEventsOn(const QDate &date, const QTimeZone &zone, const TGeoLocation &where)
{
    const qint64 dayStart = LocalMinuteToUtcUs(date, 0, zone);
    const qint64 dayEnd = LocalMinuteToUtcUs(date.addDays(1), 0, zone);
    const TSunPath path(dayStart - ScanStepUs, dayEnd + ScanStepUs);
    const auto above = [&](qint64 us) { return path.Altitude(us, where) > SunriseAltitudeDeg; };

    TSunEvents events;
    // From half a minute before the day, so that an event rounded to the day's
    // first minute is its own.
    qint64 previous = dayStart - UsPerMinute / 2;
    bool wasAbove = above(previous);
    while (previous < dayEnd) {
        const qint64 next = std::min(previous + ScanStepUs, dayEnd);
        const bool isAbove = above(next);
        if (isAbove != wasAbove) {
            qint64 lo = previous;
            qint64 hi = next;
            while (hi - lo > UsPerSecond) {
                const qint64 mid = lo + (hi - lo) / 2;
                (above(mid) == wasAbove ? lo : hi) = mid;
            }
            const qint64 minute = NearestMinute(hi);
            std::optional<qint64> &slot = isAbove ? events.SunriseUs : events.SunsetUs;
            if (!slot && minute >= dayStart && minute < dayEnd)
                slot = minute;
        }
        previous = next;
        wasAbove = isAbove;
    }
    return events;
}
