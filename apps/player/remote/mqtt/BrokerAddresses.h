// The broker's addresses, tried in turn, and the back-off between rounds of
// them: 1 s, doubling up to 30 s.
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

class TBrokerAddresses
{
public:
    static constexpr int FirstRetryMs = 1000;
    static constexpr int LongestRetryMs = 30000;

    // A new round: no address yet (none: the broker by its name).
    void Clear();
    void Append(const QHostAddress &address) { FAddresses.append(address); }
    void Set(const QList<QHostAddress> &addresses) { FAddresses = addresses; }
    // The next address of the round, if there is one.
    bool Next();
    // None left to try in this round.
    void Exhaust() { FAddressIndex = int(FAddresses.size()); }
    // The address to try now, or name when there is none.
    QByteArray Host(const QString &name) const;
    // What a failed round tried, for its reason: "(on each of A, B)" when more than one, else empty.
    QString Tried() const;

    int RetryDelayMs() const { return FRetryDelayMs; }
    // The delay before the next round, doubling the one after it.
    int TakeRetryDelay();
    void ResetRetryDelay() { FRetryDelayMs = FirstRetryMs; }

private:
    QList<QHostAddress> FAddresses; // the broker's, tried in turn; none: by name (TLS checks the name)
    int FAddressIndex = 0;
    int FRetryDelayMs = FirstRetryMs;
};
