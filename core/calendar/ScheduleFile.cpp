// Reading the schedule file.
#include "calendar/ScheduleFile.h"

#include <QFile>

std::variant<std::vector<TScheduleEntry>, QString> ReadScheduleFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return QStringLiteral("%1: %2").arg(path, file.errorString());
    return ParseScheduleFile(QString::fromUtf8(file.readAll()), path);
}
