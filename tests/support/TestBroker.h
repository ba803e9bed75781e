// A real mosquitto broker for the player's tests and its benchmark, on a free
// loopback port with a configuration the test writes (no persistence, no other
// address), and the broker project's own command-line clients to watch it and
// publish to it.
#pragma once

#include "tests/support/TestWait.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <pwd.h>
#include <unistd.h>

class TTestBroker
{
public:
    // folder: the test's own temporary folder, for the configuration and the log.
    explicit TTestBroker(const QString &folder) : FFolder(folder)
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        FPort = probe.serverPort();
    }
    ~TTestBroker()
    {
        StopWatching();
        Stop();
    }

    int Port() const { return FPort; }
    // Lines added to the listener's configuration (TLS, password file).
    void Configure(const QStringList &lines) { FExtra = lines; }
    // Options for the clients that watch and publish (--cafile, -u, -P).
    void SetClientOptions(const QStringList &options) { FClientOptions = options; }

    // Starts the broker (again, on the same port) and waits until it listens.
    bool Start()
    {
        QFile config(FFolder + QStringLiteral("/broker.conf"));
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QStringList lines = QStringList{QStringLiteral("per_listener_settings false"), QStringLiteral("persistence false"),
                                              QStringLiteral("log_dest stderr"), QStringLiteral("log_type all"),
                                              // Started by root, it would become another user, who cannot
                                              // read the test's folder.
                                              QStringLiteral("user ") + QString::fromLocal8Bit(getpwuid(getuid())->pw_name),
                                              QStringLiteral("listener %1 127.0.0.1").arg(FPort)}
            + (FExtra.join(QLatin1Char('\n')).contains(QStringLiteral("password_file")) ? QStringList{}
                                                                                       : QStringList{QStringLiteral("allow_anonymous true")})
            + FExtra;
        config.write((lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        config.close();
        FBroker = std::make_unique<QProcess>();
        FBroker->setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(FBroker.get(), &QProcess::readyRead, [this] { FLog += FBroker->readAll(); });
        // Debian puts the broker in /usr/sbin, outside a user's PATH.
        QString program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"));
        if (program.isEmpty())
            program = QStandardPaths::findExecutable(QStringLiteral("mosquitto"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
        FBroker->start(program, {QStringLiteral("-c"), config.fileName()});
        if (!FBroker->waitForStarted(5000))
            return false;
        return WaitUntil([&] {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, quint16(FPort));
            return socket.waitForConnected(200);
        }, 10000);
    }

    void Stop()
    {
        if (FBroker && FBroker->state() != QProcess::NotRunning) {
            FBroker->terminate();
            if (!FBroker->waitForFinished(5000)) {
                FBroker->kill();
                FBroker->waitForFinished(5000);
            }
        }
        FBroker.reset();
    }

    QString Log() const { return QString::fromUtf8(FLog); }

    // Starts watching topics (retained messages come first), forgetting what was
    // seen before.
    void Watch(const QStringList &filters = {QStringLiteral("lumistep/#"), QStringLiteral("homeassistant/#")})
    {
        FLines.clear();
        FLast.clear();
        FWatcher = std::make_unique<QProcess>();
        QObject::connect(FWatcher.get(), &QProcess::readyReadStandardOutput, [this] {
            FPending += FWatcher->readAllStandardOutput();
            for (int end = FPending.indexOf('\n'); end >= 0; end = FPending.indexOf('\n')) {
                const QString line = QString::fromUtf8(FPending.left(end));
                FPending.remove(0, end + 1);
                const QString topic = line.section(QLatin1Char(' '), 0, 0);
                const QString payload = line.section(QLatin1Char(' '), 1);
                FLines.append(line);
                FLast.insert(topic, payload == u"(null)" ? QString() : payload);
            }
        });
        // A client id of its own, so that the broker's log tells when its
        // subscription holds: a test that publishes before then would miss what
        // it waits for.
        const QString id = QStringLiteral("test-watch-%1-%2").arg(getpid()).arg(++FWatchers);
        QStringList arguments = Connection() + QStringList{QStringLiteral("-v"), QStringLiteral("-q"), QStringLiteral("1"),
                                                           QStringLiteral("-i"), id};
        for (const QString &filter : filters)
            arguments << QStringLiteral("-t") << filter;
        const QByteArray subscribed = "Sending SUBACK to " + id.toUtf8();
        // A watcher that could not connect ends at once; it is started again
        // within the bound.
        WaitUntil([&] {
            if (FWatcher->state() == QProcess::NotRunning) {
                FWatcher->start(QStringLiteral("mosquitto_sub"), arguments);
                FWatcher->waitForStarted(5000);
            }
            return FLog.contains(subscribed);
        }, 10000);
    }

    void StopWatching()
    {
        if (FWatcher) {
            FWatcher->kill();
            FWatcher->waitForFinished(5000);
        }
        FWatcher.reset();
    }

    // The last message seen on a topic (empty for an empty one), if any.
    std::optional<QString> Last(const QString &topic) const
    {
        const auto found = FLast.constFind(topic);
        return found == FLast.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    bool WaitFor(const QString &topic, const QString &payload, int timeoutMs = 10000)
    {
        return WaitUntil([&] { return Last(topic) == payload; }, timeoutMs);
    }
    // Every message seen, "topic payload".
    const QStringList &Lines() const { return FLines; }

    // Publishes one message (QoS 1) and waits until it was handed over.
    bool Publish(const QString &topic, const QString &payload, bool retained = false)
    {
        QProcess client;
        QStringList arguments = Connection() + QStringList{QStringLiteral("-q"), QStringLiteral("1"), QStringLiteral("-t"), topic,
                                                           QStringLiteral("-m"), payload};
        if (retained)
            arguments << QStringLiteral("-r");
        client.start(QStringLiteral("mosquitto_pub"), arguments);
        return WaitUntil([&] { return client.state() == QProcess::NotRunning; }, 10000) && client.exitCode() == 0;
    }

private:
    QStringList Connection() const
    {
        return QStringList{QStringLiteral("-h"), QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(FPort)}
            + FClientOptions;
    }

    QString FFolder;
    int FPort = 0;
    QStringList FExtra;
    QStringList FClientOptions;
    std::unique_ptr<QProcess> FBroker;
    QByteArray FLog;
    std::unique_ptr<QProcess> FWatcher;
    int FWatchers = 0;
    QByteArray FPending;
    QStringList FLines;
    QHash<QString, QString> FLast;
};
