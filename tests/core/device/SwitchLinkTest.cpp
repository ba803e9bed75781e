// The switch link against scripted switches on 127.0.0.1: one Finished for every
// request, how each kind of ending is told, the busy rule, the request time and
// the abandon, all from the event loop the program runs anyway.
#include "device/SwitchLink.h"

#include "device/DeviceLink.h"
#include "device/HttpCli.h"
#include "tests/support/ScriptedHttpServer.h"
#include "tests/support/TestWait.h"

#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

const QByteArray Basic401 = "HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"9258\"\r\nContent-Length: 6\r\n\r\ndenied";
const QByteArray AdminLogin = "Authorization: Basic YWRtaW46MTIzNDU2Nzg="; // admin:12345678

class SwitchLinkTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QObject::connect(&Link, &TSwitchLink::Finished, &Link, [this](const TSwitchResult &result) {
            Results.append(result);
            // The test waits by polling, with no loop of its own: a deeper loop here
            // would be one the link started.
            LoopLevels.append(QThread::currentThread()->loopLevel());
        });
        Link.SetCredentials(QStringLiteral("admin"), QStringLiteral("12345678"));
    }

    // Sends a status query to address and waits for its Finished.
    void Query(const QString &address)
    {
        Link.SetAddress(address);
        Link.Send(TDeviceCommand::dcGetPower, {});
        EXPECT_TRUE(WaitUntil([&] { return !Link.Busy(); }));
    }

    TSwitchLink Link;
    QList<TSwitchResult> Results;
    QList<int> LoopLevels;
};

TEST_F(SwitchLinkTest, HowEachRequestEnds)
{
    const struct
    {
        const char *name;
        QList<TScriptedReply> replies; // none: the address refuses connections
        QString address;               // empty: the scripted switch's
        TExchangeResult kind;
        int status;
        QString text;
        QString outlets; // of the four, as "1" on, "0" off, "-" not named
        int requests;    // reaching the switch
    } cases[] = {
        {"reply", {{"HTTP/1.0 200 OK\r\n\r\n<html>P60=1,P61=0</html>"}}, {}, TExchangeResult::Done, 200,
         "<html>P60=1,P61=0</html>\r\n", "10--", 1},
        {"login retry: the second reply", {{Basic401}, {"HTTP/1.0 200 OK\r\n\r\nP63=1"}}, {}, TExchangeResult::Done, 200,
         "P63=1\r\n", "---1", 2},
        {"redirect: the reply at its end",
         {{"HTTP/1.0 302 Found\r\nLocation: /next\r\nContent-Length: 5\r\n\r\nmoved"}, {"HTTP/1.0 200 OK\r\n\r\nP62=0"}}, {},
         TExchangeResult::Done, 200, "P62=0\r\n", "--0-", 2},
        {"error page", {{"HTTP/1.0 503 Service Unavailable\r\n\r\n<html>P60=1</html>"}}, {}, TExchangeResult::HttpError, 503,
         "<html>P60=1</html>\r\n", "1---", 1},
        {"no answer in time: what had arrived",
         {{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nP61=1", 0, false, true}}, {}, TExchangeResult::TimedOut, 200,
         "P61=1\r\n", "-1--", 1},
        {"refused", {}, QStringLiteral("127.0.0.1:%1").arg(TScriptedHttpServer::ClosedPort()), TExchangeResult::Refused,
         404, {}, "----", 0},
        {"no such host", {}, QStringLiteral("[no-ipv6-address]"), TExchangeResult::NoHost, 404, {}, "----", 0},
        {"connection lost", {{"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nP60=0"}}, {}, TExchangeResult::ConnectionLost,
         200, "P60=0\r\n", "0---", 1},
        {"unreadable reply", {{"HTTP/1.0 2x0 OK\r\n\r\nP60=1"}}, {}, TExchangeResult::BadReply, 0, {}, "----", 1},
    };
    for (const auto &c : cases) {
        TScriptedHttpServer server;
        for (const TScriptedReply &reply : c.replies)
            server.AddReply(reply);
        Results.clear();
        LoopLevels.clear();
        QElapsedTimer clock;
        clock.start();

        Query(c.address.isEmpty() ? server.Address() : c.address);

        ASSERT_EQ(Results.size(), 1) << c.name;
        const TSwitchResult &result = Results[0];
        EXPECT_EQ(result.Kind, c.kind) << c.name;
        EXPECT_EQ(result.StatusCode, c.status) << c.name;
        EXPECT_EQ(result.Text, c.text) << c.name;
        QString outlets;
        for (int i = 0; i < OutletCount; ++i)
            outlets += !result.Outlets.Seen[i] ? u'-' : result.Outlets.States[i] ? u'1' : u'0';
        EXPECT_EQ(outlets, c.outlets) << c.name;
        EXPECT_EQ(server.Requests().size(), c.requests) << c.name;
        EXPECT_EQ(LoopLevels, QList<int>{0}) << c.name;
        if (c.kind == TExchangeResult::TimedOut) {
            EXPECT_GE(clock.elapsed(), RequestTimeoutMs) << c.name;
        }
        EXPECT_FALSE(Link.HttpCli1()->Busy()) << c.name;
        EXPECT_FALSE(Link.TimerHTTPTimeout()->isActive()) << c.name;
        if (c.requests == 2) {
            EXPECT_FALSE(server.Requests()[0].contains("Authorization")) << c.name;
            EXPECT_EQ(server.Requests()[1].contains(AdminLogin), c.replies[0].Bytes == Basic401) << c.name;
        }
    }
}

TEST_F(SwitchLinkTest, ASecondRequestWhileOneIsUnderWayIsDropped)
{
    TScriptedHttpServer server;
    server.AddReply({"HTTP/1.0 200 OK\r\n\r\nP60=1", 0, true});
    Link.SetAddress(server.Address());
    Link.Send(TDeviceCommand::dcGetPower, {});
    EXPECT_TRUE(Link.Busy()); // Send only starts the request
    EXPECT_TRUE(Results.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));

    Link.Send(TDeviceCommand::dcSetPower, QStringLiteral("P61=1"));
    ASSERT_EQ(Results.size(), 1); // before Send returned
    EXPECT_EQ(Results[0].Kind, TExchangeResult::Dropped);
    EXPECT_TRUE(Link.Busy());

    server.ReleaseHeld();
    ASSERT_TRUE(WaitUntil([&] { return Results.size() == 2; }));
    EXPECT_EQ(Results[1].Kind, TExchangeResult::Done);
    EXPECT_EQ(Results[1].Text, QStringLiteral("P60=1\r\n"));
    EXPECT_EQ(server.Requests().size(), 1);
    EXPECT_FALSE(Link.Busy());
}

TEST_F(SwitchLinkTest, AbandonEndsTheRequestAtOnceAndNothingFollows)
{
    TScriptedHttpServer server;
    server.AddReply({"HTTP/1.0 200 OK\r\n\r\nP60=1", 0, true});
    Link.SetAddress(server.Address());
    Link.Send(TDeviceCommand::dcGetPower, {});
    ASSERT_TRUE(WaitUntil([&] { return server.Requests().size() == 1; }));

    Link.Abandon();
    ASSERT_EQ(Results.size(), 1);
    EXPECT_EQ(Results[0].Kind, TExchangeResult::Abandoned);
    EXPECT_FALSE(Link.Busy());
    EXPECT_FALSE(Link.TimerHTTPTimeout()->isActive());
    EXPECT_TRUE(WaitUntil([&] { return server.OpenConnectionCount() == 0; }));

    // Nothing under way: nothing to report. The request time of the abandoned
    // request does not end a later one.
    Link.Abandon();
    EXPECT_EQ(Results.size(), 1);
    server.AddReply(TScriptedReply{"HTTP/1.0 200 OK\r\n\r\nP61=1", 200});
    Link.Send(TDeviceCommand::dcGetPower, {});
    ASSERT_TRUE(WaitUntil([&] { return Results.size() == 2; }));
    EXPECT_EQ(Results[1].Kind, TExchangeResult::Done);
    EXPECT_EQ(Results[1].Text, QStringLiteral("P61=1\r\n"));
}

// What a switch does with the requests of one command.
enum class TSwitchLogin : uint8_t {
    None,   // it has no login: every request is answered
    Asks,   // it asks for admin:12345678 with a Basic challenge
    Changed // its login was changed: every request is refused with the challenge
};

TScriptedReply AnswerAs(TSwitchLogin login, const QByteArray &request)
{
    const bool admitted = login == TSwitchLogin::None || (login == TSwitchLogin::Asks && request.contains(AdminLogin + "\r\n"));
    return {admitted ? QByteArray("HTTP/1.0 200 OK\r\n\r\n<html>P60=1</html>") : Basic401};
}

// The player's link (SetSendLoginOnceAsked) and the window's (TDeviceLink, wired as
// the window wires it) send the same commands to one switch: the window asks
// without the login first every time; the player only until the switch has asked,
// and then sends byte for byte the request the window repeats with the login.
TEST(SwitchLinkLogin, OnceAskedThePlayerSendsTheLoginFromTheFirstRequest)
{
    using enum TSwitchLogin;
    using enum TExchangeResult;
    const struct
    {
        const char *name;
        QList<TSwitchLogin> commands;     // what the switch does at each command
        QList<QList<bool>> playerLogins;  // per command: which of its requests carried the login
        QList<TExchangeResult> kinds;     // how each of the player's commands ended
        QList<QList<bool>> windowLogins;
    } cases[] = {
        {"a switch with a login: asked once, then one request per command",
         {Asks, Asks, Asks},
         {{false, true}, {true}, {true}},
         {Done, Done, Done},
         {{false, true}, {false, true}, {false, true}}},
        {"its login changed: the login once more, then the 401 reported",
         {Asks, Changed, Changed, Asks},
         {{false, true}, {true, true}, {true, true}, {true}},
         {Done, HttpError, HttpError, Done},
         {{false, true}, {false, true}, {false, true}, {false, true}}},
        {"it stops asking: the login goes along, nothing else changes",
         {Asks, None, None},
         {{false, true}, {true}, {true}},
         {Done, Done, Done},
         {{false, true}, {false}, {false}}},
        {"a switch without a login never gets one",
         {None, None, None},
         {{false}, {false}, {false}},
         {Done, Done, Done},
         {{false}, {false}, {false}}},
    };
    TScriptedHttpServer server;
    TSwitchLogin login = None;
    server.SetResponder([&login](const QByteArray &request) { return AnswerAs(login, request); });
    const auto carriesLogin = [&](qsizetype from) {
        QList<bool> logins;
        for (const QByteArray &request : server.Requests().mid(from))
            logins.append(request.contains("Authorization"));
        return logins;
    };

    // The window's two requests to a switch with a login: the first, and the one it repeats.
    TDeviceLink window;
    QObject::connect(window.HttpCli1(), &THttpCli::RequestDone, &window, [&window] { window.HttpCli1RequestDone(); });
    window.CreateReceiveStream();
    window.SetAddress(server.Address());
    window.SetCredentials(QStringLiteral("admin"), QStringLiteral("12345678"));
    login = Asks;
    window.SendCommand(TDeviceCommand::dcGetPower, {});
    ASSERT_EQ(server.Requests().size(), 2);
    const QByteArray windowFirst = server.Requests()[0];
    const QByteArray windowRepeated = server.Requests()[1];
    ASSERT_TRUE(windowRepeated.contains("\r\n" + AdminLogin + "\r\n"));
    ASSERT_EQ(QByteArray(windowRepeated).replace(AdminLogin + "\r\n", ""), windowFirst);

    for (const auto &c : cases) {
        TSwitchLink player;
        player.SetSendLoginOnceAsked(true);
        player.SetAddress(server.Address());
        player.SetCredentials(QStringLiteral("admin"), QStringLiteral("12345678"));
        QList<TSwitchResult> results;
        QObject::connect(&player, &TSwitchLink::Finished, &player, [&](const TSwitchResult &result) { results.append(result); });
        for (qsizetype i = 0; i < c.commands.size(); ++i) {
            login = c.commands[i];
            const qsizetype before = server.Requests().size();
            player.Send(TDeviceCommand::dcGetPower, {});
            ASSERT_TRUE(WaitUntil([&] { return !player.Busy(); })) << c.name << " " << i;
            EXPECT_EQ(carriesLogin(before), c.playerLogins[i]) << c.name << " " << i;
            for (const QByteArray &request : server.Requests().mid(before))
                EXPECT_EQ(request, request.contains("Authorization") ? windowRepeated : windowFirst) << c.name << " " << i;
            ASSERT_EQ(results.size(), i + 1) << c.name;
            EXPECT_EQ(results[i].Kind, c.kinds[i]) << c.name << " " << i;
            EXPECT_EQ(results[i].StatusCode, c.kinds[i] == Done ? 200 : 401) << c.name << " " << i;
        }
        for (qsizetype i = 0; i < c.commands.size(); ++i) {
            login = c.commands[i];
            const qsizetype before = server.Requests().size();
            window.SendCommand(TDeviceCommand::dcGetPower, {});
            EXPECT_FALSE(window.RequestBusy()) << c.name << " " << i;
            EXPECT_EQ(carriesLogin(before), c.windowLogins[i]) << c.name << " window " << i;
        }
    }
}

// The login a switch asked for goes to that switch's host and port only.
TEST(SwitchLinkLogin, ALoginAskedForByOneSwitchIsNotSentToAnother)
{
    TScriptedHttpServer first;
    TScriptedHttpServer other(nullptr, QHostAddress(QStringLiteral("127.0.0.2")));
    if (!other.Listening())
        GTEST_SKIP() << "127.0.0.2 cannot be bound here";
    for (TScriptedHttpServer *server : {&first, &other})
        server->SetResponder([](const QByteArray &request) { return AnswerAs(TSwitchLogin::Asks, request); });
    TSwitchLink player;
    player.SetSendLoginOnceAsked(true);
    player.SetCredentials(QStringLiteral("admin"), QStringLiteral("12345678"));
    for (const QString &address : {first.Address(), other.Address(), other.Address()}) {
        player.SetAddress(address);
        player.Send(TDeviceCommand::dcGetPower, {});
        ASSERT_TRUE(WaitUntil([&] { return !player.Busy(); }));
    }
    // The other switch is asked without the login until it has asked for it itself.
    ASSERT_EQ(first.Requests().size(), 2);
    ASSERT_EQ(other.Requests().size(), 3);
    EXPECT_FALSE(first.Requests()[0].contains("Authorization"));
    EXPECT_FALSE(other.Requests()[0].contains("Authorization"));
    EXPECT_TRUE(other.Requests()[1].contains(AdminLogin));
    EXPECT_TRUE(other.Requests()[2].contains(AdminLogin));
}

} // namespace
