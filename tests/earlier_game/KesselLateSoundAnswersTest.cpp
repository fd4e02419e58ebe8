// The sounds the earlier game's world and its goal rules ask for when their
// files answer later (a source that reads on another thread, a download):
// answers to a world that still lives land in it, and answers to one deleted
// meanwhile are dropped instead of calling into freed memory (the sanitizers
// of the test build catch such a call).
#include "earlier_game/world/KesselGameState.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"

#include "DeferredFileSource.h"
#include "KesselWorldSoundFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class KesselLateSoundAnswersTest : public KesselTest::WorldSoundFixture {
protected:
    void SetUp() override
    {
        WorldSoundFixture::SetUp();
        // Every group the world and the goal rules ask for; the goal rules'
        // fill loop (20) and drip (21) as well.
        std::string body;
        for (int group : loopGroups()) {
            body += "<Group id=\"" + std::to_string(group) + "\" loop=\"true\"><Sound filename=\"/Audio/loop.wav\"/></Group>";
        }
        body += "<Group id=\"20\" loop=\"true\"><Sound filename=\"/Audio/loop.wav\"/></Group>";
        body += "<Group id=\"21\"><Sound filename=\"/Audio/tone.wav\"/></Group>";
        mDir.write("Data/latesounds.xml", "<?xml version=\"1.0\"?>\n<SoundList>" + body + "</SoundList>");
        std::string list = "/Data/latesounds.xml";
        Ostra::SoundManager::getInstancePtr()->init(list, 16000);
        // From here on every read waits for the test to pump it.
        mSource = std::make_unique<OstraTest::DeferredFileSource>(mDir.path());
        Ostra::FileManager::getInstancePtr()->addFileHandler(0, mSource.get());
    }
    void TearDown() override
    {
        world.reset();
        Ostra::SoundManager::teardown();
        Ostra::FileManager::resetForTests();
        mSource.reset();
        WorldSoundFixture::TearDown();
    }

    std::unique_ptr<OstraTest::DeferredFileSource> mSource;
};

TEST_F(KesselLateSoundAnswersTest, AnswersAfterTheRequesterIsDeletedAreDropped)
{
    for (bool const deleteFirst : {false, true}) {
        SCOPED_TRACE(deleteFirst ? "deleted before the answers" : "alive at the answers");
        // Nothing decoded is left over from the case before: every sound is read again.
        Ostra::SoundManager::getInstancePtr()->optimize(true);

        // The world asks for its sounds as it is made.
        world = std::make_unique<Kessel::World>(0.8f, 90);
        // Its goal rules, set up for a hero's level, ask for the drip and the fill loop.
        Kessel::GameState* const state = world->mGameState;
        state->init(Kessel::GameState::SP_MUDLIN, {}, {});
        ASSERT_GT(mSource->pending(), 0u);
        EXPECT_EQ(mSource->readCount("/Audio/loop.wav") + mSource->readCount("/Audio/tone.wav"),
                  int(mSource->pending()));

        if (deleteFirst) {
            world.reset();
        }
        mSource->pumpAll();
        if (!deleteFirst) {
            EXPECT_NE(world->mDigSound.get(), nullptr);
            EXPECT_NE(world->mYSwitchSound.get(), nullptr);
            EXPECT_NE(state->mFillSound.get(), nullptr);
            EXPECT_NE(state->mDripSound.get(), nullptr);
        }
        world.reset();
        mSource->reads.clear();
    }
}

}  // namespace
