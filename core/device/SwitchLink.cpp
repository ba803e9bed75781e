// One request at a time to the switch: sent over the HTTP client, closed when it
// takes too long, and reported by one Finished signal.
#include "device/SwitchLink.h"

#include "device/HttpCli.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTimer>

namespace {

// The client's reason without its " (Error #N)", a socket error's number that
// tells an operator nothing the words do not.
QString ReasonWithoutErrorNumber(const QString &reason)
{
    static const QRegularExpression errorNumber(QStringLiteral(" \\(Error #\\d+\\)$"));
    return QString(reason).remove(errorNumber);
}

} // namespace

TExchangeResult ClassifyExchange(bool completed, bool timedOut, quint16 errCode, int status)
{
    if (!completed)
        return TExchangeResult::Dropped;
    if (timedOut)
        return TExchangeResult::TimedOut;
    switch (errCode) {
    case HttpErrDnsLookup:
        return TExchangeResult::NoHost;
    case HttpErrConnect:
        return TExchangeResult::Refused;
    case HttpErrConnectionLost:
        return TExchangeResult::ConnectionLost;
    case HttpErrReplyFormat:
        return TExchangeResult::BadReply;
    default:
        break;
    }
    return status >= 400 ? TExchangeResult::HttpError : TExchangeResult::Done;
}

QString ExchangeResultText(TExchangeResult result, int status, const QString &reason)
{
    switch (result) {
    case TExchangeResult::Done:
        return QStringLiteral("done");
    case TExchangeResult::Dropped:
        return QStringLiteral("dropped");
    case TExchangeResult::TimedOut:
        return QStringLiteral("timed out");
    case TExchangeResult::HttpError:
        return (QStringLiteral("HTTP ") + QString::number(status) + QLatin1Char(' ') + reason).trimmed();
    case TExchangeResult::Refused:
        return QStringLiteral("cannot connect (") + ReasonWithoutErrorNumber(reason) + QLatin1Char(')');
    case TExchangeResult::NoHost:
        return QStringLiteral("no such host");
    case TExchangeResult::ConnectionLost:
        return QStringLiteral("connection lost");
    case TExchangeResult::BadReply:
        return QStringLiteral("unreadable reply");
    case TExchangeResult::Abandoned:
        return QStringLiteral("abandoned");
    }
    return {};
}

QString ReplyText(const QByteArray &body)
{
    QString text;
    qsizetype lineStart = 0;
    qsizetype i = 0;
    const qsizetype end = body.indexOf('\0') < 0 ? body.size() : body.indexOf('\0');
    while (i < end) {
        const char c = body[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        text += QLatin1StringView(body.constData() + lineStart, i - lineStart);
        text += QLatin1StringView("\r\n");
        i += (c == '\r' && i + 1 < end && body[i + 1] == '\n') ? 2 : 1;
        lineStart = i;
    }
    if (lineStart < end) {
        text += QLatin1StringView(body.constData() + lineStart, end - lineStart);
        text += QLatin1StringView("\r\n");
    }
    return text;
}

TSwitchLink::TSwitchLink(QObject *parent, TTimeoutRule rule) : QObject(parent), FTimeoutRule(rule)
{
    FHttpCli1 = new THttpCli(this);
    FHttpCli1->setObjectName(QStringLiteral("HttpCli1"));
    FReceiveStream = new QBuffer(this);
    FReceiveStream->open(QIODevice::ReadWrite);
    FHttpCli1->SetRcvdStream(FReceiveStream);
    connect(FHttpCli1, &THttpCli::RequestDone, this, [this](THttpRequest, quint16 errCode) { RequestDone(errCode); });

    FTimerHTTPTimeout = new QTimer(this);
    FTimerHTTPTimeout->setObjectName(QStringLiteral("TimerHTTPTimeout"));
    FTimerHTTPTimeout->setInterval(RequestTimeoutMs);
    FTimerHTTPTimeout->setTimerType(Qt::PreciseTimer);
    FTimerHTTPTimeout->setSingleShot(true);
    if (FTimeoutRule == TTimeoutRule::CloseExchange)
        connect(FTimerHTTPTimeout, &QTimer::timeout, this, [this] { Close(); });
}

TSwitchLink::~TSwitchLink()
{
    FHttpCli1->Abandon();
    FHttpCli1->SetRcvdStream(nullptr);
}

void TSwitchLink::SetCredentials(const QString &userName, const QString &password)
{
    FHttpCli1->SetUsername(userName);
    FHttpCli1->SetPassword(password);
}

void TSwitchLink::SetSendLoginOnceAsked(bool on)
{
    FHttpCli1->SetSendLoginOnceAsked(on);
}

void TSwitchLink::Send(TDeviceCommand command, const QString &argument)
{
    FHttpCli1->SetURL(CommandUrl(FAddress, command, argument));
    if (FHttpCli1->Busy()) {
        TSwitchResult result;
        result.Kind = TExchangeResult::Dropped;
        emit Finished(result);
        return;
    }
    FReceiveStream->buffer().clear();
    FReceiveStream->seek(0);
    FOutstanding = true;
    FClosing = false;
    if (FTimeoutRule == TTimeoutRule::CloseExchange)
        FTimerHTTPTimeout->start();
    FHttpCli1->StartRequest(THttpRequest::httpGET);
}

void TSwitchLink::Close()
{
    if (!FOutstanding || FClosing)
        return;
    FClosing = true;
    if (FTimeoutRule == TTimeoutRule::CloseExchange)
        FTimerHTTPTimeout->stop();
    FHttpCli1->StartRequest(THttpRequest::httpCLOSE);
}

void TSwitchLink::Abandon()
{
    FHttpCli1->Abandon();
    FReceiveStream->buffer().clear();
    FReceiveStream->seek(0);
    if (!FOutstanding)
        return;
    FOutstanding = false;
    FClosing = false;
    if (FTimeoutRule == TTimeoutRule::CloseExchange)
        FTimerHTTPTimeout->stop();
    TSwitchResult result;
    result.Kind = TExchangeResult::Abandoned;
    result.StatusCode = FHttpCli1->StatusCode();
    result.ReasonPhrase = FHttpCli1->ReasonPhrase();
    emit Finished(result);
}

void TSwitchLink::RequestDone(quint16 errCode)
{
    // A completion that answers no request of the link (a close with nothing
    // under way) leaves the stream as it is.
    if (!FOutstanding)
        return;
    FOutstanding = false;
    if (FTimeoutRule == TTimeoutRule::CloseExchange)
        FTimerHTTPTimeout->stop();
    TSwitchResult result;
    result.Kind = ClassifyExchange(true, std::exchange(FClosing, false), errCode, FHttpCli1->StatusCode());
    result.StatusCode = FHttpCli1->StatusCode();
    result.ReasonPhrase = FHttpCli1->ReasonPhrase();
    result.Text = ReplyText(FReceiveStream->data());
    result.Outlets = ParsePowerStatus(result.Text);
    FReceiveStream->buffer().clear();
    FReceiveStream->seek(0);
    emit Finished(result);
}
