// Shared by the tests of the developer screens (debug menu, frame-rate test,
// skeleton viewer, achievement stepper): the settings pages' fixture (real
// content, seeded save database, recorded transitions, stand-ins for every
// other screen) with the developer screens built by the game's own factory.
#pragma once

#include "SettingsPagesFixture.h"
#include "game/screens/Notifications.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <set>

namespace DebugScreensTest {

class Fixture : public SettingsPagesTest::Fixture {
public:
    void makeDeveloperScreen(void* data)
    {
        static std::set<unsigned> const mine{Tarrow::ST_DEBUG_MENU, Tarrow::ST_PERFORMANCE_TEST,
                                             Tarrow::ST_ANIMATION_TEST, Tarrow::ST_ACHIEVEMENTS_TEST};
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (mine.count(request->screenName)) {
            request->screen = Tarrow::ScreenLoader::createScreen(request->screenName);
        }
    }

protected:
    void SetUp() override
    {
        SettingsPagesTest::Fixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
        mMemoryLevel = platform->mMemoryLevel;
        mPlatformFlags = platform->mPlatformFlags;
        addDeveloperLoader();
        reloadAchievements();
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Ostra::ScreenManager::resetForTests();
            Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
            achievements->setNoticeCallback(Ostra::SharedPtr<Ostra::Callback>());
            achievements->setNoticeDuration(3.0f);
            Tarrow::NotificationSingleton::resetForTests();
            Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
            platform->mMemoryLevel = mMemoryLevel;
            platform->mPlatformFlags = mPlatformFlags;
        }
        SettingsPagesTest::Fixture::TearDown();
        // The store points into the closed database's rows no more: empty it.
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(Tarrow::DB::kSaveDatabaseKey, "Achievements");
    }

    void addDeveloperLoader()
    {
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeDeveloperScreen), 5);
    }

    void restartDeveloperStack()
    {
        restartStack();
        addDeveloperLoader();
    }

    static void reloadAchievements()
    {
        Ostra::AchievementManager::getInstancePtr()->loadAchievements(Tarrow::DB::kSaveDatabaseKey, "Achievements");
    }

    template <typename T>
    static void press(T* screen, int id)
    {
        screen->handleEvent(id, Ostra::Widget::WidgetActionRet(), screen->mWidgetManager->getWidget(id));
    }

    // The properties of the last message `id` logged; empty when none.
    Ostra::PropertyList lastSent(int id) const
    {
        for (size_t i = log.ids.size(); i-- > 0;) {
            if (log.ids[i] == id) {
                return log.properties[i];
            }
        }
        return Ostra::PropertyList();
    }

private:
    int mMemoryLevel = 0;
    int mPlatformFlags = 0;
};

}  // namespace DebugScreensTest
