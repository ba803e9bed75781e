// The show's page for a phone: a small HTTP/1.1 server in the player's event loop.
// It listens, accepts the connections, streams the show's state to those that
// asked for its events, and gives the show the commands the routes read; it
// talks to the show only through TShowControl.
#pragma once

#include "player/service/LogSink.h"
#include "player/remote/page/PageAccess.h"
#include "player/remote/page/PageConnection.h"
#include "player/remote/page/PageOptions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>

class TShowControl;

class TPageServer : public QObject, private TPageConnectionOwner
{
    Q_OBJECT

public:
    // Most connections open at once; a further one is answered 503 and closed.
    static constexpr int MaxConnections = 16;
    // Largest request body (bytes): a login form or a command.
    static constexpr qsizetype MaxBodySize = 1024;

    // A wrong password is a warning.
    using TLog = TLogSink;

    // show must outlive the server.
    TPageServer(TShowControl &show, const TPageOptions &options, const QTimeZone &zone, TLog log,
                QObject *parent = nullptr);
    ~TPageServer() override;

    // Starts listening; false when it cannot, ListenError() says why.
    bool Listen();
    // The system's reason the last Listen() failed.
    QString ListenError() const { return FServer.errorString(); }
    // "http://127.0.0.1:8080/" once listening.
    QString Url() const;
    quint16 Port() const { return FServer.serverPort(); }

private:
    // TPageConnectionOwner
    TPageAnswer Answer(const TRequestHead &head, const QByteArray &body, const QHostAddress &peer) override;
    qint64 NowMs() const override { return FClock.elapsed(); }
    void StreamStarted(TPageConnection *connection) override;
    void ConnectionEnded(TPageConnection *connection) override;

    void AcceptConnections();
    void ShowChanged();
    void KeepStreamsAlive();

    TShowControl &FShow;
    TPageOptions FOptions;
    QTimeZone FZone;
    TLog FLog;
    TPageAccess FAccess;
    QTcpServer FServer;
    QElapsedTimer FClock;
    QTimer FKeepAlive;
    QList<TPageConnection *> FConnections;
    QList<TPageConnection *> FStreams;
    QByteArray FLastState;
};
