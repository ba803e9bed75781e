// The emulated switch's HTTP side: one connection object per client, reading
// requests, answering them (late or wrongly when asked to) and logging them.
#include "emulator/SwitchServer.h"

#include "emulator/BasicAuth.h"
#include "emulator/SwitchLog.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// The socket's next close sends a reset instead of a FIN.
void ResetOnClose(QTcpSocket *socket)
{
    const linger reset{1, 0};
#ifdef _WIN32
    ::setsockopt(static_cast<SOCKET>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                 reinterpret_cast<const char *>(&reset), sizeof reset);
#else
    ::setsockopt(static_cast<int>(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
#endif
}

// Clients beyond this many open connections are turned away at once.
constexpr int MaxConnections = 256;

QByteArray Reply(int code, const char *reason, const QByteArray &extraHeaders, const QByteArray &body,
    bool withLength, bool keepAlive)
{
    QByteArray reply = "HTTP/1.0 " + QByteArray::number(code) + ' ' + reason + "\r\n";
    reply += "Server: lumistep-sim\r\nContent-Type: text/html\r\n";
    reply += extraHeaders;
    if (withLength)
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    if (keepAlive)
        reply += "Connection: keep-alive\r\n";
    return reply + "\r\n" + body;
}

QByteArray Page(const char *title)
{
    return QByteArray("<html><head><title>") + title + "</title></head><body><h1>" + title + "</h1></body></html>";
}

} // namespace

class TSimConnection : public QObject
{
public:
    TSimConnection(QTcpSocket *socket, TSwitchServer *server)
        : QObject(server)
        , FSocket(socket)
        , FServer(server)
        , FPeer(AddressText(socket->peerAddress(), socket->peerPort()))
    {
        socket->setParent(this);
        // A client that sends faster than the switch answers is held back by TCP.
        socket->setReadBufferSize(2 * TRequestReader::MaxHeadSize);
        connect(socket, &QTcpSocket::readyRead, this, &TSimConnection::ReadAvailable);
        connect(socket, &QTcpSocket::disconnected, this, &TSimConnection::Finish);
        FIdleDrop.setSingleShot(true);
        connect(&FIdleDrop, &QTimer::timeout, this, &TSimConnection::DropIdle);
        ReadAvailable();
    }

private:
    void ReadAvailable()
    {
        if (FBusy)
            return;
        const QByteArray bytes = FSocket->readAll();
        if (FDone || bytes.isEmpty())
            return;
        FIdleDrop.stop();
        Handle(FReader.Feed(bytes));
    }

    void Handle(TReadResult result)
    {
        if (result == TReadResult::NeedMore)
            return;
        const TSwitchServer::TAnswer answer
            = FServer->Answer(result == TReadResult::Done ? &FReader.Head() : nullptr, FReader.FirstLine(), FPeer);
        if (answer.Never) {
            FDone = true;
            return;
        }
        FBusy = true;
        const int delayMs = FServer->DrawDelayMs();
        if (delayMs > 0)
            QTimer::singleShot(delayMs, Qt::PreciseTimer, this, [this, answer] { Send(answer); });
        else
            Send(answer);
    }

    void Send(const TSwitchServer::TAnswer &answer)
    {
        FSocket->write(answer.SendBytes < 0 ? answer.Bytes : answer.Bytes.left(answer.SendBytes));
        if (answer.Close) {
            FDone = true;
            FSocket->disconnectFromHost();
            return;
        }
        FBusy = false;
        Handle(FReader.Next());
        if (!FBusy && !FDone && FSocket->bytesAvailable() > 0)
            ReadAvailable();
        if (!FBusy && !FDone && FServer->Fault() == TFault::DropIdle)
            FIdleDrop.start(FServer->DrawIdleDropMs());
    }

    // A kept connection on which nothing arrived since the last answer: closed,
    // half of the time with a reset (as a switch that forgot it), else with a FIN.
    void DropIdle()
    {
        if (FBusy || FDone || FServer->Fault() != TFault::DropIdle)
            return;
        FDone = true;
        FSocket->flush();
        if (FServer->DrawCoin()) {
            ResetOnClose(FSocket);
            FSocket->abort();
            Finish();
        } else {
            FSocket->disconnectFromHost();
        }
    }

    void Finish()
    {
        if (FFinished)
            return;
        FFinished = true;
        --FServer->FConnections;
        deleteLater();
    }

    QTcpSocket *FSocket;
    TSwitchServer *FServer;
    QString FPeer;
    TRequestReader FReader;
    QTimer FIdleDrop;
    bool FBusy = false; // an answer is on its way; the next request waits
    bool FDone = false; // closing, or hung: whatever comes is dropped
    bool FFinished = false;
};

TSwitchServer::TSwitchServer(const TSimOptions &options, QObject *parent)
    : QObject(parent)
    , FOptions(options)
    , FDelayMaxMs(options.DelayMs)
    , FRandom(0u)
{
    FClock.start();
    connect(&FServer, &QTcpServer::newConnection, this, &TSwitchServer::AcceptConnections);
}

bool TSwitchServer::Listen()
{
    return FServer.listen(FOptions.Address, FOptions.Port);
}

void TSwitchServer::SetDelay(int minMs, int maxMs)
{
    FOptions.DelayMs = minMs;
    FDelayMaxMs = std::max(minMs, maxMs);
}

int TSwitchServer::DrawDelayMs()
{
    const int minMs = FOptions.DelayMs;
    return FDelayMaxMs > minMs ? minMs + static_cast<int>(FRandom.bounded(FDelayMaxMs - minMs + 1)) : minMs;
}

void TSwitchServer::AcceptConnections()
{
    while (QTcpSocket *socket = FServer.nextPendingConnection()) {
        if (FConnections >= MaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++FConnections;
        new TSimConnection(socket, this);
    }
}

TSwitchServer::TAnswer TSwitchServer::Answer(const TRequestHead *head, const QByteArray &firstLine, const QString &peer)
{
    const bool keepAlive = KeepsConnections();
    TAnswer answer;
    answer.Close = !keepAlive;
    QString status;
    if (FOptions.Fault == TFault::Hang) {
        answer.Never = true;
        status = "-";
    } else if (!head) {
        answer.Bytes = Reply(400, "Bad Request", {}, Page("400 Bad Request"), keepAlive, false);
        answer.Close = true;
        status = "400";
    } else if (FOptions.Fault == TFault::NotFound) {
        answer.Bytes = Reply(404, "Not Found", {}, Page("404 Not Found"), keepAlive, keepAlive);
        status = "404";
    } else if (FOptions.Fault == TFault::AuthStorm
        || (FOptions.Auth && !(head->HeaderCount("Authorization") == 1
            && CheckBasicAuth(head->Header("Authorization"), FOptions.User, FOptions.Password)))) {
        answer.Bytes = Reply(401, "Unauthorized", QByteArray("WWW-Authenticate: Basic realm=\"Lumistep switch emulator\"\r\n"),
            Page("401 Unauthorized"), keepAlive, keepAlive);
        status = "401";
    } else {
        int code = 0;
        answer = CommandAnswer(*head, code);
        status = QString::number(code);
        if (FOptions.Fault == TFault::Headerless && code == 200)
            status = "headerless";
        else if (FOptions.Fault == TFault::Garbage && code == 200)
            status = "garbage";
        else if (FOptions.Fault == TFault::CloseEarly && code == 200)
            status += " close-early";
    }

    emit RequestLogged(SwitchLogLine(QDateTime::currentDateTimeUtc(), peer, head ? head->RequestLine() : firstLine, status,
        FState.States()));
    return answer;
}

TSwitchServer::TAnswer TSwitchServer::CommandAnswer(const TRequestHead &head, int &status)
{
    const bool keepAlive = KeepsConnections();
    TAnswer answer;
    answer.Close = !keepAlive;
    const TSwitchCommand command
        = head.Method == "GET" ? ParseSwitchTarget(head.Target) : TSwitchCommand{};
    if (command.Kind == TSwitchCommandKind::Unknown) {
        status = 404;
        answer.Bytes = Reply(404, "Not Found", {}, Page("404 Not Found"), keepAlive, keepAlive);
        return answer;
    }
    if (command.Kind == TSwitchCommandKind::SetPower) {
        FState.Apply(command.Changes, NowMs());
        emit OutletsChanged();
    }
    status = 200;
    const TOutletFlags states = FState.States();
    switch (FOptions.Fault) {
    case TFault::Headerless:
        answer.Bytes = "<HTML>" + OutletList(states) + "</HTML>\r\n";
        answer.Close = true;
        break;
    case TFault::Garbage:
        answer.Bytes = "GARBAGE 200 OK\r\nContent-Type: text/html\r\n\r\n" + StatusText(states);
        answer.Close = true;
        break;
    case TFault::CloseEarly: {
        const QByteArray body = StatusText(states);
        answer.Bytes = Reply(200, "OK", {}, body, true, false);
        answer.SendBytes = answer.Bytes.size() - body.size() + body.size() / 2;
        answer.Close = true;
        break;
    }
    default:
        answer.Bytes = Reply(200, "OK", {}, StatusText(states), keepAlive, keepAlive);
        break;
    }
    return answer;
}
