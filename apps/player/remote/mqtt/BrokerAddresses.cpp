// The broker's addresses in turn and the back-off.
#include "player/remote/mqtt/BrokerAddresses.h"

#include <QStringList>
#include <algorithm>

// Steps through a round's addresses by index and keeps the retry delay apart from them: Clear
// starts a new round but leaves the delay as it has grown. Once the index is past the list, as
// with an empty one, Host falls back to the name.
void TBrokerAddresses::Clear()
{
    FAddressIndex = 0;
    FAddresses.clear();
}

bool TBrokerAddresses::Next()
{
    if (FAddressIndex + 1 >= FAddresses.size())
        return false;
    ++FAddressIndex;
    return true;
}

QByteArray TBrokerAddresses::Host(const QString &name) const
{
    return (FAddressIndex < FAddresses.size() ? FAddresses[FAddressIndex].toString() : name).toUtf8();
}

QString TBrokerAddresses::Tried() const
{
    if (FAddresses.size() <= 1)
        return {};
    QStringList addresses;
    for (const QHostAddress &address : FAddresses)
        addresses.append(address.toString());
    return QStringLiteral("(on each of %1)").arg(addresses.join(QStringLiteral(", ")));
}

int TBrokerAddresses::TakeRetryDelay()
{
    const int delay = FRetryDelayMs;
    // Gives waits of 1000, 2000, 4000, 8000 and 16000 ms, then 30000 in place of 32000.
    FRetryDelayMs = std::min(FRetryDelayMs * 2, LongestRetryMs);
    return delay;
}
