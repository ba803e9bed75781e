// The remote interfaces' commands: read once, told to the show once.
#include "player/remote/ShowCommand.h"

#include "player/remote/ShowWords.h"

// Takes a remote command from payload to show in two steps. ReadShowCommand checks the payload
// against the target's kind and returns nothing when it does not fit; RunShowCommand turns the
// result into one call on TShowControl. Each kind fills and reads only its own field, the others
// keep their defaults.
std::optional<TShowCommand> ReadShowCommand(const TCommandTarget &target, QByteArrayView payload)
{
    TShowCommand command{target, TShowMode::Auto, std::nullopt};
    switch (target.Kind) {
    case TCommandKind::Mode: {
        const std::optional<TShowMode> mode = ParseShowMode(payload);
        if (!mode)
            return std::nullopt;
        command.Mode = *mode;
        return command;
    }
    case TCommandKind::Outlet: {
        const std::optional<TOutletOrder> order = ParseOutletOrder(payload);
        if (!order || target.Outlet < 0 || target.Outlet >= OutletCount)
            return std::nullopt;
        // Auto leaves Hold empty, which SetOutletHold takes as the release; On stores true and Off
        // false.
        if (*order != TOutletOrder::Auto)
            command.Hold = *order == TOutletOrder::On;
        return command;
    }
    case TCommandKind::Reload:
        return command;
    }
    return std::nullopt;
}

// Passes the outlet's index on as it is, so the command should come from ReadShowCommand, which
// has checked the range.
void RunShowCommand(TShowControl &show, const TShowCommand &command)
{
    switch (command.Target.Kind) {
    case TCommandKind::Mode:
        show.SetMode(command.Mode);
        break;
    case TCommandKind::Outlet:
        show.SetOutletHold(command.Target.Outlet, command.Hold);
        break;
    case TCommandKind::Reload:
        show.Reload();
        break;
    }
}

namespace {

QString OneOf(const QString &first, const QString &second, const QString &third)
{
    return QStringLiteral("%1, %2 or %3").arg(first, second, third);
}

} // namespace

// Builds the list from the functions that the parsers compare with, so a refusal names words that
// are accepted.
QString CommandWords(TCommandKind kind)
{
    switch (kind) {
    case TCommandKind::Mode:
        return OneOf(ShowModeWord(TShowMode::Auto), ShowModeWord(TShowMode::On), ShowModeWord(TShowMode::Off));
    case TCommandKind::Outlet:
        return OneOf(OutletOrderWord(TOutletOrder::On), OutletOrderWord(TOutletOrder::Off), OutletOrderWord(TOutletOrder::Auto));
    case TCommandKind::Reload:
        break;
    }
    return {};
}
