// Touches of the earlier game's level: a finger either holds a level object
// or digs the ground. Touches only queue; preUpdate replays the queue before
// any fixed step, so a touch never lands in the middle of a step. Digging
// clears a capsule of cells around the finger's path (the same clearing serves
// blasts and loading with other radii and materials), counts cuts and
// re-measures the buried collectibles.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"
#include "earlier_game/world/KesselWorldSounds.h"

#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "game/world/TerrainGridTools.h"

#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Sound/SoundManager.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;

namespace {

// Turns finger events into calls on level objects or into removed grid cells. Each event passes
// from the queue to _replayTouchEvents, where a hit test on touch down decides what the finger
// does, and mTouchOwners carries that decision on to its later moves and its lift. Digging goes
// through the _clearMaterialInCapsule overloads, which end in one routine that removes cells,
// starts effects and sounds and then re-checks collectibles. The exposure set there feeds back
// into the hit test, since a collectible can be found only once it is fully exposed.
constexpr int kDigSoundGroup = 0;
constexpr float kDugStrokeChunkStart = 100.0f;  // squared stroke length per frame above which chunks fly more often

using WorldSounds::pauseIfPlaying;
using WorldSounds::playOrResume;

}  // namespace

// ---- the queue --------------------------------------------------------------------------------

void World::handleTouchDown(int finger, Ostra::Vector2 const& pos)
{
    // The first field is the kind that the replay switches on: 0 for down, 1 for moved, 2 for up.
    // Down and up have no earlier point, so the position fills both slots.
    mTouchEvents.push_back(TouchEvent{0, finger, pos, pos});
}

void World::handleTouchMoved(int finger, Ostra::Vector2 const& pos, Ostra::Vector2 const& prev)
{
    mTouchEvents.push_back(TouchEvent{1, finger, pos, prev});
}

void World::handleTouchUp(int finger, Ostra::Vector2 const& pos)
{
    mTouchEvents.push_back(TouchEvent{2, finger, pos, pos});
}

void World::_replayTouchEvents()
{
    if (mTouchEvents.empty()) {
        return;
    }
    // Handlers may queue more touches; those wait for the next frame.
    std::vector<TouchEvent> events;
    events.swap(mTouchEvents);
    // Counted over the whole batch before the replay starts, so the first event handled already
    // sees the full number. Downs and moves count, lifts do not.
    int busy = 0;
    for (TouchEvent const& e : events) {
        if (e.kind == 0 || e.kind == 1) {
            ++busy;
        }
    }
    auto dugDirt = [](std::vector<MaterialType> const& cleared) {
        return std::find(cleared.begin(), cleared.end(), MT_DIRT) != cleared.end();
    };
    auto efficientCut = [busy]() {
        if (busy >= 2) {
            Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_EFFICIENT_CUT", 100.0f, true);
        }
    };

    for (TouchEvent const& e : events) {
        auto owner = mTouchOwners.find(e.finger);
        if (e.kind == 2) {
            // The digging role is released before the ownership check, so it is freed even when
            // the lifted finger has no entry.
            if (e.finger == mDigFinger) {
                mDigFinger = -1;
            }
            if (owner == mTouchOwners.end()) {
                continue;
            }
            // The pointer is copied out first because erasing the entry invalidates the iterator,
            // and the entry is gone before the object's handler runs.
            InteractiveObject* object = owner->second.kind == 1 ? owner->second.object : nullptr;
            mTouchOwners.erase(owner);
            if (object) {
                object->handleTouchUp(e.position);
            }
            pauseIfPlaying(mDigSound);
            // A cut runs from the first dirt cleared to the next lift of a finger that has an
            // entry, however many moves lie between. A down that digs, three moves and a lift add
            // 1 to mCutCount.
            if (mCutting) {
                ++mCutCount;
                mCutting = false;
            }
        } else if (e.kind == 1) {
            // Entries are created only by a touch down, so a move from an unknown finger is
            // dropped.
            if (owner == mTouchOwners.end()) {
                continue;
            }
            if (owner->second.kind == 1 && owner->second.object) {
                InteractiveObject* object = owner->second.object;
                // The object hears of the move before the hit test, so it also gets the move that
                // carries the finger off it.
                object->handleTouchMoved(e.position, e.previous);
                void* found = nullptr;
                int const result = _getTouchOwnerForPos(e.position, found);
                auto* newObject = static_cast<InteractiveObject*>(found);
                if (result == 1 && newObject == object) {
                    continue;
                }
                // Returning true from handleLostTouch lets the object keep the finger while it is
                // elsewhere. Otherwise the finger passes to the interactive object now under it,
                // or gets a default entry. A new holder is sent no touch down here; the replay
                // next calls it on a later move or the lift.
                if (!object->handleLostTouch()) {
                    TouchOwner next;
                    if (result == 1 && newObject && newObject->mInteractive) {
                        next.kind = 1;
                        next.object = newObject;
                    }
                    mTouchOwners[e.finger] = next;
                }
            } else if (owner->second.kind == 0) {
                // Clearing from the previous point to the current one leaves no gaps in a fast
                // stroke. Only dirt starts a cut or claims mDigFinger; clearing other materials
                // does neither.
                if (dugDirt(_clearMaterialInCapsule(e.previous, e.position))) {
                    if (mDigFinger < 0) {
                        mDigFinger = e.finger;
                    } else if (mDigFinger != e.finger) {
                        efficientCut();
                    }
                    mCutting = true;
                }
            }
        } else {
            // A finger can go down again while its old entry still holds an object. That hold is
            // ended with a touch up first, because the entry is overwritten below.
            if (owner != mTouchOwners.end() && owner->second.kind == 1 && owner->second.object) {
                owner->second.object->handleTouchUp(e.position);
            }
            void* found = nullptr;
            TouchOwner decided;
            if (_getTouchOwnerForPos(e.position, found) == 1) {
                auto* object = static_cast<InteractiveObject*>(found);
                // The hit test can return an exposed collectible that is not interactive. Such a
                // touch neither holds the object nor digs, since the digging branch runs only when
                // nothing was found.
                if (object && object->mInteractive) {
                    object->handleTouchDown(e.position);
                    decided.kind = 1;
                    decided.object = object;
                }
            } else if (dugDirt(_clearMaterialInCapsule(e.position, e.position))) {
                if (mDigFinger < 0) {
                    mDigFinger = e.finger;
                } else {
                    efficientCut();
                }
                mCutting = true;
            }
            mTouchOwners[e.finger] = decided;
        }
    }
}

// ---- who owns a point ---------------------------------------------------------------------------

int World::_getTouchOwnerForPos(Ostra::Vector2 const& pos, void*& owner)
{
    // Returns 1 and sets owner when an object takes the point, or 0 with a null owner when the
    // ground does. Objects are visited from the back of mObjects. The first interactive one that
    // contains the point wins at once; failing that, the nearest candidate wins if it lies within
    // its slop.
    owner = nullptr;
    // Serves both the box test and the final distance limit. Each new best candidate replaces it
    // with its own radius, which then also applies to the box tests of objects visited later.
    float slop = INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS;
    float bestDistance = 9999.9f;
    InteractiveObject* best = nullptr;
    bool dirtNear = false;
    bool dirtKnown = false;
    for (auto it = mObjects.rbegin(); it != mObjects.rend(); ++it) {
        InteractiveObject* object = *it;
        if (object->mLoadFailed || object->mDead) {
            continue;
        }
        bool const collectible = object->mObjectType == OT_COLLECTIBLE;
        if (collectible) {
            auto* item = dynamic_cast<Collectible*>(object);
            if (item == nullptr || item->mExposed != Collectible::EXPOSED_FULLY) {
                continue;
            }
        } else if (!object->mInteractive) {
            continue;
        }
        // Low priority objects give way to digging while dirt is near the finger. The grid scan is
        // put off until such an object turns up and is done at most once per call.
        if (object->isLowTouchPriority()) {
            if (!dirtKnown) {
                dirtNear = _isMaterialInCircle(pos, TOUCH_RADIUS, MT_DIRT);
                dirtKnown = true;
            }
            if (dirtNear) {
                continue;
            }
        }
        Ostra::AABB const& box = object->mAABB;
        if (pos.X < box.Min.X - slop || pos.X > box.Max.X + slop || pos.Y < box.Min.Y - slop ||
            pos.Y > box.Max.Y + slop) {
            continue;
        }
        int shape = -1;
        if (object->mInteractive && object->contains(pos, shape)) {
            owner = object;
            return 1;
        }
        Ostra::Vector2 closest = pos + Ostra::Vector2(1000.0f, 1000.0f);
        Ostra::Vector2 normal(0.0f, 1.0f);
        float const distance = object->getClosestPoint(pos, closest, normal);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = object;
            slop = object->getTouchRadiusSlop();
        }
    }
    if (best != nullptr && bestDistance <= slop) {
        owner = best;
        return 1;
    }
    return 0;
}

// Tests a square block of cells around the point, not an exact circle. With radius 25 and cells of
// 10, n is 3, so up to 7 by 7 cells are checked. Clamping keeps the indices inside the grid, and a
// point far outside it gives empty loops and false.
bool World::_isMaterialInCircle(Ostra::Vector2 const& pos, float radius, int material)
{
    if (!mGrid || !mMaterialGrid) {
        return false;
    }
    float const cell = std::max(mGrid->cellWidthAbs, mGrid->cellHeightAbs);
    int const n = cell > 0.0f ? static_cast<int>(std::ceil(radius / cell)) : 0;
    GridCell const centre = mGrid->getCellForPos(pos);
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    for (int x = std::max(0, centre.x - n); x <= std::min(cols - 1, centre.x + n); ++x) {
        for (int y = std::max(0, centre.y - n); y <= std::min(rows - 1, centre.y + n); ++y) {
            if (mMaterialGrid->get(x, y).material == material) {
                return true;
            }
        }
    }
    return false;
}

// ---- clearing a capsule -------------------------------------------------------------------------

std::vector<MaterialType> World::_clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b)
{
    // The finger's form of the clearing: touch radius, diggable materials, effects and sounds on.
    return _clearMaterialInCapsule(a, b, TOUCH_RADIUS, mDiggableMaterials, false, true, true);
}

std::vector<MaterialType> World::_clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                                         float radius, std::vector<int> materials, bool,
                                                         bool effects, bool sounds, bool snapToGrid)
{
    if (!snapToGrid || !mGrid) {
        return _clearMaterialInCapsule(a, b, radius, std::move(materials), false, effects, sounds);
    }
    // The nearest grid corner: the centre of the cell holding p + h, minus h.
    Ostra::Vector2 const h(mGrid->cellWidth * 0.5f, mGrid->cellHeight * 0.5f);
    // With cells 10 wide and edges at multiples of 10, x = 23 becomes 28, falls in the cell
    // centred on 25 and ends at 20, while x = 27 ends at 30.
    auto snap = [this, &h](Ostra::Vector2 const& p) { return mGrid->getCellPos(mGrid->getCellForPos(p + h)) - h; };
    return _clearMaterialInCapsule(snap(a), snap(b), radius, std::move(materials), false, effects, sounds);
}

std::vector<MaterialType> World::_clearMaterialInCapsule(Ostra::Vector2 const& a, Ostra::Vector2 const& b,
                                                         float radius, std::vector<int> materials, bool, bool effects,
                                                         bool sounds)
{
    std::vector<MaterialType> cleared;
    // Writing the radius test as a negated comparison also rejects NaN. Bad input returns before
    // any sound or collectible is touched.
    if (!mGrid || !mMaterialGrid || !std::isfinite(a.X) || !std::isfinite(a.Y) || !std::isfinite(b.X) ||
        !std::isfinite(b.Y) || !(radius > 0.0f)) {
        return cleared;
    }
    Tarrow::TerrainGridTools::CellRange const range = Tarrow::TerrainGridTools::capsuleCellRange(
        mGrid->getCellForPos(a), mGrid->getCellForPos(b), radius, std::max(mGrid->cellWidthAbs, mGrid->cellHeightAbs),
        mMaterialGrid->getWidth(), mMaterialGrid->getHeight());
    int const x0 = range.first.x;
    int const x1 = range.last.x;
    int const y0 = range.first.y;
    int const y1 = range.last.y;

    // Spans the centres of the scanned range's corner cells, not just the cells removed, so nearby
    // collectibles are re-checked even if nothing was cleared.
    Ostra::AABB dug;
    dug.clear();
    dug.expandToInclude(mGrid->getCellPos(GridCell(x0, y0)));
    dug.expandToInclude(mGrid->getCellPos(GridCell(x1, y1)));

    Ostra::Vector2 d = b - a;
    float const length = d.length();
    // A stroke without length skips the division. The clamp on t then keeps the nearest point at
    // a, and the capsule becomes a circle.
    if (length > 1e-8f) {
        d = d / length;
    }
    float const r2 = radius * radius;
    // Long strokes throw more chunks: 1 in 10 up to 10 units a frame, 1 in 5 from about 17.3.
    float const l2 = length * length;
    // The cast truncates: a stroke of 15 has a square of 225, giving 10 - 5 * 0.625 = 6.875, so 1
    // in 6.
    int const chunkOdds =
        l2 > kDugStrokeChunkStart ? static_cast<int>(10.0f - 5.0f * std::min(1.0f, (l2 - kDugStrokeChunkStart) * 0.005f))
                                  : 10;
    // Lists each material once in the result, in the order met. A value outside 0 to 15 is still
    // removed from the grid but not reported.
    bool seen[16] = {};
    bool hardHit = false;
    for (int x = x0; x <= x1; ++x) {
        for (int y = y0; y <= y1; ++y) {
            GridCell const cell(x, y);
            Ostra::Vector2 const c = mGrid->getCellPos(cell);
            // Projects the cell centre on the stroke and clamps to its ends. For a stroke from
            // (0,0) to (10,0) with radius 5, centre (13,3) gives t = 10 and a squared distance of
            // 18, under 25, so it is cleared. Centre (14,3) gives exactly 25 and stays.
            float const t = std::min(length, std::max(0.0f, (c.X - a.X) * d.X + (c.Y - a.Y) * d.Y));
            Ostra::Vector2 const off = c - (a + d * t);
            if (!(off.X * off.X + off.Y * off.Y < r2)) {
                continue;
            }
            MaterialInfo& info = mMaterialGrid->get(x, y);
            int const material = info.material;
            if (material == MT_EMPTY || std::find(materials.begin(), materials.end(), material) == materials.end()) {
                continue;
            }
            if (material >= 0 && material < 16 && !seen[material]) {
                seen[material] = true;
                cleared.push_back(static_cast<MaterialType>(material));
            }
            _flagCellForRedraw(cell);
            if (material == MT_DIRT && effects && effectRand() % std::max(1, chunkOdds) == 0) {
                Ostra::Vector2 const motion(_randomBetween(-0.1f, 0.1f), _randomBetween(0.045f, 0.075f));
                _spawnEffect(mEffectParticles, 0.5f, c, c - motion, _randomBetween(0.0f, 360.0f),
                             _randomBetween(2.0f, 2.5f), _randomBetween(0.25f, 1.0f), _randomSpin(30, 30),
                             effectRand() % 17, true);
            } else if (material >= MT_ROCK && material <= MT_ROCK_SHADOW) {
                hardHit = true;
                if (effects && effectRand() % 14 == 0) {
                    Ostra::Vector2 away = c - a;
                    float const awayLength = away.length();
                    // A cell centred on the stroke's start has no direction, so a zero vector
                    // stands in for a division by zero.
                    away = awayLength > 1e-8f ? away / awayLength : Ostra::Vector2(0.0f, 0.0f);
                    _spawnEffect(mEffectParticles, 0.5f, c, c + away, _randomBetween(0.0f, 360.0f),
                                 _randomBetween(3.0f, 3.5f), _randomBetween(0.25f, 1.0f), _randomSpin(30, 30),
                                 17 + effectRand() % 6, true);
                }
            }
            _removeCell(cell);
        }
    }

    // Rock takes precedence: one rock cell makes the whole stroke scrape and leaves mHasDug alone.
    // Otherwise a tap plays a one-shot from the group, a stroke keeps the dig sound running, and a
    // stroke that clears nothing pauses it.
    if (sounds && effects) {
        if (hardHit) {
            mScrapeSoundTimer = 0.25f;
            playOrResume(mScrapeSound);
        } else if (!cleared.empty()) {
            if (a.X == b.X && a.Y == b.Y) {
                Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(kDigSoundGroup, 1.0f, 1.0f);
            } else {
                playOrResume(mDigSound);
            }
            mHasDug = true;
        } else {
            pauseIfPlaying(mDigSound);
        }
    }

    for (InteractiveObject* object : mObjects) {
        if (object->mObjectType != OT_COLLECTIBLE) {
            continue;
        }
        Ostra::AABB const& box = object->mAABB;
        if (box.Max.X < dug.Min.X || box.Min.X > dug.Max.X || box.Max.Y < dug.Min.Y || box.Min.Y > dug.Max.Y) {
            continue;
        }
        _collectibleIsRevealedCheck(object);
    }
    return cleared;
}

// Compares the cells of the item's box whose centres lie inside its shape with those that are
// empty. The result is cast straight to ExposedState, so the numbering used by exposedState and
// that enum must stay in step.
void World::_collectibleIsRevealedCheck(InteractiveObject* collectible)
{
    auto* item = dynamic_cast<Collectible*>(collectible);
    if (item == nullptr || !mGrid || !mMaterialGrid) {
        return;
    }
    Ostra::AABB const& box = item->mAABB;
    int const state = Tarrow::TerrainGridTools::exposedState(
        mGrid->getCellForPos(Ostra::Vector2(box.Min.X, box.Max.Y)),
        mGrid->getCellForPos(Ostra::Vector2(box.Max.X, box.Min.Y)),
        [&](GridCell const& c) {
            int shape = -1;
            return item->contains(mGrid->getCellPos(c), shape);
        },
        [&](GridCell const& c) { return mMaterialGrid->get(c.x, c.y).material == MT_EMPTY; });
    item->setExposed(static_cast<Collectible::ExposedState>(state));
}

}  // namespace Kessel
