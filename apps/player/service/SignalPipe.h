// Unix signals as Qt signals: the handler only writes the signal's number into a
// pipe (all it may safely do), and the event loop reads it from there.
#pragma once

#include <QObject>
#include <initializer_list>

class QSocketNotifier;

// One per process. The signals it takes are handled from its construction until
// its destruction, which gives them back their default handling.
class TSignalPipe : public QObject
{
    Q_OBJECT

public:
    // Throws ELumistepError when the pipe or a handler cannot be set up.
    TSignalPipe(std::initializer_list<int> signalNumbers, QObject *parent = nullptr);
    ~TSignalPipe() override;

signals:
    // From the event loop, once per signal delivered.
    void SignalReceived(int signalNumber);

private:
    void ReadPipe();

    QSocketNotifier *FNotifier = nullptr;
    std::vector<int> FSignals;
};
