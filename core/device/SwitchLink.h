// The link to the power switch for every program: one request at a time over the
// HTTP client with the switch's login, the time the switch has to answer, and one
// signal that says how each request ended. It never nests an event loop.
#pragma once

#include "device/DeviceCommands.h"
#include "device/PowerStatus.h"

#include <QObject>
#include <QString>
#include <QtGlobal>
#include <cstdint>

class QBuffer;
class QTimer;
class THttpCli;

// How long the switch has to answer a request, connection and login retry
// included, before the request is given up (milliseconds).
inline constexpr int RequestTimeoutMs = 300;

// How a request to the switch ended.
enum class TExchangeResult : uint8_t {
    Done,           // a reply came (status below 400, or one without a status line)
    Dropped,        // an exchange was still under way: this one was not sent
    TimedOut,       // no complete reply within the request time; the exchange was closed
    HttpError,      // a reply with status 400 or above
    Refused,        // the connection could not be made
    NoHost,         // the host name could not be resolved
    ConnectionLost, // the switch closed the connection before the reply was complete
    BadReply,       // the bytes could not be read as a reply
    Abandoned       // given up by the link's owner
};

// The kind of result from what the client reported: whether its completion came,
// whether the exchange was closed for taking too long, the completion's error
// code (THttpError) and the final status.
TExchangeResult ClassifyExchange(bool completed, bool timedOut, quint16 errCode, int status);

// The result as one word or phrase for a log: "done", "dropped", "timed out",
// "HTTP 503 Service Unavailable", "cannot connect (Connection refused)", ...
QString ExchangeResultText(TExchangeResult result, int status, const QString &reason);

// The text handed to the status parser: the reply body read as 8-bit (Latin-1)
// text, broken into lines at CR LF, CR or LF (a NUL byte ends it) and joined again
// with CR LF after every line; empty for an empty body.
QString ReplyText(const QByteArray &body);

// How one request ended, with what the switch said.
struct TSwitchResult
{
    TExchangeResult Kind = TExchangeResult::Done;
    int StatusCode = 0;   // the final HTTP status; 404 when the connection failed, 200 after a close
    QString ReasonPhrase; // its reason phrase, or the client's own text for a failed connection
    QString Text;         // the body that had arrived, as ReplyText gives it (empty when dropped or abandoned)
    TPowerStatus Outlets; // the outlets Text names
};

// What the link does when the switch has not answered in RequestTimeoutMs.
enum class TTimeoutRule : uint8_t {
    CloseExchange, // the exchange is closed, and Finished comes with what had arrived, as TimedOut
    LeftToOwner    // the link never starts, stops or handles its timer: its owner does (the window,
                   // whose rule depends on whether a sequence runs)
};

class TSwitchLink : public QObject
{
    Q_OBJECT

public:
    explicit TSwitchLink(QObject *parent = nullptr, TTimeoutRule rule = TTimeoutRule::CloseExchange);
    // Drops a request under way; no Finished comes for it.
    ~TSwitchLink() override;

    // The client (objectName "HttpCli1") and the request timer (objectName
    // "TimerHTTPTimeout", RequestTimeoutMs, single shot, precise). Owned by the link.
    THttpCli *HttpCli1() const { return FHttpCli1; }
    QTimer *TimerHTTPTimeout() const { return FTimerHTTPTimeout; }

    // The device address, the host part of every command URL (may hold
    // "user:password@" and ":port"); read when a request is sent.
    const QString &Address() const { return FAddress; }
    void SetAddress(const QString &address) { FAddress = address; }

    // Login for the switch's Basic authentication; sent only in the request that
    // repeats one the switch refused with 401 (unless SetSendLoginOnceAsked), and
    // only to the switch's host and port.
    void SetCredentials(const QString &userName, const QString &password);

    // Off by default, as the window needs it (each request asks first without the
    // login). On, once the switch has asked for Basic credentials every following
    // request carries them from the start: one request per command instead of two
    // (THttpCli::SetSendLoginOnceAsked).
    void SetSendLoginOnceAsked(bool on);

    // A request has been sent and its Finished has not come yet.
    bool Busy() const { return FOutstanding; }

    // Sends the command with its argument to the switch. Exactly one Finished
    // follows: from the event queue when the exchange ends, or before Send returns
    // (Dropped) when the client is still busy with an earlier exchange, which goes
    // on undisturbed.
    void Send(TDeviceCommand command, const QString &argument);

    // Ends the exchange under way now, as the request time's end does: its
    // Finished comes from the event queue with what had arrived, as TimedOut.
    // Does nothing when no request is under way.
    void Close();

    // Gives up the request under way: the connection is dropped, nothing more is
    // read, and its Finished (Abandoned) comes before Abandon returns. Drops any
    // exchange of the client also when no request of the link is under way.
    void Abandon();

signals:
    void Finished(const TSwitchResult &result);

private:
    void RequestDone(quint16 errCode);

    THttpCli *FHttpCli1 = nullptr;
    QBuffer *FReceiveStream = nullptr;
    QTimer *FTimerHTTPTimeout = nullptr;
    TTimeoutRule FTimeoutRule;
    QString FAddress;
    bool FOutstanding = false;
    bool FClosing = false; // the exchange under way is being closed
};
