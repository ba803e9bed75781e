// lumistep-bench (README.md): the command line, and what it measures. The program's
// window: its sequence offscreen (steps), idle (idle), against a hanging switch
// (stall); one status query with the login challenge through SendCommand beside curl,
// and through the link beside plain blocking sockets (request); its start-up time and
// peak memory beside a minimal Qt Widgets window, each probe started in turn
// (startup). The player: two lumistep-player processes with the same --align, each on
// an emulator of its own, the second with its page open in a browser (player), or on
// a mosquitto broker (mqtt).
#include "bench/BenchFigures.h"
#include "bench/BenchGoals.h"
#include "bench/BenchProbes.h"
#include "common/Errors.h"
#include "device/DeviceLink.h"
#include "device/HttpRequest.h"
#include "device/SwitchLink.h"
#include "emulator/SwitchLog.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TestBroker.h"
#include "tests/support/TestWait.h"
#include "window/ErrorBox.h"
#include "window/Form1.h"
#include "window/Startup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QToolButton>
#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

struct TBenchOptions
{
    QString Address[2]; // the emulators' HOST:PORT (the second: player)
    QString LogPath[2]; // their request logs
    QString User, Password;
    TBenchTracks Tracks;
    double Seconds = 0;
    int Count = 0;
    QString Curl;
    QString Suffix; // appended to the names of the step figures
    bool TimerProbe = false;
    QString Player;
    double WindowRssKb = 0;
    int DelayMs = 0;  // how long the switch waits before each answer (its --delay)
    QString Probe[2]; // the program's start-up probe, the minimal window
};

// How long work took, ms.
double MsTaken(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// What the emulator's log at path holds from offset on (what a run added to it).
QString ReadLogFrom(const QString &path, qint64 offset)
{
    QFile log(path);
    if (!log.open(QIODevice::ReadOnly) || !log.seek(offset))
        throw ELumistepError("cannot read the emulator's log " + path);
    return QString::fromUtf8(log.readAll());
}

// Runs the event loop for ms milliseconds; handlers nested in it (ticks waiting
// for the switch) finish before it returns.
void RunFor(double ms)
{
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// This process's CPU time as a share of the wall time while work runs, percent of one core.
double CpuPercent(const std::function<void()> &work)
{
    const double before = SampleProc().CpuSeconds;
    const double wallMs = MsTaken(work);
    return 100.0 * (SampleProc().CpuSeconds - before) / (wallMs / 1000);
}

QToolButton *SequenceButton(TForm1 &form)
{
    return form.findChild<QToolButton *>(QStringLiteral("ButtonSequence"));
}

void BenchSteps(TForm1 &form, const TBenchOptions &options)
{
    const qint64 start = QFileInfo(options.LogPath[0]).size(); // only what this run adds
    std::vector<double> timerLateMs;
    std::optional<TTimerProbe> probe;
    if (options.TimerProbe)
        probe.emplace([&timerLateMs](double ms) { timerLateMs.push_back(ms); });
    const double cpu = CpuPercent([&] {
        SequenceButton(form)->click(); // returns once the switch has taken the first command
        RunFor(options.Seconds * 1000);
        SequenceButton(form)->click(); // stop
    });
    const TStepFigures figures = ComputeStepFigures(ReadChangeTimes(ReadLogFrom(options.LogPath[0], start)), options.Tracks);
    const QString &s = options.Suffix;
    Figure("step_changes" + s, static_cast<double>(figures.LatenessMs.size()), 0);
    Figure("step_lateness_p50_ms" + s, Percentile(figures.LatenessMs, 50), 1, StepLatenessGoal);
    Figure("step_lateness_p99_ms" + s, Percentile(figures.LatenessMs, 99), 1, StepLatenessGoal);
    Figure("step_lateness_max_ms" + s, Percentile(figures.LatenessMs, 100), 1, StepLatenessGoal);
    Figure("step_lateness_p99_over_tick" + s, Percentile(figures.LatenessMs, 99) / TickMs, 3, StepLatenessInTicksGoal);
    Figure("step_late_by_a_tick_percent" + s, figures.LateByATickPercent, 1);
    Figure("cycle_drift_ms_per_min" + s, figures.DriftMsPerMin, 0, CycleDriftGoal(figures.AllowedDriftMsPerMin));
    // The probe's own wake-ups would count in the CPU time.
    if (probe)
        Figure("timer_late_p99_ms" + s, Percentile(timerLateMs, 99), 1);
    else
        Figure("cpu_running_percent" + s, cpu, 2, CpuRunningGoal);
}

void BenchIdle(TForm1 &form, const TBenchOptions &options)
{
    Figure("cpu_idle_percent", CpuPercent([&] { RunFor(options.Seconds * 1000); }), 2, CpuIdleGoal);
    // A tick's repaint of the window, a tick apart as the ticks make them (back to
    // back they would find everything in the caches).
    std::vector<double> ms;
    for (int i = 0; i < 40; ++i) {
        RunFor(TickMs);
        ms.push_back(MsTaken([&] { form.repaint(); }));
    }
    Figure("window_repaint_ms", Median(ms), 3);
}

void BenchStall(TForm1 &form, const TBenchOptions &options)
{
    std::vector<double> lateMs;
    TTimerProbe probe([&lateMs](double ms) { lateMs.push_back(ms); });
    // The start waits for the switch inside the click, so it goes through the queue.
    QTimer::singleShot(0, SequenceButton(form), &QToolButton::click);
    RunFor(options.Seconds * 1000);
    SequenceButton(form)->click(); // stop
    Figure("ui_stall_max_ms", Percentile(lateMs, 100), 1, UiStallGoal);
}

// The medians of two sets of measurements, and the first's over the second's:
// names for these three figures, in this order.
void Comparison(const std::array<const char *, 3> &names, const std::vector<double> &first, const std::vector<double> &second,
    int decimals, const TGoal &ratioGoal)
{
    Figure(names[0], Median(first), decimals);
    Figure(names[1], Median(second), decimals);
    Figure(names[2], Median(first) / Median(second), 2, ratioGoal);
}

// curl's own time for one request (time_total), milliseconds.
double CurlMs(const TBenchOptions &options, const QString &url, bool challengeFirst)
{
    QProcess curl; // --basic, curl's default, sends the login at once
    curl.start(options.Curl, {challengeFirst ? "--anyauth" : "--basic", "--http1.0", "-s", "-o", "/dev/null", "-w", "%{time_total}",
        "--user", options.User + ':' + options.Password, url});
    bool ok = false;
    const double seconds = curl.waitForFinished(10000) && curl.exitCode() == 0
        ? QString::fromLatin1(curl.readAllStandardOutput()).trimmed().toDouble(&ok) : 0;
    if (!ok)
        throw ELumistepError("curl failed against " + url);
    return seconds * 1000;
}

// The client's two requests (without, then with the login), each on a plain blocking
// socket read until the switch closes, ms; 401 then 200 must come.
double RawQueryMs(const sockaddr_in &to, const QByteArray &ask, const QByteArray &login)
{
    const auto status = [&to](const QByteArray &request) {
        QByteArray reply;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const timeval bound{2, 0};
        if (fd >= 0 && ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound) == 0
            && ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to) == 0
            && ::send(fd, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL) == request.size()) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                reply.append(buffer, n);
        }
        if (fd >= 0)
            ::close(fd);
        return reply.startsWith("HTTP/") ? reply.mid(reply.indexOf(' ') + 1, 3).toInt() : 0;
    };
    bool answered = false;
    const double ms = MsTaken([&] { answered = status(ask) == 401 && status(login) == 200; });
    if (!answered)
        throw ELumistepError(QStringLiteral("the raw client's status query failed"));
    return ms;
}

// The link's status query, Send until Finished, ms; it must be done.
double LinkQueryMs(TSwitchLink &link)
{
    QEventLoop loop; // the connection ends with it
    std::optional<TExchangeResult> kind;
    QObject::connect(&link, &TSwitchLink::Finished, &loop, [&](const TSwitchResult &result) {
        kind = result.Kind;
        loop.quit();
    });
    const double ms = MsTaken([&] {
        link.Send(TDeviceCommand::dcGetPower, QString());
        if (!kind) // a dropped request finishes inside Send
            loop.exec();
    });
    if (kind != TExchangeResult::Done)
        throw ELumistepError(QStringLiteral("the switch link's status query failed"));
    return ms;
}

void BenchRequest(TForm1 &form, const TBenchOptions &options)
{
    const QString url = "http://" + options.Address[0] + "/Set.cmd?CMD=GetPower";
    const THttpTarget target = SplitHttpUrl(url);
    sockaddr_in to{AF_INET, htons(TargetPort(target).value_or(0)), {}, {}};
    if (::inet_pton(AF_INET, TargetConnectHost(target).value_or(QString()).toLatin1().constData(), &to.sin_addr) != 1)
        throw ELumistepError("the raw client takes an IPv4 address, not " + options.Address[0]);
    const QByteArray ask = GetRequestBytes(target, std::nullopt).value_or(QByteArray());
    const QByteArray login = GetRequestBytes(target, TBasicCredentials{options.User, options.Password}).value_or(QByteArray());
    TSwitchLink link;
    link.SetAddress(options.Address[0]);
    link.SetCredentials(options.User, options.Password);
    std::vector<double> ours, curl, curlChallenged, linkMs, rawMs;
    // Interleaved, so that all see the same machine; the link and the plain
    // sockets take turns at going first.
    for (int i = 0; i < options.Count; ++i) {
        ours.push_back(MsTaken([&] { form.DeviceLink()->SendCommand(TDeviceCommand::dcGetPower, QString()); }));
        QCoreApplication::processEvents();
        for (int k = 0; k < 2; ++k)
            (i + k) % 2 ? rawMs.push_back(RawQueryMs(to, ask, login)) : linkMs.push_back(LinkQueryMs(link));
        curl.push_back(CurlMs(options, url, false));
        curlChallenged.push_back(CurlMs(options, url, true));
    }
    Comparison({"request_ms_ours", "request_ms_curl", "request_ratio"}, ours, curl, 3, RequestRatioGoal);
    Figure("request_ms_curl_anyauth", Median(curlChallenged), 3);
    Figure("request_ratio_to_curl_anyauth", Median(ours) / Median(curlChallenged), 2);
    Comparison({"request_ms_link", "request_ms_raw_socket", "request_ratio_to_raw_socket"}, linkMs, rawMs, 3,
        RequestRatioToRawSocketGoal);
}

// From the process's start to its window shown (ms), and its peak memory (kB).
std::pair<double, double> StartOnce(const QString &program)
{
    QProcess probe;
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    probe.start(program, {});
    long long shownNs = 0;
    double rss = 0;
    if (!probe.waitForFinished(20000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0
        || std::sscanf(probe.readAllStandardOutput().constData(), "shown %lld\npeak_rss_kb %lf", &shownNs, &rss) != 2)
        throw ELumistepError(program + " did not report its window");
    return {static_cast<double>(shownNs - std::chrono::nanoseconds(before).count()) / 1e6, rss};
}

void BenchStartup(const TBenchOptions &options)
{
    std::vector<double> shown[2], rss[2];
    // One start of each first, not counted, so that both find their libraries cached.
    for (int run = -1; run < options.Count; ++run) {
        for (int k = 0; k < 2; ++k) {
            const int which = (run + k + 2) % 2; // alternate which goes first
            const auto [ms, kb] = StartOnce(options.Probe[which]);
            if (run >= 0) {
                shown[which].push_back(ms);
                rss[which].push_back(kb);
            }
        }
    }
    Comparison({"startup_ms_ours", "startup_ms_minimal", "startup_ratio"}, shown[0], shown[1], 1, StartupRatioGoal);
    Comparison({"rss_kb_ours", "rss_kb_minimal", "rss_ratio"}, rss[0], rss[1], 0, RssRatioGoal);
}

// The players' --align (s); how long a player may take to start, and to end (ms).
constexpr int AlignSeconds = 2;
constexpr int StartMs = 10000;
constexpr int EndMs = 5000;
// Commands published to the player on MQTT, each until its request reaches the switch.
constexpr int MqttCommands = 40;

// One lumistep-player playing the bench's show on one emulator.
class TBenchPlayer
{
public:
    TBenchPlayer(const TBenchOptions &options, int which, const QStringList &more = {})
        : FName(QStringLiteral("player %1").arg(which + 1)), FLogPath(options.LogPath[which]),
          FLogStart(QFileInfo(FLogPath).size()) // only what this run adds to the log
    {
        if (!FDir.isValid())
            throw ELumistepError(QStringLiteral("cannot make a temporary folder"));
        WriteShow(FDir.path(), options.Address[which], options.User, options.Password, options.Tracks);
        // The C locale whatever the machine's: the player's memory follows it.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        FProcess.setProcessEnvironment(environment);
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(options.Player, QStringList{"--dir", FDir.path(), "--align", QString::number(AlignSeconds)} + more);
    }

    // Reads from the line that says what it plays when it begins to send (ms since
    // 1970); with --align its steps count from 1970. With --http the page's
    // address comes first.
    qint64 SendFromMs()
    {
        const auto readLine = [&] {
            if (!WaitUntil([&] { return FProcess.canReadLine(); }, StartMs))
                throw ELumistepError(FName + " did not say what it plays");
            return QString::fromUtf8(FProcess.readLine()).trimmed();
        };
        QString line = readLine();
        if (line.startsWith(QStringLiteral("the show's page is at "))) {
            FPageUrl = line.section(QLatin1Char(' '), -1);
            line = readLine();
        }
        static const QRegularExpression anchor(QStringLiteral(" sending from (\\S+) \\(next multiple of"));
        const QDateTime when = QDateTime::fromString(anchor.match(line).captured(1), Qt::ISODateWithMs);
        if (!when.isValid())
            throw ELumistepError(FName + " said no start: " + line);
        return when.toMSecsSinceEpoch();
    }

    // NaN once it has ended: its figures then read "-".
    TProcSample Sample() const { return SampleProc(FProcess.processId()); }

    // Ends it with SIGTERM; the changes its switch took.
    TChangeTimes Stop()
    {
        FProcess.terminate();
        if (!FProcess.waitForFinished(EndMs) || FProcess.exitStatus() != QProcess::NormalExit || FProcess.exitCode() != 0)
            throw ELumistepError(FName + " did not end with exit status 0 after SIGTERM");
        return ReadChangeTimes(ReadLogFrom(FLogPath, FLogStart));
    }

    // The requests its switch logged, once it has ended.
    std::vector<TSwitchLogEntry> Requests() const { return ReadSwitchLog(ReadLogFrom(FLogPath, FLogStart)); }

    // When the switch took outlet (0 to 3) to state in a command that came at or
    // after afterMs (ms since 1970), waiting for it at most a second.
    qint64 ArrivalMs(int outlet, bool state, qint64 afterMs) const
    {
        for (const QDeadlineTimer deadline(1000); !deadline.hasExpired(); std::this_thread::sleep_for(std::chrono::milliseconds(1)))
            for (const TSwitchLogEntry &entry : ReadSwitchLog(ReadLogFrom(FLogPath, FLogStart)))
                if (entry.AtMs >= afterMs && entry.Command.Changes[outlet] == state)
                    return entry.AtMs;
        throw ELumistepError(FName + "'s switch got no command for outlet " + QString::number(outlet + 1));
    }

    QString FPageUrl;

private:
    QString FName, FLogPath;
    qint64 FLogStart;
    QTemporaryDir FDir;
    QProcess FProcess; // killed by its own destructor when Stop did not end it
};

void SleepUntilWallMs(qint64 ms)
{
    std::this_thread::sleep_until(std::chrono::system_clock::time_point(std::chrono::milliseconds(ms)));
}

// Just past a whole multiple of the alignment, so that two players started now
// both take the next.
void SleepPastAlignment()
{
    const qint64 alignMs = AlignSeconds * 1000LL, past = QDateTime::currentMSecsSinceEpoch() % alignMs;
    if (past < 100 || past > alignMs - 1000)
        SleepUntilWallMs(QDateTime::currentMSecsSinceEpoch() + (alignMs - past + 100) % alignMs);
}

qint64 CommonAnchorMs(TBenchPlayer &first, TBenchPlayer &second)
{
    const qint64 anchorMs = first.SendFromMs();
    if (second.SendFromMs() != anchorMs)
        throw ELumistepError(QStringLiteral("the two players began at different instants"));
    return anchorMs;
}

// Waits from the anchor until extraMs past the bench's seconds; each player's CPU
// time meanwhile, percent of the wall time.
std::pair<double, double> CpuPercentOfRun(TBenchPlayer &first, TBenchPlayer &second, qint64 anchorMs, const TBenchOptions &options,
    qint64 extraMs)
{
    SleepUntilWallMs(anchorMs);
    const double firstBefore = first.Sample().CpuSeconds, secondBefore = second.Sample().CpuSeconds;
    const double wall = MsTaken([&] { SleepUntilWallMs(anchorMs + std::llround(options.Seconds * 1000) + extraMs); }) / 1000;
    return {100 * (first.Sample().CpuSeconds - firstBefore) / wall, 100 * (second.Sample().CpuSeconds - secondBefore) / wall};
}

// The steps count from 1970; the first command, at the anchor, sets the outlets
// in the middle of their steps and is no step change.
TPlannedChanges PlanFromAnchor(const TChangeTimes &times, const TBenchTracks &tracks, qint64 anchorMs)
{
    TPlannedChanges planned = PlanChanges(times, tracks, 0);
    for (auto &track : planned)
        std::erase_if(track, [&](const TPlannedChange &change) { return change.PlannedMs < anchorMs; });
    return planned;
}

// One player on a switch with a login that waits DelayMs before each answer: the
// requests each command costs after the first, in which the switch asks for the
// login (the switch's log: every request, and the commands, those it did not
// refuse with 401), and how late the steps reached the switch.
void BenchLogin(const TBenchOptions &options)
{
    SleepPastAlignment();
    TBenchPlayer player(options, 0);
    const qint64 anchorMs = player.SendFromMs();
    SleepUntilWallMs(anchorMs + std::llround(options.Seconds * 1000) + 250); // between two changes, as BenchPlayer
    // The steps after the first command, as the requests: at the anchor the switch asks for the login.
    TPlannedChanges changes = PlanFromAnchor(player.Stop(), options.Tracks, anchorMs);
    for (auto &track : changes)
        std::erase_if(track, [&](const TPlannedChange &change) { return change.PlannedMs == anchorMs; });
    const std::vector<double> lateness = PlannedLatenessMs(changes);
    const std::vector<TSwitchLogEntry> requests = player.Requests();
    const auto isRefused = [](const TSwitchLogEntry &entry) { return entry.Status == "401"; };
    const auto refused = std::count_if(requests.begin(), requests.end(), isRefused);
    const auto firstTaken = std::find_if_not(requests.begin(), requests.end(), isRefused);
    const auto later = firstTaken == requests.end() ? firstTaken : std::next(firstTaken);
    const double laterRequests = double(requests.end() - later);
    const QString s = options.Suffix;
    const QString delay = "_delay" + QString::number(options.DelayMs);
    Figure("player_requests" + s, static_cast<double>(requests.size()), 0);
    Figure("player_requests_refused" + s, static_cast<double>(refused), 0);
    Figure("player_requests_per_command" + s, laterRequests / (laterRequests - double(std::count_if(later, requests.end(), isRefused))),
        2, PlayerRequestsPerCommandGoal);
    Figure("player_step_changes" + delay + s, static_cast<double>(lateness.size()), 0);
    Figure("player_step_lateness_p99_ms" + delay + s, Percentile(lateness, 99), 1, PlayerLatenessOverAnswerGoal(options.DelayMs));
}

void BenchPlayer(const TBenchOptions &options)
{
    SleepPastAlignment();
    TBenchPlayer first(options, 0), second(options, 1, {"--http", "127.0.0.1:0"});
    const qint64 anchorMs = CommonAnchorMs(first, second);
    // The second player's page open in a browser, which notes when each lamp
    // changes (ms since 1970, at the frame that shows it).
    THeadlessBrowser browser;
    if (!browser.Start() || !browser.Open(second.FPageUrl)
        || !browser.WaitFor(QStringLiteral("document.getElementById('link').textContent === 'Live'")))
        throw ELumistepError("the page did not open: " + browser.Error() + browser.Problems().join(' '));
    browser.Evaluate(QStringLiteral(
        "window.shown = []; new MutationObserver(records => records.forEach(r => r.oldValue !== r.target.dataset.state"
        " && requestAnimationFrame(() => shown.push([+r.target.id.slice(7), performance.timeOrigin + performance.now()]))))"
        ".observe(document.getElementById('outlets'), {subtree: true, attributeFilter: ['data-state'], attributeOldValue: true})"));

    // Ended a quarter second past the time asked: between two changes of the
    // bench's half-second steps, so that no request is under way.
    const auto [cpu, pageCpu] = CpuPercentOfRun(first, second, anchorMs, options, 250);
    const double rssKb = first.Sample().PeakRssKb;
    const auto plan = [&](const TChangeTimes &times) { return PlanFromAnchor(times, options.Tracks, anchorMs); };
    const QJsonArray shown = browser.Evaluate(QStringLiteral("shown")).toArray();
    const TPlannedChanges changes = plan(first.Stop());
    const TChangeTimes secondTimes = second.Stop();
    const std::vector<double> skew = SkewMs(changes, plan(secondTimes));
    // Each lamp's change on the page after the last time the switch took that outlet.
    std::vector<double> pageMs;
    for (const QJsonValue &change : shown) {
        const std::vector<qint64> &took = secondTimes[size_t(change[0].toInt() - 1)];
        const auto after = std::upper_bound(took.begin(), took.end(), qint64(change[1].toDouble()));
        if (after != took.begin())
            pageMs.push_back(change[1].toDouble() - double(*std::prev(after)));
    }
    const std::vector<double> lateness = PlannedLatenessMs(changes);
    Figure("player_step_changes", static_cast<double>(lateness.size()), 0);
    Figure("player_step_lateness_p50_ms", Percentile(lateness, 50), 1, PlayerStepLatenessGoal);
    Figure("player_step_lateness_p99_ms", Percentile(lateness, 99), 1, PlayerStepLatenessGoal);
    Figure("player_step_lateness_max_ms", Percentile(lateness, 100), 1, PlayerStepLatenessGoal);
    Figure("player_cycle_drift_ms_per_min", LatenessTrendMsPerMin(changes), 2, PlayerDriftGoal);
    Figure("player_cpu_running_percent", cpu, 2, CpuRunningGoal);
    Figure("player_rss_kb", rssKb, 0, PlayerRssGoal(options.WindowRssKb));
    Figure("sync_changes", static_cast<double>(skew.size()), 0);
    Figure("sync_skew_p99_ms", Percentile(skew, 99), 1, SyncSkewGoal);
    Figure("sync_skew_max_ms", Percentile(skew, 100), 1);
    Figure("page_changes_shown", static_cast<double>(pageMs.size()), 0);
    Figure("page_state_to_browser_ms_p99", Percentile(pageMs, 99), 1, PageStateGoal);
    Figure("page_cpu_extra_points", pageCpu - cpu, 2, PageCpuGoal);
}

void BenchMqtt(const TBenchOptions &options)
{
    QTemporaryDir dir;
    TTestBroker broker(dir.path()); // the tests' broker, on loopback
    broker.Configure({QStringLiteral("log_type none")}); // unread, its log would fill the pipe
    if (!dir.isValid() || !broker.Start())
        throw ELumistepError(QStringLiteral("the broker did not start (mosquitto, scripts/install-deps)"));
    // The broker project's mosquitto_pub, started once, publishes each line it is given (QoS 1).
    QProcess client;
    client.setProcessChannelMode(QProcess::ForwardedChannels);
    client.start(QStringLiteral("mosquitto_pub"),
        {"-h", "127.0.0.1", "-p", QString::number(broker.Port()), "-q", "1", "-t", "lumistep/bench/outlet/1/set", "-l"});
    const auto publish = [&client](const QByteArray &payload) { // returns when (ms since 1970)
        const qint64 at = QDateTime::currentMSecsSinceEpoch();
        if (client.write(payload + '\n') != payload.size() + 1 || !client.waitForBytesWritten(EndMs))
            throw ELumistepError(QStringLiteral("the broker's client no longer takes the bench's commands (mosquitto-clients)"));
        return at;
    };
    SleepPastAlignment();
    TBenchPlayer first(options, 0),
        second(options, 1, {"--mqtt", QStringLiteral("mqtt://127.0.0.1:%1").arg(broker.Port()), "--mqtt-id", "bench"});
    const qint64 anchorMs = CommonAnchorMs(first, second);
    const auto [cpu, mqttCpu] = CpuPercentOfRun(first, second, anchorMs, options, 0);
    // Then outlet 1 of the player on MQTT held on, and off and on in turn, at
    // moments spread over the tick.
    publish("ON");
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<double> commandMs;
    for (int k = 0; k < MqttCommands; ++k) {
        const qint64 at = publish(k % 2 ? "ON" : "OFF");
        commandMs.push_back(static_cast<double>(second.ArrivalMs(0, k % 2, at) - at));
        std::this_thread::sleep_for(std::chrono::milliseconds(10 + 37 * k % 60));
    }
    client.kill();
    client.waitForFinished(EndMs);
    Figure("player_cpu_mqtt_percent", mqttCpu, 2, CpuRunningGoal);
    Figure("player_cpu_mqtt_extra_points", mqttCpu - cpu, 2, MqttCpuGoal);
    Figure("mqtt_command_to_switch_ms_p50", Percentile(commandMs, 50), 1, MqttCommandGoal);
    Figure("mqtt_command_to_switch_ms_p99", Percentile(commandMs, 99), 1, MqttCommandGoal);
}

// Runs bench on the program's main window, shown, built in a temporary folder made
// the current one, where it reads the bench's show.
void InWindow(void (*bench)(TForm1 &, const TBenchOptions &), const TBenchOptions &options)
{
    QTemporaryDir dir;
    if (!dir.isValid())
        throw ELumistepError(QStringLiteral("cannot make a temporary folder"));
    WriteShow(dir.path(), options.Address[0], options.User, options.Password, options.Tracks);
    QDir::setCurrent(dir.path());
    SetErrorBoxSink([](const QString &text) { std::fprintf(stderr, "lumistep-bench: error box: %s\n", qPrintable(text)); });
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    bench(form, options);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SetUpApplication(); // the program's window, as its main builds it
    // Each command: the options it needs (scripts/run-bench shows each in use), and what it runs.
    const QMap<QString, std::pair<QStringList, std::function<void(const TBenchOptions &)>>> commands{
        {"steps", {{"address", "log"}, std::bind_front(InWindow, BenchSteps)}},
        {"idle", {{"address"}, std::bind_front(InWindow, BenchIdle)}}, {"stall", {{"address"}, std::bind_front(InWindow, BenchStall)}},
        {"request", {{"address", "curl"}, std::bind_front(InWindow, BenchRequest)}},
        {"player", {{"address", "log", "address2", "log2", "player", "window-rss-kb"}, BenchPlayer}},
        {"mqtt", {{"address", "log", "address2", "log2", "player"}, BenchMqtt}},
        {"login", {{"address", "log", "player", "delay"}, BenchLogin}}, {"startup", {{"probe", "minimal"}, BenchStartup}}};
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Measures Lumistep against switch emulators; commands: ")
        + commands.keys().join(QStringLiteral(", ")) + QStringLiteral(" (tools/bench/README.md)."));
    parser.addHelpOption();
    const std::pair<const char *, const char *> values[] = {{"address", ""}, {"address2", ""}, {"log", ""}, {"log2", ""},
        {"user", "admin"}, {"password", "12345678"}, {"tracks", "0.5;0.5;0.5;0.5"}, {"seconds", "10"}, {"count", "200"},
        {"curl", ""}, {"suffix", ""}, {"player", ""}, {"window-rss-kb", "0"}, {"delay", "0"}, {"probe", ""}, {"minimal", ""}};
    for (const auto &[name, fallback] : values)
        parser.addOption({name, QStringLiteral("See tools/bench/README.md."), QStringLiteral("value"), fallback});
    parser.addOption({"timer-probe", "steps: how late a 10 ms timer fires, instead of the CPU time."});
    parser.process(app);
    const auto path = [&](const char *name) { return parser.isSet(name) ? QFileInfo(parser.value(name)).absoluteFilePath() : QString(); };
    TBenchOptions o{.Address = {parser.value("address"), parser.value("address2")}, .LogPath = {path("log"), path("log2")},
        .User = parser.value("user"), .Password = parser.value("password"), .Tracks = {},
        .Seconds = parser.value("seconds").toDouble(), .Count = parser.value("count").toInt(),
        .Curl = parser.value("curl"), .Suffix = parser.value("suffix"), .TimerProbe = parser.isSet("timer-probe"),
        .Player = parser.value("player"), .WindowRssKb = parser.value("window-rss-kb").toDouble(),
        .DelayMs = parser.value("delay").toInt(),
        .Probe = {parser.value("probe"), parser.value("minimal")}};
    const QString command = parser.positionalArguments().value(0);
    const auto [needed, run] = commands.value(command);
    // A number that is not one reads as 0, which each bound below refuses.
    if (needed.isEmpty() || !std::all_of(needed.begin(), needed.end(), [&](const QString &name) { return parser.isSet(name); })
        || !ReadBenchTracks(parser.value("tracks"), o.Tracks) || !(o.Seconds >= 1) || o.Count < 1
        || (command == "player" && !(o.WindowRssKb > 0))) {
        std::fputs("lumistep-bench: wants a command and the options it needs (see --help)\n", stderr);
        return 2;
    }
    try {
        run(o);
        return 0;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "lumistep-bench: %s\n", error.what());
        return 1;
    }
}
