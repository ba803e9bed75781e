// A page client's socket: requests read with the shared request reader, answered
// in order, a login's answer held for its pause, closed gently after a last answer.
#include "player/remote/page/PageConnection.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {

// An event stream whose reader fell this far behind is dropped (bytes).
constexpr qint64 MaxStreamBacklog = 64 * 1024;
// After an answer that closes the connection, what the client still sends is
// read and dropped for this long, so its reading of the answer is not cut by a
// reset (ms).
constexpr int LingerMs = 2000;

} // namespace

TPageConnection::TPageConnection(QTcpSocket *socket, TPageConnectionOwner &owner, int idleMs, qsizetype maxBodySize,
                                 QObject *parent)
    : QObject(parent), FSocket(socket), FOwner(owner), FIdleMs(idleMs), FPeer(socket->peerAddress()),
      FReader(maxBodySize)
{
    socket->setParent(this);
    // A client sending faster than it is answered is held back by TCP.
    socket->setReadBufferSize(2 * (TRequestReader::MaxHeadSize + maxBodySize));
    connect(socket, &QTcpSocket::readyRead, this, &TPageConnection::ReadAvailable);
    connect(socket, &QTcpSocket::disconnected, this, &TPageConnection::EndConnection);
    connect(socket, &QTcpSocket::bytesWritten, this, &TPageConnection::HalfCloseWhenWritten);
    FIdle.setSingleShot(true);
    connect(&FIdle, &QTimer::timeout, this, [this] { CloseNow(); });
    FIdle.start(FIdleMs);
    FDelay.setSingleShot(true);
    FDelay.setTimerType(Qt::PreciseTimer);
    connect(&FDelay, &QTimer::timeout, this, [this] { SendAnswer(FPending); });
    ReadAvailable();
}

void TPageConnection::Refuse()
{
    SendAndClose(PageErrorResponse(503, "too many connections"));
}

void TPageConnection::Stream(const QByteArray &bytes)
{
    if (FSocket->bytesToWrite() > MaxStreamBacklog) {
        CloseNow();
        return;
    }
    FSocket->write(bytes);
}

void TPageConnection::ReadAvailable()
{
    if (FClosing || FStreaming) {
        // Nothing more is read on a closing connection or an event stream.
        FSocket->readAll();
        return;
    }
    if (FBusy)
        return;
    const QByteArray bytes = FSocket->readAll();
    if (bytes.isEmpty())
        return;
    AnswerRead(FReader.Feed(bytes));
}

void TPageConnection::AnswerRead(TReadResult result)
{
    if (result == TReadResult::NeedMore)
        return;
    if (result == TReadResult::Error) {
        const int status = FReader.BodyTooLarge() ? 413 : 400;
        SendAndClose(PageErrorResponse(status, FReader.Error()));
        return;
    }
    const TPageAnswer answer = FOwner.Answer(FReader.Head(), FReader.Body(), FPeer);
    const qint64 waitMs = answer.NotBeforeMs - FOwner.NowMs();
    if (waitMs > 0) {
        FBusy = true;
        FPending = answer;
        FIdle.stop();
        FDelay.start(int(waitMs));
        return;
    }
    SendAnswer(answer);
}

void TPageConnection::SendAnswer(const TPageAnswer &answer)
{
    FBusy = false;
    if (answer.Close) {
        SendAndClose(answer.Bytes);
        return;
    }
    FSocket->write(answer.Bytes);
    if (answer.Stream) {
        FStreaming = true;
        FIdle.stop();
        FOwner.StreamStarted(this);
        return;
    }
    FIdle.start(FIdleMs);
    AnswerRead(FReader.Next());
    if (!FBusy && !FClosing && FSocket->bytesAvailable() > 0)
        ReadAvailable();
}

void TPageConnection::SendAndClose(const QByteArray &bytes)
{
    FClosing = true;
    FIdle.stop();
    FSocket->write(bytes);
    FIdle.start(LingerMs);
    HalfCloseWhenWritten();
}

void TPageConnection::HalfCloseWhenWritten()
{
    if (FClosing && !FHalfClosed && FSocket->bytesToWrite() == 0) {
        FHalfClosed = true;
        FSocket->flush();
        ::shutdown(int(FSocket->socketDescriptor()), SHUT_WR);
    }
}

void TPageConnection::CloseNow()
{
    FSocket->abort();
    EndConnection();
}

void TPageConnection::EndConnection()
{
    if (FFinished)
        return;
    FFinished = true;
    FIdle.stop();
    FDelay.stop();
    FOwner.ConnectionEnded(this);
    deleteLater();
}
