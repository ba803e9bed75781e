// The HTTP client: connection, request, reply framing, login retry, redirects and
// the blocking wait. Every step runs on the owner's thread from its event queue.
#include "device/HttpCli.h"

#include "device/EventWait.h"

#include <QBuffer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#ifdef _WIN32
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

namespace {

// All the peer sent has been read and it has closed the connection.
bool PeerHasClosed(QTcpSocket *socket)
{
    char byte = 0;
    if (socket->bytesAvailable() != 0)
        return false;
#ifdef _WIN32
    // Qt keeps its sockets non-blocking on Windows, which has no MSG_DONTWAIT.
    return ::recv(static_cast<SOCKET>(socket->socketDescriptor()), &byte, 1, MSG_PEEK) == 0;
#else
    return ::recv(static_cast<int>(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
#endif
}

} // namespace

// One RunRequest call waiting for the exchange numbered Serial.
struct THttpCli::TWaitFrame
{
    quint64 Serial = 0;
    bool Done = false;    // its RequestDone has been delivered
    bool Aborted = false; // the exchange was abandoned
    int Status = 0;
    QString Reason;
    TEventWait Wait;
};

THttpCli::THttpCli(QObject *parent) : QObject(parent), FIdleTimer(new QTimer(this))
{
    FIdleTimer->setSingleShot(true);
    connect(FIdleTimer, &QTimer::timeout, this, [this] {
        if (!Busy())
            DropSocket();
    });
}

THttpCli::~THttpCli()
{
    for (TWaitFrame *frame : FWaits) {
        frame->Aborted = true;
        frame->Wait.Wake();
    }
    DropSocket();
}

void THttpCli::SetRcvdStream(QBuffer *stream)
{
    FRcvdStream = stream;
    FBodyStart = stream ? stream->pos() : 0;
}

QBuffer *THttpCli::RcvdStream() const
{
    return FRcvdStream;
}

void THttpCli::RunRequest(THttpRequest request)
{
    StartRequest(request);
    WaitForExchange(FSerial);
}

void THttpCli::StartRequest(THttpRequest request)
{
    switch (request) {
    case THttpRequest::httpGET:
        if (Busy())
            throw EHttpException(QStringLiteral("HTTP component ") + objectName() + QStringLiteral(" is busy"), 0);
        StartGet();
        return;
    case THttpRequest::httpCLOSE:
        Close();
        return;
    }
}

void THttpCli::StartGet()
{
    FIdleTimer->stop();
    ++FSerial;
    FRequestType = THttpRequest::httpGET;
    FErrCode = HttpErrNone;
    FStatusCode = 0;
    FReasonPhrase.clear();
    FExchange.LocationChanges = 0;
    FBodyStart = FRcvdStream ? FRcvdStream->pos() : 0;
    FOrigin = SplitHttpUrl(FURL);
    StartLocation(FURL);
}

void THttpCli::StartLocation(const QString &url)
{
    FTarget = SplitHttpUrl(url);
    FCredentials = LoginForTarget(FTarget, FOrigin, {FUsername, FPassword});
    FExchange.CurrentUrl = url;
    FExchange.HasLogin = FCredentials.has_value();
    FExchange.RepeatedForBasic = false;
    // The retry after a 401 stays allowed: the switch may have lost or changed the login.
    SendRequest(FSendLoginOnceAsked && FCredentials && FBasicAskedAt && SameOrigin(FTarget, *FBasicAskedAt));
}

void THttpCli::SendRequest(bool withCredentials)
{
    FParser.Reset();
    FReplyBytes = 0;
    CutBackStream();
    const std::optional<QByteArray> request = GetRequestBytes(FTarget, withCredentials ? FCredentials : std::nullopt);
    if (!request) {
        FailTransport(QLatin1StringView(HttpTextDnsLookup), HttpErrDnsLookup);
        return;
    }
    FRequestBytes = *request;
    Connect();
}

void THttpCli::Connect()
{
    const std::optional<QString> host = TargetConnectHost(FTarget);
    if (!host) {
        FailTransport(QLatin1StringView(HttpTextDnsLookup), HttpErrDnsLookup);
        return;
    }
    const std::optional<quint16> port = TargetPort(FTarget);
    if (!port) {
        FailTransport(QStringLiteral("Invalid port number"), HttpErrConnect);
        return;
    }
    if (FSocket && FSocket->state() == QAbstractSocket::ConnectedState
        && FSocketHost.compare(FTarget.Host, Qt::CaseInsensitive) == 0 && FSocketPort == *port) {
        FSocketReused = true;
        SendRequestBytes(FSocket);
        return;
    }
    DropSocket();
    FSocketReused = false;
    // Two sockets take turns: a login retry or a redirect connects again from
    // within the previous socket's own signal, where that socket cannot be reused.
    FSocketTurn ^= 1;
    if (!FSockets[FSocketTurn])
        FSockets[FSocketTurn] = MakeSocket();
    FSocket = FSockets[FSocketTurn];
    FSocketHost = FTarget.Host;
    FSocketPort = *port;
    FState = THttpState::httpDnsLookup;
    FSocket->connectToHost(*host, *port);
}

QTcpSocket *THttpCli::MakeSocket()
{
    auto *socket = new QTcpSocket(this);
    // Straight to the device: a proxy set for the system or the application would
    // get every command (and the login) and cannot reach a switch on the LAN.
    socket->setProxy(QNetworkProxy::NoProxy);
    connect(socket, &QTcpSocket::hostFound, this, [this, socket] {
        if (socket == FSocket && FState == THttpState::httpDnsLookup)
            FState = THttpState::httpDnsLookupDone;
    });
    connect(socket, &QTcpSocket::connected, this, [this, socket] { OnConnected(socket); });
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
        OnReadyRead(socket);
        // The switch closes the connection right after its reply: when it already
        // has, the reply ends now rather than a round of the event loop later.
        if (socket == FSocket && (FState == THttpState::httpWaitingHeader || FState == THttpState::httpWaitingBody)
            && PeerHasClosed(socket))
            OnConnectionEnded(socket);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] { OnConnectionEnded(socket); });
    connect(socket, &QTcpSocket::errorOccurred, this,
            [this, socket](QAbstractSocket::SocketError error) { OnSocketError(socket, error); });
    return socket;
}

void THttpCli::OnConnected(QTcpSocket *socket)
{
    if (socket != FSocket || FState == THttpState::httpReady || FState == THttpState::httpClosing)
        return;
    SendRequestBytes(socket);
}

void THttpCli::SendRequestBytes(QTcpSocket *socket)
{
    FState = THttpState::httpWaitingHeader;
    socket->write(FRequestBytes);
    socket->flush(); // out now, not a round of the event loop later
}

void THttpCli::OnReadyRead(QTcpSocket *socket)
{
    if (socket != FSocket || FState == THttpState::httpClosing)
        return;
    if (FState == THttpState::httpReady) {
        DropSocket(); // a kept connection that speaks out of turn
        return;
    }
    const QByteArray data = socket->readAll();
    FReplyBytes += data.size();
    QByteArray body;
    const THttpReplyParser::TProgress progress = FParser.Feed(data, body);
    WriteBody(body);
    if (FParser.HeadersComplete())
        FState = THttpState::httpWaitingBody;
    if (progress == THttpReplyParser::TProgress::Done) {
        ReplyComplete();
    } else if (progress == THttpReplyParser::TProgress::Error) {
        TakeReplyStatus();
        DropSocket();
        EndExchange(HttpErrReplyFormat);
    }
}

void THttpCli::OnSocketError(QTcpSocket *socket, QAbstractSocket::SocketError error)
{
    if (socket != FSocket || FState == THttpState::httpClosing)
        return;
    if (FState != THttpState::httpDnsLookup && FState != THttpState::httpDnsLookupDone) {
        OnConnectionEnded(socket); // the connection ended during or after an exchange
        return;
    }
    if (error == QAbstractSocket::HostNotFoundError)
        FailTransport(QLatin1StringView(HttpTextDnsLookup), HttpErrDnsLookup);
    else
        FailTransport(QStringLiteral("%1 (Error #%2)").arg(socket->errorString()).arg(int(error)), HttpErrConnect);
}

void THttpCli::OnConnectionEnded(QTcpSocket *socket)
{
    if (socket != FSocket || FState == THttpState::httpClosing)
        return;
    if (FState == THttpState::httpReady) {
        DropSocket(); // the device closed a kept connection
        return;
    }
    if (socket->bytesAvailable() > 0) {
        OnReadyRead(socket);
        if (FState == THttpState::httpReady) {
            DropSocket(); // the reply ended with those bytes; the connection goes all the same
            return;
        }
        if (socket != FSocket)
            return; // a new connection (on the other socket) carries the exchange on
    }
    if (FSocketReused && FReplyBytes == 0) {
        // The device dropped the kept connection before answering: the same
        // request once more on a new one.
        DropSocket();
        Connect();
        return;
    }
    const THttpReplyParser::TProgress progress = FParser.FeedClose();
    DropSocket();
    if (progress == THttpReplyParser::TProgress::Done) {
        ReplyComplete();
        return;
    }
    TakeReplyStatus();
    EndExchange(HttpErrConnectionLost);
}

void THttpCli::TakeReplyStatus()
{
    FStatusCode = FParser.StatusCode();
    FReasonPhrase = QString::fromLatin1(FParser.ReasonPhrase());
}

void THttpCli::ReplyComplete()
{
    TakeReplyStatus();
    const THttpReplyFacts reply{FStatusCode, FParser.HeaderValues("WWW-Authenticate"),
                                QString::fromUtf8(FParser.HeaderValue("Location"))}; // a location goes on as UTF-8
    const THttpDecision next = NextStepAfterReply(reply, FExchange);
    ReleaseSocket(FParser.KeepAlive());
    switch (next.Step) {
    case THttpNextStep::RepeatWithLogin:
        FExchange.RepeatedForBasic = true;
        if (FSendLoginOnceAsked)
            FBasicAskedAt = FTarget;
        SendRequest(true);
        return;
    case THttpNextStep::FollowLocation:
        ++FExchange.LocationChanges;
        StartLocation(next.Url);
        return;
    case THttpNextStep::Finish:
        EndExchange(HttpErrNone);
        return;
    }
}

void THttpCli::FailTransport(const QString &text, THttpError errCode)
{
    DropSocket();
    FStatusCode = HttpStatusTransportFailure;
    FReasonPhrase = text;
    EndExchange(errCode);
}

void THttpCli::EndExchange(THttpError errCode)
{
    FErrCode = errCode;
    FState = THttpState::httpReady;
    if (FSocket)
        FIdleTimer->start(FKeepAliveIdleMs); // a kept connection is given back when no request follows
    FCompletionPending = true;
    const quint64 serial = FSerial;
    QMetaObject::invokeMethod(this, [this, serial] { DeliverCompletion(serial); }, Qt::QueuedConnection);
}

void THttpCli::Close()
{
    FStatusCode = 200;
    FReasonPhrase = QStringLiteral("OK");
    FRequestType = THttpRequest::httpCLOSE;
    if (FCompletionPending) {
        DropSocket(); // the exchange is over; its completion serves the close
        return;
    }
    if (FState == THttpState::httpClosing)
        return;
    if (FState == THttpState::httpReady)
        ++FSerial; // nothing under way: the close is an exchange of its own
    FState = THttpState::httpClosing;
    const quint64 serial = FSerial;
    QMetaObject::invokeMethod(
        this,
        [this, serial] {
            if (serial != FSerial || FState != THttpState::httpClosing)
                return;
            DropSocket();
            EndExchange(HttpErrNone);
        },
        Qt::QueuedConnection);
}

void THttpCli::DeliverCompletion(quint64 serial)
{
    if (!FCompletionPending || serial != FSerial)
        return; // abandoned meanwhile
    FCompletionPending = false;
    for (TWaitFrame *frame : FWaits) {
        if (frame->Serial == serial && !frame->Done) {
            frame->Done = true;
            frame->Status = FStatusCode;
            frame->Reason = FReasonPhrase;
        }
    }
    const QPointer<THttpCli> self(this);
    emit RequestDone(FRequestType, FErrCode);
    if (self)
        WakeWaits();
}

void THttpCli::Abandon()
{
    const bool wasBusy = Busy();
    ++FSerial; // the queued steps and the completion of the dropped exchange are ignored
    DropSocket();
    FState = THttpState::httpReady;
    FCompletionPending = false;
    if (wasBusy) {
        FStatusCode = HttpStatusTransportFailure;
        FReasonPhrase = QLatin1StringView(HttpTextAborted);
    }
    for (TWaitFrame *frame : FWaits) {
        if (!frame->Done)
            frame->Aborted = true;
    }
    WakeWaits();
}

void THttpCli::ReleaseSocket(bool keep)
{
    if (!keep || !FSocket || FSocket->state() != QAbstractSocket::ConnectedState)
        DropSocket();
}

void THttpCli::DropSocket()
{
    if (!FSocket)
        return;
    QTcpSocket *socket = FSocket;
    FSocket = nullptr;
    const QSignalBlocker quiet(socket); // its end is ours, not news
    socket->abort();
}

void THttpCli::CutBackStream()
{
    if (!FRcvdStream)
        return;
    QByteArray &data = FRcvdStream->buffer();
    FBodyStart = std::min<qint64>(FBodyStart, data.size());
    data.truncate(FBodyStart);
    FRcvdStream->seek(FBodyStart);
}

void THttpCli::WriteBody(const QByteArray &body)
{
    if (FRcvdStream && !body.isEmpty())
        FRcvdStream->write(body);
}

void THttpCli::WaitForExchange(quint64 serial)
{
    TWaitFrame frame;
    frame.Serial = serial;
    const QPointer<THttpCli> self(this);
    FWaits.push_back(&frame);
    // The wait dispatches every event of the thread as it comes, timer ticks and
    // user input included, so it needs no periodic wake of its own. A completion or
    // an abandon wakes it; a wake meant for another RunRequest further up or down
    // the stack only sends it round again.
    while (!frame.Done && !frame.Aborted) {
        const bool woken = frame.Wait.Run();
        if (!self)
            break; // destroyed meanwhile; its destructor marked the frame aborted
        if (!woken && !frame.Done && !frame.Aborted)
            Abandon(); // the application was told to quit
    }
    if (self)
        std::erase(FWaits, &frame);
    if (frame.Aborted)
        throw EHttpException(QLatin1StringView(HttpTextAborted), HttpStatusTransportFailure);
    if (frame.Status >= 400 && frame.Status != 401 && frame.Status != 407)
        throw EHttpException(frame.Reason, frame.Status);
}

void THttpCli::WakeWaits()
{
    for (TWaitFrame *frame : FWaits)
        frame->Wait.Wake();
}
