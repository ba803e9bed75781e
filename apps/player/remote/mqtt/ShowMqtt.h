// The show on an MQTT broker: its state published retained under lumistep/ID/,
// its commands taken from the .../set topics, Home Assistant's discovery, the
// id kept from another player's. The connection (TMqttClient) runs in the event
// loop; the show never waits for it.
#pragma once

#include "player/remote/ShowControl.h"
#include "player/remote/mqtt/BrokerAddresses.h"
#include "player/remote/mqtt/MqttClient.h"
#include "player/remote/mqtt/MqttOptions.h"
#include "player/remote/mqtt/ShowIdClaim.h"
#include "player/remote/mqtt/ShowTopics.h"
#include "player/service/LogSink.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimeZone>
#include <array>
#include <optional>

class QTimer;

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
    void Connect();   // looks the broker's name up, then ConnectTo its first address
    void ConnectTo(); // the address FAddresses is at
    bool TryNextAddress();
    void DropSocket();
    void BrokerAnswered(int rc); // the broker answered the connection
    // The connection ended or was never made (rc: the library's error code).
    void ConnectionLost(int rc);
    void LookedAtId(); // what the broker keeps for the id has all come in
    void TakeId();   // the id is this player's: commands taken, everything published
    // Another player announces the id (announcement: its lumistep/ID/run, if any):
    // said once, counted as trouble, and the connection left without a last will.
    void LeaveIdTo(const QByteArray &announcement);
    // The broker drops each connection right after making it: said once, as trouble.
    void NoteClientIdTaken();
    // The next connection after the back-off; the reason said once until one is made.
    void RetryLater(const QString &reason);
    // What the broker sends: the look at the id, Home Assistant's status, commands.
    void HandleMessage(const QString &topic, const QByteArray &payload, bool retained);
    void PublishState();
    void PublishDiscovery(const TShowState &state);
    void Publish(const QString &topic, const QByteArray &payload);
    void Log(const QString &line, TLogPriority priority = TLogPriority::Info) const;

    TShowControl &FShow;
    TMqttOptions FOptions;
    QTimeZone FZone;
    QString FVersion;
    TLog FLog;
    TShowTopics FTopics;
    TMqttClient *FClient = nullptr;

    QTimer *FRetryTimer = nullptr; // the next connection attempt
    QTimer *FSteadyTimer = nullptr; // a connection kept that long ends the back-off
    TBrokerAddresses FAddresses;
    TShowIdClaim FClaim;
    QElapsedTimer FConnectedAt;
    bool FConnected = false;
    bool FInTrouble = false;   // a trouble line was written and no connection made since
    bool FClosing = false;
    int FOfflineMid = 0;       // the message id of "offline" until the broker has it
    QHash<QString, QByteArray> FPublished; // since the connection was made
    std::array<bool, OutletCount> FDiscovered{}; // the enabled outlets announced
};
