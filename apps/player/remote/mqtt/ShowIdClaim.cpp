// The claim on the show's id: the look, the clash and leaving, as plain logic.
#include "player/remote/mqtt/ShowIdClaim.h"

// Tracks the claim in flags its caller moves: StartLook, EndLook, then Take or Leave, and Lost
// when the connection ends. The clash line and the count of quick drops outlast a connection.
void TShowIdClaim::StartLook()
{
    FLooking = true;
    FOwning = false;
    FLeaving = false;
    FSeenAvailability.reset();
    FSeenRun.reset();
}

std::optional<QByteArray> TShowIdClaim::EndLook()
{
    FLooking = false;
    // "online" with no announcement seen also counts as another player, returned as an empty
    // array.
    if (FSeenAvailability == "online" && FSeenRun != FRun)
        return FSeenRun.value_or(QByteArray());
    return std::nullopt;
}

bool TShowIdClaim::Take()
{
    FOwning = true;
    // While quick drops are counted, the clash stays until Steady ends it.
    if (!FClash.isEmpty() && !FLeaving && FQuickDrops == 0) {
        FClash.clear();
        return true;
    }
    return false;
}

void TShowIdClaim::Leave()
{
    FOwning = false;
    FLeaving = true;
}

void TShowIdClaim::Lost()
{
    FLooking = false;
    FOwning = false;
}

bool TShowIdClaim::Steady()
{
    FQuickDrops = 0;
    if (!FClash.isEmpty() && FOwning) {
        FClash.clear();
        return true;
    }
    return false;
}

bool TShowIdClaim::CountDrop(bool quick)
{
    return !FLeaving && quick && ++FQuickDrops >= QuickDropsForClash;
}

bool TShowIdClaim::NoteClash(const QString &line)
{
    if (line == FClash)
        return false;
    FClash = line;
    return true;
}

TShowIdClaim::TRunAnswer TShowIdClaim::AnswerRun(const QByteArray &payload) const
{
    if (!FOwning || payload == FRun)
        return TRunAnswer::None;
    // Both players compare the same pair, so only one leaves: of "a 1" and "b 1", the second.
    return payload < FRun ? TRunAnswer::Leave : TRunAnswer::Announce;
}
