// The running level of the earlier game: the per-frame work around the fixed
// steps (preUpdate, postUpdate) and the fixed step itself: fluids, particles
// against the material grid, objects against particles, freezing, object
// updates with dead-object removal, the effect sets and the goal rules.
//
// Removals found while a list is walked are collected and applied after the
// walk, so no walk sees a shifted list; a particle removed during the grid
// pass leaves a dead slot that the pass skips.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"
#include "earlier_game/world/KesselWorldEffects.h"

#include "earlier_game/objects/KesselAngles.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;

namespace {

constexpr float kEffectGravity = 10.0f;
// Seconds that must pass without water leaving over a side before update clears both side exit
// counts. Each sideways water exit sets mSideExitTimer back to 0, so the counts cover one spell of
// losses with gaps shorter than this.
constexpr float kSideExitWindow = 3.0f;

// Boxes that just touch count as meeting, since only a strict gap on one axis separates them:
// a.Max.X 5 against b.Min.X 5 still gives true. It serves as the cheap test before the exact
// intersects call.
bool boxesMeet(Ostra::AABB const& a, Ostra::AABB const& b)
{
    return !(a.Max.X < b.Min.X || a.Min.X > b.Max.X || a.Max.Y < b.Min.Y || a.Min.Y > b.Max.Y);
}

// The borders belong to the box. This fits the strict exit tests of the grid pass: a particle
// exactly on mBounds has not left and still gets its grid lookup.
bool insideBox(Ostra::AABB const& box, Ostra::Vector2 const& p)
{
    return p.X >= box.Min.X && p.X <= box.Max.X && p.Y >= box.Min.Y && p.Y <= box.Max.Y;
}

float dot(Ostra::Vector2 const& a, Ostra::Vector2 const& b)
{
    return a.X * b.X + a.Y * b.Y;
}

// Every live particle of `set` with the gravity flag falls by `g` (units per second squared).
void addEffectGravity(Ostra::ParticleSet* set, float g)
{
    int const last = set->getLastIndexToVisit();
    for (int i = 0; i <= last; ++i) {
        Ostra::Particle& p = set->mParticles[static_cast<size_t>(i)];
        if (p.mAlive && p.mFlag) {
            // Scaling by mass turns the acceleration g into a force, so light and heavy sprites
            // get the same pull. update calls this after updateParticles, so the force is there
            // for the following update of the set.
            p.mForce.Y -= g * p.mMass;
        }
    }
}

}  // namespace

// ---- effect helpers ---------------------------------------------------------------------------

float World::_randomBetween(float low, float high)
{
    return WorldEffects::range(low, high);
}

// Spins are given in degrees per step and handed to the effect sets in
// radians, as every other spawner of the world does.
float World::_randomSpin(int base, int spread)
{
    // The max keeps the modulus from being zero. With base 30 and spread 30, a non-negative draw
    // gives 30 to 59 whole degrees, and the sign then picks the sense of rotation.
    float const degrees = static_cast<float>(base + effectRand() % std::max(1, spread));
    return WorldEffects::randomSign() * degrees * kRadiansPerDegree;
}

// Spawns a square sprite. Callers pass previous equal to pos for one without starting motion, and
// pos minus a step for one that should move by that step.
int World::_spawnEffect(Ostra::ParticleSet* set, float mass, Ostra::Vector2 const& pos, Ostra::Vector2 const& previous,
                        float angle, float size, float lifetime, float spin, int texture, bool gravity)
{
    return WorldEffects::spawn(set, mass, pos, previous, angle, Ostra::Vector2(size, size), lifetime, spin, texture,
                               gravity);
}

// ---- per frame --------------------------------------------------------------------------------

// After the graphics context was lost every GL name the level held is gone:
// the block buffers are made anew (the old names are never deleted), the
// meshes refilled from the grid, and the fluids make their own buffers and
// render targets again.
void World::recreateGraphicsContext()
{
    // The buffers must exist again before the rebuild fills them from the grid, so this call comes
    // first.
    _initializeMaterialVBOs();
    rebuildPolygonsForGrid();
    if (mFluids) {
        mFluids->recreateGraphicsContext();
    }
}

// The redraw flags are cleared before the touches are replayed. A block flagged by a touch or by
// one of the fixed steps that follow is therefore still flagged when postUpdate builds the
// polygons.
void World::preUpdate(float /*frameDt*/)
{
    if (mFluids) {
        mFluids->updatePerFrame();
    }
    if (mBlockRedrawFlags) {
        for (int i = 0; i < mBlockRedrawFlags->getCount(); ++i) {
            (*mBlockRedrawFlags)[i] = 0;
        }
    }
    _replayTouchEvents();
}

void World::postUpdate(float frameDt)
{
    _finishRoomCharacter();
    if (mCharacter) {
        mCharacter->update(frameDt);
    }
    // Ribbons wave by sin(15 a) of their remaining life a; the ribbons of the
    // step curl with a growing turn once past their half-life.
    auto advanceRibbons = [frameDt, this](Ostra::RibbonParticleSet<10>* set, bool curl) {
        if (set == nullptr) {
            return;
        }
        set->updateParticles(frameDt);
        if (set->mLiveCount == 0) {
            return;
        }
        // The turn rates lie beside the particles, one per slot, and grow with the set; new
        // entries start at 0. Only the curling set uses them, so the fan ribbons must not index
        // this array.
        if (curl && mRibbonTurnRates.size() < set->mParticles.size()) {
            mRibbonTurnRates.resize(set->mParticles.size(), 0.0f);
        }
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            auto& p = set->mParticles[static_cast<size_t>(i)];
            // Shifts from the tail end down so that each point is copied before it is overwritten.
            // Afterwards entry 0 takes the current position and entry 9 is the oldest.
            for (int k = 9; k > 0; --k) {
                p.mTrail[k] = p.mTrail[k - 1];
            }
            p.mTrail[0] = p.mPosition;
            float const a = p.mLifetime;
            float angle = std::sin(15.0f * a) * 0.035f;
            if (curl) {
                float& rate = mRibbonTurnRates[static_cast<size_t>(i)];
                float const half = p.mTotalLifetime * 0.5f;
                // The remaining life counts down, so this holds in the one frame that crosses the
                // half-life. With half 1.0 and a frame of 0.1, a = 0.95 passes (0.95 <= 1.0 <
                // 1.05), while a = 0.85 in the next frame fails because 1.0 is not below 0.95.
                if (a <= half && half < a + frameDt) {
                    rate = _randomBetween(0.15f, 0.225f);
                    // mCounter picks the curl: 0 turns the negative way, 1 stays straight because
                    // a rate of 0 survives the later multiplication, and other values turn the
                    // positive way.
                    if (p.mCounter == 1) {
                        rate = 0.0f;
                    } else if (p.mCounter == 0) {
                        rate = -rate;
                    }
                }
                if (!(a > half)) {
                    // The rate grows by 17.5 percent per frame, beginning in the crossing frame
                    // itself: a draw of 0.2 turns the ribbon by 0.235 radians, then by about
                    // 0.276. It replaces the sine wave instead of adding to it.
                    rate *= 1.175f;
                    angle = rate;
                }
            }
            // Velocity is held as the difference between position and old position. Rotating that
            // difference and moving only the old position changes the heading, while the current
            // position and the speed stay as they are.
            Ostra::Vector2 const v = p.mPosition - p.mOldPosition;
            float const c = std::cos(angle);
            float const s = std::sin(angle);
            Ostra::Vector2 const turned(v.X * c - v.Y * s, v.X * s + v.Y * c);
            p.mOldPosition = p.mPosition - turned;
        }
    };
    advanceRibbons(mRibbons, true);
    advanceRibbons(mFanRibbons, false);
    mLastFrameDt = frameDt;
    // The meshes are built here once per frame, after the fixed steps, so several steps that
    // change the same block cost one rebuild.
    if (mGrid && mMaterialGrid) {
        createPolygonsForGrid();
    }
}

// ---- the fixed step ---------------------------------------------------------------------------

void World::update(float dt)
{
    if (mQuorrelLevel) {
        mQuorrelMusicTimer += dt;
        if (mQuorrelMusicTimer > 7.5f) {
            Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(6, false);
        }
    }
    mElapsedTime += dt;

    if (mFluids) {
        // The fluids advance in slices of exactly PhysicsUpdateRate, whatever dt is. A dt of two
        // and a half slices runs two and leaves half a slice for the next call, so a call may also
        // run none.
        mStepAccumulator += dt;
        while (mStepAccumulator >= PhysicsUpdateRate) {
            mStepAccumulator -= PhysicsUpdateRate;
            _exchangeWithReactions();
            mFluids->update(PhysicsUpdateRate);
            _exchangeWithReactions();
        }
        if (mGrid && mMaterialGrid) {
            // Collisions come second in each pass, so a pass ends with particles pushed out of the
            // terrain after the constraints were applied. Both passes run even when no fluid slice
            // was due, so effects counted in the grid pass, such as lava heat, can advance twice
            // per call.
            for (int pass = 0; pass < 2; ++pass) {
                mFluids->applyParticleConstraints();
                _resolveParticleCollisions();
            }
            _resolveObjectCollisions();
            _freezeFluids();
        }
    }

    // Objects may die in their own update; they go after every object ran.
    std::vector<InteractiveObject*> const objects = mObjects;
    // The walk uses a copy, so an update may add to mObjects without disturbing it; the new object
    // gets its first update in the next step. The copied pointers must stay valid throughout, so
    // an object ends itself by setting mDead, and deletion waits for _removeDeadObjects.
    for (InteractiveObject* object : objects) {
        if (!object->mLoadFailed) {
            object->update(dt);
        }
    }
    _removeDeadObjects();

    // A scale of zero or less counts as normal speed, which also keeps the divisions below from
    // dividing by zero. At a scale of 0.5, a dt of 0.01 advances mEffectParticles by 0.02, whereas
    // the other two sets take dt unchanged and slow down with the game.
    float const timeScale = mTimeScale > 0.0f ? mTimeScale : 1.0f;
    if (mEffectParticles) {
        // The effects keep real-time speed in slow motion.
        mEffectParticles->updateParticles(dt / timeScale);
        addEffectGravity(mEffectParticles, kEffectGravity / timeScale);
    }
    if (mTopParticles) {
        mTopParticles->updateParticles(dt);
        addEffectGravity(mTopParticles, kEffectGravity);
    }
    if (mRefractionParticles) {
        mRefractionParticles->updateParticles(dt);
    }

    // The grid pass above may just have set this timer to 0, so it measures the time since the
    // latest sideways water exit. The same timer also decides how many removal splashes are drawn.
    mSideExitTimer += dt;
    if (mSideExitTimer >= kSideExitWindow) {
        mRightExitCount = 0;
        mLeftExitCount = 0;
    }

    updateAlgaeDots(dt);
    updateAmbientEffects(dt);
    updateLoopedSounds(dt);

    mStepClock += dt;
    if (mGameState) {
        mGameState->update(dt);
    }
}

// Collects the dead objects first, then drops each reference to one (parent, children, touches,
// handler lists, names, object list) before deleting it. A new place that stores object pointers
// must be cleared here too, or it would keep a dangling pointer. Objects go in reverse list order.
void World::_removeDeadObjects()
{
    std::vector<InteractiveObject*> dead;
    for (InteractiveObject* object : mObjects) {
        if (object->mDead) {
            dead.push_back(object);
        }
    }
    for (auto it = dead.rbegin(); it != dead.rend(); ++it) {
        InteractiveObject* object = *it;
        if (Ostra::PCSNode* parent = object->getParent()) {
            parent->removeChild(object);
        }
        // Children that are objects of the level are detached, not deleted: they stay in mObjects
        // and lose their link to the parent that is about to go.
        for (InteractiveObject* other : mObjects) {
            if (other != object && other->getParent() == object) {
                object->removeChild(other);
            }
        }
        // The touch keeps its entry and merely loses its owner, so later events of that touch
        // still find an entry but no deleted object.
        for (auto& entry : mTouchOwners) {
            if (entry.second.object == object) {
                entry.second = TouchOwner();
            }
        }
        // The report handlers' lists, the bobbers and the goal spouts forget it.
        _forgetObject(object);
        // The loop header has no increment because erase invalidates the current iterator and
        // returns the next one. The walk goes through the whole map, so an object registered under
        // several names loses them all.
        for (auto name = mObjectNames.begin(); name != mObjectNames.end();) {
            name = name->second == object ? mObjectNames.erase(name) : std::next(name);
        }
        mObjects.erase(std::remove(mObjects.begin(), mObjects.end(), object), mObjects.end());
        delete object;
    }
}

// Reports the achievement when the chosen level is being played with exactly one cut, outside the
// ST_GRUMBO storyline; no cut or two cuts do not count. mConfidenceReported stops repeated calls
// from reporting it again.
void World::checkOneTimeAchievements()
{
    if (GameSettings::currentStoryline == ST_GRUMBO || mConfidenceReported || mCutCount != 1) {
        return;
    }
    if (GameSettings::currentLevelPackIndex == SINGLECUT_ACHIEVEMENT_LEVEL_PACK_INDEX &&
        GameSettings::currentLevelIndex == SINGLECUT_ACHIEVEMENT_LEVEL_INDEX) {
        Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_CONFIDENCE", 100.0f, true);
        mConfidenceReported = true;
    }
}

// ---- particles against the material grid ------------------------------------------------------

void World::_resolveParticleCollisions()
{
    // Each live particle passes through the numbered stages in order, and a stage that decides its
    // fate ends its turn with continue. Leaving the level must come first, because the later
    // stages look up a grid cell and need a position inside the bounds.
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // On such a level every fluid can be lost through the bottom and the top; elsewhere steam
    // survives below the level and the other fluids survive above it.
    bool const bonusLevel = mTiltEnabled && !mQuorrelLevel;

    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
        if (set == nullptr || set->mLiveCount == 0) {
            continue;
        }
        FluidDescription const& desc = mFluids->mFluidList[static_cast<size_t>(f)].description;
        // Read before the walk, so a particle added to this set beyond that index during the walk
        // waits for the next pass.
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& P = set->mParticles[static_cast<size_t>(i)];
            if (!P.mAlive) {
                continue;
            }
            ParticleDescription const handle = mFluids->handle(f, i);
            // A copy, whereas P refers to the slot itself. Once the particle is removed or
            // converted, the slot no longer stands for it, so the effects below are placed with p
            // and not with P.
            Ostra::Vector2 const p = P.mPosition;

            // 1. Leaving the level.
            bool removed = false;
            Ostra::Vector2 splash;
            // The sides are tested before bottom and top, so a particle past a corner counts as a
            // sideways exit. Any fluid is removed at the sides, but only water raises the counts
            // and marks water as lost.
            if (p.X > mBounds.Max.X || p.X < mBounds.Min.X) {
                bool const right = p.X > mBounds.Max.X;
                if (f == FT_WATER) {
                    mSideExitTimer = 0.0f;
                    (right ? mRightExitCount : mLeftExitCount) += 1;
                    mWaterLost = true;
                }
                removed = true;
                splash = right ? Ostra::Vector2(-3.5f, 1.5f) : Ostra::Vector2(3.5f, 1.5f);
            } else if (p.Y < mBounds.Min.Y) {
                if (f == FT_WATER) {
                    mWaterLost = true;
                }
                removed = f != FT_STEAM || bonusLevel;
                splash = Ostra::Vector2(0.0f, 3.5f);
            } else if (p.Y > mBounds.Max.Y) {
                // Other fluids above the top are kept, so they can fall back in. Steam, or any
                // fluid on a bonus level, goes at once when mCullAboveTop is set and otherwise
                // only above mTopCullHeight.
                if (f == FT_STEAM || bonusLevel) {
                    removed = mCullAboveTop || p.Y > mTopCullHeight;
                }
                splash = Ostra::Vector2(0.0f, -3.5f);
            }
            if (removed) {
                mFluids->removeParticle(handle);
                // Thins the splashes during heavy losses. Water leaving sideways has just set the
                // timer to 0, so it depends on the one-in-three draw; once the timer has passed
                // one second, each removal shows a splash.
                if (effectRand() % 3 == 0 || mSideExitTimer > 1.0f) {
                    Ostra::Vector2 const at =
                        p + splash + Ostra::Vector2(_randomBetween(-3.0f, 3.0f), _randomBetween(-3.0f, 3.0f));
                    _spawnEffect(mEffectParticles, 1.0f, at, at, _randomBetween(150.0f, 190.0f), 5.0f,
                                 _randomBetween(0.4f, 0.6f), 0.0f, 31, false);
                }
                continue;
            }
            // Particles that are outside but kept, such as steam below the level, stop here
            // because their position has no cell in the grid.
            if (!insideBox(mBounds, p)) {
                continue;
            }

            GridCell const cell = mGrid->getCellForPos(p);
            MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);

            // 2. Coal.
            if (info.material == MT_COAL) {
                // One lava particle burns away one coal cell and is used up with it. Other fluids
                // except steam turn into steam and leave the coal standing, and steam passes
                // through unchanged. All three end the turn, so coal does not reach the terrain
                // stage.
                if (f == FT_LAVA) {
                    mFluids->removeParticle(handle);
                    _removeCell(cell);
                    _spawnEffect(mEffectParticles, 1.0f, p, p, _randomBetween(0.0f, 360.0f), _randomBetween(0.0f, 2.0f),
                                 _randomBetween(0.6f, 0.7f), _randomSpin(30, 30), 17 + effectRand() % 6, true);
                    float const rise = _randomBetween(0.15f, 0.225f);
                    _spawnEffect(mEffectParticles, 1.0f, p, p - Ostra::Vector2(0.0f, rise), _randomBetween(0.0f, 360.0f),
                                 _randomBetween(0.0f, 2.0f), _randomBetween(0.6f, 0.7f), _randomSpin(30, 30),
                                 25 + effectRand() % 3, true);
                } else if (f != FT_STEAM) {
                    mFluids->changeParticleToFluidTypeWithDamping(FT_STEAM, handle, 0.01f);
                    mHissTimer = 0.3f;
                    Ostra::Vector2 const motion(_randomBetween(-0.15f, 0.15f), 0.2f);
                    _spawnEffect(mEffectParticles, 1.0f, p, p - motion, _randomBetween(0.0f, 360.0f),
                                 _randomBetween(3.0f, 6.0f), _randomBetween(0.75f, 1.0f), _randomSpin(210, 45),
                                 25 + effectRand() % 3, true);
                }
                continue;
            }

            // 3. Algae, unless this fluid meets algae as terrain.
            if (info.material == MT_ALGAE && (desc.collisionLayers & CL_ALGAE) == 0) {
                _flagCellForRedraw(cell);
                if (f == FT_STEAM) {
                    continue;
                }
                mFluids->removeParticle(handle);
                // Slot 2 is used for lava, 1 for contaminated water and 0 for the other fluids. A
                // hit while the slot's value in mAlgaeSoundVolumes is still above 0 raises the
                // target by step; otherwise the target starts again at 1. Two quick lava hits thus
                // give 1.0 and then 1.05.
                auto algaeSound = [this](size_t k, float step, float timer) {
                    if (k < mAlgaeSoundVolumes.size() && k < mAlgaeSoundTargets.size()) {
                        mAlgaeSoundTargets[k] = mAlgaeSoundVolumes[k] > 0.0f ? mAlgaeSoundTargets[k] + step : 1.0f;
                        mAlgaeSoundVolumes[k] = timer;
                    }
                };
                if (f == FT_LAVA) {
                    // The cell must stop being algae before the search below, or that search would
                    // find this same cell as the nearest one. For the same reason each burnt
                    // neighbour is changed at once, so the next round finds another.
                    info.material = MT_ROCK_HIGHLIGHT;
                    mAlgaeDots.erase(cell);
                    for (int k = 0; k < ROCK_CELLS_PER_LAVA_VS_ALGAE; ++k) {
                        GridCell const near = _getClosestGridCell(cell, 7, MT_ALGAE);
                        int const dx = std::abs(near.x - cell.x);
                        int const dy = std::abs(near.y - cell.y);
                        // The search result is checked before use: a cell too far away or outside
                        // the grid means no algae was found near enough, and the grid must not be
                        // read there.
                        if (dx > 7 || dy > 7 || !_insideGrid(near)) {
                            continue;
                        }
                        MaterialInfo& burnt = mMaterialGrid->get(near.x, near.y);
                        if (burnt.material != MT_ALGAE) {
                            continue;
                        }
                        // Rock close to the hit gets the highlight material on both axes up to 2
                        // cells away: an offset of (2, 2) is highlighted, (2, 3) becomes plain
                        // rock.
                        burnt.material = (dx <= 2 && dy <= 2) ? MT_ROCK_HIGHLIGHT : MT_ROCK;
                        _flagCellForRedraw(near);
                        mAlgaeDots.erase(near);
                    }
                    algaeSound(2, 0.05f, 1.0f);
                    mAlgaeBurned = true;
                    _spawnEffect(mEffectParticles, 1.0f, p, p, _randomBetween(0.0f, 360.0f), _randomBetween(0.0f, 2.0f),
                                 _randomBetween(0.6f, 0.7f), _randomSpin(30, 30), 24, true);
                    for (int k = 0; k < 2; ++k) {
                        float const rise = _randomBetween(0.15f, 0.225f);
                        _spawnEffect(mEffectParticles, 1.0f, p, p - Ostra::Vector2(0.0f, rise),
                                     _randomBetween(0.0f, 360.0f), _randomBetween(3.0f, 5.0f),
                                     _randomBetween(0.6f, 0.7f), _randomSpin(90, 90), 25 + effectRand() % 3, true);
                    }
                } else if (f == FT_CONTAMINATED_WATER) {
                    _removeCell(cell);
                    algaeSound(1, 0.001f, 0.25f);
                    _spawnEffect(mEffectParticles, 1.0f, p, p, _randomBetween(0.0f, 360.0f), _randomBetween(0.0f, 2.0f),
                                 _randomBetween(0.6f, 0.7f), _randomSpin(30, 30), 23, true);
                    float const rise = _randomBetween(0.15f, 0.225f);
                    _spawnEffect(mEffectParticles, 1.0f, p, p - Ostra::Vector2(0.0f, rise), _randomBetween(0.0f, 360.0f),
                                 _randomBetween(0.0f, 2.0f), _randomBetween(0.6f, 0.7f), _randomSpin(30, 30),
                                 25 + effectRand() % 3, true);
                } else {
                    // Each absorbed particle feeds the cell that it hit. At ALGAE_GROW_COUNT one
                    // new algae cell appears in the nearest empty cell; if none is found, the
                    // count still starts again at 0. Lava heat is added to this same counter.
                    info.reactionCounter = static_cast<uint8_t>(info.reactionCounter + 1);
                    if (info.reactionCounter >= ALGAE_GROW_COUNT) {
                        GridCell const grow = _getClosestGridCell(cell, GRID_NEAREST_SEARCH_MAX_RADIUS, MT_EMPTY);
                        if (_insideGrid(grow)) {
                            mMaterialGrid->get(grow.x, grow.y).material = MT_ALGAE;
                            _addAlgaeDot(grow);
                            _flagCellForRedraw(grow);
                        }
                        info.reactionCounter = 0;
                    }
                    algaeSound(0, 0.001f, 0.25f);
                    Ostra::Vector2 const motion(_randomBetween(-0.1f, 0.1f), _randomBetween(-0.1f, 0.1f));
                    _spawnEffect(mEffectParticles, 1.0f, p, p - motion, _randomBetween(0.0f, 360.0f),
                                 _randomBetween(0.5f, 1.0f), _randomBetween(0.9f, 1.1f), _randomSpin(30, 30), 30, true);
                }
                continue;
            }

            // 4. Terrain.
            if ((info.collisionStatus != CS_EDGE && info.collisionStatus != CS_SOLID) ||
                (info.collisionLayer & desc.collisionLayers) == 0) {
                continue;
            }
            // An edge cell supplies its own segment. A solid cell means that the particle is
            // already behind the surface, so its trail is followed back for a better one.
            MaterialInfo* against = &info;
            bool stopped = false;
            if (info.collisionStatus == CS_SOLID) {
                against = nullptr;
                GridCell examined = cell;
                // The search stops at the first trail point that lies in an empty or an edge cell.
                // If points 0 and 1 are in solid cells and point 2 is in an edge cell, the segment
                // of that edge cell is used.
                for (int k = 0; k < 4 && !stopped && against == nullptr; ++k) {
                    Ostra::Vector2 const t = P.mTrail[k];
                    examined = mGrid->getCellForPos(t);
                    MaterialInfo& trailInfo = mMaterialGrid->get(examined.x, examined.y);
                    if (trailInfo.collisionStatus == CS_EMPTY) {
                        P.mPosition = t;
                        // Setting both positions to the same point leaves the particle at rest
                        // there, and against stays null, so no push follows in this pass.
                        P.mOldPosition = t;
                        stopped = true;
                    } else if (trailInfo.collisionStatus == CS_EDGE) {
                        against = &trailInfo;
                    }
                }
                if (!stopped && against == nullptr) {
                    // Here all four trail points were solid, so examined is the cell of the last
                    // one. The stored edge is a single index counted row by row, negative for
                    // none: with 100 columns, 305 means x = 5, y = 3.
                    int const edge = mMaterialGrid->get(examined.x, examined.y).closestEdgeCell;
                    if (edge >= 0 && edge < cols * rows &&
                        particleDryness(P) < 1.0f - desc.dryingRate * PhysicsUpdateRate) {
                        against = &mMaterialGrid->get(edge % cols, edge / cols);
                    } else {
                        Ostra::Vector2 const t = P.mTrail[3];
                        // This must run before mPosition changes. The particle goes back to t but
                        // keeps the motion from t to where it was: with t at 10 and the position
                        // at 12, the old position becomes 8 and the velocity is still 2.
                        P.mOldPosition = t * 2.0f - P.mPosition;
                        P.mPosition = t;
                        against = &info;
                    }
                }
            }
            if (against != nullptr) {
                if (particleDryness(P) >= 1.0f) {
                    // Dry mud settles as terrain.
                    GridCell at = mGrid->getCellForPos(P.mPosition);
                    // The particle may lie in a filled cell, so an empty one is looked for on the
                    // way back towards its old position before the mud is placed.
                    if (mMaterialGrid->get(at.x, at.y).material != MT_EMPTY) {
                        at = _getClosestGridCellAlongPath(at, mGrid->getCellForPos(P.mOldPosition), MT_EMPTY);
                    }
                    _plopOntoGrid3x3(static_cast<MaterialType>(desc.settleMaterial), at.x, at.y);
                    ++mPlopCount;
                    mFluids->removeParticle(handle);
                } else {
                    Ostra::Vector2 const a = against->segmentStart;
                    Ostra::Vector2 const b = against->segmentEnd;
                    float const length = (b - a).length();
                    // The normal points to the left of the direction from a to b, so segments must
                    // be stored with the open side on that left: a = (0, 0), b = (2, 0) gives (0,
                    // 1) after division. A segment without length leaves it zero, and then the
                    // push below changes nothing.
                    Ostra::Vector2 n(a.Y - b.Y, b.X - a.X);
                    if (length > 1e-8f) {
                        n = n / length;
                    }
                    Ostra::Vector2 const q = P.mOldPosition;
                    // Signed distance from the segment's line, negative behind the surface. Any
                    // value below the radius is corrected to exactly the radius on the open side,
                    // so a particle at -0.3 moves out by 0.3 plus the radius.
                    float const d = dot(P.mPosition - a, n);
                    if (d < PARTICLE_COLLISION_RADIUS) {
                        Ostra::Vector2 const v = P.mPosition - q;
                        P.mPosition = P.mPosition - n * d + n * PARTICLE_COLLISION_RADIUS;
                        float const vn = dot(v, n);
                        // A particle already moving away keeps its whole velocity. Otherwise the
                        // velocity is mirrored and only a fifth of its normal part is kept, while
                        // the sliding part stays whole: with normal (0, 1), (3, -2) becomes (3,
                        // 0.4).
                        if (vn > 0.0f) {
                            P.mOldPosition = P.mPosition - v;
                        } else {
                            Ostra::Vector2 const r = v - n * (2.0f * vn);
                            Ostra::Vector2 const normal = n * dot(r, n);
                            Ostra::Vector2 const tangent = r - normal;
                            P.mOldPosition = P.mPosition - (tangent + normal * 0.2f);
                        }
                    }
                }
            }

            // 5. Lava heats the cells around where it met the terrain.
            if (f == FT_LAVA) {
                // The middle cell gets 3, its side neighbours 2 and the corners 1 for each lava
                // particle that reaches this stage, even one that has just settled. Cells of any
                // material collect the heat, but only dirt above DIRT_KILL_COUNT is removed.
                static int const heat[3][3] = {{1, 2, 1}, {2, 3, 2}, {1, 2, 1}};
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        GridCell const c(cell.x + dx, cell.y + dy);
                        if (!_insideGrid(c)) {
                            continue;
                        }
                        MaterialInfo& warm = mMaterialGrid->get(c.x, c.y);
                        warm.reactionCounter = static_cast<uint8_t>(warm.reactionCounter + heat[dy + 1][dx + 1]);
                        if (warm.material == MT_DIRT && warm.reactionCounter > DIRT_KILL_COUNT) {
                            _removeCell(c);
                            Ostra::Vector2 const centre = mGrid->getCellPos(c);
                            for (int k = 0; k < 3; ++k) {
                                _spawnEffect(mEffectParticles, 1.0f, centre, centre, _randomBetween(0.0f, 360.0f),
                                             _randomBetween(2.0f, 2.5f), _randomBetween(0.6f, 0.7f),
                                             _randomSpin(30, 30), effectRand() % 17, true);
                            }
                        }
                    }
                }
            }
        }
    }
}

// ---- objects against particles ----------------------------------------------------------------

void World::_resolveObjectCollisions()
{
    // Removal waits until all objects were tested, so a particle listed by one object can still
    // hit those after it. The tests go from cheap to exact: fluid cells under the box, the box
    // itself, then the object's contains.
    std::vector<ParticleDescription> removals;
    std::vector<ParticleDescription> cellList;
    for (InteractiveObject* object : mObjects) {
        if (!object->mFluidsCollide || object->mLoadFailed || object->mDead) {
            continue;
        }
        Ostra::AABB const box = object->mAABB;
        GridCell lowest;
        GridCell highest;
        mFluids->getBoundaryFluidCellsForAABB(box, lowest, highest);
        for (int x = lowest.x; x <= highest.x; ++x) {
            for (int y = lowest.y; y <= highest.y; ++y) {
                GridCell cell(x, y);
                // A copy: a handler may convert particles, which edits the lists.
                cellList = mFluids->getParticleListForFluidCell(cell);
                for (ParticleDescription const& listed : cellList) {
                    Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(listed.fluid);
                    // The copied list may be out of date after an earlier handler converted
                    // particles, so the set, the index range and the alive flag are checked again
                    // before the slot is used.
                    if (set == nullptr || listed.index < 0 || listed.index >= static_cast<int>(set->mParticles.size())) {
                        continue;
                    }
                    Ostra::FluidParticle const& particle = set->mParticles[static_cast<size_t>(listed.index)];
                    if (!particle.mAlive || !insideBox(box, particle.mPosition)) {
                        continue;
                    }
                    int shape = -1;
                    if (!object->contains(particle.mPosition, shape)) {
                        continue;
                    }
                    bool remove = false;
                    ParticleDescription const handle = mFluids->handle(listed.fluid, listed.index);
                    object->particleHasCollided(mFluids, handle, shape, remove);
                    if (remove) {
                        removals.push_back(handle);
                    }
                }
            }
        }
    }
    auto removeListed = [this](std::vector<ParticleDescription>& list) {
        // Shared by the object pass and the spouts. It empties the list at the end, so the same
        // vector can be filled again by the next spout.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            // A slot refilled since it was listed holds another particle.
            if (mFluids->particleStamp(it->fluid, it->index) == it->stamp) {
                mFluids->removeParticle(*it);
            }
        }
        list.clear();
    };
    removeListed(removals);

    for (InteractiveObject* object : mObjects) {
        if (object->mObjectType != OT_SPOUT || object->mLoadFailed) {
            continue;
        }
        if (auto* spout = dynamic_cast<Spout*>(object)) {
            // The picks of one spout are removed before the next spout chooses, so two spouts do
            // not take the same particle.
            spout->pickFinalParticles(mFluids, &removals);
            removeListed(removals);
        }
    }

    // Floaters and balloons against the terrain and the other objects.
    updateFloaterCollisions();

    // A teleporting bobber sets off the bombs it touches, and while it moves
    // along a rock-cutting leg it destroys the hot and cold emitters it touches.
    for (InteractiveObject* object : mObjects) {
        if (object->mObjectType != OT_BOBBER || object->mDead) {
            continue;
        }
        auto* bobber = dynamic_cast<StarSeed*>(object);
        if (bobber == nullptr || bobber->mStarType != StarSeed::STAR_TELEPORT) {
            continue;
        }
        int const leg = bobber->mWaypointIndex;
        // The leg index is checked against the waypoint list before it is used, so a bobber
        // without a current leg simply does not cut. It still sets off bombs, as those do not
        // depend on this flag.
        bool const cutting = leg >= 0 && static_cast<size_t>(leg) < bobber->mWaypoints.size() &&
                             bobber->mWaypoints[static_cast<size_t>(leg)].moveTime > 0.0f &&
                             bobber->mWaypoints[static_cast<size_t>(leg)].cutsRock;
        for (InteractiveObject* other : mObjects) {
            bool const bomb = other->mObjectType == OT_BOMB;
            bool const emitter = other->mObjectType == OT_ICY_HOT && cutting && !other->mDead;
            if (other == object || !(bomb || emitter) || !boxesMeet(object->mAABB, other->mAABB) ||
                !object->intersects(other)) {
                continue;
            }
            if (bomb) {
                if (auto* b = dynamic_cast<Bomb*>(other)) {
                    b->setToExplode(true);
                }
            } else {
                // The emitter is only marked here because mObjects is being walked;
                // _removeDeadObjects deletes it later in the same update. The mDead test above
                // keeps a second bobber from handling it again.
                other->mDead = true;
                _forgetObject(other);
            }
        }
    }
}

// ---- freezing ---------------------------------------------------------------------------------

void World::_freezeFluids()
{
    for (int f = 0; f < NUM_FLUID_TYPES; ++f) {
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
        if (set == nullptr || set->mLiveCount == 0) {
            continue;
        }
        // Each fluid has its own threshold, and only particles strictly below it are removed: with
        // 0.2, a heat of 0.2 stays and 0.19 goes. Removal frees the slot without moving the
        // others, so the index walk stays valid.
        float const freezeHeat = mFluids->mFluidList[static_cast<size_t>(f)].description.freezeHeat;
        int const last = set->getLastIndexToVisit();
        for (int i = 0; i <= last; ++i) {
            Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(i)];
            if (p.mAlive && particleHeat(p) < freezeHeat) {
                mFluids->removeParticle(mFluids->handle(f, i));
            }
        }
    }
}

}  // namespace Kessel
