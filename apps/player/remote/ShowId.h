// The show's id: its name in the MQTT topics, Home Assistant's unique ids and on
// its page, from the folder and the box's host name unless --mqtt-id gives one.
#pragma once

#include <QString>

// The name a show folder gives the show: the last part of its canonical path
// (however it was spelled: trailing slashes, ".", "..", a symbolic link) in lower
// case, each run of characters outside [a-z0-9_-] made one "_" ("Shop Window"
// gives "shop_window"); "lumistep" when nothing is left.
QString ShowIdOfFolder(const QString &folder);

// The show's id when --mqtt-id gives none: the box's host name (its first label)
// and the folder's name, "shop-12_window", so that the boxes of a chain, each with
// the same folder, never share one. At most 64 characters of [a-z0-9_-], as the
// topics and Home Assistant's unique ids need; the folder's name alone on a box
// without a host name.
QString DefaultShowId(const QString &hostName, const QString &folder);

// Whether an id can name a player in topics and Home Assistant's unique ids:
// 1 to 64 of [A-Za-z0-9_-].
bool IsValidShowId(const QString &id);
