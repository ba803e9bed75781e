// Where and how the player reaches its MQTT broker: the --mqtt URL, the CA, the
// password file, the discovery prefix.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <variant>

struct TMqttOptions
{
    bool Tls = false;              // mqtts://
    QString Host;
    int Port = 1883;               // 1883, or 8883 with TLS, unless the URL names one
    QString User;                  // empty: no login
    QString CaFile;                // --mqtt-ca; empty: the system's CAs
    QString PasswordFile;          // --mqtt-password-file; empty: the credential, if any
    QString HaPrefix = QStringLiteral("homeassistant");
    bool HaDiscovery = true;

    // "mqtts://user@host:8883", never with a password.
    QString Url() const;
};

// Reads mqtt://[USER@]HOST[:PORT] or mqtts://...: the options it gives (the rest
// at their defaults), or what is wrong with the URL. A password in the URL is
// refused: it would show in the process list.
std::variant<TMqttOptions, QString> ParseMqttUrl(const QString &url);

// The broker's password: from --mqtt-password-file, or else from systemd's
// credential $CREDENTIALS_DIRECTORY/mqtt-password where it exists; nothing
// where neither is given. One line end at the end of the file is not part of
// it. Throws ELumistepError naming the file and the reason when it cannot be read.
std::optional<QByteArray> ReadMqttPassword(const TMqttOptions &options);
