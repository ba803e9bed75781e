// The switch keeper against a scripted switch on 127.0.0.1: what it sends for the
// wanted states, the one report of each request, and the trouble it names.
#include "device/SwitchLink.h"
#include "player/service/ShowClock.h"
#include "player/switch/SwitchKeeper.h"
#include "tests/player/TestSwitch.h"
#include "tests/support/TestWait.h"

#include <QStringList>
#include <chrono>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr qint64 S = 1000000;
constexpr std::optional<bool> On = true;
constexpr std::optional<bool> Off = false;

qint64 SteadyUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class SwitchKeeperRun : public ::testing::Test
{
protected:
    SwitchKeeperRun()
        : FClock([this] { return SteadyUs() + FMonotonicOffsetUs; }, [this] { return SteadyUs() + FMonotonicOffsetUs; },
                 [] { return true; }),
          FKeeper(FClock, [this](TLogPriority, const QString &line) { FLog.append(line); },
                  [](qint64) { return QStringLiteral("then"); }, false)
    {
        FKeeper.SetSwitch(FSwitch.Address(), QString(), QString());
        FKeeper.RestartWaits(FClock.NowUs());
        QObject::connect(&FKeeper, &TSwitchKeeper::Reported, [this](const TSwitchReport &report) { FReports.push_back(report); });
    }

    // Offers the wanted states (each wanted since now) and waits for the report.
    TSwitchKeeper::TOffer OfferAndWait(const TOutletStates &wanted)
    {
        const std::size_t before = FReports.size();
        const qint64 now = FClock.NowUs();
        TOutletTimes since;
        since.fill(now);
        const TSwitchKeeper::TOffer offer = FKeeper.Offer(wanted, since, now, 0);
        if (offer == TSwitchKeeper::Sent) {
            EXPECT_TRUE(WaitUntil([&] { return FReports.size() > before; }));
        }
        return offer;
    }
    // Lets the back-off pass on the monotonic clock.
    void PassBackoff() { FMonotonicOffsetUs += 20 * S; }

    TTestSwitch FSwitch;
    qint64 FMonotonicOffsetUs = 0;
    TShowClock FClock;
    TSwitchKeeper FKeeper;
    QStringList FLog;
    std::vector<TSwitchReport> FReports;
};

TEST_F(SwitchKeeperRun, SendsWhatTheSwitchLacksAndReportsEachRequestOnce)
{
    ASSERT_EQ(OfferAndWait({On, Off, std::nullopt, On}), TSwitchKeeper::Sent);
    ASSERT_EQ(FReports.size(), 1u);
    EXPECT_EQ(FReports[0].Outcome, TRequestOutcome::Done);
    EXPECT_EQ(CommandText(FReports[0].Command), QStringLiteral("P60=1+P61=0+P63=1"));
    EXPECT_EQ(FKeeper.Known(), (TOutletStates{On, Off, Off, On}));
    EXPECT_TRUE(FKeeper.Health().Answering);
    // The switch shows them all: nothing to send.
    EXPECT_EQ(OfferAndWait({On, Off, std::nullopt, On}), TSwitchKeeper::Kept);
    EXPECT_EQ(OfferAndWait({On, On, std::nullopt, On}), TSwitchKeeper::Sent);
    EXPECT_EQ(FSwitch.RequestLine(1), QStringLiteral("GET /Set.cmd?CMD=SetPower+P61=1 HTTP/1.0"));
    EXPECT_EQ(FReports.size(), 2u);
    EXPECT_TRUE(FLog.isEmpty()) << FLog.join(u'\n').toStdString();
}

// Each way a request fails that a reply alone does not show: the request counts
// as failed, its trouble is said once, the back-off holds the next one back, and
// the next sound reply ends the trouble.
struct TFailureCase
{
    const char *name;
    int replies;                // bad replies queued, one per request, until the one that fails
    QByteArray reply;           // empty: the request is held and never ends
    TExchangeResult result;     // of the failed request
    TReplyVerdict::TKind verdict;
    const char *trouble;
};

class SwitchKeeperFailure : public SwitchKeeperRun, public ::testing::WithParamInterface<TFailureCase>
{
};

TEST_P(SwitchKeeperFailure, IsReportedFailedOnceAndNamedUntilTheSwitchAnswers)
{
    const TFailureCase &c = GetParam();
    for (int i = 0; i < c.replies; ++i) {
        TScriptedReply reply{c.reply};
        reply.Hold = c.reply.isEmpty();
        FSwitch.Server().AddReply(reply);
    }
    const TOutletStates wanted{On, std::nullopt, std::nullopt, std::nullopt};
    for (int i = 0; i < c.replies; ++i) {
        FKeeper.ForgetStates();
        if (!c.reply.isEmpty()) {
            ASSERT_EQ(OfferAndWait(wanted), TSwitchKeeper::Sent);
            continue;
        }
        // The link gives up a held request after its request time; one that it
        // does not end is given up by the keeper a second after it went out.
        TOutletTimes since{};
        ASSERT_EQ(FKeeper.Offer(wanted, since, FClock.NowUs(), 0), TSwitchKeeper::Sent);
        ASSERT_TRUE(WaitUntil([&] { return FSwitch.RequestCount() > i; }, RequestTimeoutMs / 2));
        EXPECT_TRUE(FKeeper.WatchRequest());
        FMonotonicOffsetUs += S;
        EXPECT_FALSE(FKeeper.WatchRequest());
    }
    ASSERT_EQ(FReports.size(), std::size_t(c.replies));
    const TSwitchReport &failed = FReports.back();
    EXPECT_EQ(failed.Result, c.result);
    EXPECT_EQ(failed.Verdict.Kind, c.verdict);
    EXPECT_EQ(failed.Outcome, TRequestOutcome::Failed);
    EXPECT_TRUE(failed.TroubleBegan);
    EXPECT_FALSE(FKeeper.Health().Answering);
    EXPECT_TRUE(FKeeper.Health().Trouble.startsWith(QString::fromLatin1(c.trouble))) << FKeeper.Health().Trouble.toStdString();
    ASSERT_EQ(FLog.size(), 1);
    EXPECT_EQ(FLog[0], FKeeper.Health().Trouble);

    // Nothing goes out in the back-off; after it the switch answers again.
    EXPECT_EQ(OfferAndWait(wanted), TSwitchKeeper::Resting);
    FSwitch.Server().ReleaseHeld();
    PassBackoff();
    FKeeper.ForgetStates();
    ASSERT_EQ(OfferAndWait(wanted), TSwitchKeeper::Sent);
    EXPECT_EQ(FReports.back().Outcome, TRequestOutcome::Done);
    EXPECT_TRUE(FReports.back().TroubleEnded);
    EXPECT_TRUE(FKeeper.Health().Answering);
    EXPECT_TRUE(FKeeper.Health().Trouble.isEmpty());
    ASSERT_EQ(FLog.size(), 2);
    EXPECT_TRUE(FLog[1].startsWith(QStringLiteral("switch answering again after "))) << FLog[1].toStdString();
    EXPECT_EQ(FReports.size(), std::size_t(c.replies) + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, SwitchKeeperFailure,
    ::testing::Values(
        TFailureCase{"StuckRelay", 2, TTestSwitch::Ok("<html>P60=0,P61=0,P62=0,P63=0</html>"), TExchangeResult::Done,
                     TReplyVerdict::Refused, "switch not taking commands since then: outlet 1 stays off although switched on"},
        TFailureCase{"ReplyNamesNoOutlet", 1, TTestSwitch::Ok("<html>It works!</html>"), TExchangeResult::Done,
                     TReplyVerdict::NamesNoOutlet, "switch not answering as a power switch since then: the reply names no outlet: is 127.0.0.1:"},
        TFailureCase{"RequestNeverEnded", 1, QByteArray(), TExchangeResult::Abandoned, TReplyVerdict::Sound,
                     "switch requests failing since then: the request did not end"}),
    [](const ::testing::TestParamInfo<TFailureCase> &info) { return std::string(info.param.name); });

} // namespace
