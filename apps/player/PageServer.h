// The show's page for a phone: a small HTTP/1.1 server in the player's event loop
// that serves the page, the state (also as a stream of server-sent events) and
// the commands, talking to the show only through TShowControl.
#pragma once

#include "player/service/LogSink.h"
#include "player/PageAccess.h"
#include "player/options/PlayerOptions.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTimeZone>
#include <QTimer>
#include <functional>
#include <optional>

class TShowControl;
class TPageConnection;
struct TRequestHead;

struct TPageOptions
{
    QHostAddress Address = QHostAddress(QHostAddress::LocalHost);
    quint16 Port = 0; // 0: any free port
    // SHA-256 of the password; without one the page is open to whoever reaches it
    // (the player allows that on loopback only).
    std::optional<QByteArray> PasswordHash;
    // A connection on which no request completes for this long is closed (ms).
    int IdleMs = 10000;
};

// The page's settings from the player's options: its address, and the password
// (ReadPagePassword). Throws ELumistepError when the password cannot be read, or
// when the page would be open beyond this machine without one.
TPageOptions PageOptionsOf(const TPlayerOptions &options);

class TPageServer : public QObject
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

    // Starts listening; the system's reason when it cannot.
    std::optional<QString> Listen();
    // "http://127.0.0.1:8080/" once listening.
    QString Url() const;
    quint16 Port() const { return FServer.serverPort(); }

private:
    friend class TPageConnection;

    // One answer to a request: the bytes, whether the connection closes after
    // them or stays as an event stream, and when they may go (the login's delay).
    struct TAnswer
    {
        QByteArray Bytes;
        bool Close = false;
        bool Stream = false;
        qint64 NotBeforeMs = 0; // on FClock
    };

    void AcceptConnections();
    TAnswer Answer(const TRequestHead &head, const QByteArray &body, const QHostAddress &peer);
    // Carries out a command; why it was refused, or nothing.
    QByteArray Command(const QByteArray &path, const QByteArray &body);
    struct TLogin
    {
        bool Right = false;
        QByteArray Headers; // right: the session's cookie and where to go
        QByteArray Page;    // wrong: the form again, saying so
        qint64 AnswerAtMs = 0;
    };
    TLogin Login(const QByteArray &body, const QHostAddress &peer);
    bool HostAllowed(const TRequestHead &head) const;
    void ShowChanged();
    void KeepStreamsAlive();
    void ConnectionEnded(TPageConnection *connection);
    void StreamStarted(TPageConnection *connection);
    QByteArray StateEvent() const;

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
