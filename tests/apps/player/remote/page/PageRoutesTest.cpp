// The page's routes with no socket: a request's bytes in, the answer out. Every
// check a request passes, the login, the API and the files, each as a table.
#include "player/remote/ShowStateJson.h"
#include "player/remote/page/PageRoutes.h"
#include "tests/player/remote/TestShow.h"
#include "tests/player/remote/page/PageClient.h"

#include <gtest/gtest.h>

namespace {

// Get and Post both name this host, and Origin repeats it with the scheme in front. The two must
// agree: a command whose origin differs from the page's is refused with 403.
const QByteArray Host = "127.0.0.1:8080";
const QByteArray Origin = "Origin: http://127.0.0.1:8080\r\n";

QByteArray Get(const QByteArray &path, const QByteArray &headers = {})
{
    // Extra headers bring their own line ends, as in "Connection: close\r\n"; the last "\r\n" is
    // the empty line that closes the head.
    return "GET " + path + " HTTP/1.1\r\nHost: " + Host + "\r\n" + headers + "\r\n";
}

// Headers passed in replace the default Origin rather than add to it. An empty argument thus makes
// a command without origin, and a test that needs a cookie as well has to pass Origin + session.
QByteArray Post(const QByteArray &path, const QByteArray &body, const QByteArray &headers = Origin)
{
    return "POST " + path + " HTTP/1.1\r\nHost: " + Host + "\r\n" + headers + "Content-Length: "
        + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// The answer's bytes as a client reads them.
TPageReply ReplyOf(const TPageAnswer &answer)
{
    TPageReply reply;
    const qsizetype end = answer.Bytes.indexOf("\r\n\r\n");
    reply.Head = answer.Bytes.left(end);
    // The status follows the nine characters of "HTTP/1.1 ", so its three digits start at index 9.
    reply.Status = reply.Head.mid(9, 3).toInt();
    // Everything after the head is taken as the body, whatever Content-Length says, so that a test
    // can compare the two.
    reply.Body = answer.Bytes.mid(end + 4);
    return reply;
}

class PageRoutesTest : public ::testing::Test
{
protected:
    // The clock is an argument, so a test moves time forward without waiting. FAccess lives as
    // long as the test does, so what one call does to it, such as a wrong password or a new
    // session, counts in the next.
    TPageAnswer Answer(const QByteArray &bytes, qint64 nowMs = 0)
    {
        TRequestReader reader(1024);
        // The request must be complete after a single Feed. This is an EXPECT because a fatal
        // ASSERT cannot be used in a function that returns a value.
        EXPECT_EQ(reader.Feed(bytes), TReadResult::Done) << bytes.toStdString();
        return AnswerPageRequest({reader.Head(), reader.Body(), QHostAddress(QHostAddress::LocalHost), nowMs}, FAccess,
                                 FShow, QTimeZone::utc());
    }

    TTestShow FShow;
    // With nullopt the page is open; the test of the password replaces this value before its first
    // request.
    TPageAccess FAccess{std::nullopt};
};

// Get already writes a Host line, so the case that adds another one ends up with two. The foreign
// host name is refused even for reading the state, while localhost and [::1] are accepted as this
// machine.
TEST_F(PageRoutesTest, EachRequestIsCheckedBeforeItIsServed)
{
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        QByteArray type;
        QByteArray why; // the error's text after the status, if any
    } cases[] = {
        {"the page", Get("/"), 200, "text/html; charset=utf-8", {}},
        {"its style", Get("/page.css"), 200, "text/css; charset=utf-8", {}},
        {"its script", Get("/page.js"), 200, "text/javascript; charset=utf-8", {}},
        {"its icon", Get("/icon.svg"), 200, "image/svg+xml", {}},
        {"the icon where browsers look unasked", Get("/favicon.ico"), 200, "image/svg+xml", {}},
        {"the state, with a query", Get("/api/state?x=1"), 200, "application/json", {}},
        {"no path", Get("http://127.0.0.1/"), 400, "text/plain; charset=utf-8", "400 Bad Request: the target is not a path\n"},
        {"no host", "GET / HTTP/1.1\r\n\r\n", 400, "text/plain; charset=utf-8", "400 Bad Request: a request names its host once\n"},
        {"two hosts", Get("/", "Host: 127.0.0.1\r\n"), 400, "text/plain; charset=utf-8", "400 Bad Request: a request names its host once\n"},
        {"a foreign host name", "GET /api/state HTTP/1.1\r\nHost: shop.example\r\n\r\n", 403, "text/plain; charset=utf-8",
         "403 Forbidden: this page answers only to this machine's own addresses\n"},
        {"localhost", "GET /api/state HTTP/1.1\r\nHost: localhost:8080\r\n\r\n", 200, "application/json", {}},
        {"IPv6 loopback", "GET /api/state HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n", 200, "application/json", {}},
        {"an unknown path", Get("/index.php"), 404, "text/plain; charset=utf-8", "404 Not Found\n"},
        {"no outlet 0", Post("/api/outlet/0", "ON"), 404, "text/plain; charset=utf-8", "404 Not Found\n"},
        {"no outlet 5", Post("/api/outlet/5", "ON"), 404, "text/plain; charset=utf-8", "404 Not Found\n"},
        {"a GET of a command", Get("/api/mode"), 405, "text/plain; charset=utf-8", "405 Method Not Allowed: use POST\n"},
        {"a POST of the state", Post("/api/state", ""), 405, "text/plain; charset=utf-8", "405 Method Not Allowed: use GET\n"},
        {"a PUT of the login", "PUT /login HTTP/1.1\r\nHost: " + Host + "\r\n\r\n", 405, "text/plain; charset=utf-8",
         "405 Method Not Allowed: use GET or POST\n"},
        {"a command without origin", Post("/api/reload", "", {}), 403, "text/plain; charset=utf-8",
         "403 Forbidden: a command must come from this page\n"},
        {"a command from another page", Post("/api/reload", "", "Origin: http://shop.example\r\n"), 403,
         "text/plain; charset=utf-8", "403 Forbidden: a command must come from this page\n"},
    };
    // The headers are checked on every answer, errors included: the type, a length that equals the
    // real body and the content policy. No case here is a valid command, so none may hand one back
    // or open a stream.
    for (const auto &c : cases) {
        const TPageAnswer answer = Answer(c.request);
        const TPageReply reply = ReplyOf(answer);
        EXPECT_EQ(reply.Status, c.status) << c.name;
        EXPECT_EQ(reply.Header("Content-Type"), c.type) << c.name;
        EXPECT_EQ(reply.Header("Content-Length"), QByteArray::number(reply.Body.size())) << c.name;
        EXPECT_EQ(reply.Header("Content-Security-Policy"), "default-src 'self'") << c.name;
        if (!c.why.isEmpty())
            EXPECT_EQ(reply.Body, c.why) << c.name;
        EXPECT_FALSE(answer.Command) << c.name;
        EXPECT_FALSE(answer.Stream) << c.name;
    }
    // A 405 names the accepted methods in Allow, in step with the "use POST" or "use GET or POST"
    // of its text.
    EXPECT_EQ(ReplyOf(Answer(Get("/api/mode"))).Header("Allow"), "POST");
    EXPECT_EQ(ReplyOf(Answer("PUT /login HTTP/1.1\r\nHost: " + Host + "\r\n\r\n")).Header("Allow"), "GET, POST");
    EXPECT_EQ(ReplyOf(Answer(Get("/api/state"))).Body, ShowStateJson(FShow.State(), QTimeZone::utc()));
    // The routes only read the show: a command is handed back, never given.
    EXPECT_EQ(FShow.Commands(), QStringList());
}

// The words are read in any case and with blanks around them, so " OFF\n" is off. Outlet 1 in the
// path becomes index 0. Its value is true for ON, false for OFF and nullopt for AUTO, which gives
// the outlet back to its track.
TEST_F(PageRoutesTest, ACommandIsReadAndHandedBack)
{
    using TCommand = std::optional<TShowCommand>;
    const struct
    {
        QByteArray path;
        QByteArray body;
        int status;
        // A refused body gives nullopt here, so the 400 comes with no command. An empty body is
        // refused for an outlet and not taken as AUTO, whereas a reload ignores its body.
        TCommand command;
        QByteArray why;
    } cases[] = {
        {"/api/mode", "on", 204, TShowCommand{{TCommandKind::Mode}, TShowMode::On, std::nullopt}, {}},
        {"/api/mode", " OFF\n", 204, TShowCommand{{TCommandKind::Mode}, TShowMode::Off, std::nullopt}, {}},
        {"/api/mode", "later", 400, std::nullopt, "400 Bad Request: the mode is auto, on or off\n"},
        {"/api/outlet/1", "ON", 204, TShowCommand{{TCommandKind::Outlet, 0}, TShowMode::Auto, true}, {}},
        {"/api/outlet/4", "off", 204, TShowCommand{{TCommandKind::Outlet, 3}, TShowMode::Auto, false}, {}},
        {"/api/outlet/2", "AUTO", 204, TShowCommand{{TCommandKind::Outlet, 1}, TShowMode::Auto, std::nullopt}, {}},
        {"/api/outlet/2", "", 400, std::nullopt, "400 Bad Request: an outlet takes ON, OFF or AUTO\n"},
        {"/api/reload", "anything", 204, TShowCommand{{TCommandKind::Reload}, TShowMode::Auto, std::nullopt}, {}},
    };
    for (const auto &c : cases) {
        const TPageAnswer answer = Answer(Post(c.path, c.body));
        const TPageReply reply = ReplyOf(answer);
        EXPECT_EQ(reply.Status, c.status) << c.path.toStdString() << ' ' << c.body.toStdString();
        EXPECT_EQ(answer.Command, c.command) << c.path.toStdString() << ' ' << c.body.toStdString();
        if (!c.why.isEmpty())
            EXPECT_EQ(reply.Body, c.why) << c.path.toStdString();
    }
    EXPECT_EQ(FShow.Commands(), QStringList());
}

// HTTP/1.1 keeps the connection unless the client asks to close it, and HTTP/1.0 closes it. An
// error alone is no reason to close, as the 404 case shows.
TEST_F(PageRoutesTest, TheConnectionStaysOrClosesAsTheClientAsks)
{
    const struct
    {
        const char *name;
        QByteArray request;
        bool close;
        bool stream;
    } cases[] = {
        {"HTTP/1.1", Get("/api/state"), false, false},
        {"Connection: close", Get("/api/state", "Connection: close\r\n"), true, false},
        {"HTTP/1.0", "GET /api/state HTTP/1.0\r\nHost: " + Host + "\r\n\r\n", true, false},
        {"an error on HTTP/1.1", Get("/nothing"), false, false},
        {"the event stream", Get("/api/events"), false, true},
    };
    for (const auto &c : cases) {
        const TPageAnswer answer = Answer(c.request);
        EXPECT_EQ(answer.Close, c.close) << c.name;
        EXPECT_EQ(answer.Stream, c.stream) << c.name;
        // The stream is the odd one: its Close flag is false, as the connection has to stay open
        // for further events, yet its header says close, because only the end of the connection
        // ends the answer.
        EXPECT_EQ(ReplyOf(answer).Header("Connection"), c.close || c.stream ? "close" : "keep-alive") << c.name;
    }
    const TPageAnswer events = Answer(Get("/api/events"));
    EXPECT_EQ(ReplyOf(events).Header("Content-Length"), "") << "a stream has no length";
    // The stream opens with the time, in milliseconds, that a browser waits before it reconnects,
    // and then at once with the present state, so a page can draw without waiting for the next
    // change.
    EXPECT_TRUE(events.Bytes.endsWith("\r\n\r\nretry: 1000\n\n" + PageStateEvent(FShow.State(), QTimeZone::utc())));
    // One "data: " stands before the whole JSON, so the JSON must stay on one line: a line break
    // inside it would leave the rest without the prefix. The empty line ends the event.
    EXPECT_EQ(PageStateEvent(FShow.State(), QTimeZone::utc()), "data: " + ShowStateJson(FShow.State(), QTimeZone::utc()) + "\n\n");
}

TEST_F(PageRoutesTest, AnOpenPageNeedsNoLogin)
{
    const TPageReply form = ReplyOf(Answer(Get("/login")));
    EXPECT_EQ(form.Status, 303);
    EXPECT_EQ(form.Header("Location"), "/");
    // There is no password to compare with, so this guess leads to the page like any other, with
    // no cookie and no warning.
    const TPageAnswer login = Answer(Post("/login", "password=x"));
    EXPECT_EQ(ReplyOf(login).Status, 303);
    EXPECT_EQ(ReplyOf(login).Header("Set-Cookie"), "");
    EXPECT_EQ(login.Warning, QString());
}

TEST_F(PageRoutesTest, BehindAPasswordOnlyASessionReachesTheShow)
{
    FAccess = TPageAccess(PasswordHash("Lamp post 7"));
    // The page itself redirects to the login, while the API answers 401. The form and its style,
    // script and icon stay open, as the login page has to show before there is a session. A
    // foreign host name gets 200 here, but a login from another origin is still refused.
    const struct
    {
        const char *name;
        QByteArray request;
        int status;
        QByteArray location;
    } cases[] = {
        {"the page", Get("/"), 303, "/login"},
        {"the state", Get("/api/state"), 401, {}},
        {"the events", Get("/api/events"), 401, {}},
        {"a command", Post("/api/mode", "off"), 401, {}},
        {"the form", Get("/login"), 200, {}},
        {"its style", Get("/page.css"), 200, {}},
        {"its script", Get("/page.js"), 200, {}},
        {"its icon", Get("/icon.svg"), 200, {}},
        {"a foreign host name is the session's business", "GET /page.css HTTP/1.1\r\nHost: shop.example\r\n\r\n", 200, {}},
        {"a login from another page", Post("/login", "password=Lamp+post+7", "Origin: http://shop.example\r\n"), 403, {}},
    };
    for (const auto &c : cases) {
        const TPageReply reply = ReplyOf(Answer(c.request));
        EXPECT_EQ(reply.Status, c.status) << c.name;
        EXPECT_EQ(reply.Header("Location"), c.location) << c.name;
    }

    // A wrong password: the form again, saying so, a warning for the log, and the
    // answer held a second; the same client's next guess a second after that.
    const TPageAnswer wrong = Answer(Post("/login", "password=lamp+post+7"), 5000);
    // The guess differs from the password only in the case of its first letter.
    EXPECT_EQ(ReplyOf(wrong).Status, 403);
    EXPECT_TRUE(ReplyOf(wrong).Body.contains("<p id=\"wrong\">Wrong password.</p>"));
    EXPECT_EQ(ReplyOf(wrong).Header("Set-Cookie"), "");
    EXPECT_EQ(wrong.Warning, QStringLiteral("page: wrong password from 127.0.0.1"));
    EXPECT_EQ(wrong.NotBeforeMs, 5000 + TPageAccess::WrongPasswordDelayMs);
    // The delays add up: with a pause of one second, the first wrong guess at 5000 is held until
    // 6000 and the second, made at the same moment, until 7000. It also shows that %20 is accepted
    // in the form as well as the plus sign.
    EXPECT_EQ(Answer(Post("/login", "password=Lamp%20post%208"), 5000).NotBeforeMs, 5000 + 2 * TPageAccess::WrongPasswordDelayMs);

    // The right one, once the pause is over, opens a session.
    const TPageAnswer right = Answer(Post("/login", "password=Lamp+post+7"), 8000);
    const TPageReply login = ReplyOf(right);
    EXPECT_EQ(login.Status, 303);
    EXPECT_EQ(login.Header("Location"), "/");
    EXPECT_EQ(right.Warning, QString());
    // 8000 lies past the 7000 reached by the two wrong guesses, so the answer may go out at once.
    EXPECT_EQ(right.NotBeforeMs, 8000);
    const QByteArray cookie = login.Header("Set-Cookie");
    EXPECT_TRUE(cookie.startsWith(QByteArray(TPageAccess::CookieName) + '=')) << cookie.toStdString();
    // HttpOnly keeps the cookie from the page's scripts, and SameSite=Strict keeps the browser
    // from sending it with requests that other sites start.
    EXPECT_TRUE(cookie.endsWith("; Path=/; HttpOnly; SameSite=Strict")) << cookie.toStdString();
    // Cut at the first semicolon, the cookie is down to its name and value, which is what a
    // browser sends back. The theme cookie in front makes sure that the session is found among
    // others.
    const QByteArray session = "Cookie: theme=dark; " + cookie.left(cookie.indexOf(';')) + "\r\n";
    EXPECT_EQ(ReplyOf(Answer(Get("/", session))).Status, 200);
    EXPECT_EQ(ReplyOf(Answer(Get("/api/state", session))).Status, 200);
    // The session does not replace the origin check, so both headers are sent.
    const TPageAnswer command = Answer(Post("/api/outlet/3", "ON", Origin + session));
    EXPECT_EQ(ReplyOf(command).Status, 204);
    // The outer parentheses are needed because the macro would otherwise split its arguments at
    // the commas inside the braces.
    EXPECT_EQ(command.Command, (TShowCommand{{TCommandKind::Outlet, 2}, TShowMode::Auto, true}));
}

} // namespace
