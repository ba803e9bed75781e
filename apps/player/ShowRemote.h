// What a running show lets the remote interfaces (MQTT, the phone page) see and
// steer: one state, one set of commands, and the words both speak for them.
#pragma once

#include "common/OutletFlags.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QtGlobal>
#include <array>
#include <optional>

// Who decides whether the show plays: the schedule (Auto), or the operator, who
// plays it now whatever the schedule says (On) or stops it (Off) until the next
// Auto. A restart is always Auto.
enum class TShowMode { Auto, On, Off };

// What the show is doing: playing its tracks, outside the schedule's windows,
// waiting (for the anchor or for the clock to be set), or stopped (mode off, or
// ending).
enum class TShowPhase { Playing, Outside, Waiting, Stopped };

struct TShowState
{
    QString Id; // the show's name (the folder's, unless set)
    TShowPhase Phase = TShowPhase::Waiting;
    TShowMode Mode = TShowMode::Auto;
    bool SwitchAnswering = false;
    std::optional<qint64> SwitchSinceUs; // since when it answers, or does not (UTC, µs)
    std::array<bool, OutletCount> Enabled{};                // outlets a track plays
    std::array<std::optional<bool>, OutletCount> Outlets{}; // as the switch last reported or confirmed
    std::array<std::optional<bool>, OutletCount> Holds{};   // held on or off by a command
    QStringList Warnings;                                   // the trouble lines in force
    std::optional<qint64> WindowEndUs;                      // the window in force ends (UTC, µs)
    std::optional<qint64> NextStartUs;                      // the next window starts (UTC, µs)

    bool operator==(const TShowState &) const = default;
};

// "playing", "outside", "waiting", "stopped"; "auto", "on", "off".
QString ShowPhaseWord(TShowPhase phase);
QString ShowModeWord(TShowMode mode);

// A command's payload, the same on MQTT and the page: the mode as "auto", "on" or
// "off"; an outlet as "ON", "OFF" (held) or "AUTO" (back to its track). Case and
// surrounding blanks do not matter; anything else is nothing.
std::optional<TShowMode> ParseShowMode(QByteArrayView payload);
enum class TOutletOrder { On, Off, Auto };
std::optional<TOutletOrder> ParseOutletOrder(QByteArrayView payload);

// The state as one JSON object: id, show, mode, switch ("ON"/"OFF"), switch_since,
// outlets {"1": "ON"|"OFF"|null, ...}, holds {"1": "ON"|"OFF"|null, ...},
// enabled [1, 3], warnings [...], window_end and next_start (ISO 8601 local time
// with its offset, or null).
QByteArray ShowStateJson(const TShowState &state, const QTimeZone &zone);

// A time as ISO 8601 local time with its offset ("2026-12-16T17:05:00+01:00").
QString LocalIsoText(qint64 utcUs, const QTimeZone &zone);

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

// The show as the remote interfaces reach it. The player implements it; MQTT and
// the page talk to nothing else of it. Commands take effect at the next tick;
// StateChanged follows every change of State() (not more than once per tick).
class TShowControl : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    virtual TShowState State() const = 0;
    virtual void SetMode(TShowMode mode) = 0;
    // outlet 1 to 4; nothing releases the hold (the track plays it again).
    virtual void HoldOutlet(int outlet, std::optional<bool> state) = 0;
    // Reads the settings file again, as SIGHUP does.
    virtual void Reload() = 0;
    // A remote interface's trouble line (another player on the broker with the
    // same id), empty when it is over: among the show's warnings and in its status.
    virtual void NoteRemoteTrouble(const QString &trouble) { Q_UNUSED(trouble); }

signals:
    void StateChanged();
};
