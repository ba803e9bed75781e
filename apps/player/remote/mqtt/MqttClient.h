// One client of an MQTT broker: libmosquitto without a thread of its own. Reads
// and writes happen when the socket notifiers say the socket is ready, keepalive
// from a one-second timer, and every callback of the library runs inside one of
// those calls, on the event loop's thread, and comes out as a signal.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <optional>

class QDeadlineTimer;
class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

class TMqttClient : public QObject
{
    Q_OBJECT

public:
    struct TSetup
    {
        QByteArray ClientId;
        QString WillTopic;    // "offline" retained there when the connection dies
        QString User;         // empty: no login
        std::optional<QByteArray> Password;
        bool Tls = false;     // the broker's certificate and name checked
        QString CaFile;       // with TLS; empty: the system's CAs
    };

    // Throws ELumistepError when the library cannot be loaded, the client cannot
    // be made, the CA file cannot be read or TLS cannot be set up.
    explicit TMqttClient(const TSetup &setup, QObject *parent = nullptr);
    ~TMqttClient() override;

    // Starts connecting to host (an address, or a name with TLS); the library's
    // error code, 0 when the connection is under way. A broker that has not
    // answered within 10 s is given up (Lost).
    int ConnectTo(const QByteArray &host, int port, int keepAliveSeconds);
    // Whether a socket is watched: a connection under way or made.
    bool Watching() const { return FReadNotifier != nullptr; }
    // Stops watching the socket (the library closes it, or will at the next try).
    void DropSocket();
    void Disconnect();
    void Subscribe(const QString &filter);
    void Unsubscribe(const QString &filter);
    // QoS 1; messageId, when given, receives the message's id (see Published).
    void Publish(const QString &topic, const QByteArray &payload, bool retain, int *messageId = nullptr);
    bool WantsToWrite() const;
    // Reads and writes what the socket is ready for, waiting at most until the
    // deadline; false when nothing more can be done.
    bool Pump(const QDeadlineTimer &deadline);
    // The library's words for an error code, with what it last said of the
    // failure (a certificate not trusted, the broker's refusal, no answer).
    QString ErrorText(int rc) const;

signals:
    // The broker answered the connection: 0, or its refusal's code.
    void Answered(int rc);
    // The connection ended or could not be made: the library's error code.
    void Lost(int rc);
    void MessageReceived(const QString &topic, const QByteArray &payload, bool retained);
    // The broker has the message of that id.
    void Published(int messageId);

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnLog(mosquitto *, void *self, int level, const char *text);

    void Drive(int rc);
    void WatchWrites();

    mosquitto *FClient = nullptr;
    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
    QTimer *FMiscTimer = nullptr;   // keepalive, once a second
    QTimer *FAnswerTimer = nullptr; // how long a connection may wait for the broker's answer
    QString FLastLibraryError;      // what the library last reported as an error (TLS)
};
