// The show's page over plain sockets on 127.0.0.1: what every answer carries,
// the state and its event stream, the commands and who may give them, the
// login's pause, and the limits on what a client may send.
#include "common/Errors.h"
#include "device/RequestReader.h"
#include "player/remote/ShowStateJson.h"
#include "player/remote/page/PageServer.h"
#include "tests/player/remote/page/PageClient.h"
#include "tests/player/remote/TestShow.h"

#include <QElapsedTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Drives a real TPageServer through sockets and checks three things: the replies, the commands the
// test show records and the log lines. A fixture test calls Start first, because the request
// builders read the port of the server that Start makes. Get and Post build the request text;
// Exchange sends it on a fresh connection, while tests about order or closing hold a TPageClient
// of their own. The show, the server and the log are members, so each test gets new ones. The
// password test at the end stands apart and works on files and an environment variable only.
class PageServerTest : public ::testing::Test
{
protected:
    // With no password the hash stays unset, and the page then answers without a login. It returns
    // void because ASSERT_TRUE can only be used in a function that does.
    void Start(std::optional<QByteArray> password = std::nullopt, int idleMs = 10000)
    {
        TPageOptions options;
        if (password)
            options.PasswordHash = PasswordHash(*password);
        options.IdleMs = idleMs;
        FServer = std::make_unique<TPageServer>(FShow, options, QTimeZone::utc(), [this](TLogPriority, const QString &line) {
            FLog.append(line);
        });
        ASSERT_TRUE(FServer->Listen()) << FServer->ListenError().toStdString();
    }

    // The port is asked of the listening server, so this and all that builds on it work only after
    // Start. Host and Origin share this text, which makes the two headers of a request agree.
    QByteArray Host() const { return "127.0.0.1:" + QByteArray::number(FServer->Port()); }
    QByteArray Origin() const { return "Origin: http://" + Host() + "\r\n"; }

    // Extra headers must each end in CR LF: the last CR LF added here is the blank line that ends
    // the head.
    QByteArray Get(const QByteArray &path, const QByteArray &headers = {}) const
    {
        return "GET " + path + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + headers + "\r\n";
    }
    // A POST as the page's own script sends it, unless headers say otherwise.
    QByteArray Post(const QByteArray &path, const QByteArray &body, std::optional<QByteArray> headers = std::nullopt) const
    {
        // No headers argument gives the page's own Origin; an empty one gives no Origin at all. A
        // caller that passes other headers must add Origin() itself if the command is to be
        // accepted. The length is counted from the body, so "off" announces 3.
        return "POST " + path + " HTTP/1.1\r\nHost: " + Host() + "\r\n" + headers.value_or(Origin())
            + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    // The client lives only for this call, so every exchange has a connection of its own. A reply
    // that did not come turns into a default TPageReply, which lets callers compare fields without
    // testing an optional.
    TPageReply Exchange(const QByteArray &request)
    {
        TPageClient client(FServer->Port());
        client.Send(request);
        return client.Read().value_or(TPageReply{});
    }

    // Declared before the server that is built on it: members are destroyed in reverse order, so
    // the server goes first.
    TTestShow FShow;
    std::unique_ptr<TPageServer> FServer;
    QStringList FLog;
};

TEST_F(PageServerTest, EveryAnswerForbidsFramingSniffingCachingAndOutsideContent)
{
    Start();
    // The table is filled after Start, since Get and Post need the port. It mixes successes with
    // refusals, because an error reply has to carry the same four headers as the page. The 204 has
    // no body and so no content type.
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        QByteArray type;
    } cases[] = {
        {"the page", Get("/"), 200, "text/html; charset=utf-8"},
        {"its style", Get("/page.css"), 200, "text/css; charset=utf-8"},
        {"its script", Get("/page.js"), 200, "text/javascript; charset=utf-8"},
        {"the state", Get("/api/state?x=1"), 200, "application/json"},
        {"a command", Post("/api/reload", ""), 204, ""},
        {"an unknown path", Get("/index.php"), 404, "text/plain; charset=utf-8"},
        {"a target that is no path", Get("http://127.0.0.1/"), 400, "text/plain; charset=utf-8"},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400, "text/plain; charset=utf-8"},
    };
    for (const auto &c : cases) {
        const TPageReply reply = Exchange(c.request);
        EXPECT_EQ(reply.Status, c.status) << c.name;
        EXPECT_EQ(reply.Header("Content-Type"), c.type) << c.name;
        // This policy lets a browser load scripts and styles from the page's own origin only, and
        // blocks inline ones. That is why the page's text is searched for both further down.
        EXPECT_EQ(reply.Header("Content-Security-Policy"), "default-src 'self'") << c.name;
        EXPECT_EQ(reply.Header("X-Frame-Options"), "DENY") << c.name;
        EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff") << c.name;
        EXPECT_EQ(reply.Header("Cache-Control"), "no-store") << c.name;
    }
    // The page names only its own files, and nothing inline that the policy
    // would block.
    const QByteArray page = Exchange(Get("/")).Body;
    EXPECT_TRUE(page.contains("<script src=\"/page.js\" defer></script>"));
    EXPECT_TRUE(page.contains("<link rel=\"stylesheet\" href=\"/page.css\">"));
    EXPECT_FALSE(page.contains("style=")) << "inline style";
    // The bare letters are searched for, so http and https addresses are both caught, and so is
    // the word in visible text.
    EXPECT_FALSE(page.contains("http")) << "an outside address";
}

TEST_F(PageServerTest, ServesTheStateAndStreamsItsChanges)
{
    Start();
    const TPageReply state = Exchange(Get("/api/state"));
    // Compared byte for byte. This holds because Start gave the server the same time zone, UTC,
    // and nothing has changed the show in between.
    EXPECT_EQ(state.Body, ShowStateJson(FShow.State(), QTimeZone::utc()));

    TPageClient stream(FServer->Port());
    stream.Send(Get("/api/events"));
    // A closing brace and a blank line end the first event. The reply's head ends in CR LF pairs
    // and the retry line has no brace, so neither is taken for it.
    ASSERT_TRUE(WaitUntil([&] { return stream.Pending().contains("}\n\n"); }));
    EXPECT_TRUE(stream.Pending().contains("Content-Type: text/event-stream\r\n")) << stream.Pending().toStdString();
    // The retry field tells a browser to wait 1000 ms before it connects again. The first event is
    // the full state, the same bytes as /api/state, so a new listener needs no separate request.
    EXPECT_TRUE(stream.Pending().contains("\r\n\r\nretry: 1000\n\ndata: " + state.Body + "\n\n"));
    // Empties what was received, so that the count of blank lines below starts at zero and covers
    // only the changes.
    stream.Pending().clear();

    // A change is sent once; a signal that changed nothing sends nothing.
    FShow.Change([](TShowState &s) { s.Outlets[1] = true; });
    FShow.Change([](TShowState &) {});
    FShow.Change([](TShowState &s) { s.Warnings = {QStringLiteral("switch not answering since 17:02")}; });
    // Three calls, two events. The empty change stands between the real ones, so an event sent for
    // it would land where the warning is looked for and fail the test.
    ASSERT_TRUE(WaitUntil([&] { return stream.Pending().count("\n\n") == 2; })) << stream.Pending().toStdString();
    // An event is one data line and one empty line, so the two data lines are at 0 and 2.
    const QList<QByteArray> events = stream.Pending().split('\n');
    EXPECT_TRUE(events[0].contains("\"outlets\":{\"1\":\"ON\",\"2\":\"ON\"")) << events[0].toStdString();
    EXPECT_TRUE(events[2].contains("\"warnings\":[\"switch not answering since 17:02\"]")) << events[2].toStdString();
}

TEST_F(PageServerTest, CommandsReachTheShowWithTheMqttPayloads)
{
    Start();
    // The rows fix what is accepted: a payload counts whatever its case and the blanks around it
    // (" OFF\n" is off), and a wrong or empty one gives 400. Outlets run from 1 to 4 and others
    // give 404; 12 must not be read as outlet 1 with something after it. The body of a reload is
    // ignored.
    const struct
    {
        QByteArray path;
        QByteArray body;
        int status;
        const char *command; // what the show was told, if anything
    } cases[] = {
        {"/api/mode", "on", 204, "mode on"},
        {"/api/mode", " OFF\n", 204, "mode off"},
        {"/api/mode", "Auto", 204, "mode auto"},
        {"/api/mode", "later", 400, nullptr},
        {"/api/outlet/2", "OFF", 204, "outlet 2 off"},
        {"/api/outlet/4", "on", 204, "outlet 4 on"},
        {"/api/outlet/2", "AUTO", 204, "outlet 2 auto"},
        {"/api/outlet/1", "", 400, nullptr},
        {"/api/outlet/5", "ON", 404, nullptr},
        {"/api/outlet/0", "ON", 404, nullptr},
        {"/api/outlet/12", "ON", 404, nullptr},
        {"/api/reload", "anything", 204, "reload"},
    };
    for (const auto &c : cases) {
        // The count before the request tells a new command from an old one. After the three good
        // modes it is 3; "later" leaves it at 3, so told stays empty instead of repeating "mode
        // auto".
        const qsizetype before = FShow.Commands().size();
        const TPageReply reply = Exchange(Post(c.path, c.body));
        EXPECT_EQ(reply.Status, c.status) << c.path.toStdString() << ' ' << c.body.toStdString();
        const QString told = FShow.Commands().size() > before ? FShow.Commands().last() : QString();
        EXPECT_EQ(told.toStdString(), c.command ? c.command : "") << c.path.toStdString() << ' ' << c.body.toStdString();
    }
}

TEST_F(PageServerTest, ChangesOnlyByAPostFromThePageItself)
{
    Start();
    const QByteArray evil = "Origin: http://shop.example\r\n";
    // The 403 rows vary the Origin or the Host, the 405 rows the method. The GET of the mode
    // carries the right Origin, so only its method can be the reason. In the foreign host row Host
    // and Origin agree with each other, so comparing the two is not enough: the name itself must
    // be one of this machine's.
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"no origin", Post("/api/mode", "off", QByteArray()), 403},
        {"another origin", Post("/api/mode", "off", evil), 403},
        {"another port", Post("/api/outlet/1", "OFF", "Origin: http://127.0.0.1:1\r\n"), 403},
        {"https origin", Post("/api/reload", "", "Origin: https://" + Host() + "\r\n"), 403},
        {"the null origin", Post("/api/reload", "", QByteArray("Origin: null\r\n")), 403},
        {"a GET of the mode", Get("/api/mode?payload=off", Origin()), 405},
        {"a GET of an outlet", Get("/api/outlet/1"), 405},
        {"a GET of reload", Get("/api/reload"), 405},
        {"a PUT", "PUT /api/mode HTTP/1.1\r\nHost: " + Host() + "\r\n" + Origin() + "Content-Length: 3\r\n\r\noff", 405},
        {"a POST of the state", Post("/api/state", ""), 405},
        // A page elsewhere reaching the open page through a name of its own.
        {"a foreign host name", "POST /api/mode HTTP/1.1\r\nHost: shop.example:" + QByteArray::number(FServer->Port())
                                    + "\r\nOrigin: http://shop.example:" + QByteArray::number(FServer->Port())
                                    + "\r\nContent-Length: 3\r\n\r\noff", 403},
        {"a foreign host reading", "GET /api/state HTTP/1.1\r\nHost: shop.example\r\n\r\n", 403},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Exchange(c.request).Status, c.status) << c.name;
    // Checked after the whole table: a request that got the right refusal but still reached the
    // show would be seen here.
    EXPECT_EQ(FShow.Commands(), QStringList());
    // HTTP asks a 405 to name the methods that the path does take.
    EXPECT_EQ(Exchange(Get("/api/mode")).Header("Allow"), "POST");
    // Names of this machine are the page's own.
    EXPECT_EQ(Exchange("GET /api/state HTTP/1.1\r\nHost: localhost:8080\r\n\r\n").Status, 200);
    // An IPv6 address has colons of its own inside the brackets, so the port cannot be found by
    // cutting at the first colon.
    EXPECT_EQ(Exchange("GET /api/state HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n").Status, 200);
}

TEST_F(PageServerTest, RefusesWhatIsOverItsLimitsAndCloses)
{
    Start();
    // The fillers alone are as long as the head may be, so with the text around them the head is
    // over the limit. The announced body is never sent: 413 must come from Content-Length alone,
    // without waiting for the bytes. The binary row gives its length, 15, because it holds zero
    // bytes and a plain C string would end at the first.
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
    } cases[] = {
        {"a request line over the limit", Get("/" + QByteArray(TRequestReader::MaxHeadSize, 'a')), 400},
        {"a header over the limit", Get("/", "X-Long: " + QByteArray(TRequestReader::MaxHeadSize, 'b') + "\r\n"), 400},
        {"a body over 1 KiB", Post("/api/mode", QByteArray(TPageServer::MaxBodySize + 1, 'x')), 413},
        {"a body announced over 1 KiB", "POST /api/mode HTTP/1.1\r\nHost: " + Host() + "\r\n" + Origin()
                                            + "Content-Length: 1000000\r\n\r\n", 413},
        {"a chunked body", "POST /api/mode HTTP/1.1\r\nHost: " + Host() + "\r\n" + Origin()
                               + "Transfer-Encoding: chunked\r\n\r\n3\r\noff\r\n0\r\n\r\n", 400},
        {"a malformed request line", "GET /\r\n\r\n", 400},
        {"binary", QByteArray("\x16\x03\x01\x00\xa5\x01\x00\x00\xa1\x03\x03\r\n\r\n", 15), 400},
    };
    // Exchange would drop the connection itself, so the client is kept here to see the server
    // close it.
    for (const auto &c : cases) {
        TPageClient client(FServer->Port());
        client.Send(c.request);
        const std::optional<TPageReply> reply = client.Read();
        // Stops the test before a missing reply is dereferenced.
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->Status, c.status) << c.name;
        EXPECT_EQ(reply->Header("Connection"), "close") << c.name;
        EXPECT_FALSE(reply->Body.isEmpty()) << c.name;
        EXPECT_TRUE(client.WaitClosed()) << c.name;
    }
    // A body at the limit is read (and refused as a payload only).
    EXPECT_EQ(Exchange(Post("/api/mode", QByteArray(TPageServer::MaxBodySize, 'x'))).Status, 400);
    EXPECT_EQ(FShow.Commands(), QStringList());
}

TEST_F(PageServerTest, KeepsAConnectionForFurtherRequests)
{
    Start();
    TPageClient client(FServer->Port());
    // Both requests go out in one write. The server has to stop the first body after its 3 bytes,
    // keep the rest as the next request and answer in order: the state, read second, must already
    // show the mode set first.
    client.Send(Post("/api/mode", "off") + Get("/api/state"));
    EXPECT_EQ(client.Read().value_or(TPageReply{}).Status, 204);
    const TPageReply state = client.Read().value_or(TPageReply{});
    EXPECT_EQ(state.Status, 200);
    EXPECT_TRUE(state.Body.contains("\"mode\":\"off\"")) << state.Body.toStdString();
    // The same connection serves a third request, and this header makes it the last.
    client.Send("GET /api/state HTTP/1.1\r\nHost: " + Host() + "\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(client.Read().value_or(TPageReply{}).Status, 200);
    EXPECT_TRUE(client.WaitClosed());
}

TEST_F(PageServerTest, TakesSixteenConnectionsAtOnce)
{
    Start();
    std::vector<std::unique_ptr<TPageClient>> clients;
    // The clients send nothing: an open connection takes a place even before its first request.
    for (int i = 0; i < TPageServer::MaxConnections; ++i) {
        clients.push_back(std::make_unique<TPageClient>(FServer->Port()));
        ASSERT_TRUE(clients.back()->Connected());
    }
    TPageClient extra(FServer->Port());
    // The refusal comes without a request, since the extra client only connects.
    const std::optional<TPageReply> refused = extra.Read();
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->Status, 503);
    EXPECT_TRUE(extra.WaitClosed());
    // The sixteen are still served; once one goes, a newcomer is too.
    clients.front()->Send(Get("/api/state"));
    EXPECT_EQ(clients.front()->Read().value_or(TPageReply{}).Status, 200);
    // Destroying the last client closes its socket. The first one stays, as it was just used to
    // show that the others are still served.
    clients.pop_back();
    // The server learns of the close only when its event loop gets to it, so a newcomer may still
    // be refused at first. Each try makes a new connection, because a refused one is closed.
    ASSERT_TRUE(WaitUntil([&] {
        TPageClient next(FServer->Port());
        next.Send(Get("/api/state"));
        return next.Read(1000).value_or(TPageReply{}).Status == 200;
    }));
}

TEST_F(PageServerTest, ClosesAConnectionThatCompletesNoRequestInTheIdleTime)
{
    // 300 ms keeps the test short. Three kinds of idleness follow: a client that says nothing, one
    // that stops in the middle of a head, and one that was served and then falls silent.
    Start(std::nullopt, 300);
    TPageClient silent(FServer->Port());
    TPageClient slow(FServer->Port());
    // The blank line that ends a head never comes, so bytes have arrived but no request is
    // complete.
    slow.Send("GET /api/state HTTP/1.1\r\n");
    TPageClient served(FServer->Port());
    served.Send(Get("/api/state"));
    EXPECT_EQ(served.Read().value_or(TPageReply{}).Status, 200);
    EXPECT_TRUE(silent.WaitClosed());
    EXPECT_TRUE(slow.WaitClosed());
    EXPECT_TRUE(served.WaitClosed());
    // An event stream is not idle: the server writes to it.
    TPageClient stream(FServer->Port());
    stream.Send(Get("/api/events"));
    ASSERT_TRUE(WaitUntil([&] { return stream.Pending().contains("data: "); }));
    // 900 ms is three times the idle time, so a stream counted as idle would have been closed by
    // then.
    EXPECT_FALSE(stream.WaitClosed(900));
}

TEST_F(PageServerTest, AsksForThePasswordAndSlowsEachClientsWrongGuesses)
{
    Start("Lamp post 7");
    // A request for the page is sent on to the login form; the API paths answer 401 instead of
    // redirecting.
    EXPECT_EQ(Exchange(Get("/")).Status, 303);
    EXPECT_EQ(Exchange(Get("/")).Header("Location"), "/login");
    EXPECT_EQ(Exchange(Get("/api/state")).Status, 401);
    EXPECT_EQ(Exchange(Get("/api/events")).Status, 401);
    EXPECT_EQ(Exchange(Post("/api/mode", "off")).Status, 401);
    const TPageReply form = Exchange(Get("/login"));
    EXPECT_EQ(form.Status, 200);
    EXPECT_TRUE(form.Body.contains("name=\"password\"")) << form.Body.toStdString();
    // A login from another page is refused like a command.
    EXPECT_EQ(Exchange(Post("/login", "password=Lamp+post+7", "Origin: http://shop.example\r\n")).Status, 403);

    // Two wrong guesses sent at once: the first is answered after a second, the
    // second a second later again.
    QElapsedTimer clock;
    // Started before either guess is sent, so the times measured can only be too long, never too
    // short, and the lower bounds below hold on a slow machine too.
    clock.start();
    TPageClient first(FServer->Port());
    TPageClient second(FServer->Port());
    // The first guess differs from the password in the case of one letter, the second in its last
    // character. One writes blanks as a plus and the other as %20, the two spellings a form body
    // may use.
    first.Send(Post("/login", "password=lamp+post+7"));
    second.Send(Post("/login", "password=Lamp%20post%208"));
    const std::optional<TPageReply> firstReply = first.Read(5000);
    const qint64 firstMs = clock.elapsed();
    const std::optional<TPageReply> secondReply = second.Read(5000);
    const qint64 secondMs = clock.elapsed();
    ASSERT_TRUE(firstReply && secondReply);
    EXPECT_EQ(firstReply->Status, 403);
    EXPECT_EQ(secondReply->Status, 403);
    EXPECT_TRUE(firstReply->Body.contains("<p id=\"wrong\">Wrong password.</p>"));
    EXPECT_GE(firstMs, TPageAccess::WrongPasswordDelayMs);
    // The delays add up for one address. If they ran side by side, both replies would come after a
    // single delay and this would fail.
    EXPECT_GE(secondMs, 2 * TPageAccess::WrongPasswordDelayMs);
    // A wrong guess must not hand out a session.
    EXPECT_EQ(firstReply->Header("Set-Cookie"), "");
    EXPECT_EQ(FLog.count(QStringLiteral("page: wrong password from 127.0.0.1")), 2) << FLog.join('\n').toStdString();

    // The right one opens a session for the page and its commands.
    const TPageReply login = Exchange(Post("/login", "password=Lamp+post+7"));
    EXPECT_EQ(login.Status, 303);
    EXPECT_EQ(login.Header("Location"), "/");
    const QByteArray cookie = login.Header("Set-Cookie");
    EXPECT_TRUE(cookie.endsWith("; Path=/; HttpOnly; SameSite=Strict")) << cookie.toStdString();
    // Only the name and value before the first semicolon go back, as a browser would send them;
    // the rest are instructions to the browser. Another cookie stands in front, so the server has
    // to look through the list.
    const QByteArray session = "Cookie: theme=dark; " + cookie.left(cookie.indexOf(';')) + "\r\n";
    EXPECT_EQ(Exchange(Get("/", session)).Status, 200);
    EXPECT_EQ(Exchange(Get("/api/state", session)).Status, 200);
    EXPECT_EQ(Exchange(Post("/api/mode", "off", Origin() + session)).Status, 204);
    // The session alone is not enough for a command: these headers replace the default ones, so no
    // Origin is sent.
    EXPECT_EQ(Exchange(Post("/api/mode", "on", session)).Status, 403);
    EXPECT_EQ(Exchange(Get("/api/state", "Cookie: lumistep_session=0123\r\n")).Status, 401);
    // Of all the commands tried in this test, only the one with both session and Origin reached
    // the show.
    EXPECT_EQ(FShow.Commands(), QStringList{QStringLiteral("mode off")});
    // The right password and the second guess both begin with this word, so one search shows that
    // neither was written to the log.
    EXPECT_FALSE(FLog.join('\n').contains(QStringLiteral("Lamp")));
}

TEST(PagePassword, ComesFromTheOptionsFileOrTheCredentials)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Returns the full path, so a row of the table can create its file and name it in one go. It
    // uses EXPECT because ASSERT cannot be used where a value is returned.
    const auto write = [&dir](const QString &name, const QByteArray &text) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return file.fileName();
    };
    const QString credentials = dir.filePath(QStringLiteral("credentials"));
    // Opening a file does not create its folder, so this must come before the credential is
    // written.
    QDir().mkpath(credentials);
    write(QStringLiteral("credentials/http-password"), "from systemd\n");
    // Exactly one line end is taken off, LF or CR LF, and blanks are kept: "two\nlines\n\n"
    // becomes "two\nlines\n". A named file wins over the credential, and it is an error if it is
    // missing or has nothing left. With no file named, a missing credential just means no
    // password.
    const struct
    {
        const char *name;
        QString file;
        QString credentials; // $CREDENTIALS_DIRECTORY
        std::optional<QByteArray> password;
        bool error;
    } cases[] = {
        {"a line end", write(QStringLiteral("a"), "Lamp post 7\n"), {}, "Lamp post 7", false},
        {"a CR LF", write(QStringLiteral("b"), "Lamp post 7\r\n"), {}, "Lamp post 7", false},
        {"only the last line end", write(QStringLiteral("c"), "two\nlines\n\n"), {}, QByteArray("two\nlines\n"), false},
        {"the file before the credential", write(QStringLiteral("d"), " blanks "), credentials, " blanks ", false},
        {"empty", write(QStringLiteral("e"), "\n"), {}, std::nullopt, true},
        {"missing", dir.filePath(QStringLiteral("none")), {}, std::nullopt, true},
        {"the credential", {}, credentials, "from systemd", false},
        {"credentials without it", {}, dir.path(), std::nullopt, false},
        {"nothing", {}, {}, std::nullopt, false},
    };
    const QByteArray before = qgetenv("CREDENTIALS_DIRECTORY");
    for (const auto &c : cases) {
        // Set anew for each row, so that a row without a folder does not see the one of the row
        // before.
        qputenv("CREDENTIALS_DIRECTORY", c.credentials.toUtf8());
        try {
            // The function returns a hash, so the expected text is hashed before the comparison.
            EXPECT_EQ(ReadPagePassword(c.file), c.password ? std::optional<QByteArray>(PasswordHash(*c.password)) : std::nullopt)
                << c.name;
            // Reached only when nothing was thrown, so a row that expects an error fails here; one
            // that expects none fails in the catch below.
            EXPECT_FALSE(c.error) << c.name;
        } catch (const ELumistepError &e) {
            EXPECT_TRUE(c.error) << c.name << ": " << e.what();
            EXPECT_TRUE(e.Message().contains(c.file)) << c.name << ": " << e.what();
        }
    }
    qputenv("CREDENTIALS_DIRECTORY", before);
}

} // namespace
