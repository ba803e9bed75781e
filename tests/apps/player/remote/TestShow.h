// A show for the page's tests: holds a state the test sets and records the
// commands it is given, as the player's remote interface.
#pragma once

#include "player/remote/ShowControl.h"
#include "player/remote/ShowWords.h"

#include <QStringList>
#include <functional>

class TTestShow : public TShowControl
{
public:
    TTestShow()
    {
        FState.Id = QStringLiteral("window");
        FState.Phase = TShowPhase::Playing;
        FState.SwitchAnswering = true;
        FState.Enabled = {true, true, false, true};
        FState.Outlets = {true, false, std::nullopt, true};
    }

    TShowState State() const override { return FState; }
    void SetMode(TShowMode mode) override
    {
        FCommands.append(QStringLiteral("mode ") + ShowModeWord(mode));
        FState.Mode = mode;
        emit StateChanged();
    }
    void SetOutletHold(int outlet, std::optional<bool> state) override
    {
        FCommands.append(QStringLiteral("outlet %1 %2").arg(outlet + 1).arg(!state ? "auto" : *state ? "on" : "off"));
        FState.Holds[std::size_t(outlet)] = state;
        emit StateChanged();
    }
    void Reload() override { FCommands.append(QStringLiteral("reload")); }

    void Change(const std::function<void(TShowState &)> &change)
    {
        change(FState);
        emit StateChanged();
    }
    const QStringList &Commands() const { return FCommands; }

private:
    TShowState FState;
    QStringList FCommands;
};
