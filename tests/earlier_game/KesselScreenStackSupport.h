// Test support for the screens laid over the earlier game's play screen: the
// demo content folder mounted, the seed save database open, the text table
// read, the earlier game's screen loader registered, and stand-ins served
// first for the play screen (1), the level select (2) and the main menu (3),
// so that a test sees exactly which screens a button leaves on the stack.
// The play stand-in records what the overlay and the popup ask of it.
#pragma once

#include "KesselManagersFixture.h"
#include "KesselSeedDatabase.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"
#include "earlier_game/screens/KesselPlayScreenLink.h"
#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KesselTest {

// What the play stand-in was asked, in order.
struct PlayCalls {
    std::vector<std::string> calls;
    bool finished = true;  // finishedLoading's answer
    bool drawPaused = false;

    int count(std::string const& call) const
    {
        int n = 0;
        for (std::string const& c : calls) {
            n += c == call ? 1 : 0;
        }
        return n;
    }
};

inline PlayCalls& playCalls()
{
    static PlayCalls calls;
    return calls;
}

class PlayStandIn : public Ostra::GameScreen, public Kessel::PlayScreenLink {
public:
    PlayStandIn() : Ostra::GameScreen(Kessel::SCREEN_PLAY) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
    void preloadLevel(bool) override { playCalls().calls.push_back("preloadLevel"); }
    void nextLevel(bool slowFade, bool fromOverlay) override
    {
        playCalls().calls.push_back(std::string("nextLevel(") + (slowFade ? "true" : "false") + "," +
                                    (fromOverlay ? "true" : "false") + ")");
    }
    void replayLevel(bool) override { playCalls().calls.push_back("replayLevel"); }
    void setIsDrawPause(bool paused) override { playCalls().drawPaused = paused; }
    bool finishedLoading() const override { return playCalls().finished; }
};

// The level select and main menu until their screens exist: any screen will do.
class MenuStandIn : public Ostra::GameScreen {
public:
    explicit MenuStandIn(unsigned name) : Ostra::GameScreen(name) {}
    // The "MoveToPack" the last menu stand-in was pushed with; -1 without one.
    static inline int lastMoveToPack = -1;
    void loadPropertyList(Ostra::PropertyList const& properties) override
    {
        lastMoveToPack = properties.intForKey("MoveToPack", -1);
    }
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
};

class ScreenStackFixture : public ManagersFixture {
protected:
    // The ids the earlier game's loader serves; every stack change must end on them.
    static bool served(unsigned id)
    {
        for (unsigned s : {1u, 2u, 3u, 5u, 6u, 7u, 14u, 16u, 22u, 31u}) {
            if (s == id) {
                return true;
            }
        }
        return false;
    }

    void SetUp() override
    {
        ManagersFixture::SetUp();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) +
                                                                             "/Content/Kessel", 1);
        mSavedScreen = Ostra::ScreenCoord::sScreenSize;
        mSavedRes = Ostra::ScreenCoord::sResConvert;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320.0f, 480.0f);
        Ostra::ScreenCoord::sResConvert = Ostra::Vector2(1.0f, 1.0f);
        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> everyLanguage;
        Ostra::TextManager::loadScriptFromTSV("/Script/KS.txt", everyLanguage);
        Kessel::GameSettings::resetForTests();
        Kessel::GameSettings::musicOn = false;
        playCalls() = PlayCalls();
        mDatabase.reset(new SeededDatabase());
        resetStack();
    }

    // An empty stack with the stand-ins and the earlier game's loader, and a
    // play stand-in that has been asked nothing (for each case of a table).
    void resetStack()
    {
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&standIns), 0);
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(&mLoader, &Kessel::DeruzEzuvScreenLoader::screenFromName),
                                              1);
        playCalls() = PlayCalls();
    }

    void TearDown() override
    {
        Ostra::ScreenManager::resetForTests();
        mDatabase.reset();
        Kessel::GameSettings::resetForTests();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedScreen;
        Ostra::ScreenCoord::sResConvert = mSavedRes;
        ManagersFixture::TearDown();
    }

    static void standIns(void* data)
    {
        auto* asked = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (asked->screen) {
            return;
        }
        if (asked->screenName == Kessel::SCREEN_PLAY) {
            asked->screen = new PlayStandIn();
        } else if (asked->screenName == Kessel::SCREEN_LEVEL_SELECT || asked->screenName == Kessel::SCREEN_MAIN_MENU) {
            asked->screen = new MenuStandIn(asked->screenName);
        }
    }

    // The first level of the first pack, as the level select makes it current.
    static void playFirstLevel()
    {
        Kessel::GameSettings::currentLevelName = "First Drip";
        Kessel::GameSettings::currentLevelIndex = 0;
        Kessel::GameSettings::currentLevelPackName = "LP_ONE";
        Kessel::GameSettings::currentLevelPackIndex = 0;
        Kessel::GameSettings::mLevelList = {"/Levels/puddles/first_drip", "/Levels/puddles/down_the_chute"};
    }

    // Pushes the play stand-in and `over` (with `properties`) and carries the change out.
    static void pushOverPlay(unsigned over, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::ScreenManager::pushScreen(Kessel::SCREEN_PLAY);
        Ostra::ScreenManager::pushScreen(over, properties);
        Ostra::ScreenManager::commitScreenChanges();
        Ostra::ScreenManager::update(1.0f / 60.0f);
    }

    // Runs frames until the queued changes are carried out (fades included).
    static void settle(int frames = 90)
    {
        for (int i = 0; i < frames; ++i) {
            Ostra::ScreenManager::update(1.0f / 60.0f);
        }
    }

    // The names on the stack, bottom first.
    static std::vector<unsigned> stack()
    {
        std::vector<unsigned> names;
        for (int i = 0; i < Ostra::ScreenManager::getScreenCount(); ++i) {
            names.push_back(Ostra::ScreenManager::getScreenAt(i)->mName);
        }
        return names;
    }

    Kessel::DeruzEzuvScreenLoader mLoader;
    std::unique_ptr<SeededDatabase> mDatabase;
    Ostra::Vector2 mSavedScreen, mSavedRes;
};

}  // namespace KesselTest
