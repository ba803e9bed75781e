// What the player tells systemd: the status line's words, and the messages a
// show sends through NOTIFY_SOCKET, in order: ready, status, the watchdog's pings
// from the tick (none once the ticks stop), reloading and stopping; and the
// summary it writes once an hour.
#include "player/service/ServiceNotifier.h"
#include "player/show/ShowPlayer.h"
#include "tests/player/NotifySocket.h"
#include "tests/player/PlayerProcess.h"

#include <QDateTime>
#include <QTimer>
#include <chrono>

namespace {

// Checks what a show reports at three depths: the status text made from a plain struct, a notifier
// fed with ticks by hand, and a whole player working against a test switch. The environment
// variables belong to the whole process, so they are set before the notifier or player is built
// and removed afterwards. The player tests write a show folder, start the player, wait for a ping
// or a request, and stop it. The hourly ones move the clocks instead of waiting.
qint64 Utc(const char *iso)
{
    // QDateTime gives milliseconds and the status holds microseconds, hence the factor: one second
    // after the epoch is 1000 ms and becomes 1000000. The texts end in Z, so the machine's time
    // zone has no say.
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

// The show's two clocks, the steady one and the wall's, moved on at once by the
// test, as an hour of play would move them.
class THourClock
{
public:
    // Both functions hold this object's address, so it must outlive the player that gets the
    // clock; the tests declare it first. The wall clock is the steady one plus a fixed difference,
    // so MoveOn shifts both by the same amount.
    TShowClock Clock()
    {
        return TShowClock([this] { return SteadyUs(); }, [this] { return SteadyUs() + FWallMinusSteadyUs; });
    }
    // Nothing is called here: the player sees the jump when it next reads the clock, and real time
    // goes on running on top of it.
    void MoveOn(qint64 us) { FOffsetUs += us; }

private:
    qint64 SteadyUs() const
    {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count()
            + FOffsetUs;
    }

    // Must stay above the next member: that one's initializer calls SteadyUs, which reads this
    // offset, and members are initialized in the order they are declared.
    qint64 FOffsetUs = 0;
    // Taken once, so a correction of the system's time during a test does not reach the show.
    qint64 FWallMinusSteadyUs = QDateTime::currentMSecsSinceEpoch() * 1000 - SteadyUs();
};

TEST(ServiceStatusText, NamesWhereTheShowStandsTheSwitchAndTheCounts)
{
    const qint64 now = Utc("2026-12-16T12:00:00Z");
    // Seen from noon on the 16th, times near now are given without a date (11:00:00, 17:00) and
    // those further off with one: 23:00 on the 14th is 37 hours back, the 24th is eight days
    // ahead. The end of a window is shown to the minute, other times to the second. An unset
    // answer means that the switch was not asked yet, and a single request is written without the
    // plural.
    const struct
    {
        const char *name;
        TServiceStatus status;
        const char *text;
    } cases[] = {
        {"before the first request", {TShowPhase::Playing, {}, {}, {}, 0, 0, {}}, "playing; switch not asked yet; 0 requests, 0 failed"},
        {"playing, one request",
         {TShowPhase::Playing, {}, true, Utc("2026-12-16T11:58:07Z"), 1, 0, {}},
         "playing; switch answering since 11:58:07; 1 request, 0 failed"},
        {"trouble for more than a day",
         {TShowPhase::Playing, {}, false, Utc("2026-12-14T23:00:00Z"), 9000, 8000, {}},
         "playing; switch not answering since 2026-12-14 23:00:00; 9000 requests, 8000 failed"},
        {"outside until this evening",
         {TShowPhase::Outside, Utc("2026-12-16T17:00:00Z"), false, Utc("2026-12-16T11:00:00Z"), 40, 12, {}},
         "outside the windows until 17:00; switch not answering since 11:00:00; 40 requests, 12 failed"},
        {"outside until a window next week",
         {TShowPhase::Outside, Utc("2026-12-24T17:00:00Z"), {}, {}, 0, 0, {}},
         "outside the windows until 2026-12-24 17:00; switch not asked yet; 0 requests, 0 failed"},
        {"waiting for an aligned anchor",
         {TShowPhase::Waiting, Utc("2026-12-16T12:01:00Z"), {}, {}, 0, 0, {}},
         "waiting until 12:01:00; switch not asked yet; 0 requests, 0 failed"},
        {"waiting for the clock", {TShowPhase::Waiting, {}, {}, {}, 0, 0, {}}, "waiting for the clock; switch not asked yet; 0 requests, 0 failed"},
        {"stopped by a command", {TShowPhase::Stopped, {}, true, Utc("2026-12-16T11:58:07Z"), 3, 0, {}},
         "stopped; switch answering since 11:58:07; 3 requests, 0 failed"},
        {"another player with the id",
         {TShowPhase::Playing, {}, true, Utc("2026-12-16T11:58:07Z"), 3, 0, "another player on mqtt://broker:1883: uses the id \"shop\""},
         "playing; switch answering since 11:58:07; another player on mqtt://broker:1883: uses the id \"shop\"; 3 requests, 0 failed"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ServiceStatusText(c.status, QTimeZone::utc(), now), QString::fromLatin1(c.text)) << c.name;
}

// The messages without their values: "STATUS", "READY", "WATCHDOG", ...
QStringList Kinds(const QStringList &messages)
{
    QStringList kinds;
    // Cut at the first equals sign, so a message of several lines counts once, under its first
    // variable: "STOPPING=1\nSTATUS=..." is STOPPING.
    for (const QString &message : messages)
        kinds.append(message.section(QLatin1Char('='), 0, 0));
    return kinds;
}

// Sets the variables systemd hands a service for as long as it lives.
class TServiceEnvironment
{
public:
    TServiceEnvironment(const QString &notifySocket, const QByteArray &watchdogUs)
    {
        qputenv("NOTIFY_SOCKET", notifySocket.toUtf8());
        qputenv("WATCHDOG_USEC", watchdogUs);
        // systemd uses this variable to say which process the watchdog is meant for. One left over
        // in the environment could name another process.
        qunsetenv("WATCHDOG_PID");
    }
    // The variables must not outlive the test: the one about a missing watchdog relies on finding
    // WATCHDOG_USEC unset.
    ~TServiceEnvironment()
    {
        qunsetenv("NOTIFY_SOCKET");
        qunsetenv("WATCHDOG_USEC");
    }
};

// A show folder with the tests' show of hour-long steps on device.
void WriteShowFolder(const QTemporaryDir &folder, const TTestSwitch &device)
{
    ASSERT_TRUE(folder.isValid());
    // The file is closed, and its buffer written out, when this object goes at the end of the
    // function, before the caller reads the settings.
    QFile file(folder.filePath(QStringLiteral("Lumistep.ini")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(HourLongShow(device.Address())) > 0);
}

TEST(ServiceNotifier, AShowSaysReadyPingsFromItsTicksAndSaysWhenItReloadsAndStops)
{
    TNotifySocket socket;
    ASSERT_FALSE(socket.Path().isEmpty());
    // Pings every 100 ms.
    const TServiceEnvironment environment(socket.Path(), "200000");
    TTestSwitch device;
    QTemporaryDir folder;
    WriteShowFolder(folder, device);

    TPlayerOptions options;
    options.Folder = folder.path();
    std::optional<int> exitCode;
    TShowPlayer player(options, ReadShowSettings(folder.path()), QTimeZone::utc(), {});
    // Connected before Start, so the end of the show cannot be missed.
    QObject::connect(&player, &TShowPlayer::Finished, [&](int code) { exitCode = code; });
    player.Start();

    // Half of the 200000 microseconds set above is the 100 ms between pings. Three are awaited
    // before the reload, and the last check of this test counts on them.
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("WATCHDOG=1"), 3)) << socket.Messages().join(u'|').toStdString();
    player.RequestReload();
    // The second READY=1 is the sign that the reload is over.
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("READY=1"), 2)) << socket.Messages().join(u'|').toStdString();
    // Asks for two pings more than there are by now, to show that the ticks go on after a reload.
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("WATCHDOG=1"), socket.Count(QStringLiteral("WATCHDOG=1")) + 2));

    // Ticks that stop (the event loop runs on): no ping for five times their spacing.
    QTimer *tick = player.findChild<QTimer *>(QStringLiteral("TickTimer"));
    ASSERT_NE(tick, nullptr);
    tick->stop();
    // Counted after the stop, so no tick can add a ping between the two.
    const int pings = socket.Count(QStringLiteral("WATCHDOG=1"));
    EXPECT_FALSE(socket.WaitFor(QStringLiteral("WATCHDOG=1"), pings + 1, 500)) << "a ping without a tick";

    player.Stop(QStringLiteral("the test is over"));
    // Stop does not end the show at once: the event loop has to run until Finished comes.
    ASSERT_TRUE(WaitUntil([&] { return exitCode.has_value(); }));
    ASSERT_TRUE(socket.WaitFor(QStringLiteral("STOPPING=1")));

    const QStringList messages = socket.Messages();
    QStringList told = Kinds(messages);
    // How many status messages and pings there are depends on timing. Without them the order of
    // the rest is fixed.
    told.removeAll(QStringLiteral("STATUS"));
    told.removeAll(QStringLiteral("WATCHDOG"));
    EXPECT_EQ(told, (QStringList{"READY", "RELOADING", "READY", "STOPPING"})) << messages.join(u'|').toStdString();
    // The status is set before the first READY=1, and shows the first request.
    const QStringList kinds = Kinds(messages);
    const qsizetype ready = kinds.indexOf(QStringLiteral("READY"));
    EXPECT_EQ(kinds.indexOf(QStringLiteral("STATUS")) < ready, true);
    // The reason given to Stop goes out in the same message as STOPPING=1, and nothing may follow
    // it.
    EXPECT_TRUE(messages.last().startsWith(QStringLiteral("STOPPING=1\nSTATUS=stopping: the test is over")));
    // The steps last an hour, so the count stays at one request. Finding this text exactly once
    // also shows that an unchanged status is not sent again with every tick.
    EXPECT_EQ(messages.filter(QRegularExpression(QStringLiteral("^STATUS=playing; switch answering since [0-9:]{8}; 1 request, 0 failed$"))).size(), 1)
        << messages.join(u'|').toStdString();
    const QStringList reloading = messages.filter(QStringLiteral("RELOADING=1\n"));
    ASSERT_EQ(reloading.size(), 1);
    // systemd wants the time of the reload in the same message as RELOADING=1, so both lines must
    // be found in one.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^RELOADING=1\nMONOTONIC_USEC=[0-9]+$")).match(reloading[0]).hasMatch());
    // Pings between the first READY=1 and the reload, and after it.
    EXPECT_GE(kinds.mid(ready, kinds.indexOf(QStringLiteral("RELOADING")) - ready).count(QStringLiteral("WATCHDOG")), 3);
}

TEST(ServiceNotifier, WithoutNotifySocketNothingIsSentAndWithoutAWatchdogNoPing)
{
    TNotifySocket socket;
    // The notifier looks at the environment when it is built. The first one must therefore be made
    // while the variable is unset, and the second after it is set.
    qunsetenv("NOTIFY_SOCKET");
    const TServiceNotifier silent(QTimeZone::utc());
    EXPECT_FALSE(silent.Listening());

    qputenv("NOTIFY_SOCKET", socket.Path().toUtf8());
    TServiceNotifier unwatched(QTimeZone::utc());
    // Ten seconds in steps of 50 ms, so 200 ticks with an unchanged status. They may bring only
    // one STATUS and one READY, and no ping since no watchdog time is set.
    for (qint64 mono = 0; mono < 10 * 1000000; mono += 50000)
        unwatched.Ticked(TServiceStatus{}, 0, mono);
    unwatched.Stopping(QStringLiteral("the end"));
    qunsetenv("NOTIFY_SOCKET");
    EXPECT_EQ(Kinds(socket.Messages()), (QStringList{"STATUS", "READY", "STOPPING"}));
}

TEST(HourlySummary, APlayerWritesOneLineForEachHourItPlayed)
{
    TTestSwitch device;
    QTemporaryDir folder;
    WriteShowFolder(folder, device);
    THourClock clock;
    // Declared before the player, like the clock, because the player's log function holds a
    // reference to it.
    std::vector<std::pair<TLogPriority, QString>> lines;
    TShowPlayer player(TPlayerOptions{}, ReadShowSettings(folder.path()), QTimeZone::utc(),
                       [&lines](TLogPriority priority, const QString &line) { lines.emplace_back(priority, line); },
                       clock.Clock());
    // Counts by the start of the line, so the summary of the whole run, which begins differently,
    // is left out.
    const auto summaries = [&lines] {
        return std::count_if(lines.begin(), lines.end(), [](const auto &line) { return line.second.startsWith(u"past hour: "); });
    };
    player.Start();
    // The clock is moved only after the switch was asked, so that the hour has a request to
    // report.
    ASSERT_TRUE(WaitUntil([&] { return device.RequestCount() >= 1; }));
    EXPECT_EQ(summaries(), 0);

    clock.MoveOn(SummaryPeriodUs);
    // The text behind the check is built only if it fails; it then lists every line logged so far.
    ASSERT_TRUE(WaitUntil([&] { return summaries() == 1; })) << [&] {
        QStringList all;
        for (const auto &line : lines)
            all.append(line.second);
        return all.join(u'\n').toStdString();
    }();
    const auto summary = std::find_if(lines.begin(), lines.end(), [](const auto &line) { return line.second.startsWith(u"past hour: "); });
    EXPECT_EQ(summary->first, TLogPriority::Info);
    // The number of requests and the lateness depend on where the jump falls, so the pattern
    // leaves them open. Failures and trouble must be zero, since the switch answered.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^past hour: requests [0-9]+, failed 0, longest trouble 0.0 s, largest lateness [0-9.]+ ms$"))
                    .match(summary->second)
                    .hasMatch())
        << summary->second.toStdString();
    player.Stop(QStringLiteral("the test is over"));
    // Stopping must not write a second line for the hour just begun.
    EXPECT_EQ(summaries(), 1);
}

// A reply that names no outlet (another device at the switch's address) is a
// failed request in the summary and in systemd's status; the hourly line used to
// count it as done, by the exchange alone.
TEST(HourlySummary, TheHourlyLineFailsWhatTheSummaryAndTheStatusFail)
{
    TNotifySocket socket;
    ASSERT_FALSE(socket.Path().isEmpty());
    const TServiceEnvironment environment(socket.Path(), "0");
    TTestSwitch device;
    device.SetFailure("HTTP/1.0 200 OK");
    QTemporaryDir folder;
    WriteShowFolder(folder, device);
    THourClock clock;
    QStringList lines;
    std::optional<int> exitCode;
    TShowPlayer player(TPlayerOptions{}, ReadShowSettings(folder.path()), QTimeZone::utc(),
                       [&lines](TLogPriority, const QString &line) { lines.append(line); },
                       clock.Clock());
    QObject::connect(&player, &TShowPlayer::Finished, [&](int code) { exitCode = code; });
    player.Start();
    ASSERT_TRUE(WaitUntil([&] { return device.RequestCount() >= 1; }));
    clock.MoveOn(SummaryPeriodUs);
    ASSERT_TRUE(WaitUntil([&] { return !lines.filter(QStringLiteral("past hour: ")).isEmpty(); })) << lines.join(u'\n').toStdString();
    player.Stop(QStringLiteral("the test is over"));
    // Waits for the end, because the summary of the whole run is checked below as well.
    ASSERT_TRUE(WaitUntil([&] { return exitCode.has_value(); }));

    const QString all = lines.join(u'\n');
    EXPECT_TRUE(all.contains(QStringLiteral("switch not answering as a power switch since "))) << all.toStdString();
    // The first digit may not be zero: with no requests at all, 0 failed of 0 would pass without
    // showing anything.
    const QRegularExpressionMatch hour = QRegularExpression(QStringLiteral("past hour: requests ([1-9][0-9]*), failed ([0-9]+),")).match(all);
    ASSERT_TRUE(hour.hasMatch()) << all.toStdString();
    EXPECT_EQ(hour.captured(2), hour.captured(1)) << all.toStdString();
    // With no request done, the failed ones must make up the whole, for example 2 of 2.
    const QRegularExpressionMatch summary = QRegularExpression(QStringLiteral("summary: requests ([0-9]+), done 0, failed ([0-9]+),")).match(all);
    ASSERT_TRUE(summary.hasMatch()) << all.toStdString();
    EXPECT_EQ(summary.captured(2), summary.captured(1)) << all.toStdString();
    // Leaves out the statuses sent before the first request, whose zero counts would agree anyway.
    const QStringList statuses = socket.Messages().filter(QRegularExpression(QStringLiteral("^STATUS=.* [1-9][0-9]* requests?, ")));
    // Without this an empty list would skip the loop and the test would pass unchecked.
    ASSERT_FALSE(statuses.isEmpty()) << socket.Messages().join(u'|').toStdString();
    for (const QString &status : statuses) {
        const QRegularExpressionMatch counts = QRegularExpression(QStringLiteral(" ([0-9]+) requests?, ([0-9]+) failed$")).match(status);
        ASSERT_TRUE(counts.hasMatch()) << status.toStdString();
        EXPECT_EQ(counts.captured(2), counts.captured(1)) << status.toStdString();
    }
}

} // namespace
