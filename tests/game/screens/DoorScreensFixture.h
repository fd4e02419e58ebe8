// Shared by the tests of the door screens (tube base, hub, world select,
// level select): the menu fixture (real content tree, seeded save database,
// English texts, the game's factory, offscreen GL) plus a loader that makes
// the screen under test in a recording form, and helpers to open a screen,
// step frames and watch the navigation it queues.
#pragma once

#include "MenuScreenFixture.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Screens/ScreenManager.h"

#include <functional>
#include <string>
#include <vector>

namespace DoorTest {

class Fixture : public MenuTest::MenuScreenTest {
public:
    // The loader of the screen under test (priority 5, before the game's 50).
    void makeScreen(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (mMaker && request->screenName == mType) {
            request->screen = mMaker();
        }
    }

protected:
    void SetUp() override
    {
        MenuTest::MenuScreenTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeScreen), 5);
        Tarrow::GameSettings::currentStoryline = TC::ST_MAIN;
    }

    // Pushes screen `type` (built by `maker`) with `list`, at once, and runs
    // one frame so it is on the stack.
    template <typename T>
    T* open(unsigned type, std::function<Ostra::GameScreen*()> maker,
            Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        mType = type;
        mMaker = std::move(maker);
        Ostra::ScreenManager::pushScreen(type, list);
        Ostra::ScreenManager::commitScreenChanges();
        frame();
        return dynamic_cast<T*>(Ostra::ScreenManager::getScreenWithName(type));
    }

    // Steps frames until a push of `type` has been queued; false when none
    // came within `maxFrames`. The queue is read before each frame applies it.
    bool framesUntilPush(unsigned type, int maxFrames = 240)
    {
        for (int i = 0; i < maxFrames; ++i) {
            if (pushQueued(type)) {
                return true;
            }
            frame();
        }
        return pushQueued(type);
    }
    static bool pushQueued(unsigned type)
    {
        for (unsigned each : queuedPushes()) {
            if (each == type) {
                return true;
            }
        }
        return false;
    }

    static Ostra::Widget* widget(Ostra::GameScreen* screen, int id) { return screen->mWidgetManager->getWidget(id); }
    static Ostra::Widget_Label* label(Ostra::GameScreen* screen, int id)
    {
        return dynamic_cast<Ostra::Widget_Label*>(widget(screen, id));
    }
    static Ostra::Widget_PushButton* button(Ostra::GameScreen* screen, int id)
    {
        return dynamic_cast<Ostra::Widget_PushButton*>(widget(screen, id));
    }
    static bool visible(Ostra::GameScreen* screen, int id)
    {
        Ostra::Widget* w = widget(screen, id);
        return w && w->isVisible();
    }
    // A widget event as the widget manager reports it.
    static void tap(Ostra::WidgetManagerEventHandler* screen, Ostra::GameScreen* owner, int id)
    {
        Ostra::Widget::WidgetActionRet ret;
        ret.boolValue = true;
        screen->handleEvent(id, ret, owner->mWidgetManager->getWidget(id));
    }
    // Broadcasts message `id` of the game's category, as the shell would.
    static void send(int id, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        Ostra::Message message(16, id);
        message.mProperties = list;
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    }
    // Message `id` with `list`, for handing to one receiver directly.
    static Ostra::Message message(int id, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        Ostra::Message made(16, id);
        made.mProperties = list;
        return made;
    }
    static Ostra::PropertyList props(std::vector<std::pair<std::string, int>> const& values)
    {
        Ostra::PropertyList list;
        for (auto const& each : values) {
            list.setValueForKey(each.first, Ostra::Property(each.second));
        }
        return list;
    }

    unsigned mType = 0;
    std::function<Ostra::GameScreen*()> mMaker;
};

}  // namespace DoorTest
