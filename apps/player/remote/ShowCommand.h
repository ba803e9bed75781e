// The one dispatch of the remote interfaces' commands: MQTT's .../set topics and
// the page's POSTs each name a target and hand over a payload; what the payload
// means and how the show is told is decided here, once.
#pragma once

#include "player/remote/ShowControl.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

enum class TCommandKind { Mode, Outlet, Reload };

// What a topic or a path addresses.
struct TCommandTarget
{
    TCommandKind Kind = TCommandKind::Reload;
    int Outlet = 0; // Outlet: 0 to OutletCount - 1

    bool operator==(const TCommandTarget &) const = default;
};

// A command with its payload read.
struct TShowCommand
{
    TCommandTarget Target;
    TShowMode Mode = TShowMode::Auto; // Mode
    std::optional<bool> Hold;         // Outlet: held on or off; nothing: back to its track

    bool operator==(const TShowCommand &) const = default;
};

// Reads payload as target's words (ShowWords.h); nothing when it is none of them.
// The reload takes any payload.
std::optional<TShowCommand> ReadShowCommand(const TCommandTarget &target, QByteArrayView payload);

// Tells the show.
void RunShowCommand(TShowControl &show, const TShowCommand &command);

// The payloads a kind takes, as a refusal names them: "auto, on or off",
// "ON, OFF or AUTO"; empty for the reload.
QString CommandWords(TCommandKind kind);
