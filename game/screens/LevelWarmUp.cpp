#include "game/screens/LevelWarmUp.h"

#include "game/objects/InteractiveObject.h"
#include "game/screens/Screen_Game.h"
#include "game/world/Fluids.h"
#include "game/world/World.h"

#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/Logger.h"

#include <chrono>
#include <cstdlib>
#include <memory>

namespace Tarrow {

namespace {

// The C library's random sequence set aside for the object's lifetime: calls
// of rand() meanwhile draw from a sequence of their own, and the game's
// sequence then goes on exactly where it stood.
class RandomSequenceSetAside {
public:
    RandomSequenceSetAside() : mPrevious(initstate(1u, mState, sizeof(mState))) {}
    ~RandomSequenceSetAside() { setstate(mPrevious); }
    RandomSequenceSetAside(RandomSequenceSetAside const&) = delete;
    RandomSequenceSetAside& operator=(RandomSequenceSetAside const&) = delete;

private:
    char mState[128];  // the size of the C library's own state
    char* mPrevious;
};

// The phases that levels built or drawn one after the other carry on from
// each other (the water's wobble, the vacuums' turns), kept for the object's
// lifetime.
class SharedPhasesKept {
public:
    SharedPhasesKept()
        : mRefraction(Fluids::sRefractionPhase), mVacuumOcclusion(InteractiveObject::sVacuumOcclusionPhase)
    {
    }
    ~SharedPhasesKept()
    {
        Fluids::sRefractionPhase = mRefraction;
        InteractiveObject::sVacuumOcclusionPhase = mVacuumOcclusion;
    }
    SharedPhasesKept(SharedPhasesKept const&) = delete;
    SharedPhasesKept& operator=(SharedPhasesKept const&) = delete;

private:
    float mRefraction;
    int mVacuumOcclusion;
};

}  // namespace

bool LevelWarmUp::drawAhead(std::string const& levelPath)
{
    // A world must not go while a source still owes it an answer, and answers
    // coming later would draw from the game's random sequence.
    if (!Ostra::FileManager::getInstancePtr()->everySourceAnswersAtOnce()) {
        return false;
    }
    auto const started = std::chrono::steady_clock::now();
    RandomSequenceSetAside const aside;
    SharedPhasesKept const phases;
    std::unique_ptr<World> world(Screen_Game::newPlayWorld());
    world->mWithoutHero = true;
    world->loadLevel(levelPath, Ostra::SharedPtr<Ostra::Callback>());
    if (!world->loadDone() || world->loadFailed()) {
        return false;
    }
    Ostra::AABB const& bounds = world->mLevelBounds;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const centre = (bounds.Min + bounds.Max) * 0.5f;
    float const height = bounds.Max.Y - bounds.Min.Y;
    Ostra::Vector2 const view(screen.Y > 0.0f ? height * screen.X / screen.Y : height, height);

    Ostra::SpriteBatch batch;
    Ostra::SpriteBatch::setCameraProjectionMatrix(centre, view);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, -0.11f);
    batch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    world->draw(&batch, centre, view, World::DF_TERRAIN | World::DF_FLUIDS | World::DF_OBJECTS);
    batch.flush();
    world.reset();
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "level '%s' drawn ahead in %.0f ms\n", levelPath.c_str(),
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    return true;
}

}  // namespace Tarrow
