// The MQTT client on the event loop: libmosquitto's socket under socket notifiers,
// its keepalive under a timer, its callbacks turned into signals.
#include "player/remote/mqtt/MqttClient.h"

#include "common/Errors.h"
#include "player/remote/mqtt/MosquittoLibrary.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <poll.h>

namespace {

// A broker that has not answered a connection by then is given up (a TLS client
// on a plain port, or the other way round, would otherwise wait for ever).
constexpr int AnswerTimeoutMs = 10000;

const TMosquittoLibrary &Lib()
{
    return MosquittoLibrary();
}

} // namespace

TMqttClient::TMqttClient(const TSetup &setup, QObject *parent) : QObject(parent)
{
    FClient = Lib().mosquitto_new(setup.ClientId.constData(), true, this);
    if (!FClient)
        throw ELumistepError(QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // A constructor that throws runs no destructor: the client goes with it here.
    auto destroyOnThrow = qScopeGuard([this] {
        Lib().mosquitto_destroy(FClient);
        FClient = nullptr;
    });
    Lib().mosquitto_connect_callback_set(FClient, &TMqttClient::OnConnect);
    Lib().mosquitto_disconnect_callback_set(FClient, &TMqttClient::OnDisconnect);
    Lib().mosquitto_message_callback_set(FClient, &TMqttClient::OnMessage);
    Lib().mosquitto_log_callback_set(FClient, &TMqttClient::OnLog);
    Lib().mosquitto_publish_callback_set(FClient, &TMqttClient::OnPublish);
    // Everything at a connection goes out at once, not 20 messages at a time.
    Lib().mosquitto_int_option(FClient, MOSQ_OPT_SEND_MAXIMUM, 65535);
    // Small messages go out at once, not held back for the broker's acknowledgement.
    Lib().mosquitto_int_option(FClient, MOSQ_OPT_TCP_NODELAY, 1);

    // Whoever watches the show learns from the broker when the player is gone.
    const QByteArray will = setup.WillTopic.toUtf8();
    Lib().mosquitto_will_set(FClient, will.constData(), 7, "offline", 1, true);
    if (!setup.User.isEmpty()) {
        const QByteArray user = setup.User.toUtf8();
        Lib().mosquitto_username_pw_set(FClient, user.constData(), setup.Password ? setup.Password->constData() : nullptr);
    }
    if (setup.Tls) {
        // The broker's certificate is checked, its name included; nothing falls
        // back to plain text.
        int rc = MOSQ_ERR_SUCCESS;
        if (setup.CaFile.isEmpty()) {
            rc = Lib().mosquitto_int_option(FClient, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            QFile caFile(setup.CaFile);
            if (!caFile.open(QIODevice::ReadOnly))
                throw ELumistepError(QStringLiteral("cannot read the broker's CA file %1: %2").arg(setup.CaFile, caFile.errorString()));
            const QByteArray ca = QFile::encodeName(setup.CaFile);
            rc = Lib().mosquitto_tls_set(FClient, ca.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (rc != MOSQ_ERR_SUCCESS) {
            const QString cas = setup.CaFile.isEmpty() ? QStringLiteral("the system's CAs") : setup.CaFile;
            throw ELumistepError(QStringLiteral("cannot use TLS with %1: %2").arg(cas, ErrorText(rc)));
        }
    }

    FMiscTimer = new QTimer(this);
    FMiscTimer->setInterval(1000);
    connect(FMiscTimer, &QTimer::timeout, this, [this] { Drive(Lib().mosquitto_loop_misc(FClient)); });
    FAnswerTimer = new QTimer(this);
    FAnswerTimer->setSingleShot(true);
    FAnswerTimer->setInterval(AnswerTimeoutMs);
    connect(FAnswerTimer, &QTimer::timeout, this, [this] {
        FLastLibraryError = QStringLiteral("no answer within %1 s").arg(AnswerTimeoutMs / 1000);
        emit Lost(MOSQ_ERR_NO_CONN);
    });
    destroyOnThrow.dismiss();
}

TMqttClient::~TMqttClient()
{
    delete FReadNotifier;
    delete FWriteNotifier;
    Lib().mosquitto_destroy(FClient);
}

int TMqttClient::ConnectTo(const QByteArray &host, int port, int keepAliveSeconds)
{
    FLastLibraryError.clear();
    const int rc = Lib().mosquitto_connect_async(FClient, host.constData(), port, keepAliveSeconds);
    const int fd = Lib().mosquitto_socket(FClient);
    if (rc != MOSQ_ERR_SUCCESS || fd < 0)
        return rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_NO_CONN : rc;
    FReadNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(FReadNotifier, &QSocketNotifier::activated, this, [this] { Drive(Lib().mosquitto_loop_read(FClient, 1)); });
    FWriteNotifier = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    connect(FWriteNotifier, &QSocketNotifier::activated, this, [this] { Drive(Lib().mosquitto_loop_write(FClient, 1)); });
    FMiscTimer->start();
    FAnswerTimer->start();
    WatchWrites();
    return MOSQ_ERR_SUCCESS;
}

void TMqttClient::Drive(int rc)
{
    if (rc == MOSQ_ERR_SUCCESS)
        WatchWrites();
    else
        emit Lost(rc);
}

void TMqttClient::WatchWrites()
{
    if (FWriteNotifier)
        FWriteNotifier->setEnabled(Lib().mosquitto_want_write(FClient));
}

void TMqttClient::DropSocket()
{
    // The notifiers go later: one of them may be calling.
    for (QSocketNotifier **notifier : {&FReadNotifier, &FWriteNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            (*notifier)->deleteLater();
            *notifier = nullptr;
        }
    }
    FMiscTimer->stop();
    FAnswerTimer->stop();
}

void TMqttClient::Disconnect()
{
    Lib().mosquitto_disconnect(FClient);
    WatchWrites();
}

void TMqttClient::Subscribe(const QString &filter)
{
    Lib().mosquitto_subscribe(FClient, nullptr, filter.toUtf8().constData(), 1);
    WatchWrites();
}

void TMqttClient::Unsubscribe(const QString &filter)
{
    Lib().mosquitto_unsubscribe(FClient, nullptr, filter.toUtf8().constData());
    WatchWrites();
}

void TMqttClient::Publish(const QString &topic, const QByteArray &payload, bool retain, int *messageId)
{
    const QByteArray name = topic.toUtf8();
    Lib().mosquitto_publish(FClient, messageId, name.constData(), int(payload.size()), payload.constData(), 1, retain);
    WatchWrites();
}

bool TMqttClient::WantsToWrite() const
{
    return Lib().mosquitto_want_write(FClient);
}

bool TMqttClient::Pump(const QDeadlineTimer &deadline)
{
    pollfd socket{Lib().mosquitto_socket(FClient), short(POLLIN | (Lib().mosquitto_want_write(FClient) ? POLLOUT : 0)), 0};
    if (socket.fd < 0 || ::poll(&socket, 1, int(deadline.remainingTime())) <= 0)
        return false;
    if ((socket.revents & (POLLIN | POLLERR | POLLHUP)) && Lib().mosquitto_loop_read(FClient, 1) != MOSQ_ERR_SUCCESS)
        return false;
    return !(socket.revents & POLLOUT) || Lib().mosquitto_loop_write(FClient, 1) == MOSQ_ERR_SUCCESS;
}

QString TMqttClient::ErrorText(int rc) const
{
    QString text = rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(std::strerror(errno)) : QString::fromUtf8(Lib().mosquitto_strerror(rc));
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (!FLastLibraryError.isEmpty())
        text += QStringLiteral(": ") + FLastLibraryError;
    return text;
}

void TMqttClient::OnConnect(mosquitto *, void *self, int rc)
{
    TMqttClient *client = static_cast<TMqttClient *>(self);
    if (rc == 0) {
        client->FAnswerTimer->stop();
    } else {
        // Refused (a wrong login, a client id not allowed): the broker's words.
        client->FLastLibraryError = QString::fromUtf8(Lib().mosquitto_connack_string(rc));
    }
    emit client->Answered(rc);
}

void TMqttClient::OnDisconnect(mosquitto *, void *self, int rc)
{
    emit static_cast<TMqttClient *>(self)->Lost(rc == 0 ? MOSQ_ERR_NO_CONN : MOSQ_ERR_CONN_LOST);
}

void TMqttClient::OnMessage(mosquitto *, void *self, const mosquitto_message *message)
{
    emit static_cast<TMqttClient *>(self)->MessageReceived(
        QString::fromUtf8(message->topic), QByteArray(static_cast<const char *>(message->payload), message->payloadlen),
        message->retain);
}

void TMqttClient::OnPublish(mosquitto *, void *self, int mid)
{
    emit static_cast<TMqttClient *>(self)->Published(mid);
}

void TMqttClient::OnLog(mosquitto *, void *self, int level, const char *text)
{
    // The library's own words on what failed (a certificate not trusted).
    if (level & MOSQ_LOG_ERR)
        static_cast<TMqttClient *>(self)->FLastLibraryError = QString::fromUtf8(text);
}
