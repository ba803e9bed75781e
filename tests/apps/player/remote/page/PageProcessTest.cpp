// lumistep-player with --http, a scripted switch and a real headless Chromium,
// all on 127.0.0.1: the page follows the running show, its taps reach the switch
// and hold, and the program refuses to open the page beyond this machine
// without a password.
#include "player/remote/ShowId.h"
#include "tests/player/remote/page/PageClient.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TestWait.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

// Track 1 on and off every second, track 2 inverted (off), track 3 not played,
// track 4 on and off every 0.7 s.
QByteArray BlinkingShow(const QString &address)
{
    // The address is the scripted switch's own, so the player's requests land where the tests
    // count them. Track 2's long sequence keeps it from changing during a test, which leaves
    // tracks 1 and 4 as the ones that blink.
    return "[9258]\nAddress=" + address.toUtf8() + "\nID=admin\nPassword=Secret99\n"
           "[Track1]\nSequence=1,1\n[Track2]\nInvert=1\nSequence=3600\n[Track3]\nEnable=0\nSequence=1\n"
           "[Track4]\nSequence=0.7,0.7\n";
}

// Runs the player as a child process against a scripted switch. A test calls Start, then waits
// with PageUrl for a player that serves its page or with ExitStatus for one that should refuse.
// Both rely on the handlers connected in SetUp.
class PageOfThePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(ShowFolder()));
        QFile file(ShowFolder() + QStringLiteral("/Lumistep.ini"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The local QFile closes when SetUp returns, which flushes the show to disk before Start
        // launches the player that reads it.
        file.write(BlinkingShow(FSwitch.Address()));
        // Both channels go into one buffer, so a test can look for a message without knowing which
        // of the two the player wrote it to.
        QObject::connect(&FPlayer, &QProcess::readyReadStandardOutput, [this] { FOutput += FPlayer.readAllStandardOutput(); });
        QObject::connect(&FPlayer, &QProcess::readyReadStandardError, [this] { FOutput += FPlayer.readAllStandardError(); });
    }

    void TearDown() override
    {
        // A failed ASSERT leaves a test with the player still running. Killing it and waiting for
        // its end here keeps it from outliving the test and its temporary folder.
        if (FPlayer.state() != QProcess::NotRunning) {
            FPlayer.kill();
            FPlayer.waitForFinished(5000);
        }
    }

    QString ShowFolder() const { return FDir.filePath(QStringLiteral("shop-window")); }

    void Start(const QStringList &arguments, const QString &credentials = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // A value inherited from the environment of the test run could put the page behind a
        // password, so only the credentials a test passes in may reach the player.
        env.remove(QStringLiteral("CREDENTIALS_DIRECTORY"));
        if (!credentials.isEmpty())
            env.insert(QStringLiteral("CREDENTIALS_DIRECTORY"), credentials);
        FPlayer.setProcessEnvironment(env);
        // The test's own arguments come after the folder. The same QProcess is started again by
        // later runs, so the earlier player must have ended first.
        FPlayer.start(QStringLiteral(LUMISTEP_PLAYER_PATH), QStringList{"--dir", ShowFolder()} + arguments);
        ASSERT_TRUE(FPlayer.waitForStarted(10000));
    }

    // The page's address, once the player says it.
    QString PageUrl()
    {
        // The closing slash and line break keep a half-arrived line from matching: of a port
        // 43210, the piece "432" is not taken for the whole number.
        const QRegularExpression line(QStringLiteral("the show's page is at (http://127\\.0\\.0\\.1:[0-9]+/)\n"));
        QRegularExpressionMatch match;
        // The match is stored from inside the condition, so the attempt that ended the wait is the
        // one read afterwards. A player that ends early also stops the wait; the result is then
        // empty, which callers check before they use it.
        WaitUntil([&] { return (match = line.match(Output())).hasMatch() || FPlayer.state() == QProcess::NotRunning; }, 10000);
        return match.captured(1);
    }

    // The end of the program: its exit status, or -1 when it did not end.
    int ExitStatus()
    {
        if (!WaitUntil([&] { return FPlayer.state() == QProcess::NotRunning; }, 10000))
            return -1;
        // A crash gives -1 as well, so it cannot pass for the exit status 2 that the refusals
        // expect.
        return FPlayer.exitStatus() == QProcess::NormalExit ? FPlayer.exitCode() : -1;
    }

    // Whether a request from the index on carries the token ("P60=1").
    bool SentSince(int from, const char *token) const
    {
        // A test takes RequestCount() as its starting index: with 7 requests so far, the scan
        // begins at request 7, the first one sent after that moment.
        for (int i = from; i < FSwitch.RequestCount(); ++i)
            if (FSwitch.RequestLine(i).contains(QLatin1String(token)))
                return true;
        return false;
    }

    QString Output() const { return QString::fromUtf8(FOutput); }

    QTemporaryDir FDir;
    TTestSwitch FSwitch;
    QProcess FPlayer;
    QByteArray FOutput;
};

TEST_F(PageOfThePlayer, FollowsTheRunningShowAndItsTapsReachTheSwitch)
{
    // Port 0 lets the system pick a free port, so test runs do not collide; the real number is
    // then read from the player's output.
    Start({QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")});
    const QString url = PageUrl();
    ASSERT_FALSE(url.isEmpty()) << Output().toStdString();
    THeadlessBrowser browser;
    ASSERT_TRUE(browser.Start()) << browser.Error().toStdString();
    ASSERT_TRUE(browser.SetViewport(390, 844, 2, true));
    ASSERT_TRUE(browser.Open(url));

    const auto outlet = [](int n, const char *what, const char *value) {
        // The first half of the expression makes it false, not an error, while the page has no
        // such element yet. For example, (1, "state", "ON") asks whether dataset.state of outlet-1
        // is 'ON'.
        return QStringLiteral("document.getElementById('outlet-%1') && document.getElementById('outlet-%1').dataset.%2 === '%3'")
            .arg(n)
            .arg(QLatin1String(what), QLatin1String(value));
    };
    // The lamp of track 1 goes on and off with the show.
    for (const char *state : {"ON", "OFF", "ON", "OFF"})
        ASSERT_TRUE(browser.WaitFor(outlet(1, "state", state), 5000)) << state << Output().toStdString();
    // The id depends on the machine's name and the temporary folder, so the expected text is
    // worked out by the same function instead of being written down.
    EXPECT_EQ(browser.Evaluate(QStringLiteral("document.getElementById('show').textContent")), QJsonValue(DefaultShowId(QSysInfo::machineHostName(), ShowFolder())));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("document.body.dataset.show === 'playing'")));

    // "Off" holds the outlet off at the switch while track 4 plays on.
    ASSERT_TRUE(browser.Click(QStringLiteral("#outlet-1-off")));
    ASSERT_TRUE(browser.WaitFor(outlet(1, "hold", "OFF")));
    // The count is taken only once the page shows the hold, so no earlier P60=1 falls into the
    // scanned range. Waiting for four more requests proves that the show is still sending; without
    // it, a silent player would pass the check below.
    const int held = FSwitch.RequestCount();
    ASSERT_TRUE(WaitUntil([&] { return FSwitch.RequestCount() >= held + 4; }, 10000));
    EXPECT_FALSE(SentSince(held, "P60=1"));
    EXPECT_FALSE(FSwitch.Outlet(0));
    EXPECT_TRUE(browser.WaitFor(outlet(1, "state", "OFF")));

    // "Show" gives it back to its track.
    ASSERT_TRUE(browser.Click(QStringLiteral("#outlet-1-auto")));
    // Should the first P60=1 slip in before this count, track 1 still comes on again every two
    // seconds, well within the five allowed.
    const int released = FSwitch.RequestCount();
    EXPECT_TRUE(WaitUntil([&] { return SentSince(released, "P60=1"); }, 5000));
    EXPECT_TRUE(browser.WaitFor(outlet(1, "hold", "")));

    // The mode: off stops the show (the played outlets go off), on and auto play.
    ASSERT_TRUE(browser.Click(QStringLiteral("#mode-off")));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("document.body.dataset.show === 'stopped' && document.body.dataset.mode === 'off'")));
    // Indexes 0 and 3 are outlets 1 and 4, the two that blink.
    EXPECT_TRUE(WaitUntil([&] { return !FSwitch.Outlet(0) && !FSwitch.Outlet(3); }, 5000));
    // Taken while the show is stopped, so a P63=1 found after this index comes from outlet 4 being
    // played again.
    const int stopped = FSwitch.RequestCount();
    ASSERT_TRUE(browser.Click(QStringLiteral("#mode-on")));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("document.body.dataset.show === 'playing' && document.body.dataset.mode === 'on'")));
    EXPECT_TRUE(WaitUntil([&] { return SentSince(stopped, "P63=1"); }, 5000));
    ASSERT_TRUE(browser.Click(QStringLiteral("#mode-auto")));
    EXPECT_TRUE(browser.WaitFor(QStringLiteral("document.body.dataset.mode === 'auto'")));
    EXPECT_EQ(browser.Problems().join('\n').toStdString(), "");
}

// Each refused start must end with status 2, say why and leave the switch untouched. The last
// start succeeds and shows that a password given as a credential also guards a page on loopback.
TEST_F(PageOfThePlayer, OpensThePageBeyondLoopbackOnlyWithAPassword)
{
    QTemporaryDir credentials;
    ASSERT_TRUE(credentials.isValid());
    QFile password(credentials.filePath(QStringLiteral("http-password")));
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write("Lamp post 7\n");
    // Closing flushes the password to disk; the player started further down reads the file by its
    // path.
    password.close();

    const struct
    {
        const char *name;
        QStringList arguments;
        QString credentials;
        // Only a part of the message, looked for anywhere in the output.
        const char *said;
    } refused[] = {
        {"all addresses, no password", {"--http", "0.0.0.0:8080"}, {}, "--http on 0.0.0.0 opens the page beyond this machine: it needs a password"},
        {"a shop's address, no password", {"--http", "192.168.1.20:80"}, {}, "it needs a password"},
        {"an unreadable password file", {"--http", "127.0.0.1:0", "--http-password-file", "/nonexistent/password"}, {},
         "cannot read the page's password from /nonexistent/password"},
        {"a name to resolve", {"--http", "shopbox.local:80"}, {}, "--http takes ADDR:PORT"},
        {"no port", {"--http", "127.0.0.1"}, {}, "--http takes ADDR:PORT"},
    };
    for (const auto &c : refused) {
        // The buffer outlives each run. Left uncleared, the first case's "it needs a password"
        // would also satisfy the second case.
        FOutput.clear();
        Start(c.arguments, c.credentials);
        // Waiting for the end comes first, so that the output is there when it is searched.
        EXPECT_EQ(ExitStatus(), 2) << c.name;
        EXPECT_TRUE(Output().contains(QLatin1String(c.said))) << c.name << ": " << Output().toStdString();
        EXPECT_EQ(FSwitch.RequestCount(), 0) << c.name;
    }

    // systemd's credential: the page asks for it even on loopback.
    FOutput.clear();
    Start({QStringLiteral("--http"), QStringLiteral("127.0.0.1:0")}, credentials.path());
    const QString url = PageUrl();
    ASSERT_FALSE(url.isEmpty()) << Output().toStdString();
    // A raw client is used here because the bare status matters: a request without a session must
    // get 401.
    TPageClient client(quint16(QUrl(url).port()));
    client.Send("GET /api/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    // When no answer comes, the empty reply's status 0 fails the comparison, so a timeout needs no
    // check of its own.
    EXPECT_EQ(client.Read().value_or(TPageReply{}).Status, 401);
    // The password itself must not turn up in anything the player prints.
    EXPECT_FALSE(Output().contains(QStringLiteral("Lamp post")));
}

} // namespace
