// The claim on the show's id as plain logic: the look before taking it, the
// clash with another player or another client, leaving it; and the broker's
// addresses in turn with the back-off.
#include "player/remote/mqtt/BrokerAddresses.h"
#include "player/remote/mqtt/ShowIdClaim.h"

#include <gtest/gtest.h>

namespace {

// Drives the claim and the address list by hand, with no broker or timer: each call stands for
// something a connection would meet. A look opens with StartLook, is fed what the broker keeps,
// and closes with EndLook, whose answer decides between Take and Leave. After that come the
// announcements heard, the dropped connections and the clash they lead to. OwnRun is the
// announcement that the claims here are built with and compare others against.
const QByteArray OwnRun = QByteArrayLiteral("box 00000000000000aa");

TShowIdClaim Claim()
{
    return TShowIdClaim(OwnRun, QStringLiteral("lumistep/hall/run/00000000000000aa"));
}

TEST(ShowIdClaim, TheLookLeavesTheIdOnlyToAnotherLivePlayer)
{
    struct TCase {
        const char *Name;
        std::optional<QByteArray> Availability, Run;
        // What EndLook returns: nullopt when the id is free, an empty array when a live player
        // holds it without an announcement, otherwise that player's announcement.
        std::optional<QByteArray> Other;
    };
    // Being online is not enough to lose the id, as it may be this run's own message; nor is a
    // foreign announcement, as its player may be offline.
    const TCase cases[] = {
        {"nothing kept", std::nullopt, std::nullopt, std::nullopt},
        {"another live player", "online", "other 00000000000000bb", QByteArrayLiteral("other 00000000000000bb")},
        {"live, no announcement", "online", std::nullopt, QByteArray()},
        {"this run's own", "online", OwnRun, std::nullopt},
        {"a dead player's last will", "offline", "other 00000000000000bb", std::nullopt},
    };
    for (const TCase &c : cases) {
        TShowIdClaim claim = Claim();
        claim.StartLook();
        EXPECT_TRUE(claim.Looking()) << c.Name;
        // Only this run's own announcement counts as the echo, and only between StartLook and
        // EndLook.
        EXPECT_TRUE(claim.IsProbeEcho(OwnRun)) << c.Name;
        EXPECT_FALSE(claim.IsProbeEcho("other 00000000000000bb")) << c.Name;
        if (c.Availability)
            claim.SeeAvailability(*c.Availability);
        if (c.Run)
            claim.SeeRun(*c.Run);
        EXPECT_EQ(claim.EndLook(), c.Other) << c.Name;
        EXPECT_FALSE(claim.Looking()) << c.Name;
        EXPECT_FALSE(claim.IsProbeEcho(OwnRun)) << c.Name;
    }
}

TEST(ShowIdClaim, OfTwoPlayersThatLookedAtOnceTheSmallerAnnouncementKeepsTheId)
{
    using TAnswer = TShowIdClaim::TRunAnswer;
    struct TCase {
        bool Owning;
        QByteArray Heard;
        TAnswer Answer;
    };
    // The announcements compare as text from their start: "a ..." is below "box ...", so this
    // player leaves, and "zz ..." is above it, so it announces itself again, although both end in
    // a smaller number than its own. Without Take there is no claim to defend, and the answer is
    // None.
    const TCase cases[] = {
        {false, "a 0000000000000001", TAnswer::None},
        {true, OwnRun, TAnswer::None},
        {true, "a 0000000000000001", TAnswer::Leave},
        {true, "zz 0000000000000001", TAnswer::Announce},
    };
    for (const TCase &c : cases) {
        TShowIdClaim claim = Claim();
        claim.StartLook();
        claim.EndLook();
        if (c.Owning)
            claim.Take();
        EXPECT_EQ(claim.AnswerRun(c.Heard), c.Answer) << c.Heard.constData();
    }
}

TEST(ShowIdClaim, AClientIdTakenIsSaidAfterThreeQuickDropsAndEndsWhenAConnectionHolds)
{
    TShowIdClaim claim = Claim();
    // Quick, slow, quick, quick count as 1, 1, 2, 3: the slow drop neither adds to the count nor
    // resets it, and the third quick one returns true.
    EXPECT_FALSE(claim.CountDrop(true));
    EXPECT_FALSE(claim.CountDrop(false)); // a slow drop is not counted
    EXPECT_FALSE(claim.CountDrop(true));
    EXPECT_TRUE(claim.CountDrop(true));
    EXPECT_TRUE(claim.NoteClash(QStringLiteral("another client")));
    EXPECT_FALSE(claim.NoteClash(QStringLiteral("another client"))); // said once
    // Taken again while the drops go on: the clash stays in force.
    claim.StartLook();
    claim.EndLook();
    EXPECT_FALSE(claim.Take());
    EXPECT_EQ(claim.Clash(), QStringLiteral("another client"));
    // The first Steady ends the clash and returns true; the second has nothing left to end and
    // returns false.
    EXPECT_TRUE(claim.Steady());
    EXPECT_TRUE(claim.Clash().isEmpty());
    EXPECT_FALSE(claim.Steady());
}

TEST(ShowIdClaim, AnIdLeftToAnotherPlayerIsTakenBackOnceFree)
{
    TShowIdClaim claim = Claim();
    claim.StartLook();
    claim.SeeAvailability("online");
    claim.SeeRun("other 00000000000000bb");
    ASSERT_TRUE(claim.EndLook());
    claim.Leave();
    EXPECT_FALSE(claim.Owning());
    EXPECT_TRUE(claim.NoteClash(QStringLiteral("another player")));
    // Three quick drops would report a taken client id in the test above; after Leave they do not.
    EXPECT_FALSE(claim.CountDrop(true)); // leaving: the drops are this player's own
    EXPECT_FALSE(claim.CountDrop(true));
    EXPECT_FALSE(claim.CountDrop(true));
    EXPECT_FALSE(claim.Steady()); // not owning: the clash stays
    claim.Lost();
    claim.StartLook();
    // The new look starts empty: the "online" and the announcement seen in the first one no longer
    // count, so the id is free. Take then clears the clash and returns true.
    EXPECT_FALSE(claim.EndLook());
    EXPECT_TRUE(claim.Take());
    EXPECT_TRUE(claim.Owning());
    EXPECT_TRUE(claim.Clash().isEmpty());
}

TEST(BrokerAddresses, EachAddressInTurnThenTheNameAndTheBackOffDoublesUpTo30s)
{
    TBrokerAddresses addresses;
    // With no addresses set, the name itself is the host and there is no next one to try.
    EXPECT_EQ(addresses.Host(QStringLiteral("broker.lan")), "broker.lan");
    EXPECT_FALSE(addresses.Next());
    EXPECT_TRUE(addresses.Tried().isEmpty());
    addresses.Set({QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("127.0.0.1"))});
    EXPECT_EQ(addresses.Host(QStringLiteral("localhost")), "::1");
    // Next returns true while it can move on to another address, and false once the last has been
    // used.
    EXPECT_TRUE(addresses.Next());
    EXPECT_EQ(addresses.Host(QStringLiteral("localhost")), "127.0.0.1");
    EXPECT_FALSE(addresses.Next());
    EXPECT_EQ(addresses.Tried(), QStringLiteral("(on each of ::1, 127.0.0.1)"));
    addresses.Clear();
    addresses.Append(QHostAddress(QStringLiteral("127.0.0.1")));
    addresses.Exhaust();
    EXPECT_FALSE(addresses.Next());
    EXPECT_TRUE(addresses.Tried().isEmpty());

    std::vector<int> delays;
    for (int i = 0; i < 8; ++i)
        delays.push_back(addresses.TakeRetryDelay());
    // Each call returns the current delay and doubles the next: 16000 would become 32000 and is
    // held at 30000. Only the reset brings it back to 1000.
    EXPECT_EQ(delays, (std::vector<int>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    EXPECT_EQ(addresses.RetryDelayMs(), 30000);
    addresses.ResetRetryDelay();
    EXPECT_EQ(addresses.TakeRetryDelay(), 1000);
}

} // namespace
