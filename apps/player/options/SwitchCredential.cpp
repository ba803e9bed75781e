// Reading the switch's password from the folder systemd hands the service its
// credentials in.
#include "player/options/SwitchCredential.h"

#include "common/Errors.h"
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
