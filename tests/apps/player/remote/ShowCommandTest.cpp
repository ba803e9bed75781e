// The one dispatch of the remote commands: each payload word read as MQTT and the
// page take it, and what the show is told.
#include "player/remote/ShowCommand.h"
#include "player/remote/ShowWords.h"
#include "tests/player/remote/TestShow.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowCommand, ReadsEachTargetsWordsAndTellsTheShow)
{
    const TCommandTarget mode{TCommandKind::Mode};
    const TCommandTarget first{TCommandKind::Outlet, 0};
    const TCommandTarget fourth{TCommandKind::Outlet, 3};
    const TCommandTarget reload{TCommandKind::Reload};
    const struct
    {
        const char *name;
        TCommandTarget target;
        QByteArray payload;
        const char *told; // what the show was told; nullptr: refused
    } cases[] = {
        {"mode on", mode, "on", "mode on"},
        {"mode in capitals with blanks", mode, " OFF\n", "mode off"},
        {"mode auto", mode, "Auto", "mode auto"},
        {"mode of another word", mode, "later", nullptr},
        {"mode empty", mode, "", nullptr},
        {"mode of an outlet's word", mode, "ON AUTO", nullptr},
        {"outlet held on", fourth, "ON", "outlet 4 on"},
        {"outlet held off", first, "off", "outlet 1 off"},
        {"outlet back to its track", first, " auto ", "outlet 1 auto"},
        {"outlet of another word", first, "1", nullptr},
        {"outlet empty", first, "", nullptr},
        {"no fifth outlet", TCommandTarget{TCommandKind::Outlet, 4}, "ON", nullptr},
        {"no outlet before the first", TCommandTarget{TCommandKind::Outlet, -1}, "ON", nullptr},
        {"reload with anything", reload, "\x01whatever", "reload"},
        {"reload with nothing", reload, "", "reload"},
    };
    for (const auto &c : cases) {
        TTestShow show;
        const std::optional<TShowCommand> command = ReadShowCommand(c.target, c.payload);
        EXPECT_EQ(command.has_value(), c.told != nullptr) << c.name;
        if (command)
            RunShowCommand(show, *command);
        EXPECT_EQ(show.Commands(), c.told ? QStringList{QString::fromLatin1(c.told)} : QStringList()) << c.name;
    }
}

TEST(ShowCommand, ARefusalNamesTheWordsTheParsersTake)
{
    EXPECT_EQ(CommandWords(TCommandKind::Mode), QStringLiteral("auto, on or off"));
    EXPECT_EQ(CommandWords(TCommandKind::Outlet), QStringLiteral("ON, OFF or AUTO"));
    EXPECT_EQ(CommandWords(TCommandKind::Reload), QString());
    // Each word named is one the command takes, and what the state shows.
    for (const TShowMode mode : {TShowMode::Auto, TShowMode::On, TShowMode::Off}) {
        EXPECT_TRUE(CommandWords(TCommandKind::Mode).contains(ShowModeWord(mode)));
        EXPECT_EQ(ParseShowMode(ShowModeWord(mode).toLatin1()), mode);
    }
    for (const TOutletOrder order : {TOutletOrder::On, TOutletOrder::Off, TOutletOrder::Auto}) {
        EXPECT_TRUE(CommandWords(TCommandKind::Outlet).contains(OutletOrderWord(order)));
        EXPECT_EQ(ParseOutletOrder(OutletOrderWord(order).toLatin1()), order);
    }
    EXPECT_EQ(OnOffWord(true), "ON");
    EXPECT_EQ(OnOffWord(false), "OFF");
}

} // namespace
