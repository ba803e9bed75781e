// The broker's URL and password, checked before the show starts.
#include "player/remote/mqtt/MqttOptions.h"

#include "player/options/Credentials.h"

#include <QUrl>

// Turns the broker's URL into options and back, with the password fetched separately. Parsing
// stops at the first fault and returns its text in place of the options, so the caller checks
// which of the two it holds.
QString TMqttOptions::Url() const
{
    QUrl url;
    url.setScheme(Tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"));
    url.setUserName(User);
    url.setHost(Host);
    url.setPort(Port);
    return url.toString();
}

std::variant<TMqttOptions, QString> ParseMqttUrl(const QString &text)
{
    TMqttOptions options;
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != u"mqtt" && scheme != u"mqtts") || url.host().isEmpty())
        return QStringLiteral("--mqtt takes mqtt://[USER@]HOST[:PORT] or mqtts://..., not \"%1\"").arg(text);
    if (!url.password().isEmpty())
        return QStringLiteral("--mqtt: the password does not go on the command line; put it in a file "
                              "(--mqtt-password-file) or the credential mqtt-password");
    if ((!url.path().isEmpty() && url.path() != u"/") || url.hasQuery() || url.hasFragment())
        return QStringLiteral("--mqtt takes no path, query or fragment: \"%1\"").arg(text);
    options.Tls = scheme == u"mqtts";
    options.Host = url.host();
    options.Port = url.port(options.Tls ? 8883 : 1883);
    if (options.Port < 1)
        return QStringLiteral("--mqtt: no port 0");
    options.User = url.userName();
    return options;
}

std::optional<QByteArray> ReadMqttPassword(const TMqttOptions &options)
{
    return ReadSecret(options.PasswordFile, QStringLiteral("mqtt-password"), QStringLiteral("the broker's password"));
}
