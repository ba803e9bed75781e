// Schedule windows as instants: each entry resolved on each local day against the
// zone's offsets around it and the sun's times at the place.
#include "calendar/ShowWindows.h"

#include "calendar/LocalTime.h"

#include <QLocale>
#include <algorithm>
#include <map>

namespace {

constexpr qint64 UsPerMinute = 60000000;
// A window starts on its day and ends at most two days later (a late dusk with
// an offset, an end on the next day).
constexpr int DaysAWindowReaches = 2;
// Four years and a day: a leap day's entry opens within that.
constexpr int DaysToLookAhead = 4 * 365 + 2;

// The sun's times of the days one entry looks at, each worked out once.
class TSunOfDays
{
public:
    TSunOfDays(const std::optional<TGeoLocation> &where, const QTimeZone &zone) : FWhere(where), FZone(zone) {}

    // The instant of the time on the date (the window's day, or the next), or why
    // it has none.
    std::optional<qint64> Resolve(const TScheduleTime &time, const QDate &date, bool nextDay, QString &why)
    {
        if (!time.Sun())
            return LocalMinuteToUtcUs(date, time.Minute, FZone);
        if (!FWhere) {
            why = QStringLiteral("no --location for dusk and dawn");
            return std::nullopt;
        }
        auto found = FDays.find(date.toJulianDay());
        if (found == FDays.end())
            found = FDays.emplace(date.toJulianDay(), SunEventsOn(date, FZone, *FWhere)).first;
        const bool dusk = time.Kind == TScheduleTime::Dusk;
        const std::optional<qint64> sun = dusk ? found->second.SunsetUs : found->second.SunriseUs;
        if (!sun) {
            why = QStringLiteral("no %1 %2").arg(dusk ? QStringLiteral("sunset") : QStringLiteral("sunrise"),
                                                 nextDay ? QStringLiteral("the next day") : QStringLiteral("that day"));
            return std::nullopt;
        }
        return *sun + qint64(time.OffsetMinutes) * UsPerMinute;
    }

private:
    std::optional<TGeoLocation> FWhere;
    QTimeZone FZone;
    std::map<qint64, TSunEvents> FDays;
};

bool AnyEntryOpensOn(const TSchedule &schedule, const QDate &date)
{
    return std::any_of(schedule.Entries.begin(), schedule.Entries.end(),
                       [&date](const TScheduleEntry &entry) { return entry.OpensOn(date); });
}

} // namespace

TDayWindows WindowsOfDay(const TSchedule &schedule, const QTimeZone &zone, const QDate &date)
{
    TDayWindows day;
    TSunOfDays sun(schedule.Location, zone);
    std::vector<TShowWindow> single;
    for (std::size_t i = 0; i < schedule.Entries.size(); ++i) {
        const TScheduleEntry &entry = schedule.Entries[i];
        if (!entry.OpensOn(date))
            continue;
        QString why;
        const bool crosses = entry.CrossesMidnight();
        const std::optional<qint64> start = sun.Resolve(entry.Start, date, false, why);
        const std::optional<qint64> end
            = start ? sun.Resolve(entry.End, crosses ? date.addDays(1) : date, crosses, why) : std::nullopt;
        if (start && end && *end <= *start) {
            why = QStringLiteral("it would end (%1) before it starts (%2)")
                      .arg(LocalText(*end, zone, QStringLiteral("HH:mm")), LocalText(*start, zone, QStringLiteral("HH:mm")));
        } else if (start && end) {
            single.push_back(TShowWindow{*start, *end, {int(i)}});
            continue;
        }
        day.Missed.push_back(TMissedWindow{int(i), why});
    }
    std::stable_sort(single.begin(), single.end(),
                     [](const TShowWindow &a, const TShowWindow &b) { return a.StartUs < b.StartUs; });
    for (TShowWindow &window : single) {
        if (!day.Windows.empty() && window.StartUs <= day.Windows.back().EndUs) {
            TShowWindow &joined = day.Windows.back();
            joined.EndUs = std::max(joined.EndUs, window.EndUs);
            joined.Entries.push_back(window.Entries.front());
        } else {
            day.Windows.push_back(std::move(window));
        }
    }
    return day;
}

std::optional<TShowWindow> ShowWindowAt(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs)
{
    const QDate today = LocalDate(zone, utcUs);
    for (int back = DaysAWindowReaches; back >= 0; --back) {
        const QDate day = today.addDays(-back);
        if (!AnyEntryOpensOn(schedule, day))
            continue;
        for (const TShowWindow &window : WindowsOfDay(schedule, zone, day).Windows) {
            if (window.StartUs <= utcUs && utcUs < window.EndUs)
                return window;
        }
    }
    return std::nullopt;
}

std::optional<TShowWindow> NextShowWindow(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs)
{
    const QDate today = LocalDate(zone, utcUs);
    std::optional<TShowWindow> next;
    std::optional<QDate> foundOn;
    for (int days = -DaysAWindowReaches; days <= DaysToLookAhead; ++days) {
        const QDate day = today.addDays(days);
        // A window found on one day may still be passed by one of a later day
        // that starts before it (an offset beyond midnight).
        if (foundOn && *foundOn < day.addDays(-DaysAWindowReaches))
            break;
        if (!AnyEntryOpensOn(schedule, day))
            continue;
        for (const TShowWindow &window : WindowsOfDay(schedule, zone, day).Windows) {
            if (window.StartUs > utcUs && (!next || window.StartUs < next->StartUs)) {
                next = window;
                foundOn = foundOn.value_or(day);
            }
        }
    }
    return next;
}

QString WindowEntriesText(const TSchedule &schedule, const TShowWindow &window)
{
    QStringList texts;
    for (const int entry : window.Entries)
        texts.append(schedule.Entries[std::size_t(entry)].Text);
    return texts.join(QStringLiteral(" + "));
}

QStringList NextWindowsLines(const TSchedule &schedule, const QTimeZone &zone, qint64 utcUs, int days)
{
    QStringList lines;
    const QDate today = LocalDate(zone, utcUs);
    const QString dayFormat = QStringLiteral("ddd yyyy-MM-dd");
    for (int d = -DaysAWindowReaches; d < days; ++d) {
        const QDate day = today.addDays(d);
        if (!AnyEntryOpensOn(schedule, day))
            continue;
        const TDayWindows windows = WindowsOfDay(schedule, zone, day);
        for (const TShowWindow &window : windows.Windows) {
            // Before today: only a window still in force.
            if (window.EndUs <= utcUs)
                continue;
            const bool endsOtherDay = LocalDate(zone, window.EndUs) != LocalDate(zone, window.StartUs);
            lines.append(QStringLiteral("%1 to %2  %3")
                             .arg(LocalText(window.StartUs, zone, dayFormat + QStringLiteral(" HH:mm")),
                                  LocalText(window.EndUs, zone, endsOtherDay ? QStringLiteral("ddd HH:mm") : QStringLiteral("HH:mm")),
                                  WindowEntriesText(schedule, window)));
        }
        if (d < 0)
            continue;
        for (const TMissedWindow &missed : windows.Missed) {
            lines.append(QStringLiteral("%1  %2 does not open: %3")
                             .arg(QLocale::c().toString(day, dayFormat), schedule.Entries[std::size_t(missed.Entry)].Text,
                                  missed.Reason));
        }
    }
    const QString zoneName = QString::fromUtf8(zone.id());
    if (lines.isEmpty())
        lines.append(QStringLiteral("no window in the next %1 days (local time %2)").arg(days).arg(zoneName));
    else
        lines.prepend(QStringLiteral("windows of the next %1 days (local time %2):").arg(days).arg(zoneName));
    return lines;
}
