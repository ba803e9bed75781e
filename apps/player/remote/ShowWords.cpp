// The words of the show's state and commands.
#include "player/remote/ShowWords.h"

// Spells each word in one switch per enum, and the parsers loop over the enumerators and compare
// with those same functions, so what is written can also be read back. A new mode or order needs a
// place both in its switch and in its parser's list.
QString ShowPhaseWord(TShowPhase phase)
{
    switch (phase) {
    case TShowPhase::Playing: return QStringLiteral("playing");
    case TShowPhase::Outside: return QStringLiteral("outside");
    case TShowPhase::Waiting: return QStringLiteral("waiting");
    case TShowPhase::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

QString ShowModeWord(TShowMode mode)
{
    switch (mode) {
    case TShowMode::Auto: return QStringLiteral("auto");
    case TShowMode::On: return QStringLiteral("on");
    case TShowMode::Off: return QStringLiteral("off");
    }
    return {};
}

// Borrows the words of the outlet commands, so a reported state reads like the command that asks
// for it.
QByteArray OnOffWord(bool on)
{
    return OutletOrderWord(on ? TOutletOrder::On : TOutletOrder::Off).toLatin1();
}

namespace {

// Makes a trimmed, lower-case copy; an empty or blank payload ends up empty and matches no word.
QByteArray Word(QByteArrayView payload)
{
    return payload.toByteArray().trimmed().toLower();
}

} // namespace

std::optional<TShowMode> ParseShowMode(QByteArrayView payload)
{
    const QByteArray word = Word(payload);
    for (const TShowMode mode : {TShowMode::Auto, TShowMode::On, TShowMode::Off}) {
        if (word == ShowModeWord(mode).toLatin1())
            return mode;
    }
    return std::nullopt;
}

QString OutletOrderWord(TOutletOrder order)
{
    switch (order) {
    case TOutletOrder::On: return QStringLiteral("ON");
    case TOutletOrder::Off: return QStringLiteral("OFF");
    case TOutletOrder::Auto: return QStringLiteral("AUTO");
    }
    return {};
}

std::optional<TOutletOrder> ParseOutletOrder(QByteArrayView payload)
{
    const QByteArray word = Word(payload);
    for (const TOutletOrder order : {TOutletOrder::On, TOutletOrder::Off, TOutletOrder::Auto}) {
        // The words are written in capitals, so they are lowered here to meet the payload that
        // Word has lowered.
        if (word == OutletOrderWord(order).toLower().toLatin1())
            return order;
    }
    return std::nullopt;
}
