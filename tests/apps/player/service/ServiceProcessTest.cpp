// lumistep-player as systemd runs it, against a switch on 127.0.0.1: what it
// says through NOTIFY_SOCKET, --check, its lines in the journal, and the
// password from the credentials folder.
#include "tests/player/NotifySocket.h"
#include "tests/player/PlayerProcess.h"

#include <QDir>
#include <QScopeGuard>
#include <QTcpServer>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs the player as a separate process and judges it from outside: by its output and exit code,
// the messages it sends to a socket and the requests that reach a test switch. The order of
// preparation matters: the switch's replies and any credentials are set up and the settings
// written before the player starts, so that they are there for its first request. The --check runs
// end by themselves and must leave the switch's request count at 0. Joined puts the socket's
// messages on one line for the failure texts.
QString Joined(const QStringList &messages)
{
    return messages.join(QStringLiteral(" | "));
}

TEST_F(PlayerProcess, ItTellsSystemdWhenItIsReadyHowTheSwitchIsWhenItReloadsAndStops)
{
    TNotifySocket socket;
    ASSERT_FALSE(socket.Path().isEmpty());
    TTestSwitch device;
    // Set before the player starts, so that the very first request fails and the counts below
    // begin at 1 request, 1 failed.
    device.SetFailure("HTTP/1.0 500 Internal Server Error");
    WriteSettings(HourLongShow(device.Address()));
    Start({}, {"NOTIFY_SOCKET=" + socket.Path()});

    // Ready once the first request is on its way, with the status set before.
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("READY=1"))) << Joined(socket.Messages()).toStdString();
    EXPECT_TRUE(socket.Messages().first().startsWith(QStringLiteral("STATUS=playing; "))) << Joined(socket.Messages()).toStdString();
    ASSERT_TRUE(socket.WaitForMatch(QStringLiteral("^STATUS=playing; switch not answering since [0-9:]{8}; 1 request, 1 failed$")))
        << Joined(socket.Messages()).toStdString();
    // The switch answers again at the next try, a second later.
    device.SetFailure({});
    // The second request succeeds, so the total grows to 2 while the failed count stays at 1.
    ASSERT_TRUE(socket.WaitForMatch(QStringLiteral("^STATUS=playing; switch answering since [0-9:]{8}; 2 requests, 1 failed$")))
        << Joined(socket.Messages()).toStdString();

    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    // The READY=1 of the start is already among the messages, so the wait is for a second one,
    // which ends the reload. SIGTERM sent before it could cut the reload short.
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("READY=1"), 2)) << Joined(socket.Messages()).toStdString();
    qint64 elapsedMs = 0;
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
    // The result isn't asserted here: a missing message shows up in the two comparisons below,
    // which print or compare all that arrived.
    socket.WaitFor(QStringLiteral("STOPPING=1"));

    // Pure status messages depend on timing, so they are left out, and of the others just the
    // first line is kept: "STOPPING=1\nSTATUS=stopping: SIGTERM" becomes "STOPPING=1". What
    // remains is the exact order of the state changes.
    QStringList told;
    for (const QString &message : socket.Messages()) {
        if (!message.startsWith(QStringLiteral("STATUS=")))
            told.append(message.section(QLatin1Char('\n'), 0, 0));
    }
    // Not watched (no WATCHDOG_USEC): no pings.
    EXPECT_EQ(told, (QStringList{"READY=1", "RELOADING=1", "READY=1", "STOPPING=1"})) << Joined(socket.Messages()).toStdString();
    EXPECT_EQ(socket.Messages().last(), QStringLiteral("STOPPING=1\nSTATUS=stopping: SIGTERM"));
}

TEST_F(PlayerProcess, CheckSaysWhatWouldBePlayedAndSendsNothing)
{
    TTestSwitch device;
    WriteSettings(HourLongShow("admin:Secret99@" + device.Address()));
    // Compared as plain text, since the path and the address contain dots that a pattern would
    // take for any character. Only the part after it is matched as a pattern.
    const QString head = QStringLiteral("settings: ") + FDir.filePath(QStringLiteral("Lumistep.ini")) + QStringLiteral("\nswitch: ")
        + device.Address()
        + QStringLiteral(", password from the settings file\n"
                         "track 1 2 steps in 7200 s\ntrack 2 1 step in 3600 s inverted\ntrack 3 not played\ntrack 4 2 steps in 3601 s\n");
    // One line of the schedule's listing, such as "Sat 2024-06-01 17:00 to 23:30  17:00-23:30";
    // the case below repeats it as a group.
    const QString window = QStringLiteral("[A-Z][a-z]{2} \\d{4}-\\d\\d-\\d\\d 17:00 to 23:30  17:00-23:30\n");
    // The page's port, held as the show that a reload checks holds it.
    QTcpServer page;
    // Port 0 lets the system choose a free port. The listener lives until the end of the test, so
    // the port is still taken when the last case names it.
    ASSERT_TRUE(page.listen(QHostAddress::LocalHost, 0));
    const QString port = QString::number(page.serverPort());
    const struct
    {
        const char *name;
        QStringList arguments;
        QString rest; // what follows the tracks, as a pattern
    } cases[] = {
        {"from the start", {}, QStringLiteral("anchor: the start\nthe show can be played\n")},
        {"aligned",
         {"--align", "60"},
         QStringLiteral("anchor: 1970-01-01T00:00:00Z \\(the same for every player with --align\\), sending from the next "
                        "multiple of 60 s\nthe show can be played\n")},
        // A week of windows (today's, unless it is over).
        {"a schedule",
         {"--schedule", "17:00-23:30"},
         QStringLiteral("anchor: the start of each window\nwindows of the next 7 days \\(local time UTC\\):\n(") + window
             + QStringLiteral("){6,7}the show can be played\n")},
        {"a page on a port in use", {"--http", "127.0.0.1:" + port},
         QStringLiteral("anchor: the start\npage: on 127.0.0.1 port ") + port + QStringLiteral("\nthe show can be played\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TRun check = RunToEnd(QStringList{"--check"} + c.arguments);
        EXPECT_EQ(check.ExitCode, 0);
        const QString &out = check.Out;
        EXPECT_TRUE(out.startsWith(head)) << out.toStdString();
        // \A and \z make the pattern cover the whole rest, so an extra line before or after fails
        // the test; $ would also accept a position before a final newline.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("\\A") + c.rest + QStringLiteral("\\z")).match(out.mid(head.size())).hasMatch())
            << out.toStdString();
        EXPECT_FALSE(out.contains(QStringLiteral("Secret99")));
        EXPECT_TRUE(check.Err.isEmpty()) << check.Err.toStdString();
    }
    // Asked once after the loop, so it covers all the check runs together.
    EXPECT_EQ(device.RequestCount(), 0);
}

// The device and inode number of a file, as JOURNAL_STREAM gives them.
QString DeviceAndInode(const QString &path)
{
    struct stat status {};
    // An empty result means "not set" in the table below, so a file must exist before its numbers
    // are taken.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    return QStringLiteral("%1:%2").arg(quint64(status.st_dev)).arg(quint64(status.st_ino));
}

TEST_F(PlayerProcess, TroubleAndErrorsCarryTheJournalsPrioritiesOnlyWhenTheOutputIsTheJournal)
{
    TTestSwitch device;
    device.SetFailure("HTTP/1.0 500 Internal Server Error");
    FOutputFile = FDir.filePath(QStringLiteral("output"));
    const QString elsewhere = FDir.filePath(QStringLiteral("elsewhere"));
    // Both files are created before the table is filled, because their inode numbers go into it.
    // The player's output must then go to this same file for the numbers to match.
    for (const QString &path : {FOutputFile, elsewhere}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const struct
    {
        const char *name;
        QString journalStream; // empty: not set
        bool journal;
    } cases[] = {
        {"a terminal or a pipe", {}, false},
        {"the journal", DeviceAndInode(FOutputFile), true},
        {"started from a service whose output was the journal", DeviceAndInode(elsewhere), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList environment = c.journalStream.isEmpty() ? QStringList{} : QStringList{"JOURNAL_STREAM=" + c.journalStream};
        // <4> and <3> are the syslog levels for warning and error, which the journal reads from
        // the start of a line.
        const QString warning = c.journal ? QStringLiteral("<4>") : QString();
        const QString error = c.journal ? QStringLiteral("<3>") : QString();

        // Written anew in each round, since the second half of the round before removed the file.
        WriteSettings(HourLongShow(device.Address()));
        Start({}, environment);
        ASSERT_TRUE(WaitForOutput(QStringLiteral("switch not answering"))) << Output().toStdString();
        qint64 elapsedMs = 0;
        EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
        const QString out = Output();
        EXPECT_TRUE(out.startsWith(QStringLiteral("playing "))) << out.toStdString();
        // The newline ties the prefix to the start of the line. With an empty prefix the test also
        // proves that there is none: "\n<4>switch" doesn't contain "\nswitch".
        EXPECT_TRUE(out.contains(QStringLiteral("\n") + warning + QStringLiteral("switch not answering since "))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("\nstopping: SIGTERM\n"))) << out.toStdString();
        // The same process object is started again, so connections to its signals from this run
        // are dropped first.
        FPlayer.disconnect();

        // Without its settings the player ends by itself with code 2, which gives an error line to
        // look at.
        QFile::remove(FDir.filePath(QStringLiteral("Lumistep.ini")));
        Start({}, environment);
        ASSERT_TRUE(FPlayer.waitForFinished(10000));
        EXPECT_EQ(FPlayer.exitCode(), 2);
        EXPECT_TRUE(Output().startsWith(error + QStringLiteral("lumistep-player: ") + FDir.filePath(QStringLiteral("Lumistep.ini"))
                                        + QStringLiteral(": no such file\n")))
            << Output().toStdString();
        FPlayer.disconnect();
    }
}

TEST_F(PlayerProcess, ThePasswordAmongTheCredentialsIsTheOneSent)
{
    TTestSwitch device;
    QTemporaryDir credentials;
    ASSERT_TRUE(credentials.isValid());
    QFile password(credentials.filePath(QStringLiteral("password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly) && password.write("Cred-Pass 1\n") > 0);
    // Closing flushes the buffered text to disk, which must happen before the player reads it.
    password.close();
    // The switch asks for the login; the file's password is in its Password key
    // and in the address, and neither goes out.
    device.Server().AddReply("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"9258\"\r\n\r\n");
    WriteSettings(HourLongShow("admin:Secret99@" + device.Address()));
    Start({}, {"CREDENTIALS_DIRECTORY=" + credentials.path()});
    ASSERT_TRUE(WaitForRequests(device, 2)) << Output().toStdString();
    // The second request, the one after the 401. The wait above makes sure that index 1 exists.
    const QByteArray request = device.Server().Requests().at(1);
    // The user name comes from the address and the password from the credentials file, without the
    // file's final newline but with its inner space.
    EXPECT_TRUE(request.contains("\r\nAuthorization: Basic " + QByteArray("admin:Cred-Pass 1").toBase64() + "\r\n")) << request.toStdString();
}

// systemctl reload runs the check in a mount namespace of its own, where the
// credentials may be hidden (systemd 252 hides them from the first ExecReload=
// process). Here a stand-in for the running show sees the credentials folder in
// its own mount namespace, and the check's is empty.
TEST_F(PlayerProcess, TheReloadsCheckReadsTheCredentialsWhereTheRunningShowSeesThem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a mount namespace for the stand-in show needs the superuser";
    QTemporaryDir credentials;
    ASSERT_TRUE(credentials.isValid());
    QProcess show;
    // Runs on every way out, skips and failed assertions included, and before the process object
    // is destroyed. Closing the input gives cat its end of file; kill is for when that isn't
    // enough.
    const auto end = qScopeGuard([&] {
        show.closeWriteChannel();
        if (!show.waitForFinished(5000)) {
            show.kill();
            show.waitForFinished(5000);
        }
    });
    // The folder's path is the argument after the script, so the shell sees it as $0. Private
    // propagation keeps the tmpfs out of the test's own namespace. "ready" is printed only once
    // both files are written, and exec lets cat take the shell's place, so the process stays alive
    // in that namespace until its input is closed.
    show.start(QStringLiteral("unshare"),
               {"--mount", "--propagation", "private", "sh", "-c",
                "mount -t tmpfs lumistep-credentials \"$0\" && printf Cred-Pass > \"$0/password\" && "
                "printf Page-Pass > \"$0/http-password\" && echo ready && exec cat",
                credentials.path()});
    if (!show.waitForReadyRead(10000) || !show.readAllStandardOutput().startsWith("ready"))
        GTEST_SKIP() << "no mount namespace of its own can be made here: " << show.readAllStandardError().toStdString();
    // Proves that the files can't be seen from here, so a check that finds them got them by way of
    // the show's process.
    ASSERT_TRUE(QDir(credentials.path()).isEmpty());

    TTestSwitch device;
    WriteSettings(HourLongShow("admin:Secret99@" + device.Address()));
    const struct
    {
        const char *name;
        bool mainPid; // $MAINPID names the show, as systemd sets it for ExecReload=
        int exitCode;
        QString said;
    } cases[] = {
        {"told the show's process", true, 0, QStringLiteral("password from the credential")},
        {"on its own", false, 2, QStringLiteral("it needs a password")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QProcess check;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), credentials.path());
        // Both cases name the same credentials folder and differ only in MAINPID. It is removed in
        // the second in case the test's own environment has it.
        if (c.mainPid)
            env.insert(QStringLiteral("MAINPID"), QString::number(show.processId()));
        else
            env.remove(QStringLiteral("MAINPID"));
        check.setProcessEnvironment(env);
        check.start(QStringLiteral(LUMISTEP_PLAYER_PATH), {"--check", "--dir", FDir.path(), "--http", "0.0.0.0:0"});
        ASSERT_TRUE(check.waitForFinished(10000));
        const QString said = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        EXPECT_EQ(check.exitCode(), c.exitCode) << said.toStdString();
        EXPECT_TRUE(said.contains(c.said)) << said.toStdString();
        // "Pass" is common to both credentials, and the case-sensitive search doesn't trip over
        // the word "password" in the expected texts.
        EXPECT_FALSE(said.contains(QStringLiteral("Pass"))) << said.toStdString();
    }
    EXPECT_EQ(device.RequestCount(), 0);
}

} // namespace
