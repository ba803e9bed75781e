// The show's page in a real headless Chromium on 127.0.0.1: it draws the state
// and follows it, its buttons give the show's commands, the login refuses and
// slows a wrong password, and pages of other origins cannot steer the show.
#include "player/remote/page/PageServer.h"
#include "tests/player/remote/TestShow.h"
#include "tests/support/HeadlessBrowser.h"
#include "tests/support/TestWait.h"

#include <QElapsedTimer>
#include <QFile>
#include <QDateTime>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>

namespace {

class PageBrowserTest : public ::testing::Test
{
protected:
    void Start(std::optional<QByteArray> password = std::nullopt)
    {
        TPageOptions options;
        if (password)
            options.PasswordHash = PasswordHash(*password);
        FServer = std::make_unique<TPageServer>(FShow, options, QTimeZone::utc(), nullptr);
        ASSERT_TRUE(FServer->Listen()) << FServer->ListenError().toStdString();
        ASSERT_TRUE(FBrowser.Start()) << FBrowser.Error().toStdString();
    }

    QString Url(const char *path = "/") const { return FServer->Url().chopped(1) + QLatin1String(path); }

    // The text of an element, or of the expression.
    QString Text(const QString &id) { return FBrowser.Evaluate(QStringLiteral("document.getElementById('%1').textContent").arg(id)).toString(); }

    TTestShow FShow;
    std::unique_ptr<TPageServer> FServer;
    THeadlessBrowser FBrowser;
};

TEST_F(PageBrowserTest, DrawsTheShowFollowsItAndSendsTheButtonsCommands)
{
    Start();
    ASSERT_TRUE(FBrowser.SetViewport(390, 844, 3, true));
    ASSERT_TRUE(FBrowser.Open(Url()));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("document.getElementById('outlet-4').dataset.state === 'ON'")));
    EXPECT_EQ(Text(QStringLiteral("show")), QStringLiteral("window"));
    EXPECT_EQ(Text(QStringLiteral("phase")), QStringLiteral("Playing"));
    EXPECT_EQ(FBrowser.Evaluate(QStringLiteral("[1, 2, 3, 4].map(n => document.getElementById('outlet-' + n).dataset.state).join()")),
              QJsonValue(QStringLiteral("ON,OFF,,ON")));
    EXPECT_EQ(FBrowser.Evaluate(QStringLiteral("document.querySelector('#outlet-1 .lamp').className")), QJsonValue(QStringLiteral("lamp on")));
    EXPECT_EQ(Text(QStringLiteral("warnings")), QStringLiteral("None"));

    // The page follows the show as it changes.
    FShow.Change([](TShowState &s) {
        s.Outlets[1] = true;
        s.SwitchAnswering = false;
        s.Warnings = {QStringLiteral("switch not answering since 17:02:05: timed out")};
    });
    EXPECT_TRUE(FBrowser.WaitFor(QStringLiteral("document.getElementById('outlet-2').dataset.state === 'ON'")));
    EXPECT_TRUE(FBrowser.WaitFor(QStringLiteral("document.getElementById('switch').textContent === 'The switch does not answer'")));
    EXPECT_EQ(Text(QStringLiteral("warnings")), QStringLiteral("switch not answering since 17:02:05: timed out"));

    // A tap on a button is the show's command; the page shows it held.
    const struct
    {
        const char *button;
        const char *command;
        const char *shown; // the expression that is true once the page shows it
    } taps[] = {
        {"#outlet-1-off", "outlet 1 off", "document.getElementById('outlet-1').dataset.hold === 'OFF'"},
        {"#outlet-1-auto", "outlet 1 auto", "document.getElementById('outlet-1').dataset.hold === ''"},
        {"#outlet-3-on", "outlet 3 on", "document.getElementById('outlet-3-on').getAttribute('aria-pressed') === 'true'"},
        {"#mode-off", "mode off", "document.body.dataset.mode === 'off'"},
        {"#mode-on", "mode on", "document.getElementById('mode-on').getAttribute('aria-pressed') === 'true'"},
        {"#mode-auto", "mode auto", "document.body.dataset.mode === 'auto'"},
    };
    for (const auto &tap : taps) {
        ASSERT_TRUE(FBrowser.Click(QLatin1String(tap.button))) << tap.button;
        EXPECT_TRUE(WaitUntil([&] { return !FShow.Commands().isEmpty() && FShow.Commands().last() == QLatin1String(tap.command); }))
            << tap.button;
        EXPECT_TRUE(FBrowser.WaitFor(QLatin1String(tap.shown))) << tap.button;
    }
    // Nothing the page loads or runs was refused (the policy allows only its own files).
    EXPECT_EQ(FBrowser.Problems().join('\n').toStdString(), "");
}

TEST_F(PageBrowserTest, AsksForThePasswordAndSlowsAWrongOne)
{
    Start("Lamp post 7");
    ASSERT_TRUE(FBrowser.Open(Url()));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("location.pathname === '/login' && !!document.getElementById('password')")));

    QElapsedTimer clock;
    clock.start();
    FBrowser.Evaluate(QStringLiteral("document.getElementById('password').focus()"));
    ASSERT_TRUE(FBrowser.Type(QStringLiteral("lamp post 7")));
    ASSERT_TRUE(FBrowser.Click(QStringLiteral("#login")));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("!!document.getElementById('wrong') && !document.getElementById('wrong').hidden "
                                                "&& document.readyState === 'complete'")))
        << FBrowser.Evaluate(QStringLiteral("location.href + ' ' + document.body.innerHTML")).toString().toStdString()
        << FBrowser.Problems().join('\n').toStdString();
    EXPECT_GE(clock.elapsed(), TPageAccess::WrongPasswordDelayMs);
    EXPECT_EQ(FShow.Commands(), QStringList());

    FBrowser.Evaluate(QStringLiteral("document.getElementById('password').focus()"));
    ASSERT_TRUE(FBrowser.Type(QStringLiteral("Lamp post 7")));
    ASSERT_TRUE(FBrowser.Click(QStringLiteral("#login")));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("location.pathname === '/' && !!document.getElementById('outlet-4') "
                                                "&& document.getElementById('outlet-4').dataset.state === 'ON'")));
    // The session is the browser's, out of the script's reach.
    EXPECT_EQ(FBrowser.Evaluate(QStringLiteral("document.cookie")), QJsonValue(QString()));
    ASSERT_TRUE(FBrowser.Click(QStringLiteral("#mode-off")));
    EXPECT_TRUE(WaitUntil([&] { return FShow.Commands() == QStringList{QStringLiteral("mode off")}; }));
}

TEST_F(PageBrowserTest, PagesOfOtherOriginsCannotSteerTheShow)
{
    Start();
    // Another site: a page on another port of this machine, in the same browser.
    TTestShow otherShow;
    TPageServer other(otherShow, TPageOptions{}, QTimeZone::utc(), nullptr);
    ASSERT_TRUE(other.Listen()) << other.ListenError().toStdString();
    ASSERT_TRUE(FBrowser.Open(other.Url()));
    const QString target = Url("/api/mode");
    // A script's POST (sent, as it needs no preflight), and a form's.
    FBrowser.Evaluate(QStringLiteral("fetch('%1', {method: 'POST', mode: 'no-cors', body: 'off'}).then(() => true, () => true)")
                          .arg(target));
    FBrowser.Evaluate(QStringLiteral("(() => { const f = document.createElement('form'); f.method = 'post'; f.action = '%1';"
                                     " document.body.append(f); f.submit(); return true; })()")
                          .arg(Url("/api/reload")));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("location.pathname === '/api/reload' && document.readyState === 'complete'")));
    EXPECT_TRUE(FBrowser.Evaluate(QStringLiteral("document.body.textContent")).toString().startsWith(QStringLiteral("403 Forbidden")));
    // A link that would change something.
    ASSERT_TRUE(FBrowser.Open(Url("/api/mode?payload=off")));
    EXPECT_TRUE(FBrowser.Evaluate(QStringLiteral("document.body.textContent")).toString().startsWith(QStringLiteral("405")));
    EXPECT_EQ(FShow.Commands(), QStringList());
    EXPECT_EQ(otherShow.Commands(), QStringList());
}

// The page on a phone, for the README (written where LUMISTEP_PAGE_SCREENSHOT
// says); looked at, not compared.
TEST_F(PageBrowserTest, FitsAPhone)
{
    FShow.Change([](TShowState &s) {
        s.Id = QStringLiteral("shop-window");
        s.SwitchSinceUs = QDateTime::currentDateTimeUtc().addSecs(-3 * 3600).toMSecsSinceEpoch() * 1000;
        s.WindowEndUs = QDateTime(QDate::currentDate(), QTime(23, 30), Qt::UTC).toMSecsSinceEpoch() * 1000;
        s.NextStartUs = QDateTime(QDate::currentDate().addDays(1), QTime(17, 0), Qt::UTC).toMSecsSinceEpoch() * 1000;
        s.Holds[1] = true;
        s.Outlets[1] = true;
    });
    Start();
    ASSERT_TRUE(FBrowser.SetViewport(390, 844, 1, true));
    ASSERT_TRUE(FBrowser.Open(Url()));
    ASSERT_TRUE(FBrowser.WaitFor(QStringLiteral("document.getElementById('link').textContent === 'Live'")));
    // Nothing wider than the phone.
    EXPECT_EQ(FBrowser.Evaluate(QStringLiteral("document.documentElement.scrollWidth")), QJsonValue(390));
    const QByteArray png = FBrowser.Screenshot();
    ASSERT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The size in the image's header: width and height, four bytes each.
    const auto number = [&png](int at) { return qFromBigEndian<quint32>(png.constData() + at); };
    EXPECT_EQ(number(16), 390u);
    EXPECT_EQ(number(20), 844u);
    const QString path = qEnvironmentVariable("LUMISTEP_PAGE_SCREENSHOT");
    if (!path.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(png);
    }
}

} // namespace
