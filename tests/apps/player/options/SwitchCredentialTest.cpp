// The switch's password from systemd's credentials folder, in place of the
// settings file's.
#include "common/Errors.h"
#include "player/options/ShowSettings.h"
#include "player/options/SwitchCredential.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

void WriteFile(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(SwitchCredential, TheCredentialTakesThePlaceOfTheFilesPassword)
{
    const struct
    {
        const char *name;
        bool credentialsDirectory;     // CREDENTIALS_DIRECTORY set
        std::optional<QByteArray> credential; // the file "password" in it
        QByteArray address;
        QString password;              // the password in force, or the error after the folder
        QString addressInForce;
        bool fromCredential;
    } cases[] = {
        {"not run by systemd", false, {}, "127.0.0.1:8080", "Secret99", "127.0.0.1:8080", false},
        {"no password among the credentials", true, {}, "127.0.0.1:8080", "Secret99", "127.0.0.1:8080", false},
        {"a credential written with echo", true, "from-the-credential\n", "127.0.0.1:8080", "from-the-credential",
         "127.0.0.1:8080", true},
        {"a credential written on Windows", true, "p w\r\n", "127.0.0.1:8080", "p w", "127.0.0.1:8080", true},
        {"a password in the address gives way, its user stays", true, "cred", "http://operator:Secret99@127.0.0.1:8080/",
         "cred", "http://operator@127.0.0.1:8080/", true},
        {"an empty credential", true, "\n", "127.0.0.1", "/password: holds no password", {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir show;
        QTemporaryDir credentials;
        ASSERT_TRUE(show.isValid() && credentials.isValid());
        WriteFile(show.filePath(QStringLiteral("Lumistep.ini")), "[9258]\nAddress=" + c.address + "\nPassword=Secret99\n");
        if (c.credential)
            WriteFile(credentials.filePath(QStringLiteral("password")), *c.credential);
        if (c.credentialsDirectory)
            qputenv("CREDENTIALS_DIRECTORY", credentials.path().toUtf8());
        try {
            const TShowSettings settings = ReadShowSettings(show.path());
            EXPECT_EQ(settings.Password, c.password);
            EXPECT_EQ(settings.Address, c.addressInForce);
            EXPECT_EQ(settings.PasswordFromCredential, c.fromCredential);
        } catch (const ELumistepError &e) {
            EXPECT_EQ(e.Message(), credentials.path() + c.password);
        }
        qunsetenv("CREDENTIALS_DIRECTORY");
    }
}

} // namespace
