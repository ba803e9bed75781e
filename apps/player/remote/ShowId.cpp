// The show's name in topics and on the page, from its folder and the box's name.
#include "player/remote/ShowId.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Lower case, each run of characters outside [a-z0-9_-] one "_", none at either end.
QString IdPart(const QString &text)
{
    static const QRegularExpression others(QStringLiteral("[^a-z0-9_-]+"));
    QString id = text.toLower();
    id.replace(others, QStringLiteral("_"));
    while (id.startsWith(u'_'))
        id.remove(0, 1);
    while (id.endsWith(u'_'))
        id.chop(1);
    return id;
}

} // namespace

QString ShowIdOfFolder(const QString &folder)
{
    // A folder that does not exist (yet) has no canonical path: its cleaned one.
    const QFileInfo info(folder);
    QString path = info.canonicalFilePath();
    if (path.isEmpty())
        path = QDir::cleanPath(info.absoluteFilePath());
    const QString id = IdPart(path.section(QLatin1Char('/'), -1));
    return id.isEmpty() ? QStringLiteral("lumistep") : id;
}

QString DefaultShowId(const QString &hostName, const QString &folder)
{
    constexpr int LongestId = 64;
    const QString folderId = ShowIdOfFolder(folder);
    const QString host = IdPart(hostName.section(QLatin1Char('.'), 0, 0));
    if (host.isEmpty())
        return folderId.left(LongestId);
    // The host name is what tells the boxes apart: the folder's name gives way.
    const QString id = host.left(LongestId - 2) + QLatin1Char('_') + folderId;
    return id.left(LongestId);
}

bool IsValidShowId(const QString &id)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return valid.match(id).hasMatch();
}
