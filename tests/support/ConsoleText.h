// What a program the tests start writes to its standard output or error.
#pragma once

#include <QByteArray>
#include <QString>

// The bytes as text, with the CR LF that a Windows program's C library writes
// for each line end read as LF.
inline QString ConsoleText(QByteArray bytes)
{
#ifdef _WIN32
    bytes.replace("\r\n", "\n");
#endif
    return QString::fromLocal8Bit(bytes);
}
