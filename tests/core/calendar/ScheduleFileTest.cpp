// A schedule file read from its path: real files in a temporary folder, and the
// path named in every message about it.
#include "calendar/ScheduleFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ScheduleFile, ReadFromItsPath)
{
    const QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const struct
    {
        const char *name;
        const char *text; // nullptr: no such file
        const char *entries; // the entries' lines and texts, or empty
        const char *error;   // after the path, or empty
    } cases[] = {
        {"week", "# the shop\nMon-Sat dusk-23:30\r\n\nSun 14:00-20:00 # short\n", "2 Mon-Sat dusk-23:30|4 Sun 14:00-20:00", ""},
        {"comments", "# closed for now\n", "", ""},
        {"empty", "", "", ""},
        {"mistake", "Sun 14:00-20:00\nMon-Xyz 18:00-20:00\n", "", ":2: the schedule entry \"Mon-Xyz 18:00-20:00\" cannot be read: "},
        {"missing", nullptr, "", ": No such file or directory"},
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        if (c.text) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
            ASSERT_EQ(file.write(c.text), qint64(qstrlen(c.text))) << c.name;
        }
        const std::variant<std::vector<TScheduleEntry>, QString> read = ReadScheduleFile(path);
        if (*c.error) {
            ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.name;
            EXPECT_TRUE(std::get<QString>(read).startsWith(path + QString::fromLatin1(c.error)))
                << c.name << ": " << std::get<QString>(read).toStdString();
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::vector<TScheduleEntry>>(read)) << c.name << ": " << std::get<QString>(read).toStdString();
        QStringList entries;
        for (const TScheduleEntry &entry : std::get<std::vector<TScheduleEntry>>(read))
            entries.append(QStringLiteral("%1 %2").arg(entry.Line).arg(entry.Text));
        EXPECT_EQ(entries.join(u'|').toStdString(), c.entries) << c.name;
    }
}

} // namespace
