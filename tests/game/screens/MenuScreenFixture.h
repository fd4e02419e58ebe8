// Shared by the title, backdrop and hand-over screen tests: the real content
// tree as the only content source, a save database seeded from it, the
// English text table, the game's screen factory, an offscreen GL context
// (layouts load textures), an audio kit that mixes only when told, and every
// engine singleton the screens touch put back between tests.
#pragma once

#include "../progress/SaveDatabaseFixture.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenLoader.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/PlatformManager.h"
#include "Platform/AudioKit.h"
#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace MenuTest {

class MenuScreenTest : public ProgressTest::SaveDatabaseTest {
protected:
    static void SetUpTestSuite() { sContext = Platform::createOffscreenContext(64, 64); }
    static void TearDownTestSuite() { sContext.reset(); }

    void SetUp() override
    {
        if (!sContext) {
            GTEST_SKIP() << "no offscreen GL context on this machine";
        }
        sContext->makeCurrent();
        Ostra::GraphicsGL::resetState();
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        mSavedSize = Ostra::ScreenCoord::sScreenSize;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
        Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
        mSavedDevice = platform->mDeviceType;
        mSavedFlags = platform->mPlatformFlags;
        mSavedMemory = platform->mMemoryLevel;
        mAudioOutput = Platform::AudioSystem::getDefaultOutput();
        Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);

        SaveDatabaseTest::SetUp();
        resetEngine();
        openSeededDatabase();
        std::vector<Ostra::Language> english{Ostra::LANGUAGE_ENGLISH_NTSC};
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", english);
        Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
        fonts->mFontTexturePath = "/Tarrow/Fonts/";
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
        Tarrow::ScreenLoader::install();
        mLog.reset(new ProgressTest::MessageLog());
    }

    void TearDown() override
    {
        if (!sContext) {
            return;
        }
        mLog.reset();
        resetEngine();
        SaveDatabaseTest::TearDown();
        Platform::AudioSystem::setDefaultOutput(mAudioOutput);
        Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
        platform->mDeviceType = mSavedDevice;
        platform->mPlatformFlags = mSavedFlags;
        platform->mMemoryLevel = mSavedMemory;
        Ostra::ScreenCoord::sScreenSize = mSavedSize;
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    static void resetEngine()
    {
        Tarrow::NotificationSingleton::resetForTests();
        Tarrow::GameSettings::releaseFluidTextures();
        Ostra::ScreenManager::resetForTests();
        Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(1000);
        Ostra::SoundManager::teardown();
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
    }

    // One frame of the screen stack.
    static void frame(float dt = 1.0f / 60.0f) { Ostra::ScreenManager::update(dt); }
    static void frames(int count, float dt = 1.0f / 60.0f)
    {
        for (int i = 0; i < count; ++i) {
            frame(dt);
        }
    }

    // How many messages with `id` were sent since the log was (re)made.
    int sent(int id) const
    {
        int count = 0;
        for (int each : mLog->ids) {
            count += each == id ? 1 : 0;
        }
        return count;
    }
    // The properties of the last message `id`; empty when none was sent.
    Ostra::PropertyList lastSent(int id) const
    {
        for (size_t i = mLog->ids.size(); i-- > 0;) {
            if (mLog->ids[i] == id) {
                return mLog->properties[i];
            }
        }
        return Ostra::PropertyList();
    }
    void clearLog() { mLog.reset(new ProgressTest::MessageLog()); }

    // Screen numbers queued for a push, in order.
    static std::vector<unsigned> queuedPushes()
    {
        std::vector<unsigned> names;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH) {
                names.push_back(op.screenName);
            }
        }
        return names;
    }
    // The properties of the last queued push of `name`.
    static Ostra::PropertyList queuedProperties(unsigned name)
    {
        Ostra::PropertyList found;
        for (auto const& op : Ostra::ScreenManager::mPrepList) {
            if (op.operation == Ostra::ScreenManager::SO_PUSH && op.screenName == name) {
                found = op.properties;
            }
        }
        return found;
    }

    static inline std::unique_ptr<Platform::GLContext> sContext;
    std::unique_ptr<ProgressTest::MessageLog> mLog;
    Ostra::Vector2 mSavedSize;
    int mSeverity = 0;
    int mSavedDevice = 0;
    int mSavedFlags = 0;
    int mSavedMemory = 0;
    Platform::AudioOutput mAudioOutput = Platform::AudioOutput::Automatic;
};

}  // namespace MenuTest
