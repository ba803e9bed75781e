// The link to the power switch: sends one command at a time over the HTTP client,
// hands every reply to the status parser, and gives up on a request after 300 ms
// while a sequence runs.
#pragma once

#include "device/DeviceCommands.h"

#include <QObject>
#include <QString>
#include <functional>

class QBuffer;
class QTimer;
class THttpCli;

// The text handed to the status parser: the reply body read as 8-bit (Latin-1)
// text, broken into lines at CR LF, CR or LF (a NUL byte ends it) and joined again
// with CR LF after every line; empty for an empty body.
QString ReplyText(const QByteArray &body);

class TDeviceLink : public QObject
{
    Q_OBJECT

public:
    explicit TDeviceLink(QObject *parent = nullptr);
    ~TDeviceLink() override;

    // The client (objectName "HttpCli1") and the request timer (objectName
    // "TimerHTTPTimeout", 300 ms, precise). Owned by the link.
    THttpCli *HttpCli1() const { return FHttpCli1; }
    QTimer *TimerHTTPTimeout() const { return FTimerHTTPTimeout; }

    // A request to the switch is outstanding: further commands are dropped.
    bool RequestBusy() const { return FRequestBusy; }

    // The device address, the host part of every command URL (may hold
    // "user:password@" and ":port").
    const QString &Address() const { return FAddress; }
    void SetAddress(const QString &address) { FAddress = address; }

    // Login for the switch's Basic authentication.
    void SetCredentials(const QString &userName, const QString &password);

    // The receive stream the client writes reply bodies into. Releasing it first
    // abandons any exchange under way: nothing is written into it afterwards, no
    // completion runs, a SendCommand waiting for it returns, and the request timer
    // stops and the busy flag clears with it.
    void CreateReceiveStream();
    void ReleaseReceiveStream();
    bool HasReceiveStream() const;

    // Sends one command unless a request is outstanding (then it is dropped) and
    // waits for the exchange while the event loop keeps running. Every error of
    // the client is discarded.
    void SendCommand(TDeviceCommand command, const QString &argument);
    void SwitchOutlet(int outlet, bool state);
    void SwitchOutlets(const TOutletFlags &changed, const TOutletFlags &states);

    // The handlers of the client's completion and of the request timer.
    void HttpCli1RequestDone();
    void TimerHTTPTimeoutTimer(); // may throw (the close's error)

    // Set by the window: whether a sequence runs (the timeout then closes the
    // exchange); where the text of each reply goes (ApplyPowerStatus, with line
    // breaks as CR LF); where an error of the timer goes.
    std::function<bool()> IsSequenceRunning;
    std::function<void(const QString &text)> OnReplyText;
    std::function<void(const QString &message)> OnError;

private:
    // Runs a handler the way a connection must: its error goes to OnError and
    // never into the event loop.
    void RunGuarded(void (TDeviceLink::*handler)());

    THttpCli *FHttpCli1 = nullptr;
    QBuffer *FReceiveStream = nullptr;
    QTimer *FTimerHTTPTimeout = nullptr;
    bool FRequestBusy = false;
    QString FAddress;
};
