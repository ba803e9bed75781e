// Judging the switch's replies: a reply from something that is no power switch,
// and an outlet that does not take its command.
#include "player/switch/ReplyCheck.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

TOutletCommand Command(std::initializer_list<std::pair<int, bool>> outlets)
{
    TOutletCommand command;
    for (const auto &[outlet, state] : outlets) {
        command.Changed[std::size_t(outlet)] = true;
        command.States[std::size_t(outlet)] = state;
    }
    return command;
}

TEST(ReplyCheck, ExchangesInARow)
{
    using V = TReplyVerdict;
    const TOutletCommand query;
    const TOutletCommand on1 = Command({{1, true}});
    const TOutletCommand on0off1 = Command({{0, true}, {1, false}});
    struct TExchange
    {
        TOutletCommand sent;
        const char *reply;
        V::TKind kind;
        QString text;
    };
    const struct
    {
        const char *name;
        std::vector<TExchange> exchanges;
    } cases[] = {
        {"a switch that takes its commands",
         {{on1, "<html>P60=0,P61=1,P62=0,P63=0</html>", V::Sound, {}},
          {query, "P60=0,P61=1", V::Sound, {}},
          {on0off1, "P60=1,P61=0", V::Sound, {}}}},
        {"a relay stuck off: once is a second chance, twice a failure, and so on",
         {{on1, "P60=0,P61=0,P62=0,P63=0", V::Sound, {}},
          {on1, "P60=0,P61=0,P62=0,P63=0", V::Refused, "outlet 2 stays off although switched on"},
          {query, "P60=0,P61=0,P62=0,P63=0", V::Sound, {}}, // a query sends nothing
          {on1, "P60=0,P61=0,P62=0,P63=0", V::Refused, "outlet 2 stays off although switched on"},
          {on1, "P60=0,P61=1,P62=0,P63=0", V::Sound, {}},
          {on1, "P60=0,P61=0,P62=0,P63=0", V::Sound, {}}}},
        {"refusals in a row are counted per outlet",
         {{on0off1, "P60=0,P61=0", V::Sound, {}},
          {on0off1, "P60=1,P61=1", V::Sound, {}},
          {on0off1, "P60=0,P61=1", V::Refused, "outlet 2 stays on although switched off"}}},
        {"a web page of some other device",
         {{on1, "<html><body>Welcome to the printer</body></html>", V::NamesNoOutlet,
           "the reply names no outlet: is 127.0.0.1:9258 the power switch?"},
          {query, "", V::NamesNoOutlet, "the reply names no outlet: is 127.0.0.1:9258 the power switch?"}}},
        {"a reply that names only outlets not switched",
         {{on1, "P60=0,P63=1", V::NamesNoneSwitched,
           "the reply names none of the outlets switched: is 127.0.0.1:9258 the power switch?"},
          {on0off1, "P60=1", V::Sound, {}}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRefusals refusals{};
        for (std::size_t i = 0; i < c.exchanges.size(); ++i) {
            const TExchange &e = c.exchanges[i];
            const TReplyVerdict verdict = CheckReply(e.sent, ParsePowerStatus(QString::fromLatin1(e.reply)), refusals);
            EXPECT_EQ(verdict.Kind, e.kind) << "exchange " << i;
            EXPECT_EQ(ReplyVerdictText(verdict, QStringLiteral("127.0.0.1:9258")), e.text) << "exchange " << i;
        }
    }
}

} // namespace
