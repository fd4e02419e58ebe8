// Temperature acts on whole pools: the connected particles of one fluid
// around a touched particle boil, freeze, condense or change their ooze
// temperature together; an ice block melts as a whole and gives back its
// frozen water. Fluid-against-fluid reactions arrive as callbacks of the
// fluid step.
#include "game/world/World.h"
#include "Ostra/Utilities/Logger.h"

#include "game/objects/InteractiveObject.h"

#include "Ostra/Math/VectorTools.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Tarrow {

namespace {

// The live particle a handle names, or null.
Ostra::FluidParticle* liveParticle(Fluids* fluids, ParticleDescription const& handle)
{
    if (!fluids) {
        return nullptr;
    }
    Ostra::FluidParticleSet* set = fluids->getParticlesForFluid(handle.fluid);
    // A handle is only a fluid and a slot number, so it can outlive the particle it was made for.
    // A slot outside the set and a slot holding a dead particle both end as null, and that is how
    // the reactions below notice that an earlier one already used a particle up.
    if (!set || handle.index < 0 || handle.index >= static_cast<int>(set->mParticles.size())) {
        return nullptr;
    }
    Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(handle.index)];
    return p.mAlive ? &p : nullptr;
}

void playGroup(int group)
{
    Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f);
}

}  // namespace

// ---- Pool gathering ---------------------------------------------------------------------

template <class Policy>
void World::_addParticleAndNeighbors(ParticleDescription const& p, float hScale, std::set<unsigned>& pool,
                                     Ostra::FluidParticleSet* set, Policy)
{
    // On a bad handle the pool is left as it came, so callers that pass an empty set see a size of
    // zero. Whether the start particle is alive is not tested here; both callers below check that
    // with liveParticle first.
    if (!set || p.index < 0 || p.index >= static_cast<int>(set->mParticles.size()) || !mFluids) {
        return;
    }
    float const h = mFluids->mFluids[static_cast<size_t>(p.fluid)].description.h;
    // The reach scales with the fluid's own h: with h = 0.5 and hScale = 2 it is 1.0. Distances
    // are compared squared to save a square root per pair.
    float const reach = hScale * h;
    float const reachSquared = reach * reach;
    // Neighbours within two cell sizes join without a look at the material between them; beyond
    // that the midpoint check further down decides.
    float const near = 2.0f * mCellSize;
    float const nearSquared = near * near;
    int const last = set->getLastIndexToVisit();

    // The walk a recursion would take, with an explicit stack: each frame is
    // a particle and the next slot it compares.
    struct Frame {
        int index;
        // Kept in the frame so that a particle's scan resumes after the neighbour it descended
        // into instead of starting over at slot 0.
        int next;
    };
    std::vector<Frame> stack;
    stack.push_back(Frame{p.index, 0});
    // The start joins before any policy is asked, so even a threshold-only walk returns at least
    // the touched particle, whatever its temperature.
    pool.insert(static_cast<unsigned>(p.index));
    // Ends because each push adds a new slot to the pool and no slot is pushed twice. The cost is
    // pool size times slots visited: 50 members with last = 999 make 50,000 comparisons, so large
    // pools are expensive.
    while (!stack.empty()) {
        int const current = stack.back().index;
        Ostra::FluidParticle const& a = set->mParticles[static_cast<size_t>(current)];
        bool descended = false;
        while (stack.back().next <= last) {
            // The counter is advanced in the stack before anything is pushed. No reference to the
            // top frame is held across the push, since push_back may move the whole vector.
            int const i = stack.back().next++;
            Ostra::FluidParticle const& b = set->mParticles[static_cast<size_t>(i)];
            if (i == current || !b.mAlive) {
                continue;
            }
            // Measures between the paths of the last move, not between the present points. Two
            // fast particles whose paths crossed have distance 0 and join, even if they now stand
            // far apart.
            float const d = Ostra::VectorTools::distanceBetweenLineSegmentsSquared(a.mPosition, a.mOldPosition,
                                                                                 b.mPosition, b.mOldPosition);
            // Written as a negation so that a NaN distance is refused as well. A distance of
            // exactly the reach is also refused.
            if (!(d < reachSquared)) {
                continue;
            }
            if (d > nearSquared) {
                // Far neighbours join only through open space.
                if (!mGrid || !mMaterialGrid) {
                    // Without the grids nothing can show that the space between is open, so the
                    // far neighbour stays out.
                    continue;
                }
                // Only the cell under the middle of the two present positions is looked up: for x
                // = 2 and x = 6 that is the cell at x = 4. Anything but empty material there keeps
                // the two pools apart.
                GridCell const mid = mGrid->getCellForPos((a.mPosition + b.mPosition) * 0.5f);
                if (mMaterialGrid->get(mid.x, mid.y).material != TC::MT_EMPTY) {
                    continue;
                }
            }
            // A refused particle is not walked through either, so it can split a pool in two. The
            // membership test is what stops two neighbours from pulling each other in for ever.
            if (!Policy::accepts(particleTemperature(b)) || pool.count(static_cast<unsigned>(i)) != 0) {
                continue;
            }
            pool.insert(static_cast<unsigned>(i));
            stack.push_back(Frame{i, 0});
            descended = true;
            // Leaves the scan at once to follow the new particle first, which makes the walk
            // depth-first; the current frame waits on the stack with its counter.
            break;
        }
        if (!descended) {
            stack.pop_back();
        }
    }
}

// The template's body lives in this .cpp, so the ConsiderPoolAny version is instantiated by name
// for callers in other translation units. The boiling and freezing versions come into being
// through their use in changePoolTemperature.
template void World::_addParticleAndNeighbors<World::ConsiderPoolAny>(ParticleDescription const&, float,
                                                                      std::set<unsigned>&, Ostra::FluidParticleSet*,
                                                                      ConsiderPoolAny);

// ---- Pools ----------------------------------------------------------------------------------

int World::changePoolTemperature(ParticleDescription const& particle, TempChange change, float hScale,
                                 bool thresholdOnly)
{
    // Zero is returned only for a dead or invalid handle. Otherwise the result is the size of the
    // gathered pool, even when the fluid does not respond: heating steam changes nothing and still
    // returns its particle count. Callers must not read a positive result as proof of a change.
    if (!liveParticle(mFluids, particle)) {
        return 0;
    }
    Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(particle.fluid);
    std::set<unsigned> pool;
    // The threshold policies restrict the pool by temperature. With thresholdOnly set, each change
    // other than heat uses the freezing policy, TC_NEUTRALISE included.
    if (thresholdOnly && change == TC_HEAT) {
        _addParticleAndNeighbors(particle, hScale, pool, set, ConsiderPoolBoiling());
    } else if (thresholdOnly) {
        _addParticleAndNeighbors(particle, hScale, pool, set, ConsiderPoolFreezing());
    } else {
        _addParticleAndNeighbors(particle, hScale, pool, set, ConsiderPoolAny());
    }
    int const size = static_cast<int>(pool.size());
    // Ten particles or more are needed for a sound; smaller pools change silently.
    bool const loud = size > 9;
    auto setTemperature = [&](float value) {
        for (unsigned i : pool) {
            particleTemperature(set->mParticles[i]) = value;
        }
    };

    switch (change) {
        case TC_HEAT:
            // Ooze stays ooze and only takes a new temperature, set to the same value over the
            // whole pool. Water turns into another fluid or into ice instead, and therefore goes
            // through conversion or removal.
            if (particle.fluid == TC::FT_BLACK_OOZE) {
                setTemperature(TC::TEMP_THRESHOLD);
                _addParticlesOverPool(particle, pool, 62, 62, 0.2f, PPM_SWIRL_LEFT, 0.05f, 0.6f, 0.8f, -3.0f, 0.0f,
                                      0.8f, 1.3f, 0.0f, 0.3f);
                _addParticlesOverPool(particle, pool, 63, 63, 0.6f, PPM_OUTWARD, 0.1f, 0.4f, 0.6f, -3.0f, 0.0f, 1.2f,
                                      1.5f, 0.0f, 0.1f);
            } else if (particle.fluid == TC::FT_WATER) {
                _convertPoolToFluidType(particle, pool, TC::FT_STEAM);
                _addParticlesOverPool(particle, pool, 36, 36, 0.2f, PPM_OUTWARD, 0.15f, 0.8f, 1.1f, -3.0f, 3.0f, 0.8f,
                                      1.0f, 0.0f, 0.5f);
                if (loud) {
                    playGroup(50);
                }
            }
            break;
        case TC_COOL:
            if (particle.fluid == TC::FT_BLACK_OOZE) {
                setTemperature(-TC::TEMP_THRESHOLD);
                _addParticlesOverPool(particle, pool, 60, 60, 0.2f, PPM_SWIRL_LEFT, 0.05f, 0.6f, 0.8f, -3.0f, 0.0f,
                                      0.8f, 1.3f, 0.0f, 0.3f);
                _addParticlesOverPool(particle, pool, 61, 61, 0.6f, PPM_OUTWARD, 0.1f, 0.4f, 0.6f, -3.0f, 0.0f, 1.2f,
                                      1.5f, 0.0f, 0.1f);
            } else if (particle.fluid == TC::FT_WATER) {
                // The zero sizes are placeholders for a missing material grid; the loop that uses
                // them is entered only when both grids exist.
                int const cols = mMaterialGrid ? mMaterialGrid->getWidth() : 0;
                int const rows = mMaterialGrid ? mMaterialGrid->getHeight() : 0;
                for (unsigned i : pool) {
                    Ostra::FluidParticle const& p = set->mParticles[i];
                    if (mGrid && mMaterialGrid) {
                        // The cell is worked out before the particle is removed, because p refers
                        // to the very slot that removal gives up.
                        GridCell const cell = mGrid->getCellForPos(p.mPosition);
                        // One frozen particle fills the empty cells of a 3x3 square: at cell
                        // (10,4) that is x 9 to 11 and y 3 to 5. At the corner (0,0) only four
                        // cells lie inside the grid. Cells holding another material keep it.
                        for (int dy = -1; dy <= 1; ++dy) {
                            for (int dx = -1; dx <= 1; ++dx) {
                                int const x = cell.x + dx;
                                int const y = cell.y + dy;
                                if (x < 0 || y < 0 || x >= cols || y >= rows) {
                                    continue;
                                }
                                MaterialInfo& info = mMaterialGrid->get(x, y);
                                if (info.material == TC::MT_EMPTY) {
                                    info.material = TC::MT_ICE;
                                    _flagCellForRedraw(cell);
                                }
                            }
                        }
                        mFluids->removeParticle(ParticleDescription{particle.fluid, static_cast<int>(i)});
                        // The particle is booked on its own cell, not on the neighbours it also
                        // turned to ice. Three particles freezing in one cell give one entry with
                        // the count 3, and many ice cells have no entry at all.
                        mIceCells[cell] += 1;
                    } else {
                        // With no grid to hold ice, the water simply disappears.
                        mFluids->removeParticle(ParticleDescription{particle.fluid, static_cast<int>(i)});
                    }
                }
                // This runs after the removals and looks the pool up by slot number, so it depends
                // on removed slots still holding their last position and size.
                _addParticlesOverPool(particle, pool, 53, 57, 0.3f, PPM_RANDOM, 0.02f, 1.2f, 1.4f, -1.0f, 1.0f, 1.0f,
                                      1.3f, 0.0f, 0.4f);
                if (loud) {
                    playGroup(52);
                }
            } else if (particle.fluid == TC::FT_STEAM) {
                _convertPoolToFluidType(particle, pool, TC::FT_WATER);
                _addParticlesOverPool(particle, pool, 53, 57, 0.4f, PPM_FOLLOW, 0.1f, 0.4f, 0.6f, -3.0f, 3.0f, 1.8f,
                                      2.1f, 0.0f, 0.5f);
                if (loud) {
                    playGroup(53);
                }
            }
            break;
        // Only ooze can be neutralised. For other fluids the pool is gathered and counted but left
        // unchanged.
        case TC_NEUTRALISE:
            if (particle.fluid == TC::FT_BLACK_OOZE) {
                setTemperature(0.0f);
            }
            break;
        default: break;
    }
    return size;
}

// Moves a gathered pool from the handle's fluid to the given one. The pool's numbers are slots in
// the source fluid's set, so the handle's fluid must be the one the pool was gathered from.
void World::_convertPoolToFluidType(ParticleDescription const& particle, std::set<unsigned>& pool, TC::FluidType fluid)
{
    Ostra::FluidParticleSet* set = mFluids ? mFluids->getParticlesForFluid(particle.fluid) : nullptr;
    if (!set) {
        return;
    }
    for (unsigned i : pool) {
        if (i >= set->mParticles.size()) {
            continue;
        }
        // The temperature is reset while the slot still names this particle; after the change of
        // fluid the old handle no longer has to. The converted particle thus starts neutral.
        particleTemperature(set->mParticles[i]) = 0.0f;
        mFluids->changeParticleToFluidType(fluid, ParticleDescription{particle.fluid, static_cast<int>(i)});
    }
}

// Removes the whole pool around a live particle and returns how many went, or 0 if the handle is
// already dead. Membership ignores temperature, so hot, cold and neutral ooze within reach of each
// other go together.
int World::_killFluidPool(ParticleDescription const& particle, float hScale)
{
    Ostra::FluidParticle* p = liveParticle(mFluids, particle);
    if (!p) {
        return 0;
    }
    Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(particle.fluid);
    std::set<unsigned> pool;
    _addParticleAndNeighbors(particle, hScale, pool, set, ConsiderPoolAny());
    if (particle.fluid == TC::FT_BLACK_OOZE) {
        float const t = particleTemperature(*p);
        // The touched particle alone picks the images for the whole pool: positive gives 66 and
        // 67, negative 64 and 65, zero 51 and 52.
        int const x = t > 0.0f ? 66 : (t < 0.0f ? 64 : 51);
        int const y = x + 1;
        _addParticlesOverPool(particle, pool, x, x, 0.5f, PPM_SWIRL_LEFT, 0.08f, 0.6f, 0.8f, -3.0f, 0.0f, 1.4f, 1.7f,
                              0.0f, 0.3f);
        _addParticlesOverPool(particle, pool, y, y, 0.3f, PPM_SWIRL_LEFT, 0.05f, 0.4f, 0.6f, -3.0f, 0.0f, 0.5f, 0.7f,
                              0.0f, 0.1f);
    }
    // Removal comes after the effects so that they spawn from live particles. The pool holds plain
    // slot numbers, so removing particles does not disturb this loop.
    for (unsigned i : pool) {
        mFluids->removeParticle(ParticleDescription{particle.fluid, static_cast<int>(i)});
    }
    return static_cast<int>(pool.size());
}

// Rolls once per pool particle and, on success, spawns one effect at its place, sized relative to
// it. Slots are not tested for being alive, which the freezing branch relies on. Each pool number
// must be a valid slot of the handle's fluid.
void World::_addParticlesOverPool(ParticleDescription const& particle, std::set<unsigned> const& pool, int imageMin,
                                  int imageMax, float chance, PoolParticleMovement movement, float speed,
                                  float lifetimeMin, float lifetimeMax, float spinMin, float spinMax, float sizeMin,
                                  float sizeMax, float endSizeMin, float endSizeMax)
{
    Ostra::FluidParticleSet* set = mFluids ? mFluids->getParticlesForFluid(particle.fluid) : nullptr;
    if (!set || pool.empty()) {
        return;
    }
    Ostra::Vector2 centre;
    // Only the movements around a middle need the mean position. The range test depends on the
    // order of the enumerators: PPM_OUTWARD, PPM_INWARD and both swirls must stay between these
    // two ends. Particles at x = 2 and x = 4 give a centre at x = 3.
    if (movement >= PPM_OUTWARD && movement <= PPM_SWIRL_RIGHT) {
        for (unsigned i : pool) {
            centre += set->mParticles[i].mPosition;
        }
        centre = centre / static_cast<float>(pool.size());
    }
    // The range includes both ends, so 53 to 57 offers five images and 36 to 36 one. The floor of
    // 1 keeps the remainder below from dividing by zero if the ends are swapped.
    int const images = std::max(imageMax - imageMin + 1, 1);
    for (unsigned i : pool) {
        Ostra::FluidParticle const& fp = set->mParticles[i];
        // The roll comes before the test for the effect set, so the random sequence advances by
        // one per particle even when nothing can be spawned. A chance of 0.2 picks about one
        // particle in five.
        if (!(_rnd(0.0f, 1.0f) <= chance) || !mEffectParticles) {
            continue;
        }
        Ostra::Vector2 d = fp.mPosition - centre;
        d.normalise();
        // Motion is given as a previous position: the step from there to the present point is the
        // starting movement. Without a change here the effect would start at rest.
        Ostra::Vector2 previous = fp.mPosition;
        switch (movement) {
            case PPM_RANDOM: {
                Ostra::Vector2 r{_rnd(-1.0f, 1.0f), _rnd(-1.0f, 1.0f)};  // x drawn before y
                r.normalise();
                previous = fp.mPosition - r * speed;
                break;
            }
            // With the centre at the origin, the particle at (3,0) and speed 0.15, the previous
            // point is (2.85,0), so the effect starts 0.15 away from the centre.
            case PPM_OUTWARD: previous = fp.mPosition - d * speed; break;
            case PPM_INWARD: previous = fp.mPosition + d * speed; break;
            case PPM_SWIRL_LEFT:
            case PPM_SWIRL_RIGHT: {
                // The factors -0.5 and 0.866 turn the outward direction by 120 degrees. For d =
                // (1,0) and a left swirl, turned is (-0.5, 0.866); since it is added to the
                // previous point, the step goes along (0.5, -0.866), partly outward and partly
                // sideways. The other sign mirrors it.
                float const s = movement == PPM_SWIRL_LEFT ? 0.866f : -0.866f;
                Ostra::Vector2 const turned(d.X * -0.5f - d.Y * s, d.X * s + d.Y * -0.5f);
                previous = fp.mPosition + turned * speed;
                break;
            }
            // Takes over the fluid particle's own last move; the speed argument has no influence
            // here.
            case PPM_FOLLOW: previous = fp.mOldPosition; break;
            default: break;
        }
        Ostra::Vector2 const size = fp.mSize * _rnd(sizeMin, sizeMax);
        float const life = _rnd(lifetimeMin, lifetimeMax);
        float const spin = _rnd(spinMin, spinMax);
        int const image = imageMin + std::rand() % images;
        int index = -1;
        if (_addEffect(mEffectParticles, 1.0f, fp.mPosition, previous, 0.0f, size, life, spin, image, &index)) {
            Ostra::Particle& e = mEffectParticles->mParticles[static_cast<size_t>(index)];
            // Clearing the flag keeps the effect out of the (0, -10) force that World::update adds
            // to flagged particles. The index is used only after _addEffect has reported success.
            e.mFlag = false;
            e.mEndSize = fp.mSize * _rnd(endSizeMin, endSizeMax);
        }
    }
}

// ---- Material blocks -----------------------------------------------------------------------

void World::_findMaterialPool(GridCell const& cell, TC::MaterialType material,
                              std::set<GridCell, GridCellOrder>& block)
{
    // A start outside the grid leaves the block as it was. A start inside joins without a material
    // test, so the caller should pass the material of that very cell.
    if (!_insideGrid(cell)) {
        return;
    }
    // Iterative: a block can be as large as the grid.
    std::vector<GridCell> stack{cell};
    while (!stack.empty()) {
        GridCell const c = stack.back();
        stack.pop_back();
        // A cell can be on the stack twice when two neighbours pushed it before it was visited;
        // the second copy is dropped here.
        if (!block.insert(c).second) {
            continue;
        }
        // Only cells sharing an edge connect. Two ice cells that touch at a corner are separate
        // blocks.
        GridCell const next[4] = {GridCell(c.x, c.y - 1), GridCell(c.x, c.y + 1), GridCell(c.x - 1, c.y),
                                  GridCell(c.x + 1, c.y)};
        // Pushed backwards so that the cell at y - 1 is popped first. The order affects the walk,
        // not the resulting block.
        for (int k = 3; k >= 0; --k) {
            if (_insideGrid(next[k]) && mMaterialGrid->get(next[k].x, next[k].y).material == material &&
                block.count(next[k]) == 0) {
                stack.push_back(next[k]);
            }
        }
    }
}

// Gathers the connected block of the cell's material and melts it if that material is ice and the
// change is heat. In all other cases inside the grid nothing changes and the block's size is still
// returned, so the result alone does not tell whether anything melted.
int World::changeMaterialPoolTemperature(GridCell const& cell, TempChange change)
{
    if (!mGrid || !_insideGrid(cell)) {
        return 0;
    }
    TC::MaterialType const material = static_cast<TC::MaterialType>(mMaterialGrid->get(cell.x, cell.y).material);
    std::set<GridCell, GridCellOrder> block;
    _findMaterialPool(cell, material, block);
    if (change != TC_HEAT || material != TC::MT_ICE) {
        return static_cast<int>(block.size());
    }
    for (GridCell const& c : block) {
        // Freezing books water only on the cell a particle was in, so most often just some cells
        // of a block are found here. The rest are cleared below without water or effects.
        auto frozen = mIceCells.find(c);
        if (frozen != mIceCells.end()) {
            Ostra::Vector2 const centre = mGrid->getCellPos(c);
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "water count for cell [%d,%d] --> %d\n", c.x, c.y,
                                  frozen->second);
            if (frozen->second > 0 && mFluids) {
                mFluids->addParticle(TC::FT_WATER, mFluids->mFluids[TC::FT_WATER].description.mass, centre, 0.0f);
            }
            frozen->second = 0;
            // The two effect rolls are independent: a cell shows both in about 12 percent of cases
            // and neither in about 42 percent.
            if (_rnd(0.0f, 1.0f) <= 0.3f) {
                Ostra::Vector2 r{_rnd(-1.0f, 1.0f), _rnd(-1.0f, 1.0f)};  // x drawn before y
                r.normalise();
                float const life = _rnd(0.5f, 1.0f);
                float const spin = _rnd(-3.0f, 3.0f);
                int const image = 58 + std::rand() % 2;
                int index = -1;
                if (_addEffect(mEffectParticles, 1.0f, centre, centre - r * 0.1f, 0.0f, Ostra::Vector2(5.0f, 5.0f),
                               life, spin, image, &index)) {
                    Ostra::Particle& e = mEffectParticles->mParticles[static_cast<size_t>(index)];
                    e.mAngle = _rnd(0.0f, 360.0f);
                    e.mFlag = false;
                    e.mEndSize = Ostra::Vector2::Zero;
                }
            }
            if (_rnd(0.0f, 1.0f) <= 0.4f) {
                float const a = _rnd(-0.1f, 0.1f);
                float const r = _rnd(0.13f, 0.22f);
                float const life = _rnd(0.5f, 0.8f);
                float const spin = _rnd(-3.0f, 3.0f);
                int index = -1;
                if (_addEffect(mEffectParticles, 1.0f, centre,
                               centre + Ostra::Vector2(r * std::sin(a), -r * std::cos(a)), 0.0f,
                               Ostra::Vector2(5.0f, 5.0f), life, spin, 36, &index)) {
                    Ostra::Particle& e = mEffectParticles->mParticles[static_cast<size_t>(index)];
                    e.mAngle = _rnd(0.0f, 360.0f);
                    e.mFlag = false;
                    e.mEndSize = Ostra::Vector2::Zero;
                }
            }
            // Erased last, because frozen refers to this entry and is invalid afterwards. The
            // entry must go, since coolingElementCount adds the number of entries and would go on
            // counting melted ice.
            mIceCells.erase(c);
        }
        _clearCell(c);
        _flagCellForRedraw(c);
    }
    // Eight cells or more are needed for the sound.
    if (block.size() > 7) {
        playGroup(51);
    }
    return static_cast<int>(block.size());
}

// Clears the same 3x3 square that one freezing particle can fill. The material of the cells is not
// examined, so a wall cell inside the square is passed to _clearCell just like ice.
void World::removeIceCell(GridCell const& cell)
{
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            GridCell const c(cell.x + dx, cell.y + dy);
            if (_insideGrid(c)) {
                _clearCell(c);
                _flagCellForRedraw(c);
            }
        }
    }
}

// ---- Fluid-pair reactions -------------------------------------------------------------------

void World::_setupFluidCollisions()
{
    if (!mFluids) {
        return;
    }
    struct Pair {
        int a;
        int b;
        void (World::*handler)(void*);
    };
    // Steam shares the handler of water, because that handler finds out which side is the ooze and
    // changePoolTemperature then picks the outcome by fluid.
    Pair const pairs[3] = {
        {TC::FT_WATER, TC::FT_BLACK_OOZE, &World::_fluidCollisionCallback_WaterVsBlackOoze},
        {TC::FT_STEAM, TC::FT_BLACK_OOZE, &World::_fluidCollisionCallback_WaterVsBlackOoze},
        {TC::FT_BLACK_OOZE, TC::FT_BLACK_OOZE, &World::_fluidCollisionCallback_BlackOozeVsBlackOoze},
    };
    for (Pair const& pair : pairs) {
        auto* behavior = new Fluids::CollisionBehavior();
        // The callback is bound to this World, so the World has to stay alive for as long as the
        // fluid step can call it.
        behavior->callback = Ostra::makeCallback(this, pair.handler);
        mFluids->addCollisionBehavior(pair.a, pair.b, behavior);
    }
}

void World::_fluidCollisionCallback_WaterVsBlackOoze(void* data)
{
    // The cast is unchecked: whatever calls this must pass a pointer to exactly this vector type,
    // or null.
    auto const* records = static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data);
    if (!records) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& record : *records) {
        // A record may list the two fluids in either order, so the sides are sorted by fluid
        // before use.
        ParticleDescription const ooze = record.first.fluid == TC::FT_BLACK_OOZE ? record.first : record.second;
        ParticleDescription const other = record.first.fluid == TC::FT_BLACK_OOZE ? record.second : record.first;
        // Earlier records of this step may have removed either particle.
        Ostra::FluidParticle* o = liveParticle(mFluids, ooze);
        if (!o || !liveParticle(mFluids, other)) {
            continue;
        }
        float const t = particleTemperature(*o);
        // Neutral ooze does not react. This also ends a chain within one step: ooze neutralised by
        // an earlier record is skipped in later ones.
        if (t == 0.0f) {
            continue;
        }
        // Hot ooze heats the other pool, cold ooze cools it. The other particle was just found
        // alive, so the pool counts at least one and the ooze is spent even where the fluid did
        // not respond, as with hot ooze on steam.
        if (changePoolTemperature(other, t > 0.0f ? TC_HEAT : TC_COOL, TC::POOL_H_SCALE_GENEROUS, false) > 0) {
            if (TC::OOZE_TURN_INERT_AFTER_REACTION) {
                changePoolTemperature(ooze, TC_NEUTRALISE, TC::POOL_H_SCALE_STANDARD, false);
            } else {
                _killFluidPool(ooze, TC::POOL_H_SCALE_GENEROUS);
            }
        }
    }
}

// Three outcomes by temperature: a neutral side takes on the heat or cold of the other, opposite
// sides destroy each other in an explosion, and two neutral sides or two of the same sign do
// nothing.
void World::_fluidCollisionCallback_BlackOozeVsBlackOoze(void* data)
{
    auto const* records = static_cast<std::vector<Fluids::FluidCollisionRecord>*>(data);
    if (!records) {
        return;
    }
    for (Fluids::FluidCollisionRecord const& record : *records) {
        Ostra::FluidParticle* a = liveParticle(mFluids, record.first);
        Ostra::FluidParticle* b = liveParticle(mFluids, record.second);
        if (!a || !b) {
            continue;
        }
        float const ta = particleTemperature(*a);
        float const tb = particleTemperature(*b);
        if (ta == 0.0f && tb != 0.0f) {
            changePoolTemperature(record.first, tb > 0.0f ? TC_HEAT : TC_COOL, TC::POOL_H_SCALE_GENEROUS, false);
        } else if (tb == 0.0f && ta != 0.0f) {
            changePoolTemperature(record.second, ta > 0.0f ? TC_HEAT : TC_COOL, TC::POOL_H_SCALE_GENEROUS, false);
        } else if (ta != 0.0f && tb != 0.0f && (ta > 0.0f) != (tb > 0.0f)) {
            // The first pool may already contain the second particle, since temperature does not
            // limit membership. The second call then finds a dead handle and returns 0, so n
            // counts each particle once.
            int const n = _killFluidPool(record.first, 2.0f) + _killFluidPool(record.second, 2.0f);
            float const span = static_cast<float>(TC::MIX_EXPLOSION_PARTICLES_MAX - TC::MIX_EXPLOSION_PARTICLES_MIN);
            // Turns the particle count into a share of the explosion range, capped at the top.
            // With a minimum of 10 and a maximum of 50, for instance, 30 particles give 0.5 and 90
            // give 1; radius and power then follow the same share.
            float const f = std::min(1.0f, static_cast<float>(n - TC::MIX_EXPLOSION_PARTICLES_MIN) / span);
            float const radius =
                TC::MIX_EXPLOSION_RADIUS_MIN + f * (TC::MIX_EXPLOSION_RADIUS_MAX - TC::MIX_EXPLOSION_RADIUS_MIN);
            float const power =
                TC::MIX_EXPLOSION_POWER_MIN + f * (TC::MIX_EXPLOSION_POWER_MAX - TC::MIX_EXPLOSION_POWER_MIN);
            // Uses the midpoint stored in the record, because both particles are gone by now.
            _goExplosion(record.midpoint, radius, power, nullptr, false, false);
        }
    }
}

// ---- Heat and cold sources -------------------------------------------------------------------

namespace {

// Live ooze particles whose temperature has the sign of `sign`.
int oozeOfSign(Fluids* fluids, float sign)
{
    Ostra::FluidParticleSet* set = fluids ? fluids->getParticlesForFluid(TC::FT_BLACK_OOZE) : nullptr;
    if (!set) {
        return 0;
    }
    int count = 0;
    for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
        Ostra::FluidParticle const& p = set->mParticles[static_cast<size_t>(i)];
        // The product is positive only when both signs agree: -2 with sign -1 gives 2 and counts,
        // while neutral ooze gives 0 and does not.
        if (p.mAlive && particleTemperature(p) * sign > 0.0f) {
            ++count;
        }
    }
    return count;
}

}  // namespace

// Adds up what can still cool: icicles, cold balls, rays and spouts, cold ooze and booked ice. Two
// icicles, one active cold ray, five cold ooze particles and three ice entries give 11. A value of
// 999 swamps the rest of the sum, so the result is no exact count once such an element exists.
int World::coolingElementCount()
{
    int count = static_cast<int>(mColdIcicles.size());
    for (InteractiveObject* object : mObjects) {
        if (!object) {
            continue;
        }
        if (object->mType == KIND_TEMPERATURE_BALL && mKinds->temperatureBallIsCold(object)) {
            count += 1;
        } else if (object->mType == KIND_TEMPERATURE_RAY && mKinds->rayTemperatureType(object) == 0) {
            count += object->mActive ? 1 : (mKinds->rayBeamType(object) == 1 ? 999 : 0);
        } else if (object->mType == KIND_SPOUT && mKinds->spoutFluidTemperature(object) == 2) {
            if (mKinds->spoutIsTouch(object)) {
                // A touch spout counts regardless of its next fluid; other spouts count only if
                // black ooze comes next.
                count += 1;
            } else if (mKinds->spoutNextFluid(object) == TC::FT_BLACK_OOZE) {
                count += mKinds->spoutIsEndlessOpen(object) ? 999 : 1;
            }
        }
    }
    count += oozeOfSign(mFluids, -1.0f);
    // Counts cells with booked water, not cells of ice: one particle that froze nine cells adds 1.
    count += static_cast<int>(mIceCells.size());
    return count;
}

// The mirror of coolingElementCount, with coal cells in place of icicles and no counterpart for
// ice. Changes to the rules for rays or spouts in one of the two usually belong in the other as
// well.
int World::heatingElementCount()
{
    int count = static_cast<int>(mCoalCells.size());
    for (InteractiveObject* object : mObjects) {
        if (!object) {
            continue;
        }
        if (object->mType == KIND_TEMPERATURE_BALL && !mKinds->temperatureBallIsCold(object)) {
            count += 1;
        } else if (object->mType == KIND_TEMPERATURE_RAY && mKinds->rayTemperatureType(object) == 1) {
            count += object->mActive ? 1 : (mKinds->rayBeamType(object) == 1 ? 999 : 0);
        } else if (object->mType == KIND_SPOUT && mKinds->spoutFluidTemperature(object) == 1) {
            if (mKinds->spoutIsTouch(object)) {
                count += 1;
            } else if (mKinds->spoutNextFluid(object) == TC::FT_BLACK_OOZE) {
                count += mKinds->spoutIsEndlessOpen(object) ? 999 : 1;
            }
        }
    }
    count += oozeOfSign(mFluids, 1.0f);
    return count;
}

}  // namespace Tarrow
