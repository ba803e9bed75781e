// The page's server: the listening socket, its connections, the stream of the
// show's state, and the one place the page's commands reach the show.
#include "player/remote/page/PageServer.h"

#include "player/remote/ShowControl.h"

#include <QTcpSocket>

namespace {

// A comment on every event stream this often keeps it from looking dead (ms).
constexpr int StreamKeepAliveMs = 15000;

} // namespace

TPageServer::TPageServer(TShowControl &show, const TPageOptions &options, const QTimeZone &zone, TLog log,
                         QObject *parent)
    : QObject(parent), FShow(show), FOptions(options), FZone(zone), FLog(std::move(log)),
      FAccess(options.PasswordHash)
{
    FClock.start();
    connect(&FServer, &QTcpServer::newConnection, this, &TPageServer::AcceptConnections);
    connect(&FShow, &TShowControl::StateChanged, this, &TPageServer::ShowChanged);
    FKeepAlive.setInterval(StreamKeepAliveMs);
    connect(&FKeepAlive, &QTimer::timeout, this, &TPageServer::KeepStreamsAlive);
}

TPageServer::~TPageServer()
{
    FServer.close();
    // The connections are children; they must not call back into a server that
    // is half gone.
    for (TPageConnection *connection : std::as_const(FConnections))
        connection->disconnect();
    qDeleteAll(FConnections);
}

bool TPageServer::Listen()
{
    return FServer.listen(FOptions.Address, FOptions.Port);
}

QString TPageServer::Url() const
{
    const QHostAddress address = FServer.serverAddress();
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
        ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
        : address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(FServer.serverPort());
}

void TPageServer::AcceptConnections()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        auto *connection = new TPageConnection(socket, *this, FOptions.IdleMs, MaxBodySize, this);
        FConnections.append(connection);
        if (FConnections.size() > MaxConnections)
            connection->Refuse();
    }
}

TPageAnswer TPageServer::Answer(const TRequestHead &head, const QByteArray &body, const QHostAddress &peer)
{
    // Called from a socket's signal: nothing the show throws may leave it, and the
    // client is told the page could not answer.
    try {
        TPageAnswer answer = AnswerPageRequest({head, body, peer, FClock.elapsed()}, FAccess, FShow, FZone);
        if (!answer.Warning.isEmpty() && FLog)
            FLog(TLogPriority::Warning, answer.Warning);
        if (answer.Command)
            RunShowCommand(FShow, *answer.Command);
        return answer;
    } catch (...) {
        TPageAnswer answer;
        answer.Bytes = PageErrorResponse(503, {});
        answer.Close = true;
        return answer;
    }
}

void TPageServer::ConnectionEnded(TPageConnection *connection)
{
    FConnections.removeOne(connection);
    FStreams.removeOne(connection);
    if (FStreams.isEmpty())
        FKeepAlive.stop();
}

void TPageServer::StreamStarted(TPageConnection *connection)
{
    FStreams.append(connection);
    FKeepAlive.start();
}

void TPageServer::ShowChanged()
{
    if (FStreams.isEmpty())
        return;
    const QByteArray event = PageStateEvent(FShow.State(), FZone);
    if (event == FLastState)
        return;
    FLastState = event;
    for (TPageConnection *stream : std::as_const(FStreams))
        stream->Stream(event);
}

void TPageServer::KeepStreamsAlive()
{
    for (TPageConnection *stream : std::as_const(FStreams))
        stream->Stream(": keep-alive\n\n");
}
