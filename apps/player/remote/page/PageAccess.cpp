// The page's password, sessions and the pause after wrong guesses.
#include "player/remote/page/PageAccess.h"

#include "common/Errors.h"
#include "player/options/Credentials.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <algorithm>

namespace {

// Compares in a time that does not depend on where the two differ.
bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    // Leaving early here tells nothing about the password: Login compares SHA-256 digests, which
    // are 32 bytes whatever was typed.
    if (a.size() != b.size())
        return false;
    // Collects the differing bits of all bytes: 0x41 against 0x43 leaves 0x02 set, and no later
    // byte can clear it.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

QByteArray PasswordHash(const QByteArray &password)
{
    return QCryptographicHash::hash(password, QCryptographicHash::Sha256);
}

std::optional<QByteArray> ReadPagePassword(const QString &passwordFile)
{
    std::optional<QByteArray> password
        = ReadSecret(passwordFile, QStringLiteral("http-password"), QStringLiteral("the page's password"));
    if (!password)
        return std::nullopt;
    // Nothing returned means an open page, so an empty password must be neither that nor a valid
    // one.
    if (password->isEmpty())
        throw ELumistepError(QStringLiteral("the page's password is empty (%1)")
                                 .arg(passwordFile.isEmpty() ? QStringLiteral("credential http-password") : passwordFile));
    const QByteArray hash = PasswordHash(*password);
    // Must follow the hashing, since only zero bytes are left afterwards.
    password->fill('\0');
    return hash;
}

bool TPageAccess::InSession(const QByteArray &cookieHeader) const
{
    if (Open())
        return true;
    for (const QByteArray &cookie : cookieHeader.split(';')) {
        const QByteArray pair = cookie.trimmed();
        const qsizetype equals = pair.indexOf('=');
        // Only the first '=' separates name and value; a cookie without a name or without '=' is
        // skipped.
        if (equals > 0 && pair.left(equals) == CookieName && FSessions.contains(pair.mid(equals + 1)))
            return true;
    }
    return false;
}

TPageAccess::TLoginResult TPageAccess::Login(const QByteArray &password, const QHostAddress &peer, qint64 nowMs)
{
    // Clients whose pause is over are forgotten, so the table stays small.
    for (auto it = FLockedUntilMs.begin(); it != FLockedUntilMs.end();)
        it = it.value() <= nowMs ? FLockedUntilMs.erase(it) : std::next(it);

    TLoginResult result;
    // Wrong guesses queue up per client: one at 0 is answered at 1000, a second at 200 is answered
    // at 2000, and a right password at 300 also waits until 2000.
    const qint64 checkAtMs = std::max(nowMs, FLockedUntilMs.value(peer, nowMs));
    result.Right = FPasswordHash && SameBytes(PasswordHash(password), *FPasswordHash);
    if (!result.Right) {
        result.AnswerAtMs = checkAtMs + WrongPasswordDelayMs;
        FLockedUntilMs.insert(peer, result.AnswerAtMs);
        return result;
    }
    result.AnswerAtMs = checkAtMs;
    // 32 random bytes, filled as eight quint32, become 64 hex digits, which need no quoting in a
    // cookie.
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->generate(reinterpret_cast<quint32 *>(random.data()),
                                         reinterpret_cast<quint32 *>(random.data() + random.size()));
    result.Session = random.toHex();
    FSessions.append(result.Session);
    // The new session is already in the list, so the 65th login drops the first.
    while (FSessions.size() > MaxSessions)
        FSessions.removeFirst();
    return result;
}
