// Reading a secret from its file or from systemd's credentials folder.
#include "player/options/Credentials.h"

#include "common/Errors.h"

#include <QFile>

std::optional<QByteArray> ReadSecret(const QString &file, const QString &credential, const QString &what)
{
    QString path = file;
    if (path.isEmpty()) {
        const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
        if (credentials.isEmpty() || !QFile::exists(credentials + QLatin1Char('/') + credential))
            return std::nullopt;
        path = credentials + QLatin1Char('/') + credential;
    }
    QFile secretFile(path);
    if (!secretFile.open(QIODevice::ReadOnly))
        throw ELumistepError(QStringLiteral("cannot read %1 from %2: %3").arg(what, path, secretFile.errorString()));
    QByteArray secret = secretFile.readAll();
    if (secret.endsWith('\n'))
        secret.chop(secret.endsWith("\r\n") ? 2 : 1);
    return secret;
}
