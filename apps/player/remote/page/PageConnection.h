// One client of the show's page: its socket, the requests read from it one after
// the other, their answers (a login's held back for its pause), and the event
// stream once it asked for one. What to answer it asks its owner.
#pragma once

#include "device/RequestReader.h"
#include "player/remote/page/PageRoutes.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

class QTcpSocket;
class TPageConnection;

// What a connection needs of the server that accepted it.
class TPageConnectionOwner
{
public:
    // The answer to one request the connection read (the owner gives its command
    // to the show).
    virtual TPageAnswer Answer(const TRequestHead &head, const QByteArray &body, const QHostAddress &peer) = 0;
    // The clock an answer's NotBeforeMs counts on (ms).
    virtual qint64 NowMs() const = 0;
    // The connection carries the event stream from now on.
    virtual void StreamStarted(TPageConnection *connection) = 0;
    // The connection is closed; it deletes itself after this.
    virtual void ConnectionEnded(TPageConnection *connection) = 0;

protected:
    ~TPageConnectionOwner() = default;
};

class TPageConnection : public QObject
{
public:
    // Takes socket (its child from now on) and reads what has come. owner outlives
    // it; idleMs: no request within this long closes it; maxBodySize (bytes).
    TPageConnection(QTcpSocket *socket, TPageConnectionOwner &owner, int idleMs, qsizetype maxBodySize,
                    QObject *parent);

    // Refuses the connection: one more would be over the limit.
    void Refuse();
    // A further piece of the event stream; a reader too far behind is dropped.
    void Stream(const QByteArray &bytes);

private:
    void ReadAvailable();
    void AnswerRead(TReadResult result);
    void SendAnswer(const TPageAnswer &answer);
    // Sends the last answer, then half-closes once it is out and waits a little
    // for the client to close its side.
    void SendAndClose(const QByteArray &bytes);
    void HalfCloseWhenWritten();
    void CloseNow();
    void EndConnection();

    QTcpSocket *FSocket;
    TPageConnectionOwner &FOwner;
    int FIdleMs;
    QHostAddress FPeer;
    TRequestReader FReader;
    QTimer FIdle;  // no request within the idle time, or the end of the linger
    QTimer FDelay; // a login's answer waits
    TPageAnswer FPending;
    bool FBusy = false;      // an answer waits; the next request too
    bool FStreaming = false; // an event stream: only the server writes
    bool FClosing = false;
    bool FHalfClosed = false;
    bool FFinished = false;
};
