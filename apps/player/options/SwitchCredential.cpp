// Reading the switch's password from the folder systemd hands the service its
// credentials in.
#include "player/options/SwitchCredential.h"

#include "common/Errors.h"
#include "device/HttpRequest.h"
#include "player/options/Credentials.h"

#include <QDir>

std::optional<QString> ReadCredentialPassword()
{
    const QString credential = QLatin1StringView(PasswordCredential);
    const std::optional<QByteArray> password = ReadSecret(QString(), credential, QStringLiteral("the switch's password"));
    if (password && password->isEmpty()) {
        throw ELumistepError(
            QStringLiteral("%1: holds no password").arg(QDir(qEnvironmentVariable("CREDENTIALS_DIRECTORY")).filePath(credential)));
    }
    return password ? std::optional<QString>(QString::fromUtf8(*password)) : std::nullopt;
}

void UseCredentialPassword(TShowSettings &show, const QString &password)
{
    show.Password = password;
    show.PasswordFromCredential = true;
    const THttpTarget target = SplitHttpUrl(show.Address);
    if (target.Password.isEmpty())
        return;
    // A password in the address would win over the configured one.
    const QString rest = show.Address.sliced(show.Address.indexOf(target.Address) + target.Address.size());
    const QString scheme = show.Address.first(show.Address.indexOf(target.Address));
    const QString user = target.UserName.isEmpty() ? QString() : target.UserName + QLatin1Char('@');
    show.Address = scheme + user + AddressWithoutLogin(show.Address) + rest;
}
