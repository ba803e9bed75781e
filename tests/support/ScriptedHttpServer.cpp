// The scripted test server: request framing by the empty line, replies in order.
#include "tests/support/ScriptedHttpServer.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <utility>

namespace {

const char *const BufferProperty = "scriptedRequestBytes";

} // namespace

TScriptedHttpServer::TScriptedHttpServer(QObject *parent, const QHostAddress &host)
    : QObject(parent), FServer(new QTcpServer(this))
{
    connect(FServer, &QTcpServer::newConnection, this, &TScriptedHttpServer::Accept);
    FServer->listen(host, 0);
}

TScriptedHttpServer::~TScriptedHttpServer()
{
    FServer->close();
    for (const QPointer<QTcpSocket> &socket : FOpen) {
        if (socket) {
            socket->disconnect(this);
            socket->abort();
        }
    }
}

bool TScriptedHttpServer::Listening() const
{
    return FServer->isListening();
}

quint16 TScriptedHttpServer::Port() const
{
    return FServer->serverPort();
}

QString TScriptedHttpServer::Address() const
{
    const QHostAddress host = FServer->serverAddress();
    const QString text = host.protocol() == QAbstractSocket::IPv6Protocol ? u'[' + host.toString() + u']' : host.toString();
    return QStringLiteral("%1:%2").arg(text).arg(Port());
}

void TScriptedHttpServer::AddReply(const TScriptedReply &reply)
{
    FReplies.append(reply);
}

void TScriptedHttpServer::AddReply(const QByteArray &bytes)
{
    AddReply(TScriptedReply{bytes});
}

void TScriptedHttpServer::ReleaseHeld()
{
    const QList<THeld> held = std::exchange(FHeld, {});
    for (const THeld &entry : held)
        Send(entry.Socket, entry.Reply);
}

void TScriptedHttpServer::CloseConnections()
{
    const QList<QPointer<QTcpSocket>> open = FOpen;
    for (const QPointer<QTcpSocket> &socket : open) {
        if (socket)
            socket->abort();
    }
}

int TScriptedHttpServer::OpenConnectionCount() const
{
    return int(std::count_if(FOpen.begin(), FOpen.end(), [](const QPointer<QTcpSocket> &socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

quint16 TScriptedHttpServer::ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void TScriptedHttpServer::Accept()
{
    while (QTcpSocket *socket = FServer->nextPendingConnection()) {
        ++FConnectionCount;
        FOpen.append(socket);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { TakeIn(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            FOpen.removeAll(socket);
            FBehindTail.remove(socket);
            socket->deleteLater();
        });
    }
}

void TScriptedHttpServer::TakeIn(QTcpSocket *socket)
{
    QByteArray pending = socket->property(BufferProperty).toByteArray() + socket->readAll();
    for (qsizetype end = pending.indexOf("\r\n\r\n"); end >= 0; end = pending.indexOf("\r\n\r\n")) {
        const QByteArray request = pending.first(end + 4);
        FRequests.append(request);
        pending.remove(0, end + 4);
        Answer(socket, request);
        emit RequestReceived(int(FRequests.size()) - 1);
    }
    socket->setProperty(BufferProperty, pending);
}

void TScriptedHttpServer::Answer(QTcpSocket *socket, const QByteArray &request)
{
    if (FReplies.isEmpty() && !FResponder) {
        socket->disconnectFromHost();
        return;
    }
    const TScriptedReply reply = FReplies.isEmpty() ? FResponder(request) : FReplies.takeFirst();
    if (reply.Hold) {
        FHeld.append({socket, reply});
    } else if (reply.DelayMs > 0) {
        QTimer::singleShot(reply.DelayMs, Qt::PreciseTimer, socket, [this, socket, reply] { Send(socket, reply); });
    } else {
        Send(socket, reply);
    }
}

void TScriptedHttpServer::Send(QTcpSocket *socket, const TScriptedReply &reply)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return;
    if (const auto waiting = FBehindTail.find(socket); waiting != FBehindTail.end()) {
        waiting->append(reply);
        return;
    }
    if (reply.TailBytes > 0) {
        socket->write(reply.Bytes.first(reply.Bytes.size() - reply.TailBytes));
        FBehindTail.insert(socket, {});
        QTimer::singleShot(reply.TailDelayMs, Qt::PreciseTimer, socket, [this, socket, reply] { SendTail(socket, reply); });
        return;
    }
    socket->write(reply.Bytes);
    if (!reply.KeepOpen)
        socket->disconnectFromHost();
}

void TScriptedHttpServer::SendTail(QTcpSocket *socket, const TScriptedReply &reply)
{
    const QList<TScriptedReply> waiting = FBehindTail.take(socket);
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    socket->write(reply.Bytes.last(reply.TailBytes));
    if (!reply.KeepOpen) {
        socket->disconnectFromHost();
        return;
    }
    for (const TScriptedReply &next : waiting)
        Send(socket, next);
}
