// The kernel's word on the system clock.
#include "player/service/ClockSync.h"

#include <cerrno>
#include <cstring>
#include <sys/timex.h>

TClockSync KernelClockSynchronised()
{
    timex status{};
    // Only reads: no mode bit is set, which needs no privilege. A system call
    // filter may still refuse it (the unit's answers EPERM).
    if (adjtimex(&status) == -1)
        return TClockSync::Unknown(QStringLiteral("adjtimex: ") + QString::fromLocal8Bit(std::strerror(errno)));
    return (status.status & STA_UNSYNC) == 0;
}
