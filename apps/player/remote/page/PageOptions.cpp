// The page's address and password, checked before the show starts.
#include "player/remote/page/PageOptions.h"

#include "common/Errors.h"
#include "player/remote/page/PageAccess.h"

TPageOptions PageOptionsOf(const TPlayerOptions &options)
{
    TPageOptions page;
    page.Address = options.HttpAddress.value_or(page.Address);
    page.Port = options.HttpPort;
    page.PasswordHash = ReadPagePassword(options.HttpPasswordFile);
    if (!page.PasswordHash && !page.Address.isLoopback())
        throw ELumistepError(QStringLiteral("--http on %1 opens the page beyond this machine: it needs a password "
                                            "(--http-password-file, or the credential http-password)")
                                 .arg(page.Address.toString()));
    return page;
}
