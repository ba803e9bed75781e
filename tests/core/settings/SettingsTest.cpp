// The settings file on disk: defaults, flags and quantum as read, the read-only
// gates of the save, the layout of a saved file, and a failed write.
#include "settings/Settings.h"

#include "common/BuildConfig.h"
#include "common/Errors.h"
#include "tests/settings/NewFileText.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    void Write(const QByteArray &text)
    {
        QFile file(FPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    QByteArray Read() const
    {
        QFile file(FPath);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    static TSaveState ChangedState()
    {
        TSaveState state;
        state.AddressText = "10.0.0.9";
        for (auto &track : state.Tracks)
            track = {false, true, "2,3"};
        return state;
    }

    QTemporaryDir FDir;
    QString FPath = SettingsPath(FDir.path());
    TIniFile FIni{FPath};
};

TEST_F(SettingsFile, DefaultsWithoutAFile)
{
    EXPECT_EQ(FPath, QDir::toNativeSeparators(FDir.path() + "/Lumistep.ini"));
    const TDeviceSettings device = ReadDeviceSettings(FIni, '.');
    EXPECT_EQ(device.Address, "192.168.1.10");
    EXPECT_EQ(device.UserID, "admin");
    EXPECT_EQ(device.Password, LUMISTEP_DEFAULT_PASSWORD);
    EXPECT_EQ(device.UnitTime, 0.5);
    for (int i = 0; i < 4; ++i) {
        const TTrackSettings track = ReadTrackSettings(FIni, i, '.');
        EXPECT_TRUE(track.Enable);
        EXPECT_FALSE(track.Invert);
        EXPECT_EQ(track.Sequence, "");
    }
    EXPECT_FALSE(QFile::exists(FPath));
}

TEST_F(SettingsFile, ReadsKeysInAnyLetterCase)
{
    Write("[9258]\naddress=10.0.0.1\nID=op\nPASSWORD=87654321\n[TRACK2]\nENABLE=0\nsequence=1,2\n");
    const TDeviceSettings device = ReadDeviceSettings(FIni, '.');
    EXPECT_EQ(device.Address, "10.0.0.1");
    EXPECT_EQ(device.UserID, "op");
    EXPECT_EQ(device.Password, "87654321");
    const TTrackSettings track = ReadTrackSettings(FIni, 1, '.');
    EXPECT_FALSE(track.Enable);
    EXPECT_EQ(track.Sequence, "1,2");
}

TEST_F(SettingsFile, ReadsFlags)
{
    const struct
    {
        QByteArray text;
        QChar separator;
        bool enable;
        bool invert;
    } cases[] = {
        {"0", '.', false, false},
        {"2", '.', true, true},
        {"-1", '.', true, true},
        {" 1 ", '.', true, true},
        {"true", '.', true, true},
        {"TRUE", '.', true, true},
        {"False", '.', false, false},
        {"yes", '.', true, false},
        {"", '.', true, false},
        {"0.0", '.', false, false},
        {"0.0", ',', true, false},
        {"0,0", ',', false, false},
        {".", '.', false, false},
        {" -. ", '.', false, false},
        {".e5", '.', false, false},
        {",", ',', false, false},
        {".", ',', true, false},
    };
    for (const auto &c : cases) {
        Write("[Track3]\nEnable=" + c.text + "\nInvert=" + c.text + "\n");
        const TTrackSettings track = ReadTrackSettings(FIni, 2, c.separator);
        EXPECT_EQ(track.Enable, c.enable) << c.text.toStdString() << " with " << char(c.separator.unicode());
        EXPECT_EQ(track.Invert, c.invert) << c.text.toStdString() << " with " << char(c.separator.unicode());
    }
}

TEST_F(SettingsFile, ReadsAPositiveQuantumOrHalfASecond)
{
    const struct
    {
        QByteArray text;
        QChar separator;
        double unitTime;
    } cases[] = {
        {"0.25", '.', 0.25},
        {"  0.25\t", '.', 0.25},
        {"2", '.', 2.0},
        {"abc", '.', 0.5},
        {"", '.', 0.5},
        {"0.25", ',', 0.5},
        {"0,25", ',', 0.25},
        {"0", '.', 0.5},
        {"-1", '.', 0.5},
        {"1e999", '.', 0.5},
    };
    for (const auto &c : cases) {
        Write("[9258]\nUnitTime=" + c.text + "\n");
        EXPECT_EQ(ReadDeviceSettings(FIni, c.separator).UnitTime, c.unitTime) << c.text.toStdString();
    }
}

TEST_F(SettingsFile, CutsLongValuesAt2047Characters)
{
    Write("[Track1]\nSequence=" + QByteArray(3000, '1') + "\n");
    EXPECT_EQ(ReadTrackSettings(FIni, 0, '.').Sequence, QString(2047, u'1'));
}

TEST_F(SettingsFile, FirstSaveWritesAddressAndTracksOnly)
{
    TSaveState state;
    state.AddressText = "192.168.1.20";
    state.Tracks[1] = {false, true, "0.5,1.5"};
    ASSERT_TRUE(SaveSettings(FIni, FDir.path(), state));
    EXPECT_EQ(Read().toStdString(), NewFileText("[9258]\nAddress=192.168.1.20\n"
                                                "\n[Track1]\nEnable=1\nInvert=0\nSequence=\n"
                                                "\n[Track2]\nEnable=0\nInvert=1\nSequence=0.5,1.5\n"
                                                "\n[Track3]\nEnable=1\nInvert=0\nSequence=\n"
                                                "\n[Track4]\nEnable=1\nInvert=0\nSequence=\n")
                                        .toStdString());
    // Nothing but the settings file: no temporary file stays behind.
    EXPECT_EQ(QDir(FDir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"Lumistep.ini"});
}

TEST_F(SettingsFile, SaveWithoutAddressKeepsTheStoredOne)
{
    TSaveState state;
    ASSERT_TRUE(SaveSettings(FIni, FDir.path(), state));
    EXPECT_FALSE(Read().contains("9258"));

    Write("[9258]\nAddress=10.0.0.5\n");
    ASSERT_TRUE(SaveSettings(FIni, FDir.path(), state));
    EXPECT_EQ(ReadDeviceSettings(FIni, '.').Address, "10.0.0.5");
}

TEST_F(SettingsFile, SaveKeepsEverythingElseOfTheFile)
{
    Write("; Lumistep settings\r\n"
          "[Track2]\r\n"
          "Sequence = 9\r\n"
          "Colour=red\r\n"
          "Enable=1\r\n"
          "\r\n"
          "[9258]\r\n"
          "ID=op\r\n"
          "Password=87654321\r\n"
          "UnitTime=0.25\r\n"
          "Note=caf\xE9\r\n"
          "Address=10.0.0.1\r\n");
#ifndef _WIN32
    ASSERT_EQ(chmod(QFile::encodeName(FPath).constData(), 0640), 0);
#endif

    ASSERT_TRUE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_EQ(Read().toStdString(), "; Lumistep settings\r\n"
                                    "[Track2]\r\n"
                                    "Sequence = 2,3\r\n"
                                    "Colour=red\r\n"
                                    "Enable=0\r\n"
                                    "Invert=1\r\n"
                                    "\r\n"
                                    "[9258]\r\n"
                                    "ID=op\r\n"
                                    "Password=87654321\r\n"
                                    "UnitTime=0.25\r\n"
                                    "Note=caf\xE9\r\n"
                                    "Address=10.0.0.9\r\n"
                                    "\r\n[Track1]\r\nEnable=0\r\nInvert=1\r\nSequence=2,3\r\n"
                                    "\r\n[Track3]\r\nEnable=0\r\nInvert=1\r\nSequence=2,3\r\n"
                                    "\r\n[Track4]\r\nEnable=0\r\nInvert=1\r\nSequence=2,3\r\n");
#ifndef _WIN32
    // Windows files have no POSIX mode to carry over.
    struct stat status{};
    ASSERT_EQ(stat(QFile::encodeName(FPath).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
#endif
}

TEST_F(SettingsFile, CommaSequenceKeepsItsQuotes)
{
    TSaveState state;
    state.Tracks[0].Sequence = "\"1,0\",\"2,5\"";
    ASSERT_TRUE(SaveSettings(FIni, FDir.path(), state));
    EXPECT_EQ(ReadTrackSettings(FIni, 0, ',').Sequence, "\"1,0\",\"2,5\"");
}

TEST_F(SettingsFile, ReadOnlyKeySavesOnlyOnExactlyZero)
{
    const struct
    {
        QByteArray line;
        bool saves;
    } cases[] = {
        {"", true}, // no key: "0"
        {"ReadOnly=0", true},
        {"ReadOnly= 0 ", true}, // the blanks around a value are not part of it
        {"readonly=0", true},
        {"ReadOnly=1", false},
        {"ReadOnly=", false},
        {"ReadOnly=00", false},
        {"ReadOnly=0.0", false},
        {"ReadOnly=no", false},
    };
    for (const auto &c : cases) {
        const QByteArray before = "[INIfile]\n" + c.line + "\n[9258]\nAddress=10.0.0.1\n";
        Write(before);
        EXPECT_EQ(SaveSettings(FIni, FDir.path(), ChangedState()), c.saves) << c.line.toStdString();
        EXPECT_EQ(Read() != before, c.saves) << c.line.toStdString();
    }
}

// A file's and a folder's POSIX modes, as the read-only gates read them: Windows
// has neither the modes nor a folder that is closed to new files by them.
#ifndef _WIN32
TEST_F(SettingsFile, ReadOnlyFileOrFolderIsLeftAlone)
{
    const QByteArray before = "[Track1]\nEnable=1\n";
    const QByteArray dir = QFile::encodeName(FDir.path());
    const QByteArray file = QFile::encodeName(FPath);

    Write(before);
    ASSERT_EQ(chmod(file.constData(), 0444), 0);
    EXPECT_FALSE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_EQ(Read(), before);

    ASSERT_EQ(chmod(file.constData(), 0644), 0);
    ASSERT_EQ(chmod(dir.constData(), 0555), 0);
    EXPECT_FALSE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_EQ(Read(), before);
    ASSERT_EQ(chmod(dir.constData(), 0755), 0);
}

TEST_F(SettingsFile, WritableFileInAFolderClosedToNewFilesIsSaved)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser creates files in any folder";
    Write("[Track1]\nEnable=1\n");
    const QByteArray dir = QFile::encodeName(FDir.path());
    // Not read-only (the group may write), but this user cannot add a file.
    ASSERT_EQ(chmod(dir.constData(), 0575), 0);
    const auto reopen = qScopeGuard([&dir] { chmod(dir.constData(), 0755); });
    EXPECT_TRUE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_TRUE(Read().contains("Enable=0")) << Read().toStdString();
}

TEST_F(SettingsFile, ReadOnlyMeansNoWriteBitAtAll)
{
    const struct
    {
        mode_t mode;
        bool readOnly;
    } cases[] = {
        {0444, true}, {0555, true}, {0000, true}, {0644, false}, {0464, false}, {0446, false},
    };
    Write("");
    const QByteArray file = QFile::encodeName(FPath);
    for (const auto &c : cases) {
        ASSERT_EQ(chmod(file.constData(), c.mode), 0);
        EXPECT_EQ(IsReadOnlyPath(FPath), c.readOnly) << std::oct << c.mode;
    }
    EXPECT_TRUE(IsReadOnlyPath(FDir.filePath("missing")));
    EXPECT_TRUE(IsExistingFile(FPath));
    EXPECT_FALSE(IsExistingFile(FDir.path()));
    EXPECT_FALSE(IsExistingFile(FDir.filePath("missing")));
}
#endif

#ifdef _WIN32
// Windows: a file with the read-only attribute (Explorer's "Read-only" box) is
// left alone; a folder with it takes the file, as Windows lets it.
TEST_F(SettingsFile, ReadOnlyAttributeKeepsTheFileButNotTheFolder)
{
    const QByteArray before = "[Track1]\nEnable=1\n";
    const std::wstring file = QDir::toNativeSeparators(FPath).toStdWString();
    const std::wstring dir = QDir::toNativeSeparators(FDir.path()).toStdWString();
    const auto writable = qScopeGuard([&] {
        ::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_DIRECTORY);
    });
    Write(before);
    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_TRUE(IsReadOnlyPath(FPath));
    EXPECT_FALSE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_EQ(Read(), before);

    ASSERT_TRUE(::SetFileAttributesW(file.c_str(), FILE_ATTRIBUTE_NORMAL));
    ASSERT_TRUE(::SetFileAttributesW(dir.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(IsReadOnlyPath(FDir.path()));
    EXPECT_TRUE(SaveSettings(FIni, FDir.path(), ChangedState()));
    EXPECT_TRUE(Read().contains("Enable=0")) << Read().toStdString();
}
#endif

TEST_F(SettingsFile, FailedWriteThrowsWithThePath)
{
    ASSERT_TRUE(QDir().mkpath(FPath)); // a folder where the file should be
    try {
        SaveSettings(FIni, FDir.path(), ChangedState());
        FAIL() << "no error";
    } catch (const ELumistepError &error) {
        EXPECT_EQ(error.Message(), FPath + QString::fromUtf8(" に書き込めません"));
    }
}

} // namespace
