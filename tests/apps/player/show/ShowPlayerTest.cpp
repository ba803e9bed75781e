// The show in this process, on a clock whose wall time (and whether it is
// synchronised) the test sets: a clock that jumps, schedule windows that begin
// and end, a restart inside a window, and the wait for a clock that is set.
#include "player/show/ShowPlayer.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/TestWait.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

namespace {

constexpr qint64 S = 1000000;

qint64 SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

qint64 Utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch() * 1000;
}

// The tests' show of hour-long steps: track 1 on then off, track 2 inverted (off),
// track 3 not played, track 4 on for an hour and off for a second.
TShowSettings HourLongShow(const QString &address)
{
    TShowSettings show;
    show.IniPath = QStringLiteral("/nowhere/Lumistep.ini");
    show.Address = address;
    show.Tracks[0] = MakeTrackPlan(true, false, {3600, 3600});
    show.Tracks[1] = MakeTrackPlan(true, true, {3600});
    show.Tracks[2] = MakeTrackPlan(false, false, {1});
    show.Tracks[3] = MakeTrackPlan(true, false, {3600, 1});
    return show;
}

class ShowPlayerRun : public ::testing::Test
{
protected:
    // A player whose wall clock stands at wallUs now and runs on from there;
    // login ("user:password@") goes in front of the switch's address.
    void Start(const TPlayerOptions &options, qint64 wallUs, const QString &login = {})
    {
        FWallOffsetUs = wallUs - SteadyUs();
        FPlayer = std::make_unique<TShowPlayer>(
            options, HourLongShow(login + FSwitch.Address()), QTimeZone::utc(),
            [this](TLogPriority, const QString &line) {
                FLog.append(line);
                if (FThrowOn && line.contains(FThrowOn))
                    throw std::runtime_error("no room left for the log");
            },
            TShowClock([this] { return SteadyUs() + FMonotonicOffsetUs; }, [this] { return SteadyUs() + FWallOffsetUs; },
                       [this] { return FSynchronised; }));
        QObject::connect(FPlayer.get(), &TShowPlayer::Finished, [this](int exitCode) { FExitCode = exitCode; });
        FPlayer->Start();
    }

    // Sets the wall clock forward (or back) as an operator or NTP would.
    void SetWallClock(qint64 wallUs) { FWallOffsetUs = wallUs - SteadyUs(); }
    // Lets time pass on both clocks at once, as it does.
    void PassTime(qint64 us)
    {
        FMonotonicOffsetUs += us;
        FWallOffsetUs += us;
    }

    bool WaitForRequests(int count) { return WaitUntil([&] { return FSwitch.RequestCount() >= count; }); }
    bool Logged(const QString &text) const { return FLog.join(QLatin1Char('\n')).contains(text); }
    std::string LogText() const { return FLog.join(QLatin1Char('\n')).toStdString(); }

    // The player, its log and its exit gone, for the next case of a table.
    void ForgetRun()
    {
        FPlayer.reset();
        FLog.clear();
        FExitCode.reset();
    }

    void StopAndFinish()
    {
        FPlayer->Stop(QStringLiteral("the test is over"));
        EXPECT_TRUE(WaitUntil([&] { return FExitCode.has_value(); }));
        EXPECT_EQ(FExitCode, 0);
    }

    TTestSwitch FSwitch;
    qint64 FWallOffsetUs = 0;
    qint64 FMonotonicOffsetUs = 0;
    const char *FThrowOn = nullptr; // a line that makes the log throw
    TClockSync FSynchronised = true; // what the system says of the wall clock
    std::unique_ptr<TShowPlayer> FPlayer;
    QStringList FLog;
    std::optional<int> FExitCode;
};

TEST_F(ShowPlayerRun, AfterTheClockJumpsTheShowPlaysWhereTheNewTimeSays)
{
    Start(TPlayerOptions{}, Utc("2024-06-01T10:00:00Z"));
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_EQ(FSwitch.RequestLine(0), QString::fromLatin1(FirstCommand));

    // An hour later by the new time: track 1 and track 4 are in their second step.
    SetWallClock(Utc("2024-06-01T11:00:00.2Z"));
    ASSERT_TRUE(WaitForRequests(2)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P63=0 HTTP/1.0"));
    EXPECT_TRUE(Logged(QStringLiteral("the clock was set by 3600"))) << LogText();

    // Set back to before the anchor: the cycles run on backwards, track 4 (a cycle
    // of 3601 s) is one second into its first step.
    SetWallClock(Utc("2024-06-01T09:00:00.8Z"));
    ASSERT_TRUE(WaitForRequests(3)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(2), QStringLiteral("GET /Set.cmd?CMD=SetPower+P63=1 HTTP/1.0"));

    StopAndFinish();
}

TEST_F(ShowPlayerRun, ScheduleWindowsBeginAndEnd)
{
    const struct
    {
        const char *name;
        bool offOutside;
    } cases[] = {{"--outside off", true}, {"--outside keep", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetRun();
        const int before = FSwitch.RequestCount();
        TPlayerOptions options;
        options.Schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("10:00-11:00")))};
        options.OffOutside = c.offOutside;
        Start(options, Utc("2024-06-01T10:30:00Z"));

        // Inside the window: every played outlet, half an hour into the show.
        ASSERT_TRUE(WaitForRequests(before + 1)) << LogText();
        EXPECT_EQ(FSwitch.RequestLine(before), QString::fromLatin1(FirstCommand));
        EXPECT_TRUE(Logged(QStringLiteral("window 10:00-11:00 begins; anchor 2024-06-01T10:00:00.000"))) << LogText();

        // The window ends.
        SetWallClock(Utc("2024-06-01T11:00:01Z"));
        ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("window 10:00-11:00 ends")); })) << LogText();
        if (c.offOutside) {
            ASSERT_TRUE(WaitForRequests(before + 2)) << LogText();
            EXPECT_EQ(FSwitch.RequestLine(before + 1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));
        }
        const int afterEnd = FSwitch.RequestCount();

        // Set to the next day's start before a minute has passed outside (so no
        // status query yet): the next request is the next day's first.
        SetWallClock(Utc("2024-06-02T10:00:00.1Z"));
        ASSERT_TRUE(WaitForRequests(afterEnd + 1)) << LogText();
        EXPECT_EQ(FSwitch.RequestLine(afterEnd), QString::fromLatin1(FirstCommand));
        EXPECT_TRUE(Logged(QStringLiteral("anchor 2024-06-02T10:00:00.000"))) << LogText();
        StopAndFinish();
    }
}

TEST_F(ShowPlayerRun, WithAlignNothingIsSentBeforeTheNextMultipleAndTheStepsCountFrom1970)
{
    TPlayerOptions options;
    options.AlignSeconds = 60;
    QElapsedTimer clock;
    clock.start();
    Start(options, Utc("2024-06-01T11:00:59.6Z"));
    EXPECT_TRUE(Logged(QStringLiteral("anchor 1970-01-01T00:00:00Z (the same for every player with --align), sending from "
                                      "2024-06-01T11:01:00.000")))
        << LogText();
    ASSERT_TRUE(WaitForRequests(1));
    EXPECT_GE(clock.elapsed(), 400);
    // 11:01 UTC is an odd hour and a minute since 1970: track 1 (an hour on, an
    // hour off) is off, as in every player of this show, whenever it started.
    EXPECT_EQ(FSwitch.RequestLine(0), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=1 HTTP/1.0"));
    StopAndFinish();
}

TEST_F(ShowPlayerRun, OnceTheSwitchHasAskedForTheLoginEveryCommandCarriesIt)
{
    FSwitch.Server().AddReply("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"9258\"\r\n\r\n");
    Start(TPlayerOptions{}, Utc("2024-06-01T10:00:00Z"), QStringLiteral("admin:12345678@"));
    ASSERT_TRUE(WaitForRequests(2)) << LogText();
    FPlayer->SetOutletHold(3, false);
    ASSERT_TRUE(WaitForRequests(3)) << LogText();
    FPlayer->SetOutletHold(3, std::nullopt);
    ASSERT_TRUE(WaitForRequests(4)) << LogText();
    const QByteArray login = "\r\nAuthorization: Basic " + QByteArray("admin:12345678").toBase64() + "\r\n";
    QList<bool> carried;
    for (const QByteArray &request : FSwitch.Server().Requests())
        carried.append(request.contains(login));
    EXPECT_EQ(carried, (QList<bool>{false, true, true, true}));
    EXPECT_EQ(FSwitch.RequestLine(2), QStringLiteral("GET /Set.cmd?CMD=SetPower+P63=0 HTTP/1.0"));
    StopAndFinish();
}

TEST_F(ShowPlayerRun, ModeAndHoldsSteerTheShowThroughItsRemoteInterface)
{
    TPlayerOptions options;
    options.Id = QStringLiteral("shop");
    options.Schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("18:00-19:00")))};
    Start(options, Utc("2024-06-01T10:00:00Z"));
    int changes = 0;
    QObject::connect(FPlayer.get(), &TShowControl::StateChanged, [&] { ++changes; });
    const auto phase = [&] { return FPlayer->State().Phase; };
    ASSERT_TRUE(WaitUntil([&] { return FPlayer->State().NextStartUs.has_value(); }));
    EXPECT_EQ(phase(), TShowPhase::Outside);
    EXPECT_EQ(FPlayer->State().Id, QStringLiteral("shop"));
    EXPECT_EQ(FPlayer->State().NextStartUs, Utc("2024-06-01T18:00:00Z"));
    // Started outside the window: the played outlets go off.
    ASSERT_TRUE(WaitForRequests(1)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(0), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));

    // Each command, what the switch gets for it, and the state after it.
    const struct
    {
        const char *name;
        std::function<void()> command;
        const char *request; // nullptr: nothing is sent
        TShowPhase phase;
        TShowMode mode;
        TOutletStates holds;
    } steps[] = {
        {"on plays now", [&] { FPlayer->SetMode(TShowMode::On); }, FirstCommand, TShowPhase::Playing, TShowMode::On, {}},
        {"outlet 4 held off", [&] { FPlayer->SetOutletHold(3, false); }, "GET /Set.cmd?CMD=SetPower+P63=0 HTTP/1.0",
         TShowPhase::Playing, TShowMode::On, {std::nullopt, std::nullopt, std::nullopt, false}},
        {"outlet 4 back to its track", [&] { FPlayer->SetOutletHold(3, std::nullopt); }, "GET /Set.cmd?CMD=SetPower+P63=1 HTTP/1.0",
         TShowPhase::Playing, TShowMode::On, {}},
        {"outlet 3 (not played) held on", [&] { FPlayer->SetOutletHold(2, true); }, "GET /Set.cmd?CMD=SetPower+P62=1 HTTP/1.0",
         TShowPhase::Playing, TShowMode::On, {std::nullopt, std::nullopt, true, std::nullopt}},
        {"off stops the show and releases the hold", [&] { FPlayer->SetMode(TShowMode::Off); },
         "GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0", TShowPhase::Stopped, TShowMode::Off, {}},
        {"outlet 1 held on while off", [&] { FPlayer->SetOutletHold(0, true); }, "GET /Set.cmd?CMD=SetPower+P60=1 HTTP/1.0",
         TShowPhase::Stopped, TShowMode::Off, {true, std::nullopt, std::nullopt, std::nullopt}},
        {"auto: outside the window, the played outlets off", [&] { FPlayer->SetMode(TShowMode::Auto); },
         "GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0", TShowPhase::Outside, TShowMode::Auto, {}},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        const int before = FSwitch.RequestCount();
        const int changesBefore = changes;
        step.command();
        ASSERT_TRUE(WaitUntil([&] { return FPlayer->State().Mode == step.mode && FPlayer->State().Holds == step.holds; }));
        if (step.request) {
            ASSERT_TRUE(WaitForRequests(before + 1)) << LogText();
            EXPECT_EQ(FSwitch.RequestLine(before), QString::fromLatin1(step.request));
        }
        EXPECT_TRUE(WaitUntil([&] { return phase() == step.phase; }));
        EXPECT_GT(changes, changesBefore);
        EXPECT_EQ(FSwitch.RequestCount(), before + (step.request ? 1 : 0)) << LogText();
    }

    // A hold lasts until the next window starts.
    FPlayer->SetOutletHold(1, true);
    ASSERT_TRUE(WaitForRequests(FSwitch.RequestCount() + 1));
    SetWallClock(Utc("2024-06-01T18:00:00.1Z"));
    ASSERT_TRUE(WaitUntil([&] { return phase() == TShowPhase::Playing; })) << LogText();
    EXPECT_EQ(FPlayer->State().Holds, TOutletStates{});
    EXPECT_EQ(FPlayer->State().WindowEndUs, Utc("2024-06-01T19:00:00Z"));
    EXPECT_EQ(FPlayer->State().NextStartUs, Utc("2024-06-02T18:00:00Z"));
    StopAndFinish();
    EXPECT_EQ(FPlayer->State().Phase, TShowPhase::Stopped);
}

TEST_F(ShowPlayerRun, OutsideTheWindowsTheSwitchIsAskedEveryMinuteAndLampsLeftOnGoOff)
{
    TPlayerOptions options;
    options.Schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QStringLiteral("17:00-23:30")))};
    // Restarted just after the window's end.
    Start(options, Utc("2024-06-01T23:30:03Z"));
    ASSERT_TRUE(WaitForRequests(1)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(0), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));

    // A minute later the switch is asked; someone switched outlet 4 on meanwhile.
    FSwitch.Server().AddReply(TTestSwitch::Ok("<html>P60=0,P61=0,P62=1,P63=1</html>"));
    PassTime(60 * S);
    ASSERT_TRUE(WaitForRequests(3)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=GetPower HTTP/1.0"));
    EXPECT_EQ(FSwitch.RequestLine(2), QStringLiteral("GET /Set.cmd?CMD=SetPower+P63=0 HTTP/1.0"));
    StopAndFinish();
}

TEST_F(ShowPlayerRun, WhateverLeavesARequestIsAFailureAndTheShowGoesOn)
{
    // The log throws while a reply is taken in: the request counts as failed, it
    // is said once, the switch gets its rest, and the show goes on.
    TPlayerOptions options;
    options.Verbose = true;
    FThrowOn = "; switch reports";
    QElapsedTimer clock;
    clock.start();
    Start(options, Utc("2024-06-01T10:00:00Z"));
    ASSERT_TRUE(WaitForRequests(3)) << LogText();
    EXPECT_GE(FSwitch.GapMs(1), 1000);
    EXPECT_GE(FSwitch.GapMs(2), 2000);
    EXPECT_EQ(FLog.filter(QStringLiteral("no room left for the log")).size(), 1) << LogText();
    EXPECT_TRUE(Logged(QStringLiteral("switch requests failing since 2024-06-01T10:00:00"))) << LogText();
    StopAndFinish();
    // Each such request counted once, as failed.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("\nsummary: requests (\\d+), done 0, failed \\1, ")).match(FLog.join('\n')).hasMatch())
        << LogText();

    // It throws while the switch-off at the end is taken in: the show ends all the same.
    FThrowOn = "P60=0+P61=0+P63=0: ";
    options.OffAtStop = true;
    FPlayer.reset();
    FExitCode.reset();
    const int before = FSwitch.RequestCount();
    Start(TPlayerOptions(options), Utc("2024-06-01T10:00:00Z"));
    ASSERT_TRUE(WaitForRequests(before + 1)) << LogText();
    clock.restart();
    FPlayer->Stop(QStringLiteral("the test is over"));
    ASSERT_TRUE(WaitUntil([&] { return FExitCode.has_value(); }, 2000)) << LogText();
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_EQ(FSwitch.RequestLine(FSwitch.RequestCount() - 1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=0+P61=0+P63=0 HTTP/1.0"));
}


TEST_F(ShowPlayerRun, ARestartInsideAWindowPlaysAtOnceFromItsStart)
{
    const struct
    {
        const char *name;
        const char *entry;
        std::optional<TGeoLocation> where;
        const char *now;
    } cases[] = {
        {"a weekday's window", "Mon-Sat 18:00-23:30", std::nullopt, "2024-06-01T20:00:00Z"},
        {"Saturday's window on Sunday morning", "Sat 18:00-02:00", std::nullopt, "2024-06-02T01:00:00Z"},
        {"a window from dusk", "Mon-Sat dusk-23:50", TGeoLocation{29, -81}, "2019-12-21T23:00:00Z"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetRun();
        const int before = FSwitch.RequestCount();
        TPlayerOptions options;
        options.Schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QString::fromLatin1(c.entry)))};
        options.Schedule.Location = c.where;
        const std::optional<TShowWindow> window = ShowWindowAt(options.Schedule, QTimeZone::utc(), Utc(c.now));
        ASSERT_TRUE(window.has_value());
        Start(options, Utc(c.now));
        ASSERT_TRUE(WaitForRequests(before + 1)) << LogText();
        EXPECT_TRUE(FSwitch.RequestLine(before).startsWith(QStringLiteral("GET /Set.cmd?CMD=SetPower+P60=")));
        const QString anchor = QDateTime::fromMSecsSinceEpoch(window->StartUs / 1000, QTimeZone::utc()).toString(Qt::ISODateWithMs);
        EXPECT_TRUE(Logged(QStringLiteral("window %1 begins; anchor %2").arg(QString::fromLatin1(c.entry), anchor))) << LogText();
        StopAndFinish();
    }
}

TEST_F(ShowPlayerRun, NothingIsSentUntilTheClockCanBeTrusted)
{
    const qint64 release = Utc("2026-12-16T00:00:00Z");
    const struct
    {
        const char *name;
        std::optional<int> align;
        const char *entry;   // nullptr: no schedule
        const char *startAt; // the wall clock at the start
        bool synchronised;   // what the system says at the start
        int waitSeconds;     // --wait-clock
        const char *waiting; // what the player says while it waits
        const char *trusted; // what it says when it plays
    } cases[] = {
        {"a box that booted in 1970, with --align", 1, nullptr, "1970-01-01T00:01:00Z", true, 0,
         "waiting for the clock to be set: it shows 1970-01-01T00:01:00.000", "the clock is set: 2026-12-17T10:00:00"},
        {"a box that booted at its last shutdown, with a schedule", std::nullopt, "00:00-23:59", "2026-03-01T08:00:00Z", true,
         0, "waiting for the clock to be set: it shows 2026-03-01T08:00:00.000", "the clock is set: 2026-12-17T10:00:00"},
        {"a clock not yet synchronised", std::nullopt, nullptr, "2026-12-17T09:00:00Z", false, 30,
         "waiting up to 30 s for the clock to be synchronised", "the clock is synchronised: 2026-12-17T10:00:00"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ForgetRun();
        FSynchronised = c.synchronised;
        const int before = FSwitch.RequestCount();
        TPlayerOptions options;
        options.AlignSeconds = c.align;
        if (c.entry)
            options.Schedule.Entries = {std::get<TScheduleEntry>(ParseScheduleEntry(QString::fromLatin1(c.entry)))};
        options.WaitClockSeconds = c.waitSeconds;
        options.ClockSetAfterUs = release;
        Start(options, Utc(c.startAt));
        ASSERT_TRUE(WaitUntil([&] { return Logged(QString::fromLatin1(c.waiting)); })) << LogText();
        EXPECT_EQ(FPlayer->State().Phase, TShowPhase::Waiting);
        EXPECT_EQ(FSwitch.RequestCount(), before);
        // The coming windows are said by a clock that can tell which they are.
        EXPECT_FALSE(Logged(QStringLiteral("windows of the next"))) << LogText();

        // The network sets the clock.
        SetWallClock(Utc("2026-12-17T10:00:00Z"));
        FSynchronised = true;
        ASSERT_TRUE(WaitForRequests(before + 1)) << LogText();
        EXPECT_TRUE(Logged(QString::fromLatin1(c.trusted))) << LogText();
        if (c.entry) {
            EXPECT_TRUE(Logged(QStringLiteral("windows of the next 7 days (local time UTC):\nThu 2026-12-17 00:00 to 23:59  00:00-23:59")))
                << LogText();
        }
        EXPECT_EQ(FLog.join(QLatin1Char('\n')).count(QStringLiteral("waiting")), 1) << LogText();
        StopAndFinish();
    }
}

TEST_F(ShowPlayerRun, AClockNeverSynchronisedIsPlayedByAfterTheWait)
{
    FSynchronised = false;
    TPlayerOptions options;
    options.WaitClockSeconds = 1;
    // Without --align or a schedule an early clock is no reason to wait.
    options.ClockSetAfterUs = Utc("2026-12-16T00:00:00Z");
    QElapsedTimer clock;
    clock.start();
    Start(options, Utc("2001-01-01T00:00:00Z"));
    ASSERT_TRUE(WaitForRequests(1)) << LogText();
    EXPECT_GE(clock.elapsed(), 1000);
    EXPECT_EQ(FSwitch.RequestLine(0), QString::fromLatin1(FirstCommand));
    EXPECT_TRUE(Logged(QStringLiteral("the clock is still not synchronised after 1 s; playing by the clock it has: 2001-01-01T00:00:01")))
        << LogText();
    EXPECT_FALSE(Logged(QStringLiteral("to be set"))) << LogText();
    StopAndFinish();
}

TEST_F(ShowPlayerRun, TheEndOfTroubleCountsItsFailedRequestsInGoodEnglish)
{
    FSwitch.SetFailure("HTTP/1.0 500 Internal Server Error");
    Start(TPlayerOptions(), Utc("2026-12-17T10:00:00Z"));
    ASSERT_TRUE(WaitForRequests(1)) << LogText();
    FSwitch.SetFailure({});
    ASSERT_TRUE(WaitUntil([&] { return Logged(QStringLiteral("switch answering again after ")); })) << LogText();
    EXPECT_TRUE(Logged(QStringLiteral(" s (1 failed request)"))) << LogText();
    StopAndFinish();
}

TEST_F(ShowPlayerRun, AClockWhoseStateCannotBeReadIsPlayedByAtOnceSayingWhy)
{
    // A system call filter that refuses adjtimex: the show must neither die nor
    // wait the whole --wait-clock in silence.
    FSynchronised = TClockSync::Unknown(QStringLiteral("adjtimex: Operation not permitted"));
    TPlayerOptions options;
    options.WaitClockSeconds = 120;
    options.ClockSetAfterUs = Utc("2026-12-16T00:00:00Z");
    Start(options, Utc("2026-12-17T10:00:00Z"));
    ASSERT_TRUE(WaitForRequests(1)) << LogText();
    EXPECT_EQ(FSwitch.RequestLine(0), QString::fromLatin1(FirstCommand));
    EXPECT_TRUE(Logged(QStringLiteral("cannot tell whether the clock is synchronised (adjtimex: Operation not permitted); "
                                      "playing by the clock it has: 2026-12-17T10:00:00")))
        << LogText();
    EXPECT_FALSE(Logged(QStringLiteral("waiting"))) << LogText();
    EXPECT_EQ(FLog.join(QLatin1Char('\n')).count(QStringLiteral("cannot tell")), 1) << LogText();
    StopAndFinish();
}

} // namespace
