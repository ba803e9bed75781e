// The player's claim on the show's id on a broker: its run's announcement, the
// look at who announces the id before taking it, the clash with another player
// or another client with the same client id, and leaving the id. Plain logic:
// TShowMqtt does the talking.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

class TShowIdClaim
{
public:
    // A connection the broker drops sooner than this after making it, so many
    // times in a row, is taken by another client with the same client id.
    static constexpr int QuickDropMs = 5000;
    static constexpr int QuickDropsForClash = 3;

    // What an announcement under the id heard while owning it asks for.
    enum class TRunAnswer { None, Leave, Announce };

    // run: this run's announcement, "HOST TOKEN"; probeTopic: the run's own topic.
    TShowIdClaim() = default;
    TShowIdClaim(QByteArray run, QString probeTopic) : FRun(std::move(run)), FProbeTopic(std::move(probeTopic)) {}

    const QByteArray &Run() const { return FRun; }
    const QString &ProbeTopic() const { return FProbeTopic; }
    bool Looking() const { return FLooking; }
    bool Owning() const { return FOwning; }
    const QString &Clash() const { return FClash; }

    // Connected: the look at what the broker keeps for the id begins.
    void StartLook();
    // The retained availability and announcement seen while looking.
    void SeeAvailability(const QByteArray &payload) { FSeenAvailability = payload; }
    void SeeRun(const QByteArray &payload) { FSeenRun = payload; }
    // The run's own message came back: the look is over.
    bool IsProbeEcho(const QByteArray &payload) const { return FLooking && payload == FRun; }
    // Ends the look: the announcement of another live player under the id, if
    // one is ("online" kept from a run that is not this one; a player that died
    // has its last will there, "offline").
    std::optional<QByteArray> EndLook();
    // The id is this player's. True when a clash in force ends with it: the id is free again.
    bool Take();
    // Another player announces the id: this one leaves it.
    void Leave();
    // The connection ended.
    void Lost();
    // The connection held: the quick drops end. True when a clash in force ends with it.
    bool Steady();
    // A connection made, then lost (quick: sooner than QuickDropMs): true when
    // the drops in a row say another client takes the client id.
    bool CountDrop(bool quick);
    // The clash's trouble line: true when it is new (to be said).
    bool NoteClash(const QString &line);
    // Another announcement under the id while owning it: two players that looked
    // at the same moment; the smaller announcement keeps the id.
    TRunAnswer AnswerRun(const QByteArray &payload) const;

private:
    QByteArray FRun;           // this run's announcement: "HOST TOKEN"
    QString FProbeTopic;       // the run's own topic: its echo ends the look
    bool FLooking = false;     // connected, reading what the broker keeps for the id
    bool FOwning = false;      // announced as the id's player
    bool FLeaving = false;     // leaving the id to another player
    std::optional<QByteArray> FSeenAvailability; // retained, while looking
    std::optional<QByteArray> FSeenRun;
    QString FClash;            // the clash's trouble line in force, if any
    int FQuickDrops = 0;       // connections dropped right after they were made, in a row
};
