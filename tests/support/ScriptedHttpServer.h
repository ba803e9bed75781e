// A scripted stand-in for the power switch's web server, for tests: listens on
// 127.0.0.1 (a free port), records the raw bytes of every request, and answers
// each request with the next reply the test has queued, sent byte for byte.
//
//   TScriptedHttpServer server;
//   server.AddReply("HTTP/1.0 200 OK\r\n\r\n<html>P60=1</html>");
//   link.SetAddress(server.Address());
//   ... send ...
//   EXPECT_EQ(server.Requests().size(), 1);
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QTcpServer;
class QTcpSocket;

// One scripted answer.
struct TScriptedReply
{
    QByteArray Bytes;      // sent as they stand: status line, headers, body, or anything else
    int DelayMs = 0;       // wait this long after the request before sending
    bool Hold = false;     // send nothing until ReleaseHeld(): a device that hangs
    bool KeepOpen = false; // leave the connection open for a further request; otherwise the server closes it after sending
    // The last TailBytes of Bytes go out TailDelayMs later, as the end of a reply
    // still on its way; what the server sends on that connection meanwhile waits
    // behind them, as on any one connection.
    qsizetype TailBytes = 0;
    int TailDelayMs = 0;
};

class TScriptedHttpServer : public QObject
{
    Q_OBJECT

public:
    // Listening once constructed, on host (any address of 127.0.0.0/8 is this
    // machine, so 127.0.0.2 serves as another host).
    explicit TScriptedHttpServer(QObject *parent = nullptr, const QHostAddress &host = QHostAddress(QHostAddress::LocalHost));
    ~TScriptedHttpServer() override; // drops every connection

    // False when the host could not be bound (no IPv6 on this machine).
    bool Listening() const;
    quint16 Port() const;
    // "<host>:<port>", as a device address; an IPv6 host in brackets.
    QString Address() const;

    // Replies for the coming requests, used in order, one per request. A request
    // that finds no reply left goes to the responder, or without one is answered
    // by closing its connection.
    void AddReply(const TScriptedReply &reply);
    void AddReply(const QByteArray &bytes);

    // Answers each request the queued replies leave over, given its raw bytes.
    using TResponder = std::function<TScriptedReply(const QByteArray &request)>;
    void SetResponder(TResponder responder) { FResponder = std::move(responder); }

    // Closes every open connection at once, as a device does that drops the
    // connections it was asked to keep.
    void CloseConnections();

    // Sends the replies held so far.
    void ReleaseHeld();

    // Raw bytes of each complete request (through its empty line), in arrival order.
    const QList<QByteArray> &Requests() const { return FRequests; }
    int ConnectionCount() const { return FConnectionCount; } // accepted so far
    int OpenConnectionCount() const;                          // not yet closed by either side

    // A port on 127.0.0.1 where nothing listens: a connection there is refused.
    static quint16 ClosedPort();

signals:
    // A request has come in and been answered (or held, or its reply delayed).
    void RequestReceived(int index);

private:
    struct THeld
    {
        QPointer<QTcpSocket> Socket;
        TScriptedReply Reply;
    };

    void Accept();
    void TakeIn(QTcpSocket *socket);
    void Answer(QTcpSocket *socket, const QByteArray &request);
    void Send(QTcpSocket *socket, const TScriptedReply &reply);
    void SendTail(QTcpSocket *socket, const TScriptedReply &reply);

    QTcpServer *FServer = nullptr;
    QList<TScriptedReply> FReplies;
    TResponder FResponder;
    QList<THeld> FHeld;
    QList<QByteArray> FRequests;
    QList<QPointer<QTcpSocket>> FOpen;
    QHash<QTcpSocket *, QList<TScriptedReply>> FBehindTail; // connections with a tail on its way, and what waits behind it
    int FConnectionCount = 0;
};
