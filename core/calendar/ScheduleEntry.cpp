// Reading schedule entries: each part is recognised by its first letters
// (a weekday, a month, a digit or dusk/dawn), then read strictly, so that a
// message can say which part is wrong and why.
#include "calendar/ScheduleEntry.h"

#include <QLocale>
#include <QRegularExpression>
#include <QStringList>
#include <cmath>

namespace {

const QStringList WeekdayNames{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const QStringList MonthNames{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int MaxSunOffsetMinutes = 360;
constexpr int DuskNominalMinute = 18 * 60;
constexpr int DawnNominalMinute = 6 * 60;

int IndexOfName(const QStringList &names, const QString &text)
{
    for (int i = 0; i < names.size(); ++i) {
        if (text.compare(names[i], Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool StartsWithName(const QStringList &names, const QString &text)
{
    return text.size() >= 3 && IndexOfName(names, text.left(3)) >= 0;
}

// Every problem is a sentence about one part of the entry.
struct TEntryError
{
    QString Message;
};

std::array<bool, 7> ReadDays(const QString &part)
{
    std::array<bool, 7> days{};
    for (const QString &item : part.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        if (item.isEmpty() || ends.size() > 2)
            throw TEntryError{QStringLiteral("\"%1\" is no weekday or range of weekdays (Mon-Fri)").arg(item)};
        std::array<int, 2> index{};
        for (int i = 0; i < ends.size(); ++i) {
            index[std::size_t(i)] = IndexOfName(WeekdayNames, ends[i]);
            if (index[std::size_t(i)] < 0)
                throw TEntryError{QStringLiteral("\"%1\" is no weekday (Mon, Tue, Wed, Thu, Fri, Sat, Sun)").arg(ends[i])};
        }
        if (ends.size() == 1)
            index[1] = index[0];
        for (int d = index[0];; d = (d + 1) % 7) {
            days[std::size_t(d)] = true;
            if (d == index[1])
                break;
        }
    }
    return days;
}

TMonthDay ReadMonthDay(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^([A-Za-z]{3})([0-9]{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text);
    const int month = match.hasMatch() ? IndexOfName(MonthNames, match.captured(1)) : -1;
    if (month < 0)
        throw TEntryError{QStringLiteral("\"%1\" is no date (a month and a day, such as Dec24)").arg(text)};
    const TMonthDay date{month + 1, match.captured(2).toInt()};
    // 2000 was a leap year: Feb 29 is a date of the calendar.
    if (!QDate(2000, date.Month, date.Day).isValid())
        throw TEntryError{QStringLiteral("%1 has no day %2").arg(MonthNames[month], QString::number(date.Day))};
    return date;
}

TScheduleTime ReadTime(const QString &text)
{
    static const QRegularExpression clock(QStringLiteral("^([0-9]{2}):([0-9]{2})$"));
    static const QRegularExpression sun(QStringLiteral("^(dusk|dawn)(?:([+-])([0-9]{1,3}))?$"),
                                        QRegularExpression::CaseInsensitiveOption);
    TScheduleTime time;
    if (const QRegularExpressionMatch m = clock.match(text); m.hasMatch()) {
        const int hours = m.captured(1).toInt();
        const int minutes = m.captured(2).toInt();
        if (hours > 23 || minutes > 59)
            throw TEntryError{QStringLiteral("%1 is no time of day (00:00 to 23:59)").arg(text)};
        time.Minute = hours * 60 + minutes;
        return time;
    }
    if (const QRegularExpressionMatch m = sun.match(text); m.hasMatch()) {
        time.Kind = m.captured(1).compare(QLatin1String("dusk"), Qt::CaseInsensitive) == 0 ? TScheduleTime::Dusk
                                                                                            : TScheduleTime::Dawn;
        if (m.hasCaptured(3)) {
            time.OffsetMinutes = m.captured(3).toInt() * (m.captured(2) == u"-" ? -1 : 1);
            if (std::abs(time.OffsetMinutes) > MaxSunOffsetMinutes)
                throw TEntryError{QStringLiteral("the offset of %1 is more than %2 minutes").arg(text).arg(MaxSunOffsetMinutes)};
        }
        return time;
    }
    throw TEntryError{QStringLiteral("\"%1\" is no time (HH:MM, dusk or dawn, or dusk+15, dawn-30)").arg(text)};
}

TScheduleEntry ReadEntry(const QStringList &parts)
{
    if (parts.isEmpty())
        throw TEntryError{QStringLiteral("it is empty")};
    TScheduleEntry entry;
    entry.Days.fill(true);
    bool daysSeen = false;
    bool datesSeen = false;
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        const QString &part = parts[i];
        if (StartsWithName(WeekdayNames, part) && !datesSeen && !daysSeen) {
            entry.Days = ReadDays(part);
            daysSeen = true;
        } else if (StartsWithName(MonthNames, part) && !datesSeen) {
            const QStringList ends = part.split(QLatin1Char('-'));
            if (ends.size() > 2)
                throw TEntryError{QStringLiteral("\"%1\" is no range of dates (Dec01-Jan06)").arg(part)};
            entry.FirstDate = ReadMonthDay(ends.first());
            entry.LastDate = ReadMonthDay(ends.last());
            datesSeen = true;
        } else {
            throw TEntryError{QStringLiteral("\"%1\" is not in its place: the entry is [DAYS] [DATES] START-END").arg(part)};
        }
    }

    static const QRegularExpression window(
        QStringLiteral("^([0-9]{2}:[0-9]{2}|(?:dusk|dawn)(?:[+-][0-9]+)?)-([0-9]{2}:[0-9]{2}|(?:dusk|dawn)(?:[+-][0-9]+)?)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString &times = parts.last();
    const QRegularExpressionMatch match = window.match(times);
    if (!match.hasMatch()) {
        if (StartsWithName(WeekdayNames, times) || StartsWithName(MonthNames, times))
            throw TEntryError{QStringLiteral("it has no START-END at its end")};
        throw TEntryError{QStringLiteral("\"%1\" is no START-END (HH:MM, dusk or dawn, such as 18:00-23:30 or "
                                         "dusk+15-02:00)").arg(times)};
    }
    entry.Start = ReadTime(match.captured(1));
    entry.End = ReadTime(match.captured(2));
    if (entry.Start == entry.End)
        throw TEntryError{QStringLiteral("its start and end are the same")};
    return entry;
}

} // namespace

int TScheduleTime::NominalMinute() const
{
    switch (Kind) {
    case Dusk:
        return DuskNominalMinute + OffsetMinutes;
    case Dawn:
        return DawnNominalMinute + OffsetMinutes;
    case Clock:
        break;
    }
    return Minute;
}

bool TScheduleEntry::OpensOn(const QDate &date) const
{
    if (!Days[std::size_t(date.dayOfWeek() - 1)])
        return false;
    const TMonthDay day{date.month(), date.day()};
    if (FirstDate <= LastDate)
        return FirstDate <= day && day <= LastDate;
    return day >= FirstDate || day <= LastDate; // across the new year
}

std::variant<TScheduleEntry, QString> ParseScheduleEntry(const QString &text)
{
    const QStringList parts = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    try {
        TScheduleEntry entry = ReadEntry(parts);
        entry.Text = parts.join(QLatin1Char(' '));
        return entry;
    } catch (const TEntryError &error) {
        return QStringLiteral("the schedule entry \"%1\" cannot be read: %2").arg(text.simplified(), error.Message);
    }
}

std::optional<TGeoLocation> ParseGeoLocation(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 2)
        return std::nullopt;
    bool latitudeOk = false;
    bool longitudeOk = false;
    const TGeoLocation where{QLocale::c().toDouble(parts[0].trimmed(), &latitudeOk),
                             QLocale::c().toDouble(parts[1].trimmed(), &longitudeOk)};
    if (!latitudeOk || !longitudeOk || !(std::abs(where.LatitudeDeg) <= 90) || !(std::abs(where.LongitudeDeg) <= 180))
        return std::nullopt;
    return where;
}

std::variant<std::vector<TScheduleEntry>, QString> ParseScheduleFile(const QString &text, const QString &path)
{
    std::vector<TScheduleEntry> entries;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].section(QLatin1Char('#'), 0, 0).trimmed();
        if (line.isEmpty())
            continue;
        std::variant<TScheduleEntry, QString> entry = ParseScheduleEntry(line);
        if (const QString *error = std::get_if<QString>(&entry))
            return QStringLiteral("%1:%2: %3").arg(path, QString::number(i + 1), *error);
        std::get<TScheduleEntry>(entry).Line = int(i + 1);
        entries.push_back(std::get<TScheduleEntry>(std::move(entry)));
    }
    return entries;
}

std::optional<QString> ScheduleProblem(const TSchedule &schedule)
{
    if (schedule.Location)
        return std::nullopt;
    for (const TScheduleEntry &entry : schedule.Entries) {
        if (entry.UsesSun())
            return QStringLiteral("the schedule entry \"%1\" needs --location LAT,LON for its dusk or dawn").arg(entry.Text);
    }
    return std::nullopt;
}
