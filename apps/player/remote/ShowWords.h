// The words the remote interfaces speak for the show, the same on MQTT and the
// page: what the show does, its mode, an outlet's state, and the payloads of the
// commands. Every one of them is written here and nowhere else.
#pragma once

#include "player/remote/ShowControl.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// "playing", "outside", "waiting", "stopped"; "auto", "on", "off".
QString ShowPhaseWord(TShowPhase phase);
QString ShowModeWord(TShowMode mode);
// An outlet or the switch as MQTT and the JSON state show it: "ON" or "OFF".
QByteArray OnOffWord(bool on);

// A command's payload: the mode as "auto", "on" or "off"; an outlet as "ON",
// "OFF" (held) or "AUTO" (back to its track). Case and surrounding blanks do not
// matter; anything else is nothing.
std::optional<TShowMode> ParseShowMode(QByteArrayView payload);
enum class TOutletOrder { On, Off, Auto };
std::optional<TOutletOrder> ParseOutletOrder(QByteArrayView payload);
// "ON", "OFF", "AUTO".
QString OutletOrderWord(TOutletOrder order);
