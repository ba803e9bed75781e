// The HTTP/1.0 client that carries the commands to the power switch: one GET at a
// time over a TCP socket, the Basic login retry, redirects, keep-alive, and a
// blocking RunRequest that keeps the thread's events dispatched while it waits.
#pragma once

#include "common/Errors.h"
#include "device/HttpNextStep.h"
#include "device/HttpReplyParser.h"
#include "device/HttpRequest.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

class QBuffer;
class QTcpSocket;
class QTimer;

// The two kinds of request the program makes, with the numbers the client's
// completion reports them by.
enum class THttpRequest : uint8_t { httpGET = 1, httpCLOSE = 5 };

// Where the client stands. Only httpReady (idle) versus the rest (busy) matters
// to its users.
enum class THttpState : uint8_t {
    httpReady,
    httpDnsLookup,     // the host name is looked up
    httpDnsLookupDone, // the connection is being made
    httpWaitingHeader, // the request went out
    httpWaitingBody,   // the reply's header lines are in
    httpClosing        // httpCLOSE: the connection is being closed
};

// The errCode of RequestDone: how the exchange ended.
enum THttpError : quint16 {
    HttpErrNone = 0,          // a reply was taken in, or the exchange was closed on request
    HttpErrDnsLookup = 1,     // the host name could not be resolved
    HttpErrConnect = 2,       // the connection could not be made
    HttpErrConnectionLost = 3, // the connection ended before the reply was complete
    HttpErrReplyFormat = 4    // the bytes could not be read as a reply
};

// Status and reason phrase of an exchange that ended without a reply.
inline constexpr int HttpStatusTransportFailure = 404;
inline constexpr char HttpTextAborted[] = "Connection aborted on request";
inline constexpr char HttpTextDnsLookup[] = "can't resolve hostname to IP address";

// An HTTP request that failed or was refused. Message: the reason phrase (or the
// client's own text); ErrorCode: the HTTP status (0 for the busy refusal).
class EHttpException : public ELumistepError
{
public:
    EHttpException(const QString &message, int errorCode) : ELumistepError(message), FErrorCode(errorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

class THttpCli : public QObject
{
    Q_OBJECT

public:
    explicit THttpCli(QObject *parent = nullptr);
    ~THttpCli() override;

    // The URL of the next GET; read only when a GET starts.
    const QString &URL() const { return FURL; }
    void SetURL(const QString &url) { FURL = url; }

    // Login for the Basic retry; a user name or password in the URL replaces them
    // for that request. Sent only to the host and port of the request's URL.
    void SetUsername(const QString &userName) { FUsername = userName; }
    void SetPassword(const QString &password) { FPassword = password; }

    // Off (the window's way): every request goes out without the login first, and
    // only one the switch refused with a Basic 401 is repeated with it. On (the
    // player's): once a host and port asked for Basic credentials, every request to
    // them carries the login from the start, as a browser does within a protection
    // space; a 401 to such a request is still answered once more with the login.
    // A host that never asked never gets it.
    void SetSendLoginOnceAsked(bool on) { FSendLoginOnceAsked = on; }

    // The stream reply bodies are appended to; not owned. Without one, bodies are
    // dropped.
    void SetRcvdStream(QBuffer *stream);
    QBuffer *RcvdStream() const;

    // httpGET: throws EHttpException "HTTP component <objectName> is busy" at once
    // when an exchange is under way. Otherwise runs the exchange and returns when
    // it is over and RequestDone has been delivered, dispatching the thread's
    // events meanwhile; then throws EHttpException (reason phrase, status) for a
    // final status of 400 or above other than 401 and 407.
    // httpCLOSE: ends the exchange under way (or none) with status 200 "OK" and
    // waits as above; RequestDone comes with whatever had arrived.
    // Either throws EHttpException 404 "Connection aborted on request" when the
    // exchange is abandoned during the wait (the application quits, Abandon, the
    // client is destroyed).
    void RunRequest(THttpRequest request);

    // Starts the request as RunRequest does (httpGET throws the busy error at once)
    // and returns without waiting; RequestDone follows from the event queue.
    void StartRequest(THttpRequest request);

    // Drops the exchange under way and any kept connection: nothing more is
    // written into the receive stream and no RequestDone comes for it.
    void Abandon();

    // An exchange is under way or its RequestDone is still to be delivered.
    bool Busy() const { return FState != THttpState::httpReady || FCompletionPending; }

    // Of the last exchange: its final status (0 before any status line) and
    // reason phrase, or the client's own text after a failure of the transport.
    int StatusCode() const { return FStatusCode; }
    const QString &ReasonPhrase() const { return FReasonPhrase; }

    // Most location changes followed within one request.
    static constexpr int LocationChangeMaxCount = HttpLocationChangeMaxCount;

    // A connection kept open after a keep-alive reply is closed when no request
    // has used it for this long (milliseconds): a small switch has only a few
    // connection slots, and an idle program must not hold one. Tests shorten it.
    static constexpr int KeepAliveIdleMs = 5000;
    void SetKeepAliveIdleMs(int ms) { FKeepAliveIdleMs = ms; }

signals:
    // Once for each finished exchange, always from the event queue after the
    // client became idle.
    void RequestDone(THttpRequest rqType, quint16 errCode);

private:
    struct TWaitFrame;

    void StartGet();
    void StartLocation(const QString &url);
    void SendRequest(bool withCredentials);
    void Connect();
    QTcpSocket *MakeSocket();
    void OnConnected(QTcpSocket *socket);
    void SendRequestBytes(QTcpSocket *socket);
    void OnReadyRead(QTcpSocket *socket);
    void OnSocketError(QTcpSocket *socket, QAbstractSocket::SocketError error);
    void OnConnectionEnded(QTcpSocket *socket);
    void TakeReplyStatus(); // the parsed reply's status and reason phrase
    void ReplyComplete();
    void FailTransport(const QString &text, THttpError errCode);
    void EndExchange(THttpError errCode);
    void Close();
    void DeliverCompletion(quint64 serial);
    void ReleaseSocket(bool keep);
    void DropSocket();
    void CutBackStream();
    void WriteBody(const QByteArray &body);
    void WaitForExchange(quint64 serial);
    void WakeWaits();

    QString FURL;
    QString FUsername;
    QString FPassword;
    bool FSendLoginOnceAsked = false;
    std::optional<THttpTarget> FBasicAskedAt; // the host and port that last asked for Basic credentials
    QPointer<QBuffer> FRcvdStream;

    THttpState FState = THttpState::httpReady;
    quint64 FSerial = 0; // numbers the exchanges; a queued step of an older one is ignored
    bool FCompletionPending = false;
    THttpRequest FRequestType = THttpRequest::httpGET;
    THttpError FErrCode = HttpErrNone;
    int FStatusCode = 0;
    QString FReasonPhrase;

    // The request under way.
    THttpTarget FOrigin;         // the URL the command was sent to
    THttpExchangeSoFar FExchange; // what the next step after a reply depends on
    THttpTarget FTarget;         // the URL requested now
    std::optional<TBasicCredentials> FCredentials; // for FTarget; empty: no retry
    QByteArray FRequestBytes;
    qint64 FBodyStart = 0; // where the reply's body begins in the receive stream
    THttpReplyParser FParser;
    qint64 FReplyBytes = 0; // bytes of the reply received so far

    // The connection, open during an exchange or kept open after a keep-alive
    // reply, on one of two sockets made once and used in turn.
    QTcpSocket *FSocket = nullptr;
    QTcpSocket *FSockets[2] = {};
    int FSocketTurn = 0;
    QString FSocketHost;
    quint16 FSocketPort = 0;
    bool FSocketReused = false; // the request went out on a kept connection
    QTimer *FIdleTimer = nullptr; // closes a kept connection nobody uses
    int FKeepAliveIdleMs = KeepAliveIdleMs;

    std::vector<TWaitFrame *> FWaits; // the RunRequest calls waiting, innermost last
};
