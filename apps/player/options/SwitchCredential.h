// The switch's password from systemd's credentials (LoadCredential=password:...),
// so that the show's folder need not hold it.
#pragma once

#include <QString>
#include <optional>

// The credential's name: $CREDENTIALS_DIRECTORY/password.
inline constexpr char PasswordCredential[] = "password";

// The password in $CREDENTIALS_DIRECTORY/password without its line end; nothing
// when the variable is not set or the folder holds no such file. Throws
// ELumistepError naming the file (and the reason) when it exists but cannot be
// read, or holds no password.
std::optional<QString> ReadCredentialPassword();
