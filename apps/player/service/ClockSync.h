// What the system says of its clock: whether the kernel counts it as synchronised
// to a time source, asked with adjtimex.
#pragma once

#include <QString>

// What the system says of its clock: synchronised to a time source or not, or,
// when it cannot be asked, why not.
struct TClockSync
{
    TClockSync(bool synchronised) : Synchronised(synchronised) {}
    static TClockSync Unknown(const QString &reason)
    {
        TClockSync sync(false);
        sync.Known = false;
        sync.Reason = reason;
        return sync;
    }
    bool Known = true;
    bool Synchronised = false;
    QString Reason; // why it is not known, for example "adjtimex: Operation not permitted"
};

// Whether the kernel counts the system clock as synchronised to a time source (no
// STA_UNSYNC in adjtimex's status: timedatectl's "System clock synchronized").
TClockSync KernelClockSynchronised();
