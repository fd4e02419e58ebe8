// Digging: clearing the cells of chosen materials within a radius of a
// segment (the finger's stroke, a blast, a hole around an object), with the
// crumbs, chips and sounds of the finger, and the collectibles' exposure.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"
#include "game/world/TerrainGridTools.h"

#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Tarrow {

namespace {

// Applied to the spins of chips and crumbs only, so 30 becomes about 0.524. Their starting angles
// are handed to _addEffect as plain numbers from 0 to 359, unconverted.
constexpr float kDegreesToRadians = 3.14159265f / 180.0f;

}  // namespace

// The finger's form: it picks the radius by level kind, takes mDiggableMaterials as the material
// list and turns effects on. The false it passes lands in an unnamed parameter that the longer
// overload never reads.
std::vector<TC::MaterialType> World::_clearMaterialInCapsule(Ostra::Vector2 const& from, Ostra::Vector2 const& to)
{
    float const radius = mBonusLevel ? TC::TOUCH_RADIUS_BONUS : TC::TOUCH_RADIUS;
    return _clearMaterialInCapsule(from, to, radius, mDiggableMaterials, false, true);
}

// Tests each cell of a candidate rectangle against the capsule and clears those whose material is
// listed. The result holds each cleared material once, in the order first met, and is empty when a
// grid is absent or nothing matched.
std::vector<TC::MaterialType> World::_clearMaterialInCapsule(Ostra::Vector2 const& from, Ostra::Vector2 const& to,
                                                             float radius, std::vector<int> materials, bool,
                                                             bool effects)
{
    std::vector<TC::MaterialType> cleared;
    cleared.reserve(4);
    if (!mGrid || !mMaterialGrid) {
        return cleared;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();

    // 1-2. The candidate rectangle; a reach beyond the grid is the whole grid.
    TerrainGridTools::CellRange const range = TerrainGridTools::capsuleCellRange(
        mGrid->getCellForPos(from), mGrid->getCellForPos(to), radius,
        std::max(mGrid->cellWidthAbs, mGrid->cellHeightAbs), cols, rows);
    // Both ends are inclusive, which is why the loops below run with <=.
    int const x0 = range.first.x;
    int const x1 = range.last.x;
    int const y0 = range.first.y;
    int const y1 = range.last.y;

    // 3. The area box, for the collectibles.
    Ostra::AABB area;
    area.expandToInclude(mGrid->getCellPos(GridCell(x0, y0)));
    area.expandToInclude(mGrid->getCellPos(GridCell(x1, y1)));

    // 4.
    Ostra::Vector2 d = to - from;
    float const length = d.length();
    // A segment of almost no length gets a zero direction instead of a division by nearly zero.
    // Every projection below is then 0, so the capsule becomes a disc around from.
    if (length > 1e-8f) {
        d = d / length;
    } else {
        d = Ostra::Vector2::Zero;
    }
    float const radiusSquared = radius * radius;
    // Longer strokes shed crumbs more often, as one chance in crumbChance per dirt cell. Up to 10
    // units the value is 10; a squared length of 200 gives an excess of 0.5 and 7.5, cut to 7;
    // from 300 on it stays at 5, so the modulus below never meets zero.
    float const strokeExcess = ((to - from).lengthSquared() - 100.0f) * 0.005f;
    int const crumbChance = strokeExcess > 0.0f ? static_cast<int>(10.0f - 5.0f * std::min(strokeExcess, 1.0f)) : 10;
    bool const makeParticles = effects && mEffectParticles;

    // 5.
    bool anything = false;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            GridCell const here(x, y);
            Ostra::Vector2 const c = mGrid->getCellPos(here);
            // Distance along the segment to the point nearest the cell, clamped to its ends. From
            // (0,0) to (10,0), a cell at (13,4) projects to 13, is clamped to 10 and lies 5 units
            // from p.
            float const t = std::min(std::max((c - from).dot(d), 0.0f), length);
            Ostra::Vector2 const p = from + d * t;
            MaterialInfo& info = mMaterialGrid->get(x, y);
            int const m = info.material;
            // The comparison is strict, so a cell exactly at the radius stays. Written as a
            // negation, it also skips a distance that is not a number.
            if (!((c - p).lengthSquared() < radiusSquared) ||
                std::find(materials.begin(), materials.end(), m) == materials.end()) {
                continue;
            }
            TC::MaterialType const type = static_cast<TC::MaterialType>(m);
            if (std::find(cleared.begin(), cleared.end(), type) == cleared.end()) {
                cleared.push_back(type);
            }
            _flagCellForRedraw(here);

            if (m == TC::MT_ROCK) {
                // The random draw comes before the makeParticles test, so it is consumed for each
                // rock cell even when no chip can be added.
                if (std::rand() % 14 == 0 && makeParticles) {
                    Ostra::Vector2 away = c - from;
                    away.normalise();
                    float const angle = static_cast<float>(std::rand() % 360);
                    float const size = _rnd(3.0f, 3.5f);
                    float const life = _rnd(0.25f, 1.0f);
                    float const spin = _randomSign(static_cast<float>(30 + std::rand() % 30) * kDegreesToRadians);
                    // Rock takes images 13 to 22 and dirt 0 to 12, so the two never share a
                    // picture.
                    int const image = 13 + std::rand() % 10;
                    _addEffect(mEffectParticles, 0.5f, c, c + away, angle, Ostra::Vector2(size, size), life, spin,
                               image);
                }
            } else if (m == TC::MT_DIRT) {
                if (std::rand() % crumbChance == 0 && makeParticles) {
                    Ostra::Vector2 const offset(_rnd(-0.1f, 0.1f), _rnd(-0.075f, -0.045f));
                    float const angle = static_cast<float>(std::rand() % 360);
                    float const size = _rnd(2.0f, 2.5f);
                    float const life = _rnd(0.25f, 1.0f);
                    float const spin = _randomSign(static_cast<float>(30 + std::rand() % 30) * kDegreesToRadians);
                    int const image = std::rand() % 13;
                    _addEffect(mEffectParticles, 0.5f, c, c + offset, angle, Ostra::Vector2(size, size), life, spin,
                               image);
                }
            }

            // 6-7. Frozen water, coal and algae records go with the cell.
            _clearCell(here);
            _flagCellForRedraw(here);
            anything = true;
        }
    }

    // 6. Sounds.
    if (effects) {
        if (anything) {
            // A call with equal ends plays a one-off group sound. A real stroke starts or resumes
            // mDigSound only when it is stopped or paused, so calls in quick succession don't
            // restart it.
            if (from == to) {
                Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(0, 1.0f, 1.0f);
            } else if (mDigSound.get()) {
                int const state = mDigSound->getState();
                if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
                    mDigSound->play(1.0f);
                } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
                    mDigSound->resume();
                }
            }
        } else if (mDigSound.get() && mDigSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
            mDigSound->pause();
        }
    }

    // 8. A reveal check may not change the object list, but walk by index all the same.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        // The area is the whole candidate rectangle, so a collectible near the capsule is checked
        // even if none of its own cells, or none at all, were cleared. This runs after the digging
        // so that the check sees the final materials.
        if (object && object->mType == KIND_COLLECTIBLE && object->mBounds.intersects(area)) {
            _collectibleIsRevealedCheck(object);
        }
    }
    return cleared;
}

void World::_collectibleIsRevealedCheck(InteractiveObject* collectible)
{
    if (!collectible || !mGrid || !mMaterialGrid) {
        return;
    }
    Ostra::AABB const& bounds = collectible->mBounds;
    // Passes two opposite corner cells and two tests: whether a cell's position lies in the
    // collectible's shape, and whether that cell is empty. Testing the shape keeps the corners of
    // the bounding box from counting as part of the object.
    int const state = TerrainGridTools::exposedState(
        mGrid->getCellForPos(Ostra::Vector2(bounds.Min.X, bounds.Max.Y)),
        mGrid->getCellForPos(Ostra::Vector2(bounds.Max.X, bounds.Min.Y)),
        [&](GridCell const& c) {
            // contains needs somewhere to write a shape index; the value is not used here.
            int shape = -1;
            return collectible->contains(mGrid->getCellPos(c), shape);
        },
        [&](GridCell const& c) { return mMaterialGrid->get(c.x, c.y).material == TC::MT_EMPTY; });
    mKinds->setCollectibleExposed(collectible, state);
}

}  // namespace Tarrow
