// A shipped level drawn ahead (the main menu does it once during its first
// load): it is built and drawn, and afterwards the random sequence, the phases
// levels carry on from each other, the shared hero actor and GL's state are as
// they were. A level that cannot be built is not drawn and changes nothing;
// while a file source may answer later, no level is built at all.
#include "../../Ostra/Graphics/GLTestFixture.h"

#include "game/objects/InteractiveObject.h"
#include "game/progress/GameSettings.h"
#include "game/screens/LevelWarmUp.h"
#include "game/screens/Screen_Game.h"
#include "game/world/Fluids.h"
#include "game/world/World.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

using Tarrow::Fluids;
using Tarrow::InteractiveObject;
using Tarrow::LevelWarmUp;

int const kHeroActorId = 1000;

class LevelWarmUpTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::ValueTweaker::resetForTests();
        Ostra::CurveManager::resetForTests();
        Tarrow::GameSettings::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content",
                                                                           2);
        // Render targets, refraction and all: the fluids' whole way of drawing.
        mSavedMemory = Ostra::PlatformManager::getInstancePtr()->mMemoryLevel;
        Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = 1024;
        mSavedRefraction = Fluids::sRefractionPhase;
        mSavedOcclusion = InteractiveObject::sVacuumOcclusionPhase;
    }

    void TearDown() override
    {
        if (!IsSkipped()) {
            Fluids::sRefractionPhase = mSavedRefraction;
            InteractiveObject::sVacuumOcclusionPhase = mSavedOcclusion;
            Ostra::PlatformManager::getInstancePtr()->mMemoryLevel = mSavedMemory;
            Ostra::CurveManager::resetForTests();
            Ostra::ValueTweaker::resetForTests();
            Tarrow::GameSettings::resetForTests();
        }
        GLDrawingTest::TearDown();
    }

    // The next `count` numbers of the random sequence seeded with `seed`.
    static std::vector<int> sequence(unsigned seed, int count)
    {
        std::srand(seed);
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i) {
            numbers.push_back(std::rand());
        }
        return numbers;
    }

    static std::vector<int> next(int count)
    {
        std::vector<int> numbers;
        for (int i = 0; i < count; ++i) {
            numbers.push_back(std::rand());
        }
        return numbers;
    }

    int mSavedMemory = 0;
    float mSavedRefraction = 0.0f;
    int mSavedOcclusion = 0;
};

TEST_F(LevelWarmUpTest, ALevelDrawnAheadLeavesTheRandomSequenceThePhasesTheHeroAndGLAsTheyWere)
{
    // mirror_04 holds water and a vacuum: built and drawn in the open, it
    // draws random numbers and moves both phases.
    std::string const level = "/Tarrow/Levels/mirror_04.png";
    {
        std::vector<int> const untouched = sequence(5, 4);
        std::srand(5);
        Fluids::sRefractionPhase = 0.25f;
        InteractiveObject::sVacuumOcclusionPhase = 1;
        std::unique_ptr<Tarrow::World> world(Tarrow::Screen_Game::newPlayWorld());
        world->mWithoutHero = true;
        world->loadLevel(level, Ostra::SharedPtr<Ostra::Callback>());
        ASSERT_FALSE(world->loadFailed()) << world->loadFailure();
        Ostra::SpriteBatch batch;
        batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        world->draw(&batch, Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(64.0f, 96.0f),
                    Tarrow::World::DF_TERRAIN | Tarrow::World::DF_FLUIDS | Tarrow::World::DF_OBJECTS);
        batch.flush();
        std::vector<int> const after = next(4);
        EXPECT_NE(after, untouched) << "building the level draws random numbers";
        EXPECT_NE(Fluids::sRefractionPhase, 0.25f);
        EXPECT_NE(InteractiveObject::sVacuumOcclusionPhase, 1);
    }
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ZERO);
    clear(Ostra::Color(0, 0, 0, 255));

    std::vector<int> const expected = sequence(11, 4);
    std::srand(11);
    Fluids::sRefractionPhase = 0.25f;
    InteractiveObject::sVacuumOcclusionPhase = 1;
    ASSERT_EQ(Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kHeroActorId), nullptr);
    GLint depthBefore = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthBefore);

    EXPECT_TRUE(LevelWarmUp::drawAhead(level));

    EXPECT_EQ(next(4), expected);
    EXPECT_EQ(Fluids::sRefractionPhase, 0.25f);
    EXPECT_EQ(InteractiveObject::sVacuumOcclusionPhase, 1);
    EXPECT_EQ(Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kHeroActorId), nullptr)
        << "the shared hero is neither made nor placed";
    expectTextureUnitsAsRecorded();
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLint depthAfter = 0;
    glGetIntegerv(GL_MODELVIEW_STACK_DEPTH, &depthAfter);
    EXPECT_EQ(depthAfter, depthBefore);
    GLint framebuffer = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &framebuffer);
    EXPECT_EQ(static_cast<GLuint>(framebuffer), sContext->screenFramebuffer()) << "drawn where the caller draws";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A source that would answer later (the developer's cloud folder): it is
// never asked, since the world it answered would be gone by then.
class LateSource : public Ostra::FileHandler {
public:
    void fileExists(std::string const& name, Ostra::SharedPtr<Ostra::Callback>, Ostra::PropertyList const&) override
    {
        asked.push_back(name);
    }
    void readFile(std::string const& name, Ostra::SharedPtr<Ostra::Callback>, Ostra::PropertyList const&) override
    {
        asked.push_back(name);
    }
    std::string getName() override { return "LATE"; }
    bool answersAtOnce() const override { return false; }
    std::vector<std::string> asked;
};

TEST_F(LevelWarmUpTest, WhileASourceMayAnswerLaterNoLevelIsBuilt)
{
    LateSource late;
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, &late);
    EXPECT_FALSE(LevelWarmUp::drawAhead("/Tarrow/Levels/springs_01.png"));
    Ostra::FileManager::getInstancePtr()->removeFileHandler(&late);
    EXPECT_TRUE(late.asked.empty());
}

TEST_F(LevelWarmUpTest, ALevelThatCannotBeBuiltIsNotDrawnAndChangesNothing)
{
    std::vector<int> const expected = sequence(23, 4);
    std::srand(23);
    Fluids::sRefractionPhase = 0.5f;
    InteractiveObject::sVacuumOcclusionPhase = 2;

    EXPECT_FALSE(LevelWarmUp::drawAhead("/Tarrow/Levels/no_such_level.png"));

    EXPECT_EQ(next(4), expected);
    EXPECT_EQ(Fluids::sRefractionPhase, 0.5f);
    EXPECT_EQ(InteractiveObject::sVacuumOcclusionPhase, 2);
}

}  // namespace
