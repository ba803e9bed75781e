// Which schedule file, and its entries joined to the command line's.
#include "player/options/PlayerSchedule.h"

#include "calendar/ScheduleFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

// Joins two sources of windows into one schedule: the entries already in the options and those of
// a file, given by name or found beside the show. LoadSchedule works on a copy of the options'
// schedule and returns a text in its place at the first thing that is wrong. ReloadSchedule builds
// on it and turns an empty result into such a text too.
QString ScheduleFilePath(const TPlayerOptions &options)
{
    if (!options.ScheduleFile.isEmpty())
        return options.ScheduleFile;
    const QString beside = QDir(options.Folder).filePath(QStringLiteral("schedule"));
    return QFileInfo::exists(beside) ? beside : QString();
}

std::variant<TSchedule, QString> LoadSchedule(const TPlayerOptions &options)
{
    TSchedule schedule = options.Schedule;
    // Entries read from a file carry a line number. Dropping them first keeps a file's entries
    // from being added twice when options.Schedule already holds the result of an earlier load.
    std::erase_if(schedule.Entries, [](const TScheduleEntry &entry) { return entry.Line != 0; });
    const QString path = ScheduleFilePath(options);
    if (path.isEmpty())
        return schedule;

    std::variant<std::vector<TScheduleEntry>, QString> entries = ReadScheduleFile(path);
    if (const QString *error = std::get_if<QString>(&entries))
        return *error;
    for (TScheduleEntry &entry : std::get<std::vector<TScheduleEntry>>(entries))
        schedule.Entries.push_back(std::move(entry));
    // Reached only with a file, and tested after the join: a file that adds nothing to an empty
    // schedule does not clash with --align.
    if (options.AlignSeconds && !schedule.Entries.empty())
        return QStringLiteral("--align cannot be used with the schedule of %1: a window's start is its anchor").arg(path);
    if (const std::optional<QString> problem = ScheduleProblem(schedule))
        return QStringLiteral("%1: %2").arg(path, *problem);
    return schedule;
}

std::variant<TSchedule, QString> ReloadSchedule(const TPlayerOptions &options)
{
    std::variant<TSchedule, QString> schedule = LoadSchedule(options);
    if (const TSchedule *read = std::get_if<TSchedule>(&schedule); read && read->Entries.empty()) {
        const QString path = ScheduleFilePath(options);
        return path.isEmpty() ? QStringLiteral("there is no schedule file in %1 any more").arg(options.Folder)
                              : QStringLiteral("%1 holds no entry").arg(path);
    }
    return schedule;
}
