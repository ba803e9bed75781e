// lumistep-player on a real mosquitto broker that each test starts on loopback,
// with a scripted switch: the show, the broker and the player, for the tests of
// what it publishes and obeys (MqttProcessTest) and of its connections
// (MqttBrokerProcessTest).
#pragma once

#include "player/remote/ShowId.h"
#include "tests/support/TestBroker.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/TestWait.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>

// Track 1 on, track 2 inverted (off), track 3 not played, track 4 on; steps of
// an hour.
inline QByteArray HourLongShow(const QString &address, const char *track4 = "Sequence=3600,1")
{
    return "[9258]\nAddress=" + address.toUtf8() + "\nID=admin\nPassword=Secret99\n"
           "[Track1]\nSequence=3600,3600\n[Track2]\nInvert=1\nSequence=3600\n[Track3]\nEnable=0\nSequence=1\n"
           "[Track4]\n" + track4 + "\n";
}

// Each test starts the broker itself, then the player with Start(BrokerUrl()); SetUp only prepares
// the folder and the settings. What follows is read by polling: the player's output, the switch's
// request count and the broker's last messages are waited for, since the player runs as a process
// of its own.
class PlayerOnMqtt : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        ASSERT_TRUE(QDir().mkpath(ShowFolder()));
        WriteSettings(HourLongShow(FSwitch.Address()));
        QObject::connect(&FPlayer, &QProcess::readyReadStandardOutput, [this] { FOutput += FPlayer.readAllStandardOutput(); });
    }

    void TearDown() override
    {
        // The player ends while FOutput still exists: members go in reverse order, so FOutput is
        // destroyed before FPlayer, whose last output would still be appended to it.
        if (FPlayer.state() != QProcess::NotRunning) {
            FPlayer.kill();
            FPlayer.waitForFinished(5000);
        }
    }

    QString ShowFolder() const { return FDir.filePath(QStringLiteral("Shop Window")); }

    void WriteSettings(const QByteArray &text) { WriteFile(ShowFolder() + QStringLiteral("/Lumistep.ini"), text); }

    // A failed assertion leaves only this function, so a test that rewrites its settings runs on
    // with the failure recorded. The file is closed on return, so a reload sent afterwards reads
    // the whole text.
    static void WriteFile(const QString &path, const QByteArray &text)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

    // The player on the broker, as Id().
    void Start(const QStringList &arguments, const QStringList &environment = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
        // Split at the first '=' only: "A=b=c" sets A to "b=c". These come after TZ, so an entry
        // may replace it.
        for (const QString &entry : environment)
            env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
        FPlayer.setProcessEnvironment(env);
        FPlayer.start(QStringLiteral(LUMISTEP_PLAYER_PATH), QStringList{"--dir", ShowFolder()} + arguments);
        ASSERT_TRUE(FPlayer.waitForStarted(10000));
    }
    QStringList BrokerUrl(const QString &scheme = QStringLiteral("mqtt"), const QString &user = {}) const
    {
        const QString login = user.isEmpty() ? QString() : user + QLatin1Char('@');
        return {QStringLiteral("--mqtt"), scheme + QStringLiteral("://") + login + QStringLiteral("127.0.0.1:") + QString::number(FBroker.Port())};
    }

    bool WaitForOutput(const QString &pattern, int timeoutMs = 10000)
    {
        // A regular expression, so literal text with brackets or dots must be escaped. It is
        // matched against all output since the start: a line said earlier satisfies it at once.
        const QRegularExpression expression(pattern);
        return WaitUntil([&] { return expression.match(Output()).hasMatch(); }, timeoutMs);
    }
    // The count runs from the switch's first request, while RequestLine counts from 0: after
    // WaitForRequests(2) the newest awaited line is RequestLine(1).
    bool WaitForRequests(int count) { return WaitUntil([&] { return FSwitch.RequestCount() >= count; }, 10000); }
    QString Output() const { return QString::fromUtf8(FOutput); }
    std::string Said() const { return (Output() + QStringLiteral("\n--- broker:\n") + FBroker.Log()).toStdString(); }
    // The show's id without --mqtt-id: this machine's name and the folder's.
    QString Id() const { return DefaultShowId(QSysInfo::machineHostName(), ShowFolder()); }
    QString Topic(const QString &rest) const { return QStringLiteral("lumistep/") + Id() + QLatin1Char('/') + rest; }
    QJsonObject Json(const QString &topic) const
    {
        // A topic not heard yet, or a payload that is no JSON object, gives an empty object, so
        // this can be polled.
        return QJsonDocument::fromJson(FBroker.Last(topic).value_or(QString()).toUtf8()).object();
    }

    QTemporaryDir FDir;
    TTestSwitch FSwitch;
    TTestBroker FBroker{FDir.path()};
    QProcess FPlayer;
    QByteArray FOutput;
};
