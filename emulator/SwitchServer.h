// The emulated power switch on the network: an HTTP/1.0 server that answers the
// switch's two commands, asks for its login and can misbehave on purpose.
#pragma once

#include "emulator/RequestReader.h"
#include "emulator/SimOptions.h"
#include "emulator/SwitchState.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTcpServer>

class TSwitchServer : public QObject
{
    Q_OBJECT

public:
    explicit TSwitchServer(const TSimOptions &options, QObject *parent = nullptr);

    // Starts listening on the address and port of the options; false when that
    // fails (ListenError() says why).
    bool Listen();
    QString ListenError() const { return FServer.errorString(); }
    QHostAddress Address() const { return FServer.serverAddress(); }
    // The port actually listened on (the free port chosen for port 0).
    quint16 Port() const { return FServer.serverPort(); }

    const TSwitchState &State() const { return FState; }
    // Milliseconds on the clock of the outlet history, counted from the start.
    qint64 NowMs() const { return FClock.elapsed(); }

signals:
    // One line per request, without a line end; it never holds the login.
    void RequestLogged(const QString &line);
    void OutletsChanged();

private:
    friend class TSimConnection;

    struct TAnswer
    {
        QByteArray Bytes;
        qsizetype SendBytes = -1; // -1: all of them, else close after this many
        bool Close = true;
        bool Never = false;       // hang: no answer at all
    };
    void AcceptConnections();
    // Acts on one request (head is null when the bytes were no request) and
    // says what to send back.
    TAnswer Answer(const TRequestHead *head, const QByteArray &firstLine, const QString &peer);
    TAnswer CommandAnswer(const TRequestHead &head, int &status);

    TSimOptions FOptions;
    QTcpServer FServer;
    TSwitchState FState;
    QElapsedTimer FClock;
    int FConnections = 0;
};
