// Reading the settings file as another user may find it: there, missing, or
// there but closed to this user, and the reason the system gives.
#include "settings/IniFile.h"
#ifndef _WIN32
#include "tests/settings/ForkedChild.h"
#endif

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Reads as another user, in a forked child, of files and folders closed by their
// POSIX modes: Windows has neither fork nor the modes.
#ifndef _WIN32
// The account the reads run as when the tests run as the superuser, who may
// read any file.
constexpr uid_t NobodyId = 65534;

QByteArray Encoded(const QString &path)
{
    return QFile::encodeName(path);
}

TEST(IniFileRead, TellsAMissingFileFromOneThatCannotBeRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Open to every user, so that only what each case closes is closed.
    ASSERT_EQ(chmod(Encoded(dir.path()).constData(), 0755), 0);
    const auto writeFile = [](const QString &path, mode_t mode) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[9258]\nAddress=127.0.0.1:9\n");
        file.close();
        ASSERT_EQ(chmod(Encoded(path).constData(), mode), 0);
    };
    writeFile(dir.filePath("open.ini"), 0644);
    writeFile(dir.filePath("closed.ini"), 0600);
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.ini"));
    ASSERT_TRUE(QDir(dir.path()).mkdir("locked"));
    writeFile(dir.filePath("locked/Lumistep.ini"), 0644);
    ASSERT_EQ(chmod(Encoded(dir.filePath("locked")).constData(), 0700), 0);
    const bool asRoot = geteuid() == 0;
    if (!asRoot) {
        // The owner's own read bit closes a file and a folder to the owner too.
        ASSERT_EQ(chmod(Encoded(dir.filePath("closed.ini")).constData(), 0000), 0);
        ASSERT_EQ(chmod(Encoded(dir.filePath("locked")).constData(), 0000), 0);
    }
    const auto reopen = qScopeGuard([&] { chmod(Encoded(dir.filePath("locked")).constData(), 0700); });

    const struct
    {
        const char *name;
        int outcome;
        int error; // the reason's errno, 0 for none
    } cases[] = {
        {"open.ini", TIniFileText::Read, 0},
        {"missing.ini", TIniFileText::Missing, ENOENT},
        {"closed.ini", TIniFileText::Unreadable, EACCES},
        {"folder.ini", TIniFileText::Unreadable, EISDIR},
        {"locked/Lumistep.ini", TIniFileText::Unreadable, EACCES},
        {"open.ini/Lumistep.ini", TIniFileText::Unreadable, ENOTDIR},
    };
    // Each case in a child that reads as another user; one line back per case:
    // outcome, reason, whether the text came, and what the window's reads give.
    TForkedChild child([&](int report) {
        if (asRoot && (setresgid(NobodyId, NobodyId, NobodyId) != 0 || setresuid(NobodyId, NobodyId, NobodyId) != 0))
            return;
        for (const auto &c : cases) {
            const QString path = dir.filePath(QString::fromLatin1(c.name));
            const TIniFileText read = ReadIniFileText(path);
            const QString address = TIniFile(path).ReadString("9258", "Address", "default");
            const QByteArray line = QByteArray::number(read.Outcome) + '|' + read.Reason.toUtf8() + '|'
                + (read.Text.contains("Address=") ? "text" : "none") + '|' + address.toUtf8() + '\n';
            if (write(report, line.constData(), size_t(line.size())) != line.size())
                return;
        }
    });
    ASSERT_TRUE(child.Started());
    const QList<QByteArray> lines = child.ReadToEnd().split('\n');
    ASSERT_GE(lines.size(), qsizetype(std::size(cases))) << "the child could not read as another user";
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto &c = cases[i];
        SCOPED_TRACE(c.name);
        const QList<QByteArray> fields = lines[qsizetype(i)].split('|');
        ASSERT_EQ(fields.size(), 4) << lines[qsizetype(i)].toStdString();
        EXPECT_EQ(fields[0].toInt(), c.outcome);
        EXPECT_EQ(fields[1].toStdString(), c.error ? std::string(std::strerror(c.error)) : std::string());
        EXPECT_EQ(fields[2].toStdString(), c.outcome == TIniFileText::Read ? "text" : "none");
        // The window goes on with its defaults, whatever the reason.
        EXPECT_EQ(fields[3].toStdString(), c.outcome == TIniFileText::Read ? "127.0.0.1:9" : "default");
    }
}
#endif

// Every byte as it is on disk (CR LF stays, a Ctrl-Z ends nothing), also in a
// folder named in Japanese; a missing file and a folder told apart from it.
TEST(IniFileRead, ReadsTheBytesAsTheyAreWhereverTheFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath(QString::fromUtf8("照明 テスト"));
    ASSERT_TRUE(QDir().mkpath(folder + "/folder.ini"));
    const QString path = folder + "/Lumistep.ini";
    const QByteArray text = "[9258]\r\nAddress=127.0.0.1:9\r\nNote=\x1A\r\n[Track1]\r\nSequence=1,2\r\n";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
    file.close();

    const TIniFileText read = ReadIniFileText(path);
    EXPECT_EQ(read.Outcome, TIniFileText::Read);
    EXPECT_EQ(read.Text.toStdString(), text.toStdString());
    EXPECT_EQ(TIniFile(path).ReadString("Track1", "Sequence", "none"), "1,2");

    const TIniFileText missing = ReadIniFileText(folder + "/missing.ini");
    EXPECT_EQ(missing.Outcome, TIniFileText::Missing);
    EXPECT_EQ(missing.Reason.toStdString(), std::strerror(ENOENT));
    const TIniFileText inFolder = ReadIniFileText(folder + "/folder.ini");
    EXPECT_EQ(inFolder.Outcome, TIniFileText::Unreadable);
    EXPECT_EQ(inFolder.Reason.toStdString(), std::strerror(EISDIR));
}

TEST(IniFileRead, ASettingsObjectOverTextReadOnceAnswersFromIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("Lumistep.ini");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Track1]\nSequence=3\n");
    file.close();
    // The text read once answers, whatever the file holds meanwhile.
    TIniFile ini(path, "[Track1]\nSequence=1,2\n");
    EXPECT_EQ(ini.ReadString("track1", "SEQUENCE", "none"), "1,2");
    EXPECT_EQ(TIniFile(path).ReadString("Track1", "Sequence", "none"), "3");
    // A write goes to the file, and the text is the file as written.
    ini.WriteString("Track1", "Enable", "0");
    EXPECT_EQ(ini.ReadString("Track1", "Enable", "1"), "0");
    EXPECT_EQ(ini.ReadString("Track1", "Sequence", "none"), "3");
    EXPECT_EQ(TIniFile(path).ReadString("Track1", "Enable", "1"), "0");
}

} // namespace
