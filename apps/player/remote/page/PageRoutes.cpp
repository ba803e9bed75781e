// The page's routes: the checks every request passes (host, origin, session),
// the login, the API and the page's files, from a request to its answer.
#include "player/remote/page/PageRoutes.h"

#include "player/remote/ShowStateJson.h"

#include <QFile>

namespace {

const char *ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 303: return "See Other";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Content Too Large";
    case 503: return "Service Unavailable";
    }
    return "Error";
}

// Every answer carries these: the page loads nothing from elsewhere and runs no
// inline script, is never framed, is never sniffed as another type, and no
// state is kept in a cache. Its address goes to no other site (but the browser
// still names it as the Origin of its own forms, which "no-referrer" would hide).
QByteArray ResponseHead(int status, const QByteArray &type, const QByteArray &extraHeaders)
{
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(status) + ' ' + ReasonPhrase(status) + "\r\n";
    bytes += "Content-Security-Policy: default-src 'self'\r\n"
             "X-Frame-Options: DENY\r\n"
             "X-Content-Type-Options: nosniff\r\n"
             "Referrer-Policy: same-origin\r\n"
             "Cache-Control: no-store\r\n";
    if (!type.isEmpty())
        bytes += "Content-Type: " + type + "\r\n";
    return bytes + extraHeaders;
}

QByteArray Response(int status, const QByteArray &type, const QByteArray &body, const QByteArray &extraHeaders,
                    bool close)
{
    return ResponseHead(status, type, extraHeaders) + "Content-Length: " + QByteArray::number(body.size())
        + (close ? "\r\nConnection: close\r\n\r\n" : "\r\nConnection: keep-alive\r\n\r\n") + body;
}

QByteArray ErrorText(int status, const QByteArray &why)
{
    return QByteArray::number(status) + ' ' + ReasonPhrase(status) + (why.isEmpty() ? "" : ": " + why) + '\n';
}

QByteArray PageFile(const char *name)
{
    QFile file(QStringLiteral(":/page/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The host part of a Host header: "127.0.0.1:8080" -> "127.0.0.1", "[::1]:80" -> "::1".
QByteArray HostName(const QByteArray &host)
{
    if (host.startsWith('[')) {
        const qsizetype close = host.indexOf(']');
        return close > 0 ? host.mid(1, close - 1) : QByteArray();
    }
    const qsizetype colon = host.lastIndexOf(':');
    return colon >= 0 ? host.left(colon) : host;
}

// A form's field, as a browser encodes it (application/x-www-form-urlencoded).
QByteArray FormField(const QByteArray &body, const QByteArray &name)
{
    for (const QByteArray &pair : body.split('&')) {
        if (pair.startsWith(name + '=')) {
            QByteArray value = pair.mid(name.size() + 1);
            value.replace('+', ' ');
            return QByteArray::fromPercentEncoding(value);
        }
    }
    return {};
}

enum class TRoute { Page, Style, Script, Icon, Login, State, Events, Mode, Outlet, Reload };

struct TRouteInfo
{
    TRoute Route;
    const char *Method; // the one method the path takes
    bool Public;        // reached without a session
};

std::optional<TRouteInfo> FindRoute(const QByteArray &path)
{
    static const struct
    {
        const char *Path;
        TRouteInfo Info;
    } routes[] = {
        {"/", {TRoute::Page, "GET", false}},
        {"/page.css", {TRoute::Style, "GET", true}},
        {"/page.js", {TRoute::Script, "GET", true}},
        {"/icon.svg", {TRoute::Icon, "GET", true}},
        {"/favicon.ico", {TRoute::Icon, "GET", true}}, // where browsers look unasked
        {"/api/state", {TRoute::State, "GET", false}},
        {"/api/events", {TRoute::Events, "GET", false}},
        {"/api/mode", {TRoute::Mode, "POST", false}},
        {"/api/reload", {TRoute::Reload, "POST", false}},
    };
    for (const auto &route : routes)
        if (path == route.Path)
            return route.Info;
    if (path == "/login")
        return TRouteInfo{TRoute::Login, nullptr, true}; // the form (GET) and the login (POST)
    if (path.size() == 13 && path.startsWith("/api/outlet/") && path[12] >= '1' && path[12] < char('1' + OutletCount))
        return TRouteInfo{TRoute::Outlet, "POST", false};
    return std::nullopt;
}

// An open page (on loopback, without a password) answers only to names of this
// machine: a web page elsewhere must not reach it through a name of its own that
// resolves here (DNS rebinding). Behind a password, the session cookie is bound
// to the name the user logged in on.
bool HostAllowed(const TPageAccess &access, const TRequestHead &head)
{
    if (!access.Open())
        return true;
    const QByteArray host = HostName(head.Header("Host")).toLower();
    if (host == "localhost")
        return true;
    const QHostAddress address(QString::fromLatin1(host));
    return !address.isNull() && address.isLoopback();
}

// What a command route addresses: the outlet by its path's digit, 1 to 4.
TCommandTarget CommandTargetOf(TRoute route, const QByteArray &path)
{
    switch (route) {
    case TRoute::Mode: return {TCommandKind::Mode};
    case TRoute::Outlet: return {TCommandKind::Outlet, path.back() - '1'};
    default: return {TCommandKind::Reload};
    }
}

} // namespace

QByteArray PageErrorResponse(int status, const QByteArray &why)
{
    return Response(status, "text/plain; charset=utf-8", ErrorText(status, why), {}, true);
}

QByteArray PageStateEvent(const TShowState &state, const QTimeZone &zone)
{
    return "data: " + ShowStateJson(state, zone) + "\n\n";
}

TPageAnswer AnswerPageRequest(const TPageRequest &request, TPageAccess &access, const TShowControl &show,
                              const QTimeZone &zone)
{
    const TRequestHead &head = request.Head;
    const bool close = head.Version == "HTTP/1.0" || head.Header("Connection").toLower().contains("close");
    const auto reply = [close](int status, const QByteArray &type, const QByteArray &content,
                               const QByteArray &extraHeaders = {}) {
        TPageAnswer answer;
        answer.Bytes = Response(status, type, content, extraHeaders, close);
        answer.Close = close;
        return answer;
    };
    const auto error = [&reply](int status, const QByteArray &why, const QByteArray &extraHeaders = {}) {
        return reply(status, "text/plain; charset=utf-8", ErrorText(status, why), extraHeaders);
    };

    const QByteArray path = head.Target.split('?').first();
    if (!path.startsWith('/'))
        return error(400, "the target is not a path");
    if (head.HeaderCount("Host") != 1)
        return error(400, "a request names its host once");
    if (!HostAllowed(access, head))
        return error(403, "this page answers only to this machine's own addresses");
    const std::optional<TRouteInfo> route = FindRoute(path);
    if (!route)
        return error(404, {});
    if (route->Method && head.Method != route->Method)
        return error(405, "use " + QByteArray(route->Method), "Allow: " + QByteArray(route->Method) + "\r\n");
    if (!route->Method && head.Method != "GET" && head.Method != "POST")
        return error(405, "use GET or POST", "Allow: GET, POST\r\n");
    // Whatever changes something comes from this page itself: the browser names
    // the page that sent it, and it must be this server as the browser reached it.
    if (head.Method == "POST" && head.Header("Origin").toLower() != "http://" + head.Header("Host").toLower())
        return error(403, "a command must come from this page");

    if (route->Route == TRoute::Login) {
        if (head.Method == "POST" && !access.Open()) {
            const TPageAccess::TLoginResult login = access.Login(FormField(request.Body, "password"), request.Peer, request.NowMs);
            TPageAnswer answer;
            if (login.Right) {
                answer = reply(303, {}, {},
                               "Set-Cookie: " + QByteArray(TPageAccess::CookieName) + '=' + login.Session
                                   + "; Path=/; HttpOnly; SameSite=Strict\r\nLocation: /\r\n");
            } else {
                QByteArray page = PageFile("login.html");
                page.replace("<p id=\"wrong\" hidden>", "<p id=\"wrong\">");
                answer = reply(403, "text/html; charset=utf-8", page);
                answer.Warning = QStringLiteral("page: wrong password from %1").arg(request.Peer.toString());
            }
            answer.NotBeforeMs = login.AnswerAtMs;
            return answer;
        }
        if (access.Open())
            return reply(303, {}, {}, "Location: /\r\n");
        return reply(200, "text/html; charset=utf-8", PageFile("login.html"));
    }
    if (!route->Public && !access.InSession(head.Header("Cookie"))) {
        if (route->Route == TRoute::Page)
            return reply(303, {}, {}, "Location: /login\r\n");
        return error(401, "log in first");
    }

    switch (route->Route) {
    case TRoute::Page:
        return reply(200, "text/html; charset=utf-8", PageFile("index.html"));
    case TRoute::Style:
        return reply(200, "text/css; charset=utf-8", PageFile("page.css"));
    case TRoute::Script:
        return reply(200, "text/javascript; charset=utf-8", PageFile("page.js"));
    case TRoute::Icon:
        return reply(200, "image/svg+xml", PageFile("icon.svg"));
    case TRoute::State:
        return reply(200, "application/json", ShowStateJson(show.State(), zone));
    case TRoute::Events: {
        // The stream ends when the connection does: no length, and nothing more is
        // read on it.
        TPageAnswer answer;
        answer.Bytes = ResponseHead(200, "text/event-stream", "Connection: close\r\n\r\n") + "retry: 1000\n\n"
            + PageStateEvent(show.State(), zone);
        answer.Stream = true;
        return answer;
    }
    default:
        break;
    }
    // The same payloads and rules as the MQTT topics.
    const TCommandTarget target = CommandTargetOf(route->Route, path);
    const std::optional<TShowCommand> command = ReadShowCommand(target, request.Body);
    if (!command) {
        const QString refused = target.Kind == TCommandKind::Mode ? QStringLiteral("the mode is %1")
                                                                  : QStringLiteral("an outlet takes %1");
        return error(400, refused.arg(CommandWords(target.Kind)).toUtf8());
    }
    TPageAnswer answer = reply(204, {}, {});
    answer.Command = command;
    return answer;
}
