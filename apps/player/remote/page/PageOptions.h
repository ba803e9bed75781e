// Where the show's page listens and who may use it, from the player's options.
#pragma once

#include "player/options/PlayerOptions.h"

#include <QByteArray>
#include <QHostAddress>
#include <optional>

struct TPageOptions
{
    QHostAddress Address = QHostAddress(QHostAddress::LocalHost);
    quint16 Port = 0; // 0: any free port
    // SHA-256 of the password; without one the page is open to whoever reaches it
    // (the player allows that on loopback only).
    std::optional<QByteArray> PasswordHash;
    // A connection on which no request completes for this long is closed (ms).
    int IdleMs = 10000;
};

// The page's settings from the player's options: its address, and the password
// (ReadPagePassword). Throws ELumistepError when the password cannot be read, or
// when the page would be open beyond this machine without one.
TPageOptions PageOptionsOf(const TPlayerOptions &options);
