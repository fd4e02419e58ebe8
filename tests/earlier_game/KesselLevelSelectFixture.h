// Shared by the level select's tests: the menus' fixture (shipped content,
// sound list, screen loader, quick fades, category-16 log) with a small save
// database of its own instead of the seed: the seed's tables and, per
// storyline, one pack whose rows reach the grid's branches.
//
//   LP_MAIN (storyline 0, tile "bg_tile"): Alpha 3 stars with collectible 1,
//     Beta 2 stars, Gamma locked, Present a locked calendar level (Type 2,
//     2026-12-24 .. 2027-01-06), Extra 1 star outside the star count, and a
//     locked bonus level;
//   LP_SHUT: a locked pack;
//   LP_BOG (storyline 1, the layout's tile): Bog One 1 star with food 2, Bog Two 3 stars;
//   LP_LOST (storyline 2): two levels of 3 stars and a locked bonus level;
//   LP_STAGE_QUORREL (storyline 3): Stage One 1 star, Stage Two 0 stars.
//
// Collectible 1 is a pebble, collectible 2 a pebble too and food 2 a shell, so
// a picture tells which table was asked. "outlined" is the menus' "normal"
// face; the design resolution is the phone's. Touches go through the screen manager in points of the 320 x 480 view.
#pragma once

#include "earlier_game/screens/Screen_LevelSelect.h"

#include "KesselMenusFixture.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"

#include <regex>

namespace KesselLevelSelect {

using Kessel::Screen_LevelSelect;
using GS = Kessel::GameSettings;

// 2026-12-24 00:00:00 and 2027-01-06 00:00:00 as seconds since 1970.
inline constexpr long long kChristmasEve = 1798070400;
inline constexpr long long kTwelfthDay = 1799193600;

inline std::string fixtureSql()
{
    // The seed's tables, none of its rows.
    std::string const seed = KesselTest::seedSql();
    std::string schema;
    std::regex const table(R"(CREATE TABLE[^;]*;)");
    for (std::sregex_iterator it(seed.begin(), seed.end(), table), end; it != end; ++it) {
        schema += it->str() + "\n";
    }
    return schema + R"SQL(
INSERT INTO LevelPackInfo (ID, PackName, Unlocked, Storyline, TileTexture, DisplayPackName) VALUES
    (0, 'LP_MAIN', 1, 0, 'bg_tile', 'PACK_PUDDLES'),
    (1, 'LP_SHUT', 0, 0, '', ''),
    (2, 'LP_BOG', 1, 1, '', ''),
    (3, 'LP_LOST', 1, 2, 'bg_tile', ''),
    (4, 'LP_STAGE_QUORREL', 1, 3, '', '');
INSERT INTO LevelInfo (ID, Name, Filename, PackName, Stars, Unlocked, CollectibleFound, Type, StartDate, EndDate,
                       IsBonus, IgnoreInStarCount) VALUES
    (1, 'Alpha', '/Levels/puddles/first_drip', 'LP_MAIN', 3, 1, '1', 0, '', '', 0, 0),
    (2, 'Beta', '/Levels/puddles/down_the_chute', 'LP_MAIN', 2, 1, '', 0, '', '', 0, 0),
    (3, 'Gamma', '/Levels/puddles/two_ways_round', 'LP_MAIN', 0, 0, '', 0, '', '', 0, 0),
    (4, 'Present', '/Levels/puddles/gift', 'LP_MAIN', 0, 0, '', 2, '2026-12-24 00:00:00', '2027-01-06 00:00:00', 0, 0),
    (5, 'Extra', '/Levels/puddles/extra', 'LP_MAIN', 1, 1, '-1', 0, '', '', 0, 1),
    (6, 'Main Bonus', '/Levels/puddles/puddle_bonus', 'LP_MAIN', 0, 0, '', 0, '', '', 1, 0),
    (11, 'Shut', '/Levels/caverns/echo_hall', 'LP_SHUT', 0, 1, '', 0, '', '', 0, 0),
    (21, 'Bog One', '/Levels/sludge/green_pond', 'LP_BOG', 1, 1, '2', 0, '', '', 0, 0),
    (22, 'Bog Two', '/Levels/sludge/bog_two', 'LP_BOG', 3, 1, '', 0, '', '', 0, 0),
    (41, 'Sunken', '/Levels/lost/sunken_steps', 'LP_LOST', 3, 1, '', 0, '', '', 0, 0),
    (42, 'Crooked', '/Levels/lost/crooked_well', 'LP_LOST', 3, 1, '', 0, '', '', 0, 0),
    (43, 'Lost Bonus', '/Levels/lost/lost_bonus', 'LP_LOST', 0, 0, '', 0, '', '', 1, 0),
    (51, 'Stage One', '/Levels/stage/one', 'LP_STAGE_QUORREL', 1, 1, '', 0, '', '', 0, 0),
    (52, 'Stage Two', '/Levels/stage/two', 'LP_STAGE_QUORREL', 0, 1, '', 0, '', '', 0, 0);
INSERT INTO CollectibleInfo (ID, Basename) VALUES (1, 'pebble'), (2, 'pebble');
INSERT INTO FoodInfo (ID, Basename) VALUES (2, 'shell');
)SQL";
}

class Fixture : public KesselMenus::Fixture {
protected:
    void SetUp() override
    {
        KesselMenus::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        // The menus' database gives way to this one under the same key.
        Ostra::DatabaseManager::closeAllDatabases();
        std::string const path = mDatabaseDir.file("levels.db");
        ASSERT_TRUE(KesselTest::buildDatabase(path, fixtureSql()));
        ASSERT_TRUE(Ostra::DatabaseManager::openDatabase(path, Kessel::DB::kSaveDatabaseKey));
        Ostra::FontManager::getInstancePtr()->addFont("outlined", "/Tarrow/Fonts/normal.xml");
        // The characters are sized by the screen's width over the design width.
        mSavedDesign = Ostra::ScreenCoord::sDesignRes;
        Ostra::ScreenCoord::sDesignRes = Ostra::Vector2(320.0f, 480.0f);
        // The hero's pack tile has its overlay here only.
        writePng("Textures/bg_tile_lighting.png", 4, 4, std::vector<Ostra::Color>(16, Ostra::Color(200, 200, 200, 255)));
        Tarrow::CalendarLevels::setTestClock(kChristmasEve - 86400);
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Ostra::ScreenCoord::sDesignRes = mSavedDesign;
        }
        KesselMenus::Fixture::TearDown();
    }

    // Opens the grid of `pack` in `storyline` without a fade.
    Screen_LevelSelect* openPack(std::string const& pack, int storyline = 0,
                                 Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        GS::currentLevelPackName = pack;
        GS::currentLevelPackIndex = 0;
        GS::currentStoryline = static_cast<KesselConstants::StorylineType>(storyline);
        open(Kessel::SCREEN_LEVEL_SELECT, list);
        Screen_LevelSelect* grid = top<Screen_LevelSelect>();
        EXPECT_NE(grid, nullptr) << pack;
        return grid;
    }

    // Opens it behind a quick fade, as a move between screens does: the
    // incoming transition's end starts the unlock delay.
    Screen_LevelSelect* openPackFaded(std::string const& pack, int storyline = 0)
    {
        GS::currentLevelPackName = pack;
        GS::currentLevelPackIndex = 0;
        GS::currentStoryline = static_cast<KesselConstants::StorylineType>(storyline);
        Ostra::ScreenManager::pushScreen(Kessel::SCREEN_LEVEL_SELECT);
        Ostra::ScreenManager::commitScreenChanges(1, 0.5f, Ostra::PropertyList());
        frame();
        return top<Screen_LevelSelect>();
    }

    static Ostra::Widget_PushButton* button(Screen_LevelSelect* grid, int index)
    {
        return dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(10 + index));
    }

    static std::string picture(Ostra::Widget_PushButton* b)
    {
        return b && b->getNormalTexture().get() ? b->getNormalTexture()->getFileName() : "<none>";
    }

    static std::string picture(Screen_LevelSelect* grid, int index) { return picture(button(grid, index)); }

    static std::string background(Screen_LevelSelect* grid, int id)
    {
        auto* label = dynamic_cast<Ostra::Widget_Label*>(grid->mWidgetManager->getWidget(id));
        return label && label->getBGTexture().get() ? label->getBGTexture()->getFileName() : "<none>";
    }

    // The screen manager's touch position (parts of the screen) of a point.
    static Ostra::Vector2 onScreen(Ostra::Vector2 const& point)
    {
        return Ostra::Vector2(point.X / Ostra::ScreenCoord::sScreenSize.X, point.Y / Ostra::ScreenCoord::sScreenSize.Y);
    }

    // A finger taps the middle of widget `id` through the screen manager.
    static void tap(Screen_LevelSelect* grid, int id)
    {
        Ostra::Widget* widget = grid->mWidgetManager->getWidget(id);
        ASSERT_NE(widget, nullptr) << id;
        Ostra::Vector2 const at = onScreen(widget->getWorldPosition());
        Ostra::ScreenManager::touchDown(0, at);
        frame();
        Ostra::ScreenManager::touchUp(0, at);
        frame();
    }

    // Whether a sound of `group` has been loaded (played) since the list was read.
    static bool soundPlayed(int group)
    {
        auto const& groups = Ostra::SoundManager::getInstancePtr()->getSoundGroups();
        auto found = groups.find(static_cast<unsigned>(group));
        if (found == groups.end()) {
            return false;
        }
        for (auto const& sound : found->second.live) {
            if (sound.resource.get()) {
                return true;
            }
        }
        return false;
    }

    static int liveParticles(Screen_LevelSelect* grid, bool falling)
    {
        int n = 0;
        for (Ostra::Particle const& p : grid->mParticles->mParticles) {
            n += p.mAlive && p.mFlag == falling ? 1 : 0;
        }
        return n;
    }

    // Sends a category-16 message the way the shell answers.
    static void reply(int id, char const* key = nullptr, int value = 0)
    {
        Ostra::Message message(16, id);
        if (key) {
            message.mProperties.setValueForKey(key, Ostra::Property(value));
        }
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }

    OstraTest::TempDir mDatabaseDir;
    Ostra::Vector2 mSavedDesign;
};

}  // namespace KesselLevelSelect
