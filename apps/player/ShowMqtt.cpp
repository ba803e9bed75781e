// The player's MQTT client: libmosquitto without a thread of its own. Reads and
// writes happen when the socket notifiers say the socket is ready, keepalive and
// retries from a one-second timer, and every callback of the library runs inside
// one of those calls, on the event loop's thread.
#include "player/ShowMqtt.h"

#include "common/Errors.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QHostInfo>
#include <QLibrary>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QSocketNotifier>
#include <QScopeGuard>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mosquitto.h>
#include <poll.h>

namespace {

constexpr int KeepAliveSeconds = 30;
constexpr int FirstRetryMs = 1000;
constexpr int LongestRetryMs = 30000;
// A broker that has not answered a connection by then is given up (a TLS client
// on a plain port, or the other way round, would otherwise wait for ever).
constexpr int AnswerTimeoutMs = 10000;
// A connection the broker drops sooner than this after making it, so many times
// in a row, is taken by another client with the same client id.
constexpr int QuickDropMs = 5000;
constexpr int QuickDropsForClash = 3;

// libmosquitto, and with it OpenSSL, is loaded only by a player on a broker:
// linked to the program, the two would cost every player about 1.8 MB of
// resident memory.
#define LUMISTEP_MOSQUITTO_FUNCTIONS(X) \
    X(mosquitto_lib_init) \
    X(mosquitto_connack_string) \
    X(mosquitto_connect_async) \
    X(mosquitto_connect_callback_set) \
    X(mosquitto_destroy) \
    X(mosquitto_disconnect) \
    X(mosquitto_disconnect_callback_set) \
    X(mosquitto_int_option) \
    X(mosquitto_log_callback_set) \
    X(mosquitto_loop_misc) \
    X(mosquitto_loop_read) \
    X(mosquitto_loop_write) \
    X(mosquitto_message_callback_set) \
    X(mosquitto_new) \
    X(mosquitto_publish) \
    X(mosquitto_publish_callback_set) \
    X(mosquitto_socket) \
    X(mosquitto_strerror) \
    X(mosquitto_subscribe) \
    X(mosquitto_unsubscribe) \
    X(mosquitto_tls_set) \
    X(mosquitto_username_pw_set) \
    X(mosquitto_want_write) \
    X(mosquitto_will_set)

struct TMosquittoLibrary
{
#define LUMISTEP_DECLARE(name) decltype(&::name) name = nullptr;
    LUMISTEP_MOSQUITTO_FUNCTIONS(LUMISTEP_DECLARE)
#undef LUMISTEP_DECLARE
};

// Throws ELumistepError when the library or one of its functions is missing.
const TMosquittoLibrary &Lib()
{
    static const TMosquittoLibrary library = [] {
        QLibrary file(QStringLiteral("mosquitto"), 1);
        if (!file.load())
            throw ELumistepError(QStringLiteral("cannot load the MQTT library: %1").arg(file.errorString()));
        TMosquittoLibrary loaded;
#define LUMISTEP_RESOLVE(name)                                                                                        \
    loaded.name = reinterpret_cast<decltype(loaded.name)>(file.resolve(#name));                                         \
    if (!loaded.name)                                                                                                  \
        throw ELumistepError(QStringLiteral("the MQTT library lacks " #name));
        LUMISTEP_MOSQUITTO_FUNCTIONS(LUMISTEP_RESOLVE)
#undef LUMISTEP_RESOLVE
        loaded.mosquitto_lib_init();
        return loaded;
    }();
    return library;
}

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
    FRun = QSysInfo::machineHostName().toUtf8() + ' ' + token;
    FProbeTopic = FTopics.Run() + QLatin1Char('/') + QString::fromLatin1(token);
    const QByteArray clientId = QByteArrayLiteral("lumistep-") + show.State().Id.toUtf8() + '-' + token.left(8);
    FClient = Lib().mosquitto_new(clientId.constData(), true, this);
    if (!FClient)
        throw ELumistepError(QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A constructor that throws runs no destructor: the client goes with it here.
    auto destroyOnThrow = qScopeGuard([this] {
        Lib().mosquitto_destroy(FClient);
        FClient = nullptr;
    });
    Lib().mosquitto_connect_callback_set(FClient, &TShowMqtt::OnConnect);
    Lib().mosquitto_disconnect_callback_set(FClient, &TShowMqtt::OnDisconnect);
    Lib().mosquitto_message_callback_set(FClient, &TShowMqtt::OnMessage);
    Lib().mosquitto_log_callback_set(FClient, &TShowMqtt::OnLog);
    Lib().mosquitto_publish_callback_set(FClient, &TShowMqtt::OnPublish);
    // Everything at a connection goes out at once, not 20 messages at a time.
    Lib().mosquitto_int_option(FClient, MOSQ_OPT_SEND_MAXIMUM, 65535);
    // Small messages go out at once, not held back for the broker's acknowledgement.
    Lib().mosquitto_int_option(FClient, MOSQ_OPT_TCP_NODELAY, 1);

    // Whoever watches the show learns from the broker when the player is gone.
    const QByteArray will = FTopics.Availability().toUtf8();
    Lib().mosquitto_will_set(FClient, will.constData(), 7, "offline", 1, true);
    if (!FOptions.User.isEmpty()) {
        const QByteArray user = FOptions.User.toUtf8();
        Lib().mosquitto_username_pw_set(FClient, user.constData(), password ? password->constData() : nullptr);
    }
    if (FOptions.Tls) {
        // The broker's certificate is checked, its name included; nothing falls
        // back to plain text.
        int rc = MOSQ_ERR_SUCCESS;
        if (FOptions.CaFile.isEmpty()) {
            rc = Lib().mosquitto_int_option(FClient, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            QFile caFile(FOptions.CaFile);
            if (!caFile.open(QIODevice::ReadOnly))
                throw ELumistepError(QStringLiteral("cannot read the broker's CA file %1: %2").arg(FOptions.CaFile, caFile.errorString()));
            const QByteArray ca = QFile::encodeName(FOptions.CaFile);
            rc = Lib().mosquitto_tls_set(FClient, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString cas = FOptions.CaFile.isEmpty() ? QStringLiteral("the system's CAs") : FOptions.CaFile;
            throw ELumistepError(QStringLiteral("cannot use TLS with %1: %2").arg(cas, ErrorText(rc)));
        }
    }

    FMiscTimer = new QTimer(this);
    FMiscTimer->setInterval(1000);
    connect(FMiscTimer, &QTimer::timeout, this, [this] { Drive(Lib().mosquitto_loop_misc(FClient)); });
    FRetryTimer = new QTimer(this);
    FRetryTimer->setSingleShot(true);
    connect(FRetryTimer, &QTimer::timeout, this, [this] { Connect(); });
    FAnswerTimer = new QTimer(this);
    FAnswerTimer->setSingleShot(true);
    FAnswerTimer->setInterval(AnswerTimeoutMs);
    connect(FAnswerTimer, &QTimer::timeout, this, [this] {
        FLastLibraryError = QStringLiteral("no answer within %1 s").arg(AnswerTimeoutMs / 1000);
        Lost(MOSQ_ERR_NO_CONN);
    });
    FSteadyTimer = new QTimer(this);
    FSteadyTimer->setSingleShot(true);
    FSteadyTimer->setInterval(QuickDropMs);
    connect(FSteadyTimer, &QTimer::timeout, this, [this] {
        FRetryDelayMs = FirstRetryMs;
        FQuickDrops = 0;
        if (!FClash.isEmpty() && FOwning) {
            FClash.clear();
            FShow.NoteRemoteTrouble({});
            FInTrouble = false;
            Log(QStringLiteral("MQTT: connected to %1; the connection holds").arg(FOptions.Url()));
        }
    });
    connect(&FShow, &TShowControl::StateChanged, this, [this] { PublishState(); });
    destroyOnThrow.dismiss();
}

TShowMqtt::~TShowMqtt()
{
    delete FReadNotifier;
    delete FWriteNotifier;
    Lib().mosquitto_destroy(FClient);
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
    FAddressIndex = 0;
    FAddresses.clear();
    if (const QHostAddress address(FOptions.Host); !address.isNull()) {
        FAddresses.append(address);
        ConnectTo();
        return;
    }
    QHostInfo::lookupHost(FOptions.Host, this, [this](const QHostInfo &info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            Trouble(info.errorString());
            return;
        }
        if (!FOptions.Tls)
            FAddresses = info.addresses();
        ConnectTo();
    });
}

bool TShowMqtt::TryNextAddress()
{
    if (FClosing || FAddressIndex + 1 >= FAddresses.size())
        return false;
    ++FAddressIndex;
    // Not from inside the library's callback that said the last one failed.
    QTimer::singleShot(0, this, [this] { ConnectTo(); });
    return true;
}

void TShowMqtt::ConnectTo()
{
    if (FClosing)
        return;
    FLastLibraryError.clear();
    const QByteArray host = (FAddressIndex < FAddresses.size() ? FAddresses[FAddressIndex].toString() : FOptions.Host).toUtf8();
    const int rc = Lib().mosquitto_connect_async(FClient, host.constData(), FOptions.Port, KeepAliveSeconds);
    const int fd = Lib().mosquitto_socket(FClient);
    if (rc != MOSQ_ERR_SUCCESS || fd < 0) {
        if (!TryNextAddress())
            Trouble(ErrorText(rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_NO_CONN : rc));
        return;
    }
    FReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { Drive(Lib().mosquitto_loop_read(FClient, 1)); });
    FWriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, [this] { Drive(Lib().mosquitto_loop_write(FClient, 1)); });
    FMiscTimer->start();
    FAnswerTimer->start();
    WatchWrites();
}

void TShowMqtt::Drive(int rc)
{
    if (rc == MOSQ_ERR_SUCCESS)
        WatchWrites();
    else
        Lost(rc);
}

void TShowMqtt::WatchWrites()
{
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(Lib().mosquitto_want_write(FClient));
}

void TShowMqtt::DropSocket()
{
    // The library has closed the socket or will close it at the next attempt;
    // the notifiers go (later: one of them may be calling).
    for (QSocketNotifier **notifier : {&FReadNotifier, &FWriteNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    FMiscTimer->stop();
    FAnswerTimer->stop();
    FSteadyTimer->stop();
}

void TShowMqtt::Answered(int rc)
{
    if (rc != 0) {
        // Refused (a wrong login, a client id not allowed): tried again later, as
        // the broker's configuration may change.
        FLastLibraryError = QString::fromUtf8(Lib().mosquitto_connack_string(rc));
        FAddressIndex = int(FAddresses.size()); // the broker's own answer: no other address will differ
        Lib().mosquitto_disconnect(FClient);
        Lost(MOSQ_ERR_CONN_REFUSED);
        return;
    }
    FConnected = true;
    FAnswerTimer->stop();
    FConnectedAt.start();
    FSteadyTimer->start();
    FPublished.clear();
    // First what the broker keeps for the id: its availability and who announced
    // it. The run's own message, sent after the subscriptions, comes back after
    // their retained messages: then they are all in.
    FLooking = true;
    FOwning = false;
    FLeaving = false;
    FSeenAvailability.reset();
    FSeenRun.reset();
    for (const QString &filter : {FTopics.Availability(), FTopics.Run(), FProbeTopic})
        Lib().mosquitto_subscribe(FClient, nullptr, filter.toUtf8().constData(), 1);
    const QByteArray probe = FProbeTopic.toUtf8();
    Lib().mosquitto_publish(FClient, nullptr, probe.constData(), int(FRun.size()), FRun.constData(), 1, false);
    WatchWrites();
}

void TShowMqtt::Looked()
{
    FLooking = false;
    Lib().mosquitto_unsubscribe(FClient, nullptr, FProbeTopic.toUtf8().constData());
    // "online" kept from a run that is not this one: another player is live under
    // the id (a player that died has its last will there, "offline").
    if (FSeenAvailability == "online" && FSeenRun != FRun) {
        LeaveTo(FSeenRun.value_or(QByteArray()));
        return;
    }
    Take();
}

void TShowMqtt::Take()
{
    FOwning = true;
    if (!FClash.isEmpty() && !FLeaving && FQuickDrops == 0) {
        Log(QStringLiteral("MQTT: the id \"%1\" on %2 is free again; this show takes it").arg(FShow.State().Id, FOptions.Url()));
        FClash.clear();
        FShow.NoteRemoteTrouble({});
    }
    if (FClash.isEmpty()) {
        Log(QStringLiteral("MQTT: connected to %1").arg(FOptions.Url()));
        FInTrouble = false;
    }
    const QByteArray filters[] = {FTopics.ModeSet().toUtf8(), FTopics.OutletSetFilter().toUtf8(), FTopics.ReloadSet().toUtf8(),
                                  (FOptions.HaPrefix + QStringLiteral("/status")).toUtf8()};
    for (const QByteArray &filter : filters) {
        if (&filter != &filters[3] || FOptions.HaDiscovery)
            Lib().mosquitto_subscribe(FClient, nullptr, filter.constData(), 1);
    }
    // Everything again once the library has sent what it still had from the last
    // connection, so that nothing older comes after it.
    QTimer::singleShot(0, this, [this] {
        if (!FConnected || !FOwning)
            return;
        Publish(FTopics.Run(), FRun);
        Publish(FTopics.Availability(), QByteArrayLiteral("online"));
        if (FOptions.HaDiscovery)
            PublishDiscovery(FShow.State());
        PublishState();
    });
}

void TShowMqtt::Lost(int rc)
{
    if (FClosing || (!FReadNotifier && !FConnected))
        return;
    DropSocket();
    const bool was = FConnected;
    FConnected = false;
    FLooking = false;
    FOwning = false;
    if (!was && TryNextAddress())
        return;
    if (was && !FLeaving && FConnectedAt.elapsed() < QuickDropMs && ++FQuickDrops >= QuickDropsForClash)
        ClientIdTaken();
    QString reason = ErrorText(rc);
    if (!was && FAddresses.size() > 1) {
        QStringList addresses;
        for (const QHostAddress &address : std::as_const(FAddresses))
            addresses.append(address.toString());
        reason = QStringLiteral("%1 (on each of %2)").arg(reason, addresses.join(QStringLiteral(", ")));
    }
    Trouble(was ? QStringLiteral("connection lost (%1)").arg(reason) : reason);
}

void TShowMqtt::LeaveTo(const QByteArray &announcement)
{
    FOwning = false;
    FLeaving = true;
    FSteadyTimer->stop();
    const QString box = QString::fromUtf8(announcement).section(QLatin1Char(' '), 0, 0);
    const QString line = QStringLiteral("another player on %1: uses the id \"%2\"%3; give this show --mqtt-id")
                             .arg(FOptions.Url(), FShow.State().Id, box.isEmpty() ? QString() : QStringLiteral(" (on %1)").arg(box));
    if (line != FClash) {
        FClash = line;
        Log(QStringLiteral("MQTT: %1; looking again after %2 s, doubling up to 30 s").arg(line).arg(FRetryDelayMs / 1000),
            TLogPriority::Warning);
        FShow.NoteRemoteTrouble(line);
    }
    // The connection ends with a DISCONNECT, so that the broker does not send
    // this player's last will over the other's availability.
    FInTrouble = true;
    Lib().mosquitto_disconnect(FClient);
    WatchWrites();
}

void TShowMqtt::ClientIdTaken()
{
    const QString line = QStringLiteral("another client on %1: takes the client id of the show \"%2\" (the broker closes the "
                                        "connection right after making it, again and again); give this show --mqtt-id")
                             .arg(FOptions.Url(), FShow.State().Id);
    if (line != FClash) {
        FClash = line;
        Log(QStringLiteral("MQTT: %1; trying again after %2 s, doubling up to 30 s").arg(line).arg(FRetryDelayMs / 1000),
            TLogPriority::Warning);
        FShow.NoteRemoteTrouble(line);
    }
    FInTrouble = true;
}

void TShowMqtt::Trouble(const QString &reason)
{
    if (FClosing)
        return;
    if (!FInTrouble) {
        FInTrouble = true;
        Log(QStringLiteral("MQTT: broker %1: %2; trying again after 1 s, doubling up to 30 s, until it answers")
                .arg(FOptions.Url(), reason),
            TLogPriority::Warning);
    }
    FRetryTimer->start(FRetryDelayMs);
    FRetryDelayMs = std::min(FRetryDelayMs * 2, LongestRetryMs);
}

void TShowMqtt::Received(const QString &topic, const QByteArray &payload, bool retained)
{
    if (topic == FProbeTopic) {
        if (FLooking && payload == FRun)
            Looked();
        return;
    }
    if (topic == FTopics.Availability()) {
        if (FLooking && retained)
            FSeenAvailability = payload;
        // Not this player's word while it is live: the last will of one of its
        // earlier runs that the broker only now found gone.
        else if (FOwning && !FClosing && !retained && payload != "online")
            Publish(FTopics.Availability(), QByteArrayLiteral("online"));
        return;
    }
    if (topic == FTopics.Run()) {
        if (FLooking && retained) {
            FSeenRun = payload;
        } else if (FOwning && payload != FRun) {
            // Two players that looked at the same moment: the one with the
            // smaller announcement keeps the id, the other leaves it.
            if (payload < FRun)
                LeaveTo(payload);
            else
                Publish(FTopics.Run(), FRun);
        }
        return;
    }
    if (!FOwning)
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
    if (topic == FTopics.ModeSet()) {
        if (const std::optional<TShowMode> mode = ParseShowMode(payload))
            FShow.SetMode(*mode);
        else
            Log(QStringLiteral("MQTT: %1: %2 is not auto, on or off; ignored").arg(topic, PayloadText(payload)), TLogPriority::Warning);
    } else if (const int outlet = FTopics.OutletOfSetTopic(topic)) {
        if (const std::optional<TOutletOrder> order = ParseOutletOrder(payload)) {
            FShow.HoldOutlet(outlet, *order == TOutletOrder::Auto ? std::nullopt : std::optional<bool>(*order == TOutletOrder::On));
        } else {
            Log(QStringLiteral("MQTT: %1: %2 is not ON, OFF or AUTO; ignored").arg(topic, PayloadText(payload)), TLogPriority::Warning);
        }
    } else if (topic == FTopics.ReloadSet()) {
        FShow.Reload();
    } else {
        Log(QStringLiteral("MQTT: %1: no such command; ignored").arg(topic), TLogPriority::Warning);
    }
}

void TShowMqtt::PublishState()
{
    if (!FConnected || !FOwning)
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
    if (!FConnected || !FOwning)
        return;
    for (const TMqttMessage &message : DiscoveryMessages(state, FOptions.HaPrefix, FVersion))
        Publish(message.Topic, message.Payload);
    FDiscovered = state.Enabled;
}

void TShowMqtt::Publish(const QString &topic, const QByteArray &payload)
{
    const QByteArray name = topic.toUtf8();
    Lib().mosquitto_publish(FClient, nullptr, name.constData(), int(payload.size()), payload.constData(), 1, true);
    FPublished.insert(topic, payload);
    WatchWrites();
}

void TShowMqtt::Close(int timeoutMs)
{
    FRetryTimer->stop();
    const bool connected = FConnected;
    FClosing = true;
    if (connected && !FOwning) {
        // Another player's id, or not looked at yet: nothing of it is this one's to say.
        Lib().mosquitto_disconnect(FClient);
        const QDeadlineTimer deadline(timeoutMs);
        while (Lib().mosquitto_want_write(FClient) && Pump(deadline)) {
        }
        FConnected = false;
    } else if (connected) {
        PublishState();
        // "offline" confirmed by the broker (and with it everything before), then
        // the connection closed, so the last will is not needed.
        const QByteArray topic = FTopics.Availability().toUtf8();
        Lib().mosquitto_publish(FClient, &FOfflineMid, topic.constData(), 7, "offline", 1, true);
        const QDeadlineTimer deadline(timeoutMs);
        while (FOfflineMid != 0 && Pump(deadline)) {
        }
        Lib().mosquitto_disconnect(FClient);
        while (Lib().mosquitto_want_write(FClient) && Pump(deadline)) {
        }
        FConnected = false;
    }
    DropSocket();
}

bool TShowMqtt::Pump(const QDeadlineTimer &deadline)
{
    pollfd socket{Lib().mosquitto_socket(FClient), short(POLLIN | (Lib().mosquitto_want_write(FClient) ? POLLOUT : 0)), 0};
    if (socket.fd < 0 || ::poll(&socket, 1, int(deadline.remainingTime())) <= 0)
        return false;
    if ((socket.revents & (POLLIN | POLLERR | POLLHUP)) && Lib().mosquitto_loop_read(FClient, 1) != MOSQ_ERR_SUCCESS)
        return false;
    return !(socket.revents & POLLOUT) || Lib().mosquitto_loop_write(FClient, 1) == MOSQ_ERR_SUCCESS;
}

QString TShowMqtt::ErrorText(int rc) const
{
    QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(Lib().mosquitto_strerror(rc));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!FLastLibraryError.isEmpty())
        text += QStringLiteral(": ") + FLastLibraryError;
    return text;
}

void TShowMqtt::Log(const QString &line, TLogPriority priority) const
{
    if (FLog)
        FLog(priority, line);
}

void TShowMqtt::OnConnect(mosquitto *, void *self, int rc)
{
    static_cast<TShowMqtt *>(self)->Answered(rc);
}

void TShowMqtt::OnDisconnect(mosquitto *, void *self, int rc)
{
    static_cast<TShowMqtt *>(self)->Lost(rc == 0 ? MOSQ_ERR_NO_CONN : MOSQ_ERR_CONN_LOST);
}

void TShowMqtt::OnMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    static_cast<TShowMqtt *>(self)->Received(QString::fromUtf8(message->topic),
                                             QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
                                             message->retain);
}

void TShowMqtt::OnPublish(mosquitto *, void *self, int mid)
{
    TShowMqtt *mqtt = static_cast<TShowMqtt *>(self);
    if (mid == mqtt->FOfflineMid)
        mqtt->FOfflineMid = 0;
}

void TShowMqtt::OnLog(mosquitto *, void *self, int level, const char *text)
{
    // The library's own words on what failed (a certificate not trusted).
    if (level & MOSQ_LOG_ERR)
        static_cast<TShowMqtt *>(self)->FLastLibraryError = QString::fromUtf8(text);
}
