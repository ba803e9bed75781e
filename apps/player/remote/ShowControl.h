// What a running show lets the remote interfaces (MQTT, the phone page) see and
// steer: its state and its commands, the one thing of the show they talk to.
#pragma once

#include "common/OutletFlags.h"

#include <QObject>
#include <QString>
#include <QStringList>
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
    // Holds outlet (0 to OutletCount - 1: the outlet people call 1 is 0) on or
    // off over its track; nothing releases it (the track plays it again).
    virtual void SetOutletHold(int outlet, std::optional<bool> state) = 0;
    // Reads the settings file again, as SIGHUP does.
    virtual void Reload() = 0;
    // A remote interface's trouble line (another player on the broker with the
    // same id), empty when it is over: among the show's warnings and in its status.
    virtual void NoteRemoteTrouble(const QString &trouble) { Q_UNUSED(trouble); }

signals:
    void StateChanged();
};
