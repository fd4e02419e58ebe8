// Shared by the tests of the earlier game's menus (main menu, level select,
// settings): the shipped Content/Kessel tree as the content root (layouts,
// pictures, curves, sound list, text table in English), the seed save
// database under the earlier game's key, the sound manager on the kit's
// manual output, the earlier game's screen loader, then stand-ins for the
// numbers it does not serve (the play screen among them), fades that record themselves and end on their
// fourth update, and a log of category-16 messages. An offscreen GL context
// is current throughout, so layouts load their textures as in the program.
#pragma once

#include "../Ostra/Graphics/GLTestFixture.h"
#include "KesselSeedDatabase.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"
#include "game/screens/CalendarLevels.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"
#include "Platform/AudioKit.h"
#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace KesselMenus {

// Any screen number the earlier game's loader does not make.
class StandIn : public Ostra::GameScreen {
public:
    explicit StandIn(unsigned name) : Ostra::GameScreen(name) {}
    void enter() override {}
    void exit() override {}
    void update(float, bool) override {}
    void draw(int) override {}
    void loadPropertyList(Ostra::PropertyList const& properties) override { mList = properties; }
    Ostra::PropertyList mList;
};

class QuickFade : public Ostra::Transition {
public:
    explicit QuickFade(std::vector<unsigned>& log, unsigned id) : mLog(log), mId(id) {}
    void setup(float, Ostra::PropertyList const&) override { mLog.push_back(mId); }
    unsigned update(float) override { return mStep < 3 ? ++mStep : 4; }
    void draw() override {}

private:
    std::vector<unsigned>& mLog;
    unsigned mId;
    unsigned mStep = 0;
};

struct Heard : public Ostra::MessageReceiver {
    Heard() : Ostra::MessageReceiver(16) {}
    bool messageRx(Ostra::Message const& message) override
    {
        ids.push_back(message.mID);
        lists.push_back(message.mProperties);
        return false;
    }
    int count(int id) const
    {
        int n = 0;
        for (int i : ids) {
            n += i == id;
        }
        return n;
    }
    // The "EventType" of every analytics event (message 11) heard, in order.
    std::vector<std::string> eventTypes() const
    {
        std::vector<std::string> types;
        for (size_t i = 0; i < ids.size(); ++i) {
            Ostra::Property const* type = lists[i].getValueForKey("EventType");
            if (ids[i] == 11 && type) {
                types.push_back(type->asString());
            }
        }
        return types;
    }
    Ostra::PropertyList const* last(int id) const
    {
        for (size_t i = ids.size(); i-- > 0;) {
            if (ids[i] == id) {
                return &lists[i];
            }
        }
        return nullptr;
    }
    std::vector<int> ids;
    std::vector<Ostra::PropertyList> lists;
};

class Fixture : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
        std::string const content = std::string(OSTRA_SOURCE_DIR) + "/Content";
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(content + "/Kessel", 2);
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(content, 3);
        Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
        fonts->mFontTexturePath = "/Tarrow/Fonts/";
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");

        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> english{Ostra::LANGUAGE_ENGLISH_NTSC};
        Ostra::TextManager::loadScriptFromTSV("/Script/KS.txt", english);
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;

        Kessel::GameSettings::resetForTests();
        Ostra::DatabaseManager::closeAllDatabases();
        mDatabase.reset(new KesselTest::SeededDatabase());

        mOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
        std::string list = "/Audio/sounds.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);

        Ostra::CurveManager::resetForTests();
        restartStack();
        mSavedFactories = Ostra::TransitionLoader::mTransitionFunctions;
        Ostra::TransitionLoader::mTransitionFunctions.insert(Ostra::TransitionLoader::mTransitionFunctions.begin(),
                                                             Ostra::makeCallback(this, &Fixture::makeTransition));
    }

    void TearDown() override
    {
        if (IsSkipped()) {
            OstraTest::GLDrawingTest::TearDown();
            return;
        }
        Ostra::ScreenManager::resetForTests();
        Ostra::TransitionLoader::mTransitionFunctions = mSavedFactories;
        Ostra::SoundManager::teardown();
        Platform::AudioSystem::setDefaultOutput(mOutput);
        Ostra::CurveManager::resetForTests();
        mDatabase.reset();
        Kessel::GameSettings::resetForTests();
        Tarrow::CalendarLevels::clearTestClock();
        Ostra::TextManager::resetForTests();
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
        OstraTest::GLDrawingTest::TearDown();
    }

    void restartStack()
    {
        Ostra::ScreenManager::resetForTests();
        Ostra::ScreenManager::addScreenLoader(
            Ostra::makeCallback(&mLoader, &Kessel::DeruzEzuvScreenLoader::screenFromName), 5);
        Ostra::ScreenManager::addScreenLoader(Ostra::makeCallback(this, &Fixture::makeStandIn), 10);
        fades.clear();
        heard.ids.clear();
        heard.lists.clear();
    }

    void makeStandIn(void* data)
    {
        auto* request = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (!request->screen) {
            request->screen = new StandIn(request->screenName);
        }
    }

    void makeTransition(void* data)
    {
        auto* request = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        request->transition = new QuickFade(fades, request->transitionID);
    }

    // An offscreen view at the phone's size, current, with the drawing state
    // and the textures of the shared small context left behind.
    static std::unique_ptr<Platform::GLContext> makePhone()
    {
        std::unique_ptr<Platform::GLContext> phone = Platform::createOffscreenContext(320, 480);
        if (phone) {
            phone->makeCurrent();
            Ostra::GraphicsGL::resetState();
            Ostra::TextureManager::resetForTests();
            Ostra::GraphicsGL::setViewport(0, 0, 320, 480);
            Ostra::SpriteBatch::setDefaultProjectionMatrix();
        }
        return phone;
    }

    // Back to the shared context once the phone's screens and textures are gone.
    void leavePhone()
    {
        restartStack();
        Ostra::TextureManager::resetForTests();
        sContext->makeCurrent();
    }

    // Pushes screen `name` with `list`, lets it enter and runs one frame.
    void open(unsigned name, Ostra::PropertyList const& list = Ostra::PropertyList())
    {
        Ostra::ScreenManager::pushScreen(name, list);
        Ostra::ScreenManager::commitScreenChanges();
        frame();
    }

    static void frame(float dt = 1.0f / 60.0f) { Ostra::ScreenManager::update(dt); }

    // Frames until no transition runs and the queue is applied.
    static void settle()
    {
        for (int i = 0; i < 12; ++i) {
            frame();
        }
    }

    template <typename T>
    static T* top()
    {
        return dynamic_cast<T*>(Ostra::ScreenManager::peekTop());
    }

    static unsigned topName()
    {
        Ostra::GameScreen* screen = Ostra::ScreenManager::peekTop();
        return screen ? screen->mName : 0;
    }

    // Column 0 of the first row of `sql` as text; "<none>" without a row.
    static std::string value(std::string const& sql)
    {
        Ostra::DatabaseIterator it(Kessel::DB::kSaveDatabaseKey, sql);
        return it.next() ? it.getStringAtIndex(0) : "<none>";
    }

    static void exec(std::string const& sql)
    {
        ASSERT_TRUE(Ostra::DatabaseManager::queryDatabase(Kessel::DB::kSaveDatabaseKey, sql)) << sql;
    }

    // A widget's push as the widget manager reports it.
    template <typename S>
    static void press(S* screen, int widgetId)
    {
        Ostra::Widget::WidgetActionRet ret;
        screen->handleEvent(widgetId, ret, screen->mWidgetManager->getWidget(widgetId));
    }

    Heard heard;
    std::vector<unsigned> fades;

private:
    Kessel::DeruzEzuvScreenLoader mLoader;
    std::unique_ptr<KesselTest::SeededDatabase> mDatabase;
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSavedFactories;
    Platform::AudioOutput mOutput = Platform::AudioOutput::Manual;
    Ostra::Vector2 mSavedSize;
    int mSeverity = 0;
};

}  // namespace KesselMenus
