// Reading a show from its folder: what is played, and what is refused before
// anything is sent.
#include "common/Errors.h"
#include "player/options/ShowSettings.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>

namespace {

void WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

QString ErrorOf(const QString &folder)
{
    try {
        ReadShowSettings(folder);
    } catch (const ELumistepError &e) {
        return e.Message();
    }
    return {};
}

TEST(ShowSettings, TheShowAsTheFileHoldsIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray ini = "[9258]\r\nAddress=admin:pw@127.0.0.1:8080\r\nID=operator\r\nPassword=secret\r\n"
                     "[Track1]\r\nSequence=0.5,1.5\r\n"
                     "[Track2]\r\nEnable=0\r\nInvert=1\r\nSequence=2\r\n"
                     "[Track3]\r\nInvert=True\r\n"
                     "[Track4]\r\nSequence=";
    for (int i = 0; i < 200; ++i)
        ini += i == 0 ? "1" : ",1";
    ini += "\r\n";
    WriteFile(dir.filePath("Lumistep.ini"), ini);

    const TShowSettings show = ReadShowSettings(dir.path());
    EXPECT_EQ(show.IniPath, dir.filePath("Lumistep.ini"));
    EXPECT_EQ(show.Address, QStringLiteral("admin:pw@127.0.0.1:8080"));
    EXPECT_EQ(AddressWithoutLogin(show.Address), QStringLiteral("127.0.0.1:8080"));
    EXPECT_EQ(show.UserID, QStringLiteral("operator"));
    EXPECT_EQ(show.Password, QStringLiteral("secret"));
    EXPECT_EQ(show.Tracks[0].StepEnds, (std::vector<qint64>{500000, 2000000}));
    EXPECT_TRUE(show.Tracks[0].Enable);
    EXPECT_FALSE(show.Tracks[0].Invert);
    EXPECT_FALSE(show.Tracks[1].Enable);
    EXPECT_TRUE(show.Tracks[1].Invert);
    // No sequence: eight steps of a second, as the window shows such a track.
    EXPECT_EQ(show.Tracks[2].StepCount(), 8);
    EXPECT_EQ(show.Tracks[2].CycleUs(), 8000000);
    EXPECT_TRUE(show.Tracks[2].Invert);
    EXPECT_EQ(show.Tracks[3].StepCount(), 200); // all stored steps, more than 128 too
}

TEST(ShowSettings, NumbersReadTheSameWithEitherDecimalSeparator)
{
    // Files the window wrote under a point locale and under a comma locale (which
    // quotes every item), by hand, and mixed: the same show.
    const struct
    {
        const char *name;
        const char *lines;
        std::vector<qint64> stepEnds;
        bool enable;
    } cases[] = {
        {"point", "Sequence=0.5,1.5\nEnable=1\n", {500000, 2000000}, true},
        {"comma, quoted", "Sequence=\"0,5\",\"1,5\"\nEnable=1\n", {500000, 2000000}, true},
        {"mixed", "Sequence=\"0,5\",1.5,2\nEnable=1\n", {500000, 2000000, 4000000}, true},
        {"a flag of zero with a comma", "Sequence=1\nEnable=0,0\n", {1000000}, false},
        {"a flag of zero with a point", "Sequence=1\nEnable=0.0\n", {1000000}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.filePath("Lumistep.ini"), QByteArray("[Track1]\n") + c.lines);
        const TShowSettings show = ReadShowSettings(dir.path());
        EXPECT_EQ(show.Tracks[0].StepEnds, c.stepEnds);
        EXPECT_EQ(show.Tracks[0].Enable, c.enable);
    }
    // An unquoted comma separates items: "0" is no duration to play.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFile(dir.filePath("Lumistep.ini"), "[Track1]\nSequence=0,5\n");
    EXPECT_TRUE(ErrorOf(dir.path()).contains(QStringLiteral("track 1, step 1: the duration \"0\""))) << ErrorOf(dir.path()).toStdString();
}

TEST(ShowSettings, ASequenceCutAtTheLongestValueIsReported)
{
    const auto repeated = [](const QByteArray &item, int count) {
        QByteArray text = item;
        for (int i = 1; i < count; ++i)
            text += ',' + item;
        return text;
    };
    const struct
    {
        const char *name;
        QByteArray sequence;
        int steps; // played
        QString warning; // empty: none
    } cases[] = {
        // 410 steps of 5 characters: the cut falls inside the last one, "1." is left.
        {"cut inside a step", repeated("1.25", 410), 410,
         QStringLiteral("track 2: the sequence is longer than 2047 characters and was cut: 410 of its 410 steps read, "
                        "the last of them cut short")},
        {"cut between steps", repeated("1.5", 600), 512,
         QStringLiteral("track 2: the sequence is longer than 2047 characters and was cut: 512 of its 600 steps read")},
        {"2047 characters", repeated("1.5", 511) + ",12", 512, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.filePath("Lumistep.ini"), "[Track1]\n[Track2]\nSequence=" + c.sequence + "\n[Track3]\n[Track4]\n");
        const TShowSettings show = ReadShowSettings(dir.path());
        EXPECT_EQ(show.Tracks[1].StepCount(), c.steps);
        if (c.warning.isEmpty()) {
            EXPECT_TRUE(show.Warnings.isEmpty()) << show.Warnings.join('\n').toStdString();
        } else {
            EXPECT_EQ(show.Warnings, QStringList{dir.filePath("Lumistep.ini") + QStringLiteral(": ") + c.warning});
        }
    }
}

TEST(ShowSettings, WhatCannotBePlayedIsRefused)
{
    const struct
    {
        const char *track;
        const char *sequence;
        const char *message;
    } cases[] = {
        {"Track2", "1.0,abc,2", "track 2, step 2: the duration \"abc\" is not a positive number of seconds"},
        {"Track1", "0", "track 1, step 1: the duration \"0\""},
        {"Track4", "1,1,1,-0.5", "track 4, step 4: the duration \"-0.5\""},
        {"Track3", "1e999", "track 3, step 1: the duration \"1e999\""},
        {"Track1", "1,,2", "track 1, step 2: the duration \"\""},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString path = dir.filePath("Lumistep.ini");
        WriteFile(path, QByteArray("[") + c.track + "]\nEnable=0\nSequence=" + c.sequence + "\n");
        const QString message = ErrorOf(dir.path());
        EXPECT_TRUE(message.startsWith(path + QStringLiteral(": "))) << message.toStdString();
        EXPECT_TRUE(message.contains(QLatin1String(c.message))) << message.toStdString();
    }
}

TEST(ShowSettings, TracksTheFileDoesNotNameAreSaidWithTheirDefaults)
{
    const struct
    {
        const char *name;
        QByteArray text;
        std::vector<int> unnamed;
        QString line; // after the path
    } cases[] = {
        {"one track", "[9258]\nAddress=127.0.0.1\n[Track1]\nSequence=2\n", {1, 2, 3},
         ": no [Track2], [Track3], [Track4]; tracks 2, 3, 4 play the defaults: enabled, not inverted, 8 steps of 1 s"},
        {"one missing", "[Track1]\n[Track2]\nEnable=0\n[Track4]\n", {2},
         ": no [Track3]; track 3 plays the defaults: enabled, not inverted, 8 steps of 1 s"},
        {"none", "[9258]\nAddress=127.0.0.1\n", {0, 1, 2, 3},
         ": no [Track1], [Track2], [Track3], [Track4]; tracks 1, 2, 3, 4 play the defaults: enabled, not inverted, 8 steps of 1 s"},
        {"commented out", ";[Track1]\n[Track2]\n[Track3]\n[Track4]\n", {0},
         ": no [Track1]; track 1 plays the defaults: enabled, not inverted, 8 steps of 1 s"},
        // A section without keys is named: the file's author left it so.
        {"all four, in any letter case, keys or not", "[track1]\n[TRACK2]\nInvert=1\n[Track3]\n[Track4]\nSequence=2\n", {}, {}},
    };
    for (const auto &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        WriteFile(dir.filePath("Lumistep.ini"), c.text);
        const TShowSettings show = ReadShowSettings(dir.path());
        EXPECT_EQ(show.UnnamedTracks, c.unnamed) << c.name;
        const QString line = c.line.isEmpty() ? QString() : show.IniPath + c.line;
        EXPECT_EQ(UnnamedTracksText(show), line) << c.name;
        // Said at start with the show's other warnings.
        EXPECT_EQ(show.Warnings, line.isEmpty() ? QStringList() : QStringList{line}) << c.name;
        // The line says what is played.
        for (const int i : show.UnnamedTracks) {
            const TTrackPlan &plan = show.Tracks[std::size_t(i)];
            EXPECT_TRUE(plan.Enable) << c.name << i;
            EXPECT_FALSE(plan.Invert) << c.name << i;
            EXPECT_EQ(plan.StepCount(), 8) << c.name << i;
            EXPECT_EQ(plan.CycleUs(), 8000000) << c.name << i;
        }
    }
}

TEST(ShowSettings, NoFileNoShow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_EQ(ErrorOf(dir.path()), dir.filePath("Lumistep.ini") + QStringLiteral(": no such file"));
    // A folder of that name is no settings file either, and says why.
    ASSERT_TRUE(QDir(dir.path()).mkdir("Lumistep.ini"));
    EXPECT_EQ(ErrorOf(dir.path()), dir.filePath("Lumistep.ini") + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EISDIR)));
}

} // namespace
