// What a new settings file's lines end with where the tests run.
#pragma once

#include <QByteArray>

// text (written with LF) as the program writes it into a new file: with CR LF on
// Windows, where Notepad and the other editors expect it, unchanged elsewhere.
inline QByteArray NewFileText(QByteArray text)
{
#ifdef _WIN32
    text.replace("\n", "\r\n");
#endif
    return text;
}
