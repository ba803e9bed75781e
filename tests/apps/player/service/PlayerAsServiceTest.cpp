// lumistep-player run as its service runs it: as an account of its own, in a
// plain locale, in a network namespace of its own (so that a player which fell
// back to the file's default address could reach no machine): what it makes of
// a settings file it cannot read, of numbers written in any locale, and of a
// sequence too long for the file.
#include "tests/support/TestWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The account the service's made-up user stands for.
constexpr char OtherUser[] = "65534";

// Why the player cannot be run here as the service runs it, or nothing.
QString WhyNotAsTheService()
{
    if (geteuid() != 0)
        return QStringLiteral("running as another user needs the superuser");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), {QStringLiteral("--net"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        return QStringLiteral("no network namespace of its own can be made here (unshare --net: %1)")
            .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed() + probe.errorString());
    return {};
}

// The first folder on the way to path that other users cannot enter, or nothing.
QString FolderOthersCannotEnter(const QString &path)
{
    for (QDir dir(path);; ) {
        struct stat status{};
        if (stat(QFile::encodeName(dir.path()).constData(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
            return dir.path();
        if (dir.isRoot() || !dir.cdUp())
            return {};
    }
}

class PlayerAsService : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString why = WhyNotAsTheService();
        if (!why.isEmpty())
            GTEST_SKIP() << "the player is not run as its service runs it: " << why.toStdString();
        ASSERT_TRUE(FRoot.isValid());
        ASSERT_TRUE(FProgram.isValid());
        // The other user may not reach the checkout (a clone in /root): it runs a
        // copy of the player from a folder of its own, which a case may not close.
        ASSERT_EQ(chmod(QFile::encodeName(FProgram.path()).constData(), 0755), 0);
        const QString closed = FolderOthersCannotEnter(FProgram.path());
        if (!closed.isEmpty())
            GTEST_SKIP() << "the player is not run as its service runs it: other users cannot enter " << closed.toStdString()
                         << ", which holds the temporary folder (set TMPDIR to one they can)";
        ASSERT_TRUE(QFile::copy(QStringLiteral(LUMISTEP_PLAYER_PATH), PlayerPath()));
        ASSERT_EQ(chmod(QFile::encodeName(PlayerPath()).constData(), 0755), 0);
        ASSERT_TRUE(QDir(FRoot.path()).mkdir("show"));
        // Open to the other user; each case closes what it needs closed.
        ASSERT_EQ(chmod(QFile::encodeName(FRoot.path()).constData(), 0755), 0);
        ASSERT_EQ(chmod(QFile::encodeName(Folder()).constData(), 0755), 0);
    }

    void TearDown() override
    {
        chmod(QFile::encodeName(FRoot.path()).constData(), 0755);
        if (FPlayer.state() != QProcess::NotRunning) {
            FPlayer.kill();
            FPlayer.waitForFinished(5000);
        }
    }

    QString PlayerPath() const { return FProgram.filePath("lumistep-player"); }
    QString Folder() const { return FRoot.filePath("show"); }
    QString IniPath() const { return FRoot.filePath("show/Lumistep.ini"); }

    void WriteSettings(const QByteArray &text, mode_t mode = 0644)
    {
        QFile file(IniPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        ASSERT_EQ(chmod(QFile::encodeName(IniPath()).constData(), mode), 0);
    }

    // Starts the player in a new network namespace, as the other user, with only
    // the environment a unit gives it and lang as its locale.
    void Start(const QStringList &arguments, const QString &lang = QStringLiteral("C.UTF-8"))
    {
        FOutput.clear();
        FPlayer.setProcessEnvironment(QProcessEnvironment());
        QObject::connect(&FPlayer, &QProcess::readyReadStandardOutput, [this] { FOutput += FPlayer.readAllStandardOutput(); });
        FPlayer.start(QStringLiteral("/usr/bin/unshare"),
                      QStringList{"--net", "setpriv", QStringLiteral("--reuid=") + OtherUser, QStringLiteral("--regid=") + OtherUser,
                                  "--clear-groups", "env", "-i", "PATH=/usr/bin:/bin", "LANG=" + lang,
                                  PlayerPath(), "--dir", Folder()}
                          + arguments);
        ASSERT_TRUE(FPlayer.waitForStarted(10000));
    }

    // Waits for the end of the player: its exit code, or -1 when it did not end
    // normally within timeoutMs.
    int WaitForEnd(int timeoutMs = 10000)
    {
        const bool ended = WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, timeoutMs);
        FOutput += FPlayer.readAllStandardOutput();
        FErrors = QString::fromUtf8(FPlayer.readAllStandardError());
        if (!ended || FPlayer.exitStatus() != QProcess::NormalExit)
            return -1;
        return FPlayer.exitCode();
    }

    bool WaitForOutput(const QString &text, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return Output().contains(text); }, timeoutMs);
    }

    QString Output() const { return QString::fromUtf8(FOutput); }
    std::string Said() const { return (Output() + FErrors).toStdString(); }

    QTemporaryDir FRoot;
    QTemporaryDir FProgram;
    QProcess FPlayer;
    QByteArray FOutput;
    QString FErrors;
};

// A show of one track with the switch's default address: a player that played it
// would try to reach 192.168.1.10.
constexpr char DefaultAddressShow[] = "[Track1]\nSequence=1,1\n";

TEST_F(PlayerAsService, ASettingsFileItCannotReadEndsWithStatusTwo)
{
    const struct
    {
        const char *name;
        std::function<void()> arrange;
        QString reason;
    } cases[] = {
        {"a file only its owner may read", [&] { WriteSettings(DefaultAddressShow, 0600); }, QStringLiteral("Permission denied")},
        {"a folder in its place", [&] { QFile::remove(IniPath()); QDir(Folder()).mkdir("Lumistep.ini"); },
         QStringLiteral("Is a directory")},
        {"a folder on the way that others cannot enter",
         [&] {
             QDir(IniPath()).removeRecursively();
             WriteSettings(DefaultAddressShow);
             chmod(QFile::encodeName(FRoot.path()).constData(), 0700);
         },
         QStringLiteral("Permission denied")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        Start({"--duration", "2"});
        EXPECT_EQ(WaitForEnd(), 2) << Said();
        EXPECT_EQ(FErrors, QStringLiteral("lumistep-player: ") + IniPath() + QStringLiteral(": ") + c.reason + QLatin1Char('\n'))
            << Said();
        EXPECT_EQ(Output(), QString()) << Said();
        FPlayer.disconnect();
    }
}

TEST_F(PlayerAsService, AFileThatBecameUnreadableIsReportedAtHangUpAndTheShowPlaysOn)
{
    WriteSettings("[9258]\nAddress=127.0.0.1:9\n[Track1]\nSequence=1,1\n");
    Start({});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("playing "))) << Said();
    WriteSettings(DefaultAddressShow, 0600);
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    ASSERT_TRUE(WaitForOutput(QStringLiteral("\nsettings not read again, the show plays on as it was: ") + IniPath()
                              + QStringLiteral(": Permission denied\n")))
        << Said();
    ::kill(pid_t(FPlayer.processId()), SIGTERM);
    EXPECT_EQ(WaitForEnd(), 0) << Said();
    EXPECT_FALSE(Output().contains(QStringLiteral("settings read again"))) << Said();
    EXPECT_FALSE(Output().contains(QStringLiteral("192.168.1.10"))) << Said();
}

TEST_F(PlayerAsService, PlaysNumbersWrittenUnderAnyLocaleAndWarnsOfACutSequence)
{
    QByteArray longSequence = "1.25";
    for (int i = 1; i < 410; ++i)
        longSequence += ",1.25";
    const struct
    {
        const char *name;
        QByteArray sequence;
        QString lang;
        QString played;
        QString warning; // empty: none
    } cases[] = {
        {"written under a comma locale, played under C", "\"0,5\",\"1,5\"", "C.UTF-8", "track 1 2 steps in 2 s", {}},
        {"written under a point locale, played under a comma one", "0.5,1.5", "de_DE.UTF-8", "track 1 2 steps in 2 s", {}},
        {"410 hand-written steps", longSequence, "C.UTF-8", "track 1 410 steps in 512.25 s",
         QStringLiteral("\nwarning: ") + FRoot.filePath("show/Lumistep.ini")
             + QStringLiteral(": track 1: the sequence is longer than 2047 characters and was cut: 410 of its 410 steps "
                              "read, the last of them cut short\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // All four tracks named: the file's own warnings only.
        WriteSettings("[9258]\nAddress=127.0.0.1:9\n[Track1]\nSequence=" + c.sequence + "\n[Track2]\n[Track3]\n[Track4]\n");
        Start({"--duration", "0.5"}, c.lang);
        EXPECT_EQ(WaitForEnd(), 0) << Said();
        EXPECT_TRUE(Output().startsWith(QStringLiteral("playing "))) << Said();
        EXPECT_TRUE(Output().contains(c.played)) << Said();
        if (c.warning.isEmpty()) {
            EXPECT_FALSE(Output().contains(QStringLiteral("warning"))) << Said();
        } else {
            EXPECT_TRUE(Output().contains(c.warning)) << Said();
        }
        FPlayer.disconnect();
    }
}

} // namespace
