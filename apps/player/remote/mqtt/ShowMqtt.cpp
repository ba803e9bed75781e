// The player on its broker: connections to each of the broker's addresses in
// turn with a back-off, the look at who announces the id, the commands taken and
// the state published.
#include "player/remote/mqtt/ShowMqtt.h"

#include "player/remote/ShowCommand.h"

#include <QDeadlineTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QTimer>
#include <mosquitto.h>

namespace {

constexpr int KeepAliveSeconds = 30;

// A payload from outside as it may appear in a line of the log: printable ASCII,
// at most 40 characters.
QString PayloadText(const QByteArray &payload)
{
    QString text;
    for (const char c : payload.left(40))
        text += (c >= 0x20 && c < 0x7f) ? QLatin1Char(c) : QLatin1Char('?');
    return QLatin1Char('"') + text + (payload.size() > 40 ? QStringLiteral("...\"") : QStringLiteral("\""));
}

} // namespace

TShowMqtt::TShowMqtt(TShowControl &show, const TMqttOptions &options, std::optional<QByteArray> password,
                     const QTimeZone &zone, const QString &version, TLog log, QObject *parent)
    : QObject(parent), FShow(show), FOptions(options), FZone(zone), FVersion(version), FLog(std::move(log)),
      FTopics(show.State().Id)
{
    // Each run announces itself under the id by a token of its own, and its client
    // id carries part of it: a second player with the same id neither pushes the
    // first off the broker nor is pushed off, and each can tell the other's
    // announcement from its own.
    const QByteArray token = QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0');
    FClaim = TShowIdClaim(QSysInfo::machineHostName().toUtf8() + ' ' + token, FTopics.Run() + QLatin1Char('/') + QString::fromLatin1(token));
    const QByteArray clientId = QByteArrayLiteral("lumistep-") + show.State().Id.toUtf8() + '-' + token.left(8);
    FClient = new TMqttClient({clientId, FTopics.Availability(), FOptions.User, std::move(password), FOptions.Tls, FOptions.CaFile}, this);
    connect(FClient, &TMqttClient::Answered, this, &TShowMqtt::BrokerAnswered);
    connect(FClient, &TMqttClient::Lost, this, &TShowMqtt::ConnectionLost);
    connect(FClient, &TMqttClient::MessageReceived, this, &TShowMqtt::HandleMessage);
    connect(FClient, &TMqttClient::Published, this, [this](int messageId) {
        if (messageId == FOfflineMid)
            FOfflineMid = 0;
    });

    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, [this] { Connect(); });
    FSteadyTimer = new QTimer(this);
    FSteadyTimer->setSingleShot(true);
    FSteadyTimer->setInterval(TShowIdClaim::QuickDropMs);
    connect(FSteadyTimer, &QTimer::timeout, this, [this] {
        FAddresses.ResetRetryDelay();
        if (FClaim.Steady()) {
            FShow.NoteRemoteTrouble({});
            FInTrouble = false;
            Log(QStringLiteral("MQTT: connected to %1; the connection holds").arg(FOptions.Url()));
        }
    });
    connect(&FShow, &TShowControl::StateChanged, this, [this] { PublishState(); });
}

TShowMqtt::~TShowMqtt()
{
    // The client first, while what its signals reach is still whole.
    delete FClient;
}

void TShowMqtt::Start()
{
    Log(QStringLiteral("MQTT: the show is lumistep/%1 on %2").arg(FShow.State().Id, FOptions.Url()));
    Connect();
}

void TShowMqtt::Connect()
{
    if (FClosing)
        return;
    // A broker named by a host name is looked up first, away from the event
    // loop, so that a slow name server never holds the show up.
    // The library itself would try only the first of a name's addresses (a
    // broker on 127.0.0.1 alone is never reached by a localhost that gives ::1
    // first): each is given to it in turn. With TLS the name stays, as the
    // broker's certificate is checked against it.
    FAddresses.Clear();
    if (const QHostAddress address(FOptions.Host); !address.isNull()) {
        FAddresses.Append(address);
        ConnectTo();
        return;
    }
    QHostInfo::lookupHost(FOptions.Host, this, [this](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            RetryLater(info.errorString());
            return;
        }
        if (!FOptions.Tls)
            FAddresses.Set(info.addresses());
        ConnectTo();
    });
}

bool TShowMqtt::TryNextAddress()
{
    if (FClosing || !FAddresses.Next())
        return false;
    // Not from inside the library's callback that said the last one failed.
    QTimer::singleShot(0, this, [this] { ConnectTo(); });
    return true;
}

void TShowMqtt::ConnectTo()
{
    if (FClosing)
        return;
    const QByteArray host = FAddresses.Host(FOptions.Host);
    if (const int rc = FClient->ConnectTo(host, FOptions.Port, KeepAliveSeconds); rc != MOSQ_ERR_SUCCESS) {
        if (!TryNextAddress())
            RetryLater(FClient->ErrorText(rc));
    }
}

void TShowMqtt::DropSocket()
{
    FClient->DropSocket();
    FSteadyTimer->stop();
}

void TShowMqtt::BrokerAnswered(int rc)
{
    if (rc != 0) {
        // Refused (a wrong login, a client id not allowed): tried again later, as
        // the broker's configuration may change.
        FAddresses.Exhaust(); // the broker's own answer: no other address will differ
        FClient->Disconnect();
        ConnectionLost(MOSQ_ERR_CONN_REFUSED);
        return;
    }
    FConnected = true;
    FConnectedAt.start();
    FSteadyTimer->start();
    FPublished.clear();
    // First what the broker keeps for the id: its availability and who announced
    // it. The run's own message, sent after the subscriptions, comes back after
    // their retained messages: then they are all in.
    FClaim.StartLook();
    for (const QString &filter : {FTopics.Availability(), FTopics.Run(), FClaim.ProbeTopic()})
        FClient->Subscribe(filter);
    FClient->Publish(FClaim.ProbeTopic(), FClaim.Run(), false);
}

void TShowMqtt::LookedAtId()
{
    const std::optional<QByteArray> other = FClaim.EndLook();
    FClient->Unsubscribe(FClaim.ProbeTopic());
    if (other) {
        LeaveIdTo(*other);
        return;
    }
    TakeId();
}

void TShowMqtt::TakeId()
{
    if (FClaim.Take()) {
        Log(QStringLiteral("MQTT: the id \"%1\" on %2 is free again; this show takes it").arg(FShow.State().Id, FOptions.Url()));
        FShow.NoteRemoteTrouble({});
    }
    if (FClaim.Clash().isEmpty()) {
        Log(QStringLiteral("MQTT: connected to %1").arg(FOptions.Url()));
        FInTrouble = false;
    }
    for (const QString &filter : {FTopics.ModeSet(), FTopics.OutletSetFilter(), FTopics.ReloadSet()})
        FClient->Subscribe(filter);
    if (FOptions.HaDiscovery)
        FClient->Subscribe(FOptions.HaPrefix + QStringLiteral("/status"));
    // Everything again once the library has sent what it still had from the last
    // connection, so that nothing older comes after it.
    QTimer::singleShot(0, this, [this] {
        if (!FConnected || !FClaim.Owning())
            return;
        Publish(FTopics.Run(), FClaim.Run());
        Publish(FTopics.Availability(), QByteArrayLiteral("online"));
        if (FOptions.HaDiscovery)
            PublishDiscovery(FShow.State());
        PublishState();
    });
}

void TShowMqtt::ConnectionLost(int rc)
{
    if (FClosing || (!FClient->Watching() && !FConnected))
        return;
    DropSocket();
    const bool was = FConnected;
    FConnected = false;
    FClaim.Lost();
    if (!was && TryNextAddress())
        return;
    if (was && FClaim.CountDrop(FConnectedAt.elapsed() < TShowIdClaim::QuickDropMs))
        NoteClientIdTaken();
    QString reason = FClient->ErrorText(rc);
    if (const QString tried = FAddresses.Tried(); !was && !tried.isEmpty())
        reason = QStringLiteral("%1 %2").arg(reason, tried);
    RetryLater(was ? QStringLiteral("connection lost (%1)").arg(reason) : reason);
}

void TShowMqtt::LeaveIdTo(const QByteArray &announcement)
{
    FClaim.Leave();
    FSteadyTimer->stop();
    const QString box = QString::fromUtf8(announcement).section(QLatin1Char(' '), 0, 0);
    const QString line = QStringLiteral("another player on %1: uses the id \"%2\"%3; give this show --mqtt-id")
                             .arg(FOptions.Url(), FShow.State().Id, box.isEmpty() ? QString() : QStringLiteral(" (on %1)").arg(box));
    if (FClaim.NoteClash(line)) {
        Log(QStringLiteral("MQTT: %1; looking again after %2 s, doubling up to 30 s").arg(line).arg(FAddresses.RetryDelayMs() / 1000),
            TLogPriority::Warning);
        FShow.NoteRemoteTrouble(line);
    }
    // The connection ends with a DISCONNECT, so that the broker does not send
    // this player's last will over the other's availability.
    FInTrouble = true;
    FClient->Disconnect();
}

void TShowMqtt::NoteClientIdTaken()
{
    const QString line = QStringLiteral("another client on %1: takes the client id of the show \"%2\" (the broker closes the "
                                        "connection right after making it, again and again); give this show --mqtt-id")
                             .arg(FOptions.Url(), FShow.State().Id);
    if (FClaim.NoteClash(line)) {
        Log(QStringLiteral("MQTT: %1; trying again after %2 s, doubling up to 30 s").arg(line).arg(FAddresses.RetryDelayMs() / 1000),
            TLogPriority::Warning);
        FShow.NoteRemoteTrouble(line);
    }
    FInTrouble = true;
}

void TShowMqtt::RetryLater(const QString &reason)
{
    if (FClosing)
        return;
    if (!FInTrouble) {
        FInTrouble = true;
        Log(QStringLiteral("MQTT: broker %1: %2; trying again after 1 s, doubling up to 30 s, until it answers")
                .arg(FOptions.Url(), reason),
            TLogPriority::Warning);
    }
    FRetryTimer->start(FAddresses.TakeRetryDelay());
}

void TShowMqtt::HandleMessage(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == FClaim.ProbeTopic()) {
        if (FClaim.IsProbeEcho(payload))
            LookedAtId();
        return;
    }
    if (topic == FTopics.Availability()) {
        if (FClaim.Looking() && retained)
            FClaim.SeeAvailability(payload);
        // Not this player's word while it is live: the last will of one of its
        // earlier runs that the broker only now found gone.
        else if (FClaim.Owning() && !FClosing && !retained && payload != "online")
            Publish(FTopics.Availability(), QByteArrayLiteral("online"));
        return;
    }
    if (topic == FTopics.Run()) {
        if (FClaim.Looking() && retained) {
            FClaim.SeeRun(payload);
        } else {
            // Two players that looked at the same moment: the one with the
            // smaller announcement keeps the id, the other leaves it.
            switch (FClaim.AnswerRun(payload)) {
            case TShowIdClaim::TRunAnswer::Leave:
                LeaveIdTo(payload);
                break;
            case TShowIdClaim::TRunAnswer::Announce:
                Publish(FTopics.Run(), FClaim.Run());
                break;
            case TShowIdClaim::TRunAnswer::None:
                break;
            }
        }
        return;
    }
    if (!FClaim.Owning())
        return;
    if (topic == FOptions.HaPrefix + QStringLiteral("/status")) {
        if (payload.trimmed() == "online")
            PublishDiscovery(FShow.State());
        return;
    }
    // A command is for the moment it is given; one the broker kept would be
    // taken again at every connection.
    if (retained) {
        Log(QStringLiteral("MQTT: %1: a retained command (%2) is not taken").arg(topic, PayloadText(payload)), TLogPriority::Warning);
        return;
    }
    const std::optional<TCommandTarget> target = FTopics.CommandOfTopic(topic);
    if (!target) {
        Log(QStringLiteral("MQTT: %1: no such command; ignored").arg(topic), TLogPriority::Warning);
        return;
    }
    if (const std::optional<TShowCommand> command = ReadShowCommand(*target, payload))
        RunShowCommand(FShow, *command);
    else
        Log(QStringLiteral("MQTT: %1: %2 is not %3; ignored").arg(topic, PayloadText(payload), CommandWords(target->Kind)),
            TLogPriority::Warning);
}

void TShowMqtt::PublishState()
{
    if (!FConnected || !FClaim.Owning())
        return;
    const TShowState state = FShow.State();
    if (FOptions.HaDiscovery && state.Enabled != FDiscovered)
        PublishDiscovery(state);
    for (const TMqttMessage &message : ShowStateMessages(state, FZone)) {
        const auto published = FPublished.constFind(message.Topic);
        if (published == FPublished.constEnd() || *published != message.Payload)
            Publish(message.Topic, message.Payload);
    }
}

void TShowMqtt::PublishDiscovery(const TShowState &state)
{
    if (!FConnected || !FClaim.Owning())
        return;
    for (const TMqttMessage &message : DiscoveryMessages(state, FOptions.HaPrefix, FVersion))
        Publish(message.Topic, message.Payload);
    FDiscovered = state.Enabled;
}

void TShowMqtt::Publish(const QString &topic, const QByteArray &payload)
{
    FClient->Publish(topic, payload, true);
    FPublished.insert(topic, payload);
}

void TShowMqtt::Close(int timeoutMs)
{
    FRetryTimer->stop();
    const bool connected = FConnected;
    FClosing = true;
    if (connected && !FClaim.Owning()) {
        // Another player's id, or not looked at yet: nothing of it is this one's to say.
        FClient->Disconnect();
        const QDeadlineTimer deadline(timeoutMs);
        while (FClient->WantsToWrite() && FClient->Pump(deadline)) {
        }
        FConnected = false;
    } else if (connected) {
        PublishState();
        // "offline" confirmed by the broker (and with it everything before), then
        // the connection closed, so the last will is not needed.
        FClient->Publish(FTopics.Availability(), QByteArrayLiteral("offline"), true, &FOfflineMid);
        const QDeadlineTimer deadline(timeoutMs);
        while (FOfflineMid != 0 && FClient->Pump(deadline)) {
        }
        FClient->Disconnect();
        while (FClient->WantsToWrite() && FClient->Pump(deadline)) {
        }
        FConnected = false;
    }
    DropSocket();
}

void TShowMqtt::Log(const QString &line, TLogPriority priority) const
{
    if (FLog)
        FLog(priority, line);
}
