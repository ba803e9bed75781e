// What every fuzz target shares: a broken property stops the run with a message
// and a crash file, like a sanitizer report does.
#pragma once

#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

// The input as UTF-16 code units, so that any code unit (NUL, lone surrogates
// included) can reach the code under test; an odd last byte is dropped.
inline QString Utf16Of(const uint8_t *data, size_t size)
{
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    std::memcpy(text.data(), data, size / 2 * 2);
    return text;
}
