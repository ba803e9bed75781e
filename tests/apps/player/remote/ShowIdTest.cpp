// The show's id: the default from the box's and the folder's names, and which
// ids can name a player in topics and Home Assistant's unique ids.
#include "player/remote/ShowId.h"

#include <gtest/gtest.h>

namespace {

TEST(ShowId, DefaultIdIsTheBoxsAndTheFolders)
{
    const QString longHost(70, u'h');
    const struct
    {
        QString host;
        QString folder;
        QString id;
    } cases[] = {
        {"shop-12", "/srv/lumistep/window", "shop-12_window"},
        {"Shop-12.chain.example", "/srv/lumistep/window", "shop-12_window"},
        {"", "/srv/lumistep/window", "window"},
        {"box", "/srv/%%%", "box_lumistep"},
        {"Café Nord", "/srv/Shop Window", "caf_nord_shop_window"},
        {longHost, "/srv/lumistep/window", QString(62, u'h') + "_w"},
        {"box", "/srv/" + QString(80, u'w'), "box_" + QString(60, u'w')},
    };
    for (const auto &c : cases) {
        const QString id = DefaultShowId(c.host, c.folder);
        EXPECT_EQ(id, c.id) << c.host.toStdString();
        EXPECT_TRUE(IsValidShowId(id)) << id.toStdString();
    }
}

TEST(ShowId, OnlyWhatTopicsAndUniqueIdsTakeIsAnId)
{
    const struct
    {
        QString id;
        bool valid;
    } cases[] = {
        {"window", true},
        {"Shop-12_Window", true},
        {QString(64, u'a'), true},
        {QString(65, u'a'), false},
        {"", false},
        {"shop window", false},
        {"shop/window", false},
        {"shop+", false},
        {"shop#", false},
        {QStringLiteral("caf\u00e9"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsValidShowId(c.id), c.valid) << c.id.toStdString();
}

} // namespace
