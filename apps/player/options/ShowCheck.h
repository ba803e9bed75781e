// What --check says: the show a start would play, read the same way, without
// playing it.
#pragma once

#include "player/options/PlayerOptions.h"
#include "player/options/ShowSettings.h"

#include <QString>
#include <QTimeZone>
#include <QtGlobal>

// The lines --check writes for a show that can be played: the settings file, the
// switch's address without its login and where the password comes from, each
// track's steps and cycle, the anchor, and with a schedule the window in force
// at nowUs (UTC, microseconds) and those of the coming days, in the zone's local
// time, as --next-windows lists them; the MQTT broker and the show's topic; the
// page's address; and the warnings a start would give.
QString ShowCheckText(const TPlayerOptions &options, const TShowSettings &show, const QTimeZone &zone, qint64 nowUs);
