// Who may use the show's page: the password (kept only as its SHA-256), the
// sessions a right password opens, and the pause that holds back each client's
// wrong guesses.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <optional>

// The SHA-256 of the page's password from --http-password-file, else from the
// credential http-password (see ReadSecret); nothing when neither is given.
// Throws ELumistepError, naming the file, when it cannot be read or is empty.
std::optional<QByteArray> ReadPagePassword(const QString &passwordFile);

QByteArray PasswordHash(const QByteArray &password);

class TPageAccess
{
public:
    // A wrong password is answered no sooner than this after it was checked, and
    // the same client's next guess is not checked before then (ms).
    static constexpr qint64 WrongPasswordDelayMs = 1000;
    // The sessions kept at most; a further login ends the oldest.
    static constexpr int MaxSessions = 64;
    static constexpr char CookieName[] = "lumistep_session";

    explicit TPageAccess(std::optional<QByteArray> passwordHash) : FPasswordHash(std::move(passwordHash)) {}

    bool Open() const { return !FPasswordHash; }
    // Whether the request's Cookie header carries a session (always when open).
    bool InSession(const QByteArray &cookieHeader) const;

    struct TLoginResult
    {
        bool Right = false;
        QByteArray Session; // when right: the new session's token
        qint64 AnswerAtMs = 0; // when the answer may go
    };
    // A login from peer at nowMs (a monotonic clock): checked at once, but its
    // answer waits until that client's earlier wrong guesses have had their
    // pause, and a wrong one for a pause of its own.
    TLoginResult Login(const QByteArray &password, const QHostAddress &peer, qint64 nowMs);

private:
    std::optional<QByteArray> FPasswordHash;
    QList<QByteArray> FSessions; // oldest first
    QHash<QHostAddress, qint64> FLockedUntilMs;
};
