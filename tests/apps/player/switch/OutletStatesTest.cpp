// The player's decisions about the switch: what to send, what an exchange
// teaches, how long to rest after failures.
#include "device/HttpCli.h"
#include "player/switch/OutletStates.h"
#include "player/switch/SwitchKeeper.h"

#include <climits>
#include <gtest/gtest.h>

namespace {

constexpr std::optional<bool> On = true;
constexpr std::optional<bool> Off = false;
constexpr std::optional<bool> Unknown = std::nullopt;
constexpr std::optional<bool> Any = std::nullopt; // the show leaves the outlet alone

TPowerStatus Reply(const char *text)
{
    return ParsePowerStatus(QString::fromLatin1(text));
}

TOutletCommand Command(const char *argument)
{
    // "P60=1+P63=0" back into a command.
    TOutletCommand command;
    for (const QString &token : QString::fromLatin1(argument).split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        const int outlet = token.mid(2, 1).toInt();
        command.Changed[std::size_t(outlet)] = true;
        command.States[std::size_t(outlet)] = token.endsWith(QLatin1Char('1'));
    }
    return command;
}

TEST(SwitchKeeping, WhatIsSent)
{
    const struct
    {
        const char *name;
        TOutletStates wanted, known;
        const char *argument;
    } cases[] = {
        {"at first nothing is known: every played outlet", {On, Off, Any, On}, {}, "P60=1+P61=0+P63=1"},
        {"only what differs", {On, Off, Any, On}, {On, On, Off, On}, "P61=0"},
        {"nothing when the switch is as wanted", {On, Off, Any, On}, {On, Off, On, On}, ""},
        {"an outlet the show leaves alone is never sent", {Any, Any, Any, Any}, {}, ""},
        {"an unknown outlet is sent", {Off, Off, Off, Off}, {Off, Unknown, Off, Off}, "P61=0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CommandText(OutletsToSwitch(c.wanted, c.known)), QString::fromLatin1(c.argument)) << c.name;
    EXPECT_EQ(CommandText(AllOutlets({true, false, true, true}, false)), QStringLiteral("P60=0+P62=0+P63=0"));
}

TEST(SwitchKeeping, WhatAnExchangeTeaches)
{
    const TOutletStates before = {On, Off, Unknown, On};
    const struct
    {
        const char *name;
        const char *sent;
        TExchangeResult result;
        const char *reply;
        TOutletStates after;
    } cases[] = {
        {"the reply names all four", "P62=1", TExchangeResult::Done, "<html>P60=1,P61=1,P62=1,P63=0</html>",
         {On, On, On, Off}},
        {"a reply without tokens: the command took", "P61=1+P62=0", TExchangeResult::Done, "", {On, On, Off, On}},
        {"a reply that says otherwise wins", "P60=0", TExchangeResult::Done, "P60=1", {On, Off, Unknown, On}},
        {"the status query", "", TExchangeResult::Done, "P61=1,P62=0", {On, On, Off, On}},
        {"a dropped command teaches nothing", "P61=1", TExchangeResult::Dropped, "", before},
        {"nor an abandoned one", "P61=1", TExchangeResult::Abandoned, "", before},
        {"after a timeout nothing is known", "P61=1", TExchangeResult::TimedOut, "", {}},
        {"after an error page nothing is known", "", TExchangeResult::HttpError, "", {}},
        {"after a refused connection nothing is known", "P60=1", TExchangeResult::Refused, "", {}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(KnownAfterExchange(before, Command(c.sent), c.result, Reply(c.reply)), c.after) << c.name;
    }
}

TEST(SwitchKeeping, HowAnExchangeEnded)
{
    const struct
    {
        bool completed, timedOut;
        quint16 errCode;
        int status;
        TExchangeResult result;
        bool failure;
    } cases[] = {
        {true, false, HttpErrNone, 200, TExchangeResult::Done, false},
        {true, false, HttpErrNone, 0, TExchangeResult::Done, false}, // a reply without a status line
        {true, false, HttpErrNone, 401, TExchangeResult::HttpError, true}, // the login was refused
        {true, false, HttpErrNone, 503, TExchangeResult::HttpError, true},
        {true, true, HttpErrNone, 200, TExchangeResult::TimedOut, true},
        {true, false, HttpErrConnect, 404, TExchangeResult::Refused, true},
        {true, false, HttpErrDnsLookup, 404, TExchangeResult::NoHost, true},
        {true, false, HttpErrConnectionLost, 200, TExchangeResult::ConnectionLost, true},
        {true, false, HttpErrReplyFormat, 0, TExchangeResult::BadReply, true},
        {false, false, HttpErrNone, 0, TExchangeResult::Dropped, false},
    };
    for (const auto &c : cases) {
        const TExchangeResult result = ClassifyExchange(c.completed, c.timedOut, c.errCode, c.status);
        EXPECT_EQ(result, c.result) << c.errCode << ' ' << c.status;
        EXPECT_EQ(IsFailure(result), c.failure) << c.errCode << ' ' << c.status;
    }
    EXPECT_FALSE(IsFailure(TExchangeResult::Abandoned));
    EXPECT_EQ(ExchangeResultText(TExchangeResult::HttpError, 503, "Service Unavailable"),
              QStringLiteral("HTTP 503 Service Unavailable"));
    EXPECT_EQ(ExchangeResultText(TExchangeResult::TimedOut, 200, "OK"), QStringLiteral("timed out"));
    // The client's reason once, without its socket error's number.
    EXPECT_EQ(ExchangeResultText(TExchangeResult::Refused, 0, "Connection refused (Error #0)"),
              QStringLiteral("cannot connect (Connection refused)"));
    EXPECT_EQ(ExchangeResultText(TExchangeResult::Refused, 0, "Network unreachable (Error #7)"),
              QStringLiteral("cannot connect (Network unreachable)"));
}

TEST(SwitchKeeping, BackOffDoublesUpToTenSeconds)
{
    const struct
    {
        int failures;
        qint64 delayUs;
    } cases[] = {{1, 1000000}, {2, 2000000}, {3, 4000000}, {4, 8000000}, {5, 10000000}, {6, 10000000},
                 {1000, 10000000}, {INT_MAX, 10000000}};
    for (const auto &c : cases)
        EXPECT_EQ(BackoffDelayUs(c.failures), c.delayUs) << c.failures;
}

} // namespace
