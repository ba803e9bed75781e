// A plain HTTP client for the page's tests: a real socket on 127.0.0.1 that
// sends bytes as a test writes them and reads answers by their length.
#pragma once

#include "tests/support/TestWait.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>
#include <optional>

struct TPageReply
{
    int Status = 0;
    QByteArray Head; // status line and headers
    QByteArray Body;

    // The value of the first header of that name (any case); empty when none.
    QByteArray Header(const QByteArray &name) const
    {
        for (const QByteArray &line : Head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

class TPageClient
{
public:
    explicit TPageClient(quint16 port)
    {
        QObject::connect(&FSocket, &QTcpSocket::readyRead, [this] { FIn += FSocket.readAll(); });
        QObject::connect(&FSocket, &QTcpSocket::connected, [this] { FWasConnected = true; });
        FSocket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
        // A server may answer and close before the wait looks.
        WaitUntil([this] { return FWasConnected || FSocket.error() != QAbstractSocket::UnknownSocketError; }, 5000);
    }

    bool Connected() const { return FSocket.state() == QAbstractSocket::ConnectedState; }
    void Send(const QByteArray &bytes) { FSocket.write(bytes); }

    // Waits for one whole answer (by its Content-Length, or to the close).
    std::optional<TPageReply> Read(int timeoutMs = 5000)
    {
        std::optional<TPageReply> reply;
        WaitUntil([&] { return (reply = Take(FSocket.state() == QAbstractSocket::UnconnectedState)).has_value()
                            || FSocket.state() == QAbstractSocket::UnconnectedState; },
                  timeoutMs);
        return reply ? reply : Take(true);
    }

    // Waits for the server to close the connection.
    bool WaitClosed(int timeoutMs = 5000)
    {
        return WaitUntil([this] { return FSocket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    }

    // What arrived and was not read as an answer (an event stream's text).
    QByteArray &Pending() { return FIn; }

private:
    std::optional<TPageReply> Take(bool closed)
    {
        const qsizetype end = FIn.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        TPageReply reply;
        reply.Head = FIn.left(end);
        reply.Status = reply.Head.mid(9, 3).toInt();
        const QByteArray length = reply.Header("Content-Length");
        const qsizetype bodySize = length.isEmpty() ? FIn.size() - end - 4 : length.toLongLong();
        if ((length.isEmpty() && !closed) || FIn.size() - end - 4 < bodySize)
            return std::nullopt;
        reply.Body = FIn.mid(end + 4, bodySize);
        FIn.remove(0, end + 4 + bodySize);
        return reply;
    }

    QTcpSocket FSocket;
    QByteArray FIn;
    bool FWasConnected = false;
};
