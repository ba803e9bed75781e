// The lumistep-player program against a scripted switch on 127.0.0.1: what it
// sends first, how it recovers from failed and contradicted commands, its
// back-off, its signals, what it refuses to play, its schedule file and the
// windows it lists, and its wait for a synchronised clock.
#include "player/service/ClockSync.h"
#include "tests/player/PlayerProcess.h"

#include <QDateTime>
#include <QDir>

namespace {

TEST_F(PlayerProcess, PlaysTheFileFromTheFirstRequestAndEndsAfterItsDuration)
{
    TTestSwitch device;
    // The address carries a login: it never shows in what the player says.
    WriteSettings(HourLongShow("admin:Secret99@" + device.Address()));
    Start({"--duration", "1.5", "--verbose"});
    ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, 15000)) << Output().toStdString();
    FOutput += FPlayer.readAllStandardOutput();
    EXPECT_EQ(FPlayer.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(FPlayer.exitCode(), 0);

    // One request for the played outlets; nothing more while the steps last.
    ASSERT_EQ(device.RequestCount(), 1) << Output().toStdString();
    EXPECT_EQ(device.RequestLine(0), QString::fromLatin1(FirstCommand));

    const QString out = Output();
    EXPECT_TRUE(out.startsWith(QStringLiteral("playing ") + FDir.filePath("Lumistep.ini") + QStringLiteral(" on ")
                               + device.Address() + QStringLiteral("; track 1 2 steps in 7200 s, track 2 1 step in 3600 s inverted, "
                                                                   "track 3 not played, track 4 2 steps in 3601 s; anchor ")))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\n\\S+ P60=1\\+P61=0\\+P63=1: done in [0-9.]+ ms, [0-9.]+ ms late; "
                                                               "switch reports P60=1,P61=0,P62=0,P63=1\n"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("stopping: the show has run for 1.5 s\n")));
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral(
        "\nsummary: requests 1, done 1, failed 0, dropped 0, abandoned 0, largest lateness [0-9.]+ ms\n$"))))
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("Secret99")));
}

TEST_F(PlayerProcess, AHandWrittenShowOfOneTrackSaysWhatTheOtherTracksPlay)
{
    TTestSwitch device;
    WriteSettings("[9258]\nAddress=" + device.Address().toUtf8() + "\n[Track1]\nSequence=3600\n");
    Start({"--duration", "0.5"});
    ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, 15000)) << Output().toStdString();
    FOutput += FPlayer.readAllStandardOutput();
    EXPECT_EQ(FPlayer.exitCode(), 0);

    // Right after the line that starts the show, once.
    const QString warning = QStringLiteral("warning: ") + FDir.filePath("Lumistep.ini")
                            + QStringLiteral(": no [Track2], [Track3], [Track4]; tracks 2, 3, 4 play "
                                             "the defaults: enabled, not inverted, 8 steps of 1 s");
    const QStringList lines = Output().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 2) << Output().toStdString();
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("playing "))) << lines[0].toStdString();
    EXPECT_EQ(lines[1], warning);
    EXPECT_EQ(Output().count(QStringLiteral("the defaults")), 1) << Output().toStdString();

    // --check says the same, before anything is played.
    const TRun check = RunToEnd({"--check"});
    EXPECT_EQ(check.ExitCode, 0);
    EXPECT_TRUE(check.Out.split(QLatin1Char('\n')).contains(warning)) << check.Out.toStdString();
}

TEST_F(PlayerProcess, FailedCommandsAreSentAgainAfterARestThatDoubles)
{
    TTestSwitch device;
    device.Server().AddReply("HTTP/1.0 500 Internal Server Error\r\n\r\n");
    device.Server().AddReply(TScriptedReply{{}, 0, true}); // says nothing: closed after 300 ms
    WriteSettings(HourLongShow(device.Address()));
    Start({"--verbose"});

    // Every try sets every played outlet: after a failure nothing is known.
    ASSERT_TRUE(WaitForRequests(device, 3, 15000)) << Output().toStdString();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(device.RequestLine(i), QString::fromLatin1(FirstCommand)) << i;
    // 1 s after the first failure, 2 s after the second (which took its 300 ms).
    EXPECT_GE(device.GapMs(1), 1000);
    EXPECT_GE(device.GapMs(2), 2000 + 250);

    ASSERT_TRUE(WaitForOutput(QStringLiteral("switch answering again after [0-9.]+ s \\(2 failed requests\\)\n")))
        << Output().toStdString();
    const QString out = Output();
    EXPECT_TRUE(out.contains(QRegularExpression(QStringLiteral("\nswitch not answering since \\S+: HTTP 500 Internal Server Error\n"))))
        << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral(" P60=1+P61=0+P63=1: HTTP 500 Internal Server Error in ")));
    EXPECT_TRUE(out.contains(QStringLiteral(" P60=1+P61=0+P63=1: timed out, ")));
    // Trouble is said once when it starts, once when it ends.
    EXPECT_EQ(out.count(QStringLiteral("not answering")), 1);

    qint64 elapsedMs = 0;
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
    EXPECT_TRUE(Output().contains(QStringLiteral("summary: requests 3, done 1, failed 2, dropped 0, abandoned 0")))
        << Output().toStdString();
}

TEST_F(PlayerProcess, BackOffGrowsWhileTheSwitchFailsAndEndsWhenItAnswers)
{
    TTestSwitch device;
    device.SetFailure("HTTP/1.0 503 Service Unavailable");
    WriteSettings(HourLongShow(device.Address()));
    Start({});
    ASSERT_TRUE(WaitForRequests(device, 3, 20000)) << Output().toStdString();
    EXPECT_GE(device.GapMs(1), 1000);
    EXPECT_GE(device.GapMs(2), 2000);
    device.SetFailure({});
    // The next try (4 s later) finds it answering and sets every played outlet.
    ASSERT_TRUE(WaitForOutput(QStringLiteral("switch answering again after [0-9.]+ s \\(3 failed requests\\)\n"), 20000))
        << Output().toStdString();
    EXPECT_GE(device.GapMs(3), 4000);
    EXPECT_EQ(device.RequestLine(3), QString::fromLatin1(FirstCommand));
    // Without --verbose: one line when the trouble started, one when it ended.
    EXPECT_EQ(Output().count(QLatin1Char('\n')), 3) << Output().toStdString();
}

TEST_F(PlayerProcess, AReplyThatReportsAnotherStateIsCorrected)
{
    TTestSwitch device;
    // The switch takes the command but reports outlet 0 off.
    device.Server().AddReply(TTestSwitch::Ok("<html>P60=0,P61=0,P62=0,P63=1</html>"));
    WriteSettings(HourLongShow(device.Address()));
    Start({});
    ASSERT_TRUE(WaitForRequests(device, 2)) << Output().toStdString();
    EXPECT_EQ(device.RequestLine(0), QString::fromLatin1(FirstCommand));
    EXPECT_EQ(device.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=1 HTTP/1.0"));
}

TEST_F(PlayerProcess, RepliesThatShowNoSwitchTakingTheCommandAreFailures)
{
    const struct
    {
        const char *name;
        QByteArray reply; // the reply to the first three requests
        QString trouble;  // after "since <time>: "
    } cases[] = {
        {"a relay stuck off", TTestSwitch::Ok("<html>P60=0,P61=0,P62=0,P63=1</html>"),
         QStringLiteral("switch not taking commands since \\S+: outlet 1 stays off although switched on\n")},
        {"a web server of some other device", TTestSwitch::Ok("<html><body>It works!</body></html>"),
         QStringLiteral("switch not answering as a power switch since \\S+: the reply names no outlet: is %1 the power switch\\?\n")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTestSwitch device;
        for (int i = 0; i < 3; ++i)
            device.Server().AddReply(c.reply);
        WriteSettings(HourLongShow(device.Address()));
        FOutput.clear();
        Start({"--verbose"});
        // Then the switch takes its commands again.
        ASSERT_TRUE(WaitForOutput(QStringLiteral("switch answering again after [0-9.]+ s \\(\\d failed requests\\)\n"), 15000))
            << Output().toStdString();
        const QString trouble = c.trouble.contains(QLatin1String("%1")) ? c.trouble.arg(QRegularExpression::escape(device.Address())) : c.trouble;
        EXPECT_TRUE(Output().contains(QRegularExpression(QStringLiteral("\n") + trouble))) << Output().toStdString();
        // Said once, when it starts; each such request says why it failed.
        EXPECT_EQ(Output().count(QStringLiteral(" since ")), 1) << Output().toStdString();
        EXPECT_TRUE(Output().contains(QRegularExpression(QStringLiteral(": failed \\((outlet 1 stays|the reply names no outlet)"))))
            << Output().toStdString();
        // Not hammered: a rest after each failure, 1 s, then 2 s.
        ASSERT_EQ(device.RequestCount(), 4) << Output().toStdString();
        EXPECT_GE(device.GapMs(3), 2000);
        EXPECT_GE(device.GapMs(2), 1000);
        qint64 elapsedMs = 0;
        EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
        EXPECT_TRUE(Output().contains(QRegularExpression(QStringLiteral("summary: requests 4, done [12], failed [23],"))))
            << Output().toStdString();
        FPlayer.close();
        FPlayer.disconnect();
    }
}

TEST_F(PlayerProcess, OutsideTheWindowsOffMeansOff)
{
    // A window that began two hours ago and ended an hour ago: the player is
    // started (or restarted) after it, with the lamps perhaps still on.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTime start = QTime(now.time().hour(), 0).addSecs(-7200);
    const QString window = start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + start.addSecs(3600).toString(QStringLiteral("HH:mm"));
    const struct
    {
        const char *outside;
        int requests; // in a show of 1.5 s
    } cases[] = {{"off", 1}, {"keep", 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.outside);
        TTestSwitch device;
        WriteSettings(HourLongShow(device.Address()));
        FOutput.clear();
        Start({"--schedule", window, "--outside", c.outside, "--duration", "1.5"}, {"TZ=UTC"});
        ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, 15000)) << Output().toStdString();
        FOutput += FPlayer.readAllStandardOutput();
        EXPECT_EQ(FPlayer.exitCode(), 0);
        ASSERT_EQ(device.RequestCount(), c.requests) << Output().toStdString();
        if (c.requests) {
            EXPECT_EQ(device.RequestLine(0), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));
        }
        FPlayer.close();
        FPlayer.disconnect();
    }
}

TEST_F(PlayerProcess, AnIdleSwitchIsAskedForItsStateAndAHandSwitchedOutletComesBack)
{
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    Start({"--verbose"});
    ASSERT_TRUE(WaitForRequests(device, 1)) << Output().toStdString();
    // Meanwhile someone switches outlet 3 off and outlet 2 (not played) on.
    device.Server().AddReply(TTestSwitch::Ok("<html>P60=1,P61=0,P62=1,P63=0</html>"));
    ASSERT_TRUE(WaitForRequests(device, 3, 15000)) << Output().toStdString();
    EXPECT_EQ(device.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=GetPower HTTP/1.0"));
    EXPECT_GE(device.GapMs(1), 9900);
    EXPECT_EQ(device.RequestLine(2), QStringLiteral("GET /Set.cmd?CMD=SetPower+P63=1 HTTP/1.0"));
    EXPECT_LT(device.GapMs(2), 1000);
}

TEST_F(PlayerProcess, HangUpReadsTheSettingsAgain)
{
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    Start({});
    ASSERT_TRUE(WaitForRequests(device, 1)) << Output().toStdString();
    QByteArray changed = HourLongShow(device.Address());
    changed.replace("[Track1]\n", "[Track1]\nInvert=1\n");
    WriteSettings(changed);
    qint64 elapsedMs = 0;
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    ASSERT_TRUE(WaitForRequests(device, 2)) << Output().toStdString();
    EXPECT_EQ(device.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0 HTTP/1.0"));
    EXPECT_TRUE(WaitForOutput(QStringLiteral("\nsettings read again: playing on [^;]+; track 1 2 steps in 7200 s inverted, .*; same anchor\n")))
        << Output().toStdString();

    // A file that cannot be played is not taken; the show plays on. (Its address
    // is the test's own, should it ever be taken.)
    WriteSettings("[9258]\nAddress=" + device.Address().toUtf8() + "\n[Track1]\nSequence=1,x\n");
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    EXPECT_TRUE(WaitForOutput(QStringLiteral("\nsettings not read again, the show plays on as it was: .*track 1, step 2")))
        << Output().toStdString();
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
    EXPECT_EQ(device.RequestCount(), 2);
}

TEST_F(PlayerProcess, SignalsEndTheShowWithinASecond)
{
    const struct
    {
        const char *name;
        int signalNumber;
        bool offAtStop;
        bool duringRequest;
    } cases[] = {
        {"SIGTERM while the switch keeps a request waiting, outlets switched off", SIGTERM, true, true},
        {"SIGINT between requests, outlets kept", SIGINT, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TTestSwitch device;
        if (c.duringRequest) {
            device.Server().AddReply(TScriptedReply{{}, 0, true});
            // The request after the first one waits until the end of the test.
            for (int i = 0; i < 20; ++i)
                device.Server().AddReply(TScriptedReply{{}, 0, true});
        }
        WriteSettings(HourLongShow(device.Address()));
        FOutput.clear();
        Start(c.offAtStop ? QStringList{"--on-stop", "off"} : QStringList{});
        ASSERT_TRUE(WaitForRequests(device, 1));
        if (!c.duringRequest) {
            ASSERT_TRUE(WaitForOutput(QStringLiteral("^playing ")));
        }
        qint64 elapsedMs = 0;
        EXPECT_EQ(SignalAndWait(c.signalNumber, elapsedMs), 0) << Output().toStdString();
        EXPECT_LT(elapsedMs, 1000);
        const int expected = c.offAtStop ? 2 : 1;
        WaitUntil([&] { return device.RequestCount() >= expected; }, 1000);
        ASSERT_EQ(device.RequestCount(), expected);
        if (c.offAtStop) {
            EXPECT_EQ(device.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));
        }
        EXPECT_TRUE(Output().contains(QStringLiteral("\nsummary: "))) << Output().toStdString();
        FPlayer.close();
        FPlayer.disconnect();
    }
}

TEST_F(PlayerProcess, WhatCannotBePlayedEndsWithStatusTwoAndSendsNothingAndCheckSaysTheSame)
{
    TTestSwitch device;
    const struct
    {
        const char *name;
        QByteArray settings; // empty: no file
        QStringList arguments;
        QString message;
    } cases[] = {
        {"no file", {}, {}, FDir.filePath("Lumistep.ini") + QStringLiteral(": no such file")},
        {"a duration of zero", "[9258]\nAddress=" + device.Address().toUtf8() + "\n[Track3]\nSequence=1,0,1\n", {},
         FDir.filePath("Lumistep.ini") + QStringLiteral(": track 3, step 2: the duration \"0\" is not a positive number of seconds")},
        {"a duration that is no number", "[9258]\nAddress=" + device.Address().toUtf8() + "\n[Track1]\nSequence=2,soon\n", {},
         QStringLiteral("track 1, step 2: the duration \"soon\"")},
        {"a wrong option", "[9258]\nAddress=" + device.Address().toUtf8() + "\n", {"--schedule", "evening"},
         QStringLiteral("--schedule")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(FDir.filePath("Lumistep.ini"));
        if (!c.settings.isEmpty())
            WriteSettings(c.settings);
        // A start, and --check with the same message.
        QString startError;
        for (const QStringList &check : {QStringList{}, QStringList{"--check"}}) {
            QProcess player;
            player.start(QStringLiteral(LUMISTEP_PLAYER_PATH), QStringList{"--dir", FDir.path()} + check + c.arguments);
            ASSERT_TRUE(player.waitForFinished(10000));
            EXPECT_EQ(player.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(player.exitCode(), 2);
            const QString error = QString::fromUtf8(player.readAllStandardError());
            EXPECT_TRUE(error.startsWith(QStringLiteral("lumistep-player: "))) << error.toStdString();
            EXPECT_TRUE(error.contains(c.message)) << error.toStdString();
            EXPECT_TRUE(player.readAllStandardOutput().isEmpty());
            if (check.isEmpty())
                startError = error;
            else
                EXPECT_EQ(error, startError);
        }
    }
    EXPECT_EQ(device.RequestCount(), 0);
}

TEST_F(PlayerProcess, AlignedAndScheduledAnchors)
{
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    Start({"--align", "2", "--duration", "0.1"});
    ASSERT_TRUE(WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, 10000));
    FOutput += FPlayer.readAllStandardOutput();
    // The anchor is on an even second of UTC.
    const QRegularExpressionMatch aligned = QRegularExpression(QStringLiteral("; anchor 1970-01-01T00:00:00Z \\(the same for every player with --align\\), sending from (\\S+) \\(next multiple of 2 s\\)\n")).match(Output());
    ASSERT_TRUE(aligned.hasMatch()) << Output().toStdString();
    const QDateTime anchor = QDateTime::fromString(aligned.captured(1), Qt::ISODateWithMs);
    ASSERT_TRUE(anchor.isValid());
    EXPECT_EQ(anchor.toMSecsSinceEpoch() % 2000, 0);
    FPlayer.disconnect();

    // A window that began a minute ago: the show is anchored at its start.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QTime start = QTime(now.time().hour(), now.time().minute()).addSecs(-60);
    const QString window = start.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + start.addSecs(600).toString(QStringLiteral("HH:mm"));
    FOutput.clear();
    const int before = device.RequestCount();
    Start({"--schedule", window}, {"TZ=UTC"});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("\nwindow %1 begins; anchor (\\S+)\n").arg(window))) << Output().toStdString();
    const QRegularExpressionMatch begins = QRegularExpression(QStringLiteral("begins; anchor (\\S+)\n")).match(Output());
    const QDateTime windowStart = QDateTime::fromString(begins.captured(1), Qt::ISODateWithMs);
    EXPECT_EQ(windowStart.toUTC().time().toString(QStringLiteral("HH:mm:ss.zzz")), start.toString(QStringLiteral("HH:mm:ss.zzz")));
    ASSERT_TRUE(WaitForRequests(device, before + 1));
    EXPECT_EQ(device.RequestLine(before), QString::fromLatin1(FirstCommand));
    qint64 elapsedMs = 0;
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
}

// An entry of local time (UTC) from minutesFromNow on, an hour long: "HH:MM-HH:MM".
QByteArray WindowFromNow(int minutesFromNow)
{
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(qint64(minutesFromNow) * 60);
    const QTime minute(start.time().hour(), start.time().minute());
    return (minute.toString(QStringLiteral("HH:mm")) + QLatin1Char('-') + minute.addSecs(3600).toString(QStringLiteral("HH:mm"))).toUtf8();
}

TEST_F(PlayerProcess, TheScheduleFileIsReadAtStartAndAgainOnHangUp)
{
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    const QByteArray now = WindowFromNow(-1);
    WriteFile(QStringLiteral("schedule"), "# the shop\n\n" + now + "   # all day long\n");
    Start({}, {"TZ=UTC"});
    ASSERT_TRUE(WaitForOutput(QStringLiteral("\nwindow %1 begins; anchor ").arg(QString::fromUtf8(now)))) << Output().toStdString();
    // At the start, the coming week.
    EXPECT_TRUE(Output().contains(QStringLiteral("\nwindows of the next 7 days (local time UTC):\n"))) << Output().toStdString();
    EXPECT_EQ(Output().count(QStringLiteral("  ") + QString::fromUtf8(now) + QLatin1Char('\n')), 7) << Output().toStdString();
    ASSERT_TRUE(WaitForRequests(device, 1)) << Output().toStdString();

    // A file with a mistake: said, and the old schedule goes on.
    WriteFile(QStringLiteral("schedule"), now + "\nMon-Xyz 18:00-20:00\n");
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    EXPECT_TRUE(WaitForOutput(QStringLiteral("\nschedule not read again, the old schedule goes on: %1:2: the schedule entry "
                                             "\"Mon-Xyz 18:00-20:00\" cannot be read: \"Xyz\" is no weekday")
                                  .arg(QRegularExpression::escape(FDir.filePath(QStringLiteral("schedule"))))))
        << Output().toStdString();

    // Only comments: a show with a schedule is not left without one.
    WriteFile(QStringLiteral("schedule"), "# closed for now\n");
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    EXPECT_TRUE(WaitForOutput(QStringLiteral("\nschedule not read again, the old schedule goes on: %1 holds no entry\n")
                                  .arg(QRegularExpression::escape(FDir.filePath(QStringLiteral("schedule"))))))
        << Output().toStdString();

    // A window that starts later: the one in force ends, the outlets go off.
    const QByteArray later = WindowFromNow(120);
    WriteFile(QStringLiteral("schedule"), later + "\n");
    ::kill(pid_t(FPlayer.processId()), SIGHUP);
    ASSERT_TRUE(WaitForOutput(QStringLiteral("\nschedule read again\nwindows of the next 7 days")) ) << Output().toStdString();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("\nwindow %1 ends; the played outlets go off\n").arg(QString::fromUtf8(now))))
        << Output().toStdString();
    ASSERT_TRUE(WaitForRequests(device, 2)) << Output().toStdString();
    EXPECT_EQ(device.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));
    qint64 elapsedMs = 0;
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
}

TEST_F(PlayerProcess, TheComingWindowsAreListedWithoutWaitingOrPlaying)
{
    // No Lumistep.ini: the list needs none. At the north pole the sun sets once a year.
    WriteFile(QStringLiteral("week"), "Mon-Sat dusk-23:30\nSun 14:00-20:00\n");
    const struct
    {
        const char *name;
        QStringList arguments;
        std::vector<const char *> lines; // each expected in the output, as a pattern
    } cases[] = {
        {"a shop's week at the pole",
         {"--schedule-file", FDir.filePath(QStringLiteral("week")), "--location", "90,0", "--next-windows", "7",
          "--wait-clock", "600"},
         {"^windows of the next 7 days \\(local time UTC\\):\n",
          "\nSun \\d{4}-\\d\\d-\\d\\d 14:00 to 20:00  Sun 14:00-20:00\n",
          "\n(Mon|Tue|Wed|Thu|Fri|Sat) \\d{4}-\\d\\d-\\d\\d  Mon-Sat dusk-23:30 does not open: no sunset that day\n"}},
        {"a season from the command line", {"--schedule", "Jan01-Dec31 dusk+15-dawn", "--location", "52.52,13.405", "--next-windows", "1"},
         {"^windows of the next 1 days \\(local time UTC\\):\n\\w{3} \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d to \\w{3} \\d\\d:\\d\\d  "
          "Jan01-Dec31 dusk\\+15-dawn\n"}},
        {"no schedule", {"--next-windows", "3"}, {"^no schedule: the show plays at all times\n$"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TRun run = RunToEnd(c.arguments);
        EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
        for (const char *line : c.lines)
            EXPECT_TRUE(QRegularExpression(QString::fromLatin1(line)).match(run.Out).hasMatch()) << line << "\n" << run.Out.toStdString();
        EXPECT_EQ(run.Out.count(QStringLiteral("Mon-Sat dusk-23:30")), c.lines.size() == 3 ? 6 : 0) << run.Out.toStdString();
    }
}

TEST_F(PlayerProcess, AScheduleThatCannotBePlayedEndsWithStatusTwo)
{
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    const QString file = FDir.filePath(QStringLiteral("schedule"));
    const struct
    {
        const char *name;
        QByteArray schedule; // empty: no file
        QStringList arguments;
        QString message;
    } cases[] = {
        {"a mistake on a line", "Sun 14:00-20:00\n\nSun 14:00-20:60\n", {},
         file + QStringLiteral(":3: the schedule entry \"Sun 14:00-20:60\" cannot be read: 20:60 is no time of day")},
        {"dusk without a place", "Mon-Sat dusk-23:30\n", {},
         file + QStringLiteral(": the schedule entry \"Mon-Sat dusk-23:30\" needs --location LAT,LON for its dusk or dawn")},
        {"a named file that is not there", {}, {"--schedule-file", FDir.filePath(QStringLiteral("missing"))},
         FDir.filePath(QStringLiteral("missing")) + QStringLiteral(": No such file or directory")},
        {"--align with a schedule file", "Sun 14:00-20:00\n", {"--align", "60"},
         QStringLiteral("--align cannot be used with the schedule of ") + file},
        {"--next-windows says the same", "Mon-Sat dusk-23:30\n", {"--next-windows", "7"},
         QStringLiteral("needs --location LAT,LON")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(file);
        if (!c.schedule.isEmpty())
            WriteFile(QStringLiteral("schedule"), c.schedule);
        const TRun run = RunToEnd(c.arguments);
        EXPECT_EQ(run.ExitCode, 2);
        EXPECT_TRUE(run.Err.startsWith(QStringLiteral("lumistep-player: "))) << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(c.message)) << run.Err.toStdString();
        EXPECT_TRUE(run.Out.isEmpty()) << run.Out.toStdString();
    }
    EXPECT_EQ(device.RequestCount(), 0);
}

TEST_F(PlayerProcess, WaitsForASynchronisedClockAtMostAsLongAsAsked)
{
    // What the kernel says of this machine's clock decides what the player says.
    const TClockSync sync = KernelClockSynchronised();
    TTestSwitch device;
    WriteSettings(HourLongShow(device.Address()));
    QElapsedTimer clock;
    clock.start();
    Start({"--wait-clock", "1"});
    ASSERT_TRUE(WaitForRequests(device, 1)) << Output().toStdString();
    const qint64 firstRequestMs = clock.elapsed();
    ASSERT_TRUE(WaitForOutput(QStringLiteral("^playing ")));
    if (!sync.Known) {
        EXPECT_TRUE(Output().contains(QStringLiteral("\ncannot tell whether the clock is synchronised (") + sync.Reason))
            << Output().toStdString();
    } else if (sync.Synchronised) {
        EXPECT_FALSE(Output().contains(QStringLiteral("synchronised"))) << Output().toStdString();
    } else {
        EXPECT_TRUE(Output().contains(QStringLiteral("\nwaiting up to 1 s for the clock to be synchronised\nthe clock is still not "
                                                     "synchronised after 1 s; playing by the clock it has: ")))
            << Output().toStdString();
        EXPECT_GE(firstRequestMs, 1000);
    }
    qint64 elapsedMs = 0;
    EXPECT_EQ(SignalAndWait(SIGTERM, elapsedMs), 0);
}

} // namespace
