// Reading a secret from its file or from systemd's credentials folder.
#include "player/options/Credentials.h"

#include "common/Errors.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <unistd.h>

std::optional<QByteArray> ReadSecret(const QString &file, const QString &credential, const QString &what)
{
    QString path = file;
    if (path.isEmpty()) {
        const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
        if (credentials.isEmpty())
            return std::nullopt;
        path = credentials + QLatin1Char('/') + credential;
        // A missing credential is none; a folder that cannot be entered is no
        // reason to fall back on another password in silence.
        if (::access(QFile::encodeName(path).constData(), F_OK) != 0) {
            if (errno == ENOENT)
                return std::nullopt;
            throw ELumistepError(QStringLiteral("cannot read %1 from %2: %3")
                                     .arg(what, path, QString::fromLocal8Bit(std::strerror(errno))));
        }
    }
    QFile secretFile(path);
    if (!secretFile.open(QIODevice::ReadOnly))
        throw ELumistepError(QStringLiteral("cannot read %1 from %2: %3").arg(what, path, secretFile.errorString()));
    QByteArray secret = secretFile.readAll();
    if (secret.endsWith('\n'))
        secret.chop(secret.endsWith("\r\n") ? 2 : 1);
    return secret;
}

void ReadCredentialsAsTheMainProcess()
{
    const QString credentials = qEnvironmentVariable("CREDENTIALS_DIRECTORY");
    bool isNumber = false;
    const qint64 mainPid = qEnvironmentVariable("MAINPID").toLongLong(&isNumber);
    if (credentials.isEmpty() || !isNumber || mainPid <= 0)
        return;
    const QString shows = QStringLiteral("/proc/%1/root%2").arg(mainPid).arg(credentials);
    if (::access(QFile::encodeName(shows).constData(), X_OK) == 0)
        qputenv("CREDENTIALS_DIRECTORY", QFile::encodeName(shows));
}
