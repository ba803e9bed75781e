// The self-pipe behind TSignalPipe.
#include "player/service/SignalPipe.h"

#include "common/Errors.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Carries signal numbers from a signal handler to the Qt event loop through a pipe. The handler is
// a plain function without an object, so the pipe's two ends, read then write, are kept here for
// the whole process. A notifier on the read end calls ReadPipe, which emits one Qt signal per
// byte.
int GPipe[2] = {-1, -1};

extern "C" void WriteSignalToPipe(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // A full pipe drops the byte: signals enough are waiting to be read already.
    [[maybe_unused]] const ssize_t written = ::write(GPipe[1], &byte, 1);
    // The handler can interrupt code between a failed call and its look at errno, which write may
    // have changed.
    errno = savedErrno;
}

} // namespace

TSignalPipe::TSignalPipe(std::initializer_list<int> signalNumbers, QObject *parent)
    : QObject(parent), FSignals(signalNumbers)
{
    if (GPipe[0] >= 0)
        throw ELumistepError(QStringLiteral("Signals are already taken"));
    // Non-blocking at both ends: the handler cannot hang on a full pipe, and ReadPipe gets an
    // error instead of waiting once the pipe is empty.
    if (::pipe2(GPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ELumistepError(QStringLiteral("Cannot make a pipe for signals: ") + QString::fromLocal8Bit(std::strerror(errno)));
    FNotifier = new QSocketNotifier(GPipe[0], QSocketNotifier::Read, this);
    connect(FNotifier, &QSocketNotifier::activated, this, &TSignalPipe::ReadPipe);
    for (const int signalNumber : FSignals) {
        struct sigaction action = {};
        action.sa_handler = WriteSignalToPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(signalNumber, &action, nullptr) != 0)
            throw ELumistepError(QStringLiteral("Cannot handle signal %1").arg(signalNumber));
    }
}

TSignalPipe::~TSignalPipe()
{
    // Default handling comes back before the pipe is closed, so that the handler does not write to
    // a closed or reused descriptor.
    for (const int signalNumber : FSignals)
        std::signal(signalNumber, SIG_DFL);
    delete FNotifier;
    ::close(GPipe[0]);
    ::close(GPipe[1]);
    // The -1 lets a later TSignalPipe pass the constructor's check.
    GPipe[0] = GPipe[1] = -1;
}

void TSignalPipe::ReadPipe()
{
    unsigned char bytes[64];
    for (;;) {
        const ssize_t count = ::read(GPipe[0], bytes, sizeof bytes);
        if (count <= 0)
            return;
        for (ssize_t i = 0; i < count; ++i)
            emit SignalReceived(bytes[i]);
    }
}
