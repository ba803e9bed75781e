// A schedule file of any text: no crash; every entry read says back what it
// means when read again from its own text, its times are times of day, and each
// window of a day ends after it starts.
#include "calendar/ShowWindows.h"
#include "tests/fuzz/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto read = ParseScheduleFile(text, QStringLiteral("schedule"));
    if (const QString *error = std::get_if<QString>(&read)) {
        FUZZ_CHECK(error->startsWith(QStringLiteral("schedule:")));
        return 0;
    }
    TSchedule schedule;
    schedule.Entries = std::get<std::vector<TScheduleEntry>>(read);
    schedule.Location = TGeoLocation{52.52, 13.405};
    for (const TScheduleEntry &entry : schedule.Entries) {
        FUZZ_CHECK(entry.Line >= 1);
        FUZZ_CHECK(!(entry.Start == entry.End));
        for (const TScheduleTime &time : {entry.Start, entry.End}) {
            FUZZ_CHECK(time.Minute >= 0 && time.Minute < 1440);
            FUZZ_CHECK(std::abs(time.OffsetMinutes) <= 360);
        }
        const auto again = ParseScheduleEntry(entry.Text);
        FUZZ_CHECK(std::holds_alternative<TScheduleEntry>(again));
        TScheduleEntry same = std::get<TScheduleEntry>(again);
        same.Line = entry.Line;
        FUZZ_CHECK(same.Text == entry.Text && same.Days == entry.Days && same.FirstDate == entry.FirstDate
                   && same.LastDate == entry.LastDate && same.Start == entry.Start && same.End == entry.End);
    }
    // The sun's times take a while: the windows of a few entries on a day with a
    // change of daylight saving.
    if (schedule.Entries.size() <= 4) {
        for (const TShowWindow &window : WindowsOfDay(schedule, QTimeZone("Europe/Berlin"), QDate(2024, 3, 31)).Windows)
            FUZZ_CHECK(window.StartUs < window.EndUs && !window.Entries.empty());
    }
    return 0;
}
