// The show on an MQTT broker: its state published retained under lumistep/ID/,
// its commands taken from the .../set topics, Home Assistant's discovery. The
// client is libmosquitto, driven from the event loop (its socket through socket
// notifiers, its keepalive through a timer); the show never waits for it.
#pragma once

#include "player/service/LogSink.h"
#include "player/MqttOptions.h"
#include "player/ShowRemote.h"
#include "player/ShowTopics.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QTimeZone>
#include <array>
#include <functional>
#include <optional>

class QDeadlineTimer;
class QSocketNotifier;
class QTimer;
struct mosquitto;
struct mosquitto_message;

class TShowMqtt : public QObject
{
    Q_OBJECT

public:
    // A broker that does not answer and a command refused are warnings.
    using TLog = TLogSink;

    // show outlives this object. password: for options.User, if any; version:
    // the program's, for Home Assistant's device. Throws ELumistepError when the
    // CA file cannot be read or TLS cannot be set up.
    TShowMqtt(TShowControl &show, const TMqttOptions &options, std::optional<QByteArray> password,
              const QTimeZone &zone, const QString &version, TLog log, QObject *parent = nullptr);
    ~TShowMqtt() override;

    // Connects in the background, to each of the broker's addresses in turn, and
    // again whenever the connection is lost: after 1 s, doubling up to 30 s, for
    // ever. Once connected it first reads what the broker keeps for the id: where
    // another live player announces it, the player says so, leaves the id to it
    // and looks again later (the same back-off), never taking it over.
    void Start();
    // A clean end: the last state and "offline" are published and the connection
    // closed, waiting at most timeoutMs for them to be written.
    void Close(int timeoutMs = 1000);

    bool Connected() const { return FConnected; }

private:
    static void OnConnect(mosquitto *, void *self, int rc);
    static void OnDisconnect(mosquitto *, void *self, int rc);
    static void OnMessage(mosquitto *, void *self, const mosquitto_message *message);
    static void OnPublish(mosquitto *, void *self, int mid);
    static void OnLog(mosquitto *, void *self, int level, const char *text);

    void Connect();
    void ConnectTo();
    bool TryNextAddress();
    void DropSocket();
    void Answered(int rc); // the broker answered the connection
    void Lost(int rc);
    void Looked(); // what the broker keeps for the id has all come in
    void Take();   // the id is this player's: commands taken, everything published
    // Another player announces the id (announcement: its lumistep/ID/run, if any):
    // said once, counted as trouble, and the connection left without a last will.
    void LeaveTo(const QByteArray &announcement);
    void ClientIdTaken();
    void Trouble(const QString &reason);
    void Retry();
    void Drive(int rc);
    // Reads and writes what the socket is ready for, waiting at most until the
    // deadline; false when nothing more can be done.
    bool Pump(const QDeadlineTimer &deadline);
    void WatchWrites();
    void Received(const QString &topic, const QByteArray &payload, bool retained);
    void PublishState();
    void PublishDiscovery(const TShowState &state);
    void Publish(const QString &topic, const QByteArray &payload);
    QString ErrorText(int rc) const;
    void Log(const QString &line, TLogPriority priority = TLogPriority::Info) const;

    TShowControl &FShow;
    TMqttOptions FOptions;
    QTimeZone FZone;
    QString FVersion;
    TLog FLog;
    TShowTopics FTopics;
    mosquitto *FClient = nullptr;

    QSocketNotifier *FReadNotifier = nullptr;
    QSocketNotifier *FWriteNotifier = nullptr;
    QTimer *FMiscTimer = nullptr;  // keepalive and retries, once a second
    QTimer *FRetryTimer = nullptr; // the next connection attempt
    QTimer *FAnswerTimer = nullptr; // how long a connection may wait for the broker's answer
    QTimer *FSteadyTimer = nullptr; // a connection kept that long ends the back-off
    int FRetryDelayMs = 1000;
    QList<QHostAddress> FAddresses; // the broker's, tried in turn; none: by name (TLS checks the name)
    int FAddressIndex = 0;
    QByteArray FRun;           // this run's announcement: "HOST TOKEN"
    QString FProbeTopic;       // the run's own topic: its echo ends the look
    bool FLooking = false;     // connected, reading what the broker keeps for the id
    bool FOwning = false;      // announced as the id's player
    bool FLeaving = false;     // leaving the id to another player
    std::optional<QByteArray> FSeenAvailability; // retained, while looking
    std::optional<QByteArray> FSeenRun;
    QString FClash;            // the clash's trouble line in force, if any
    int FQuickDrops = 0;       // connections dropped right after they were made, in a row
    QElapsedTimer FConnectedAt;
    bool FConnected = false;
    bool FInTrouble = false;   // a trouble line was written and no connection made since
    bool FClosing = false;
    int FOfflineMid = 0;       // the message id of "offline" until the broker has it
    QString FLastLibraryError; // what the library last reported as an error (TLS)
    QHash<QString, QByteArray> FPublished; // since the connection was made
    std::array<bool, OutletCount> FDiscovered{}; // the enabled outlets announced
};
