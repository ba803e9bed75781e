// Secrets the player is given: never on the command line, but in a file an
// option names or in a credential systemd hands over (LoadCredential=).
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The secret in file, or else in $CREDENTIALS_DIRECTORY/<credential> where that
// exists; nothing where neither is given. One line end at the end of the file is
// not part of it. Throws ELumistepError naming what (for example "the broker's
// password"), the file and the reason when it cannot be read, a credentials
// folder that cannot be entered included.
std::optional<QByteArray> ReadSecret(const QString &file, const QString &credential, const QString &what);

// For the check a reload runs (ExecReload=, which systemd hands the running show's
// process id in $MAINPID): reads the credentials from then on where that show sees
// them, through its root in /proc, when that can be entered. A reload's own view
// is not to be trusted: systemd 252 hides the credentials from the first
// ExecReload= process of a unit with a mount namespace, later versions from all.
void ReadCredentialsAsTheMainProcess();
