// Level loading: the entry point, what the World does as each object's
// definition arrives (cut-outs, algae, icicles, spout fluids, automatic
// tracks), object parenting, the second loading part and the completion.
//
// Loading is a chain of callbacks held together by mPendingLoads; it may run
// entirely inside loadLevel (synchronous file sources) or finish later.
#include "game/world/World.h"

#include "game/objects/AlgaeHider.h"
#include "game/objects/IcyHot.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/objects/Door.h"
#include "game/objects/Generator.h"
#include "game/objects/Spout.h"
#include "game/objects/Switch.h"
#include "game/progress/GameSettings.h"
#include "game/world/GameState.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

char const* const kTag = "ZKF";

// Automatic tracks are numbered for the program's life.
int sAutoTrackCounter = 0;

// glGetString returns null while no context is current on the calling thread, which makes it
// usable as a test.
bool glContextIsCurrent()
{
    return glGetString(GL_VERSION) != nullptr;
}

// Where an object's cut-out is centred: `distance` world scales along the object's up direction.
Ostra::Vector2 pointAlongUp(InteractiveObject* object, float distance)
{
    // A quarter turn is added because the angle is measured from the x axis while the offset goes
    // along the object's up. The unit of distance is the length of the scale vector: at scale (1,
    // 1) that is about 1.414, so a distance of 2 moves the point about 2.83.
    float const a = object->getWorldAngle() + 1.5707963f;
    float const length = object->getWorldScale().length();
    return object->getWorldPosition() + Ostra::Vector2(std::cos(a), std::sin(a)) * (distance * length);
}

// Turns counterclockwise by an angle in radians: (1, 0) turned by a quarter turn gives (0, 1).
// Pass a negative angle to undo a turn, as _setupObjectParents does.
Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

char const* const kTextureFolder = "/Tarrow/Textures/";
char const* const kWindRibbonTexture = "/Tarrow/Textures/particle_wind_ribbon_4.png";

// The order is the contract: loadLevelPart2 loads one texture per name, so a name's position is
// its picture number. Inserting, removing or sorting names would shift the pictures after them;
// new ones belong at the end. The names carry no folder, which the callers put in front.
void effectTexturePaths(std::vector<std::string>& names)
{
    // Numbers from 0: the dig pictures take 0 to 12, the rocks 13 to 22 and the pipes 23 to 31, so
    // picture number and file number differ.
    for (int i = 1; i <= 13; ++i) {
        names.push_back("part_dig_" + std::to_string(i) + ".png");
    }
    for (int i = 1; i <= 10; ++i) {
        names.push_back("part_rock_" + std::to_string(i) + ".png");
    }
    for (int i = 1; i <= 9; ++i) {
        names.push_back("part_pipe_" + std::to_string(i) + ".png");
    }
    names.push_back("part_exit.png");
    for (int i = 1; i <= 3; ++i) {
        names.push_back("part_explode_" + std::to_string(i) + ".png");
    }
    // Picture 36, which puts the spray pictures at 37 to 46.
    names.push_back("part_smoke_white.png");
    for (int i = 1; i <= 10; ++i) {
        names.push_back("part_spray_" + std::to_string(i) + ".png");
    }
    for (char const* name : {"part_goblin_dead.png", "part_goblin_dead_circle.png", "part_goblin_dead_spiral.png",
                             "obj_pulse.png", "part_smoke.png", "part_smoke_2.png"}) {
        names.push_back(name);
    }
    for (int i = 1; i <= 5; ++i) {
        names.push_back("part_frost_" + std::to_string(i) + ".png");
    }
    for (int i = 1; i <= 2; ++i) {
        names.push_back("part_ice_shard_" + std::to_string(i) + ".png");
    }
    // Names already listed come again here on purpose of position: part_cold_bubble_2.png is both
    // picture 61 and picture 65. Dropping the repeats would move the sparkles away from 68 to 70.
    for (char const* name : {"part_frost_2.png", "part_cold_bubble_2.png", "part_smoke_white.png",
                             "part_hot_bubble_2.png", "part_smoke_2.png", "part_cold_bubble_2.png", "part_smoke_2.png",
                             "part_hot_bubble_2.png"}) {
        names.push_back(name);
    }
    for (int i = 1; i <= 3; ++i) {
        names.push_back("part_sparkle_" + std::to_string(i) + ".png");
    }
    // The coal embers (71-72), icy-hot frost puffs (73-75), mist and coal glow (76), melt drips (77) and
    // frost glints (78) address pictures past the table above; without them those particles would
    // be skipped when drawn.
    for (char const* name : {"part_ember_1.png", "part_ember_2.png", "part_frost_puff_1.png", "part_frost_puff_2.png",
                             "part_frost_puff_3.png", "coal_glow.png", "part_drip.png", "part_glint.png"}) {
        names.push_back(name);
    }
}

// Handles a curve that arrives after loadLevelPart2 has moved on; that method sets the same loop
// mode itself when the curve is there at once.
void setRockingCurveLoop(void* data)
{
    auto* p = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    if (p && p->curve.get() != nullptr) {
        p->curve->setPostLoop(1);
    }
}

}  // namespace

// ---- Entry ------------------------------------------------------------------------------------

void World::loadLevel(std::string const& image, Ostra::SharedPtr<Ostra::Callback> done)
{
    // The object file is taken to lie beside the image under the same name: cave.png goes with
    // cave.xml.
    loadLevel(image, Ostra::StringHelper::changeExtension(image, ".xml"), done);
}

// Clears what the last level left, then starts reading the image. The goal rules must already
// exist, since mGameState is used without a check. `done` may be invoked before this method
// returns, so a caller should be ready for it beforehand.
void World::loadLevel(std::string const& image, std::string const& objectFile, Ostra::SharedPtr<Ostra::Callback> done)
{
    // 1.
    mLevelImagePath = image;
    mMetaFilePath = objectFile;
    mLoadDoneCallback = done;

    // 2.
    for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
        // interactiveObjectLoaded only ever sets the touch and endless flags to true, so without
        // this reset the last level's spouts would still count as a supply.
        mConverterFluids[f] = false;
        mTouchSpoutFluids[f] = false;
        mEndlessSpoutFluids[f] = false;
    }
    mGameState->reset();
    mStarSeeds.clear();

    // 3. The goal rules must not keep reading fluids that are about to go.
    _deleteObjects();
    delete mFluids;
    // Nulled because buildLevelFromPixels deletes mFluids again; the second delete then does
    // nothing.
    mFluids = nullptr;
    mGameState->mFluids = nullptr;

    // 4.
    std::fill(mFanLoopFades.begin(), mFanLoopFades.end(), -1.0f);
    mGoalBalloon = nullptr;

    // A World asked for a second level starts its level data afresh.
    mPendingLoads = 0;
    // Without this the completion of a second level would be taken as already reported and its
    // callback would not be invoked.
    mLoadDoneReported = false;
    // Must be emptied here because _failLoad keeps the first reason it is given; an old one would
    // hide the new level's.
    mLoadFailure.clear();
    mObjectFileWired = false;
    mPortalDoorNumber = 0;
    // The set holds addresses of portals that are now deleted. A new portal could be given one of
    // those addresses and would then be refused its doors.
    mPortalsWithDoorsTaken.clear();
    mPendingDoorLinks.clear();
    mLevelProperties = Ostra::PropertyList();
    mBonusLevel = false;
    mRegions.clear();

    // 5.
    createGridFromFile(image);
}

// Logs each failure but keeps only the first reason, which is usually the cause of those after it.
// It neither stops the load nor changes mPendingLoads, so callers still have to count down their
// own item.
void World::_failLoad(std::string const& why) {
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: level '%s' cannot be played: %s\n",
                          mLevelImagePath.c_str(), why.c_str());
    if (mLoadFailure.empty()) {
        mLoadFailure = why;
    }
}

// ---- Objects as they finish loading -------------------------------------------------------

void World::interactiveObjectLoaded(void* data)
{
    // Runs once for each object whose init was given this callback, and expects mPendingLoads to
    // have been raised for it beforehand. A failed definition skips the cell and track work but is
    // still counted down, or the level would wait for it forever.
    auto* p = static_cast<InteractiveObject::LoadedCallbackParameters*>(data);
    InteractiveObject* object = p ? p->object : nullptr;
    bool const loaded = p && p->loaded && object;
    if (!loaded) {
        _failLoad("object definition '" + (object ? object->mFileName : std::string("?")) + "' cannot be read");
    }

    // 1-3. A definition that could not be used leaves a dead object that cuts
    // nothing and is removed at the next step.
    if (loaded && mGrid) {
        // The tests go from special to general: stars by type, then drains and broken pipes by
        // file name, then the rest by type. An object caught by an earlier test does not reach the
        // switch, so the order matters when a kind or a file name is added.
        std::string const& file = object->mFileName;
        if (object->mType == KIND_STAR) {
            Ostra::Vector2 const at = object->getWorldPosition();
            // Both ends of the capsule are the same point, so the cut is a circle. Only dirt is
            // listed for removal.
            _clearMaterialInCapsule(at, at, static_cast<float>(TC::RUBBER_BOBBER_CUT_RADIUS), {TC::MT_DIRT}, false,
                                    false);
        } else if (Ostra::StringHelper::stringContains(file, "basic_drain") ||
                   Ostra::StringHelper::stringContains(file, "broken_pipe.hs") ||
                   Ostra::StringHelper::stringContains(file, "broken_pipe_grumbo.hs")) {
            auto* spout = dynamic_cast<Spout*>(object);
            if (spout && spout->mCutsHole) {
                // The hole is centred off the spout, two scale lengths along its up direction, so
                // it turns and grows with the object.
                Ostra::Vector2 const at = pointAlongUp(object, 2.0f);
                _clearMaterialInCapsule(at, at, static_cast<float>(TC::DRAIN_CUT_RADIUS), {TC::MT_DIRT}, false,
                                        false);
            }
        } else {
            switch (object->mType) {
                case KIND_ALGAE_HIDER:
                    if (auto* hider = dynamic_cast<AlgaeHider*>(object)) {
                        _addAlgaeHiderAlgaeDots(hider);
                    }
                    break;
                case KIND_ICY_HOT:
                    if (auto* icyHot = dynamic_cast<IcyHot*>(object)) {
                        // Other icy-hot objects are left out of mColdIcicles.
                        if (icyHot->isColdIcicle()) {
                            mColdIcicles.push_back(icyHot);
                        }
                    }
                    break;
                case KIND_SPOUT:
                    if (auto* spout = dynamic_cast<Spout*>(object)) {
                        // The spout is judged by the fluid at the front of its queue; an empty
                        // queue gives -1, which the range check below rejects together with
                        // blocked spouts.
                        int const f = spout->mParticleQueue.empty() ? -1 : spout->mParticleQueue.front().fluid;
                        if (f >= 0 && f < TC::NUM_FLUID_TYPES && !spout->mBlocked) {
                            if (spout->mSpoutType == Spout::TOUCH_SPOUT) {
                                // A touch spout counts whether or not it is infinite, while an
                                // open spout must be infinite to enter the endless flags.
                                mTouchSpoutFluids[f] = true;
                            } else if (spout->mSpoutType == Spout::OPEN_SPOUT && spout->mInfinite) {
                                mEndlessSpoutFluids[f] = true;
                            }
                        }
                    }
                    break;
                case KIND_SWITCH:
                    if (auto* sw = dynamic_cast<Switch*>(object)) {
                        // Other switch types leave the ground as it is.
                        if (sw->mSwitchType == Switch::SWITCH_FLIP) {
                            Ostra::Vector2 const at = pointAlongUp(object, 5.0f);
                            _clearMaterialInCapsule(at, at, static_cast<float>(TC::SWITCH_CUT_RADIUS),
                                                    {TC::MT_DIRT}, false, false);
                        }
                    }
                    break;
                default:
                    // In spite of the flag's name the cells are not emptied: the object's shape
                    // becomes invisible wall, replacing what the image put there. Kinds with a
                    // case of their own above do not get this.
                    if (object->mClearMaterialGrid) {
                        _fillMaterialGridUsingObjectShape(object, TC::MT_INVISIBLE_WALL, true);
                    }
                    break;
            }
        }
        // A portal that finishes after the object file was wired names its doors now.
        if (mObjectFileWired) {
            if (auto* portal = dynamic_cast<Portal*>(object)) {
                // Comes before this object's own count is given back. The doors raise
                // mPendingLoads while the portal still holds one, so a door that loads at once
                // cannot bring the total to zero.
                _takePortalDoors(portal);
            }
        }
    }

    // 4.
    --mPendingLoads;

    // 5. An automatic track along the object's motor path.
    std::vector<Ostra::Vector2> path;
    bool closed = false;
    if (loaded && !object->mDead && object->getMotorPath(path, closed)) {
        Ostra::Vector2 const scale = mGrid ? Ostra::Vector2(mGrid->cellWidthAbs, mGrid->cellHeightAbs)
                                           : Ostra::Vector2(1.0f, 1.0f);
        // Starts at the object's own local position and angle, scaled to one grid cell;
        // trackObjectLoaded then brings the path into the track's space.
        auto* track = new Pipe(object->getLocalPosition(), object->getLocalAngle(), scale);
        // Raised before init, which may call trackObjectLoaded straight away and count down again.
        ++mPendingLoads;
        Ostra::PropertyList properties;
        // The track refers to its object by name, not by pointer, so an object that has gone by
        // the time the track is loaded is simply not found.
        properties.setValueForKey("ReferenceObject", Ostra::Property(object->getName()));
        // The counter is not reset between levels, so two automatic tracks do not share a name.
        track->setName("_autotrack" + std::to_string(sAutoTrackCounter++));
        track->mWorld = this;
        mObjects.push_back(track);
        track->init(object->mGravityScale > 0.0f ? "/Tarrow/Objects/obj_tracks_smooth.hs"
                                                 : "/Tarrow/Objects/obj_tracks.hs",
                    properties, Ostra::makeCallback(this, &World::trackObjectLoaded));
    }

    // 6.
    _levelDoneLoadingCheck();
}

void World::trackObjectLoaded(void* data)
{
    auto* p = static_cast<InteractiveObject::LoadedCallbackParameters*>(data);
    // Null for a failed load and also for an object that is not a Pipe; both are reported and then
    // counted down like a success.
    auto* track = p && p->loaded ? dynamic_cast<Pipe*>(p->object) : nullptr;
    if (!track) {
        _failLoad("track definition cannot be read");
    }
    if (track) {
        std::string const reference = track->mProperties.stringForKey("ReferenceObject");
        // Index loop: nothing here adds objects, but the list is not walked by iterator on principle.
        for (size_t i = 0; i < mObjects.size(); ++i) {
            InteractiveObject* object = mObjects[i];
            std::vector<Ostra::Vector2> path;
            bool closed = false;
            // Asks for the motor path afresh instead of keeping the one from
            // interactiveObjectLoaded. The search does not stop at the first match, so names
            // should be unique among objects with a path.
            if (!object || object == track || reference != object->getName() || !object->getMotorPath(path, closed)) {
                continue;
            }
            if (closed && !path.empty()) {
                // Repeats the first point so that the closing side exists: a square of 4 points
                // becomes a line through 5.
                path.push_back(path.front());
            }
            for (Ostra::Vector2& point : path) {
                // Must come before both updates below, which take the points in the track's own
                // space.
                point = track->inverseTransformPoint(point);
            }
            track->updateCollisionByPath(path);
            track->updateVisualsByPath(path);
        }
    }
    --mPendingLoads;
    _levelDoneLoadingCheck();
}

// ---- Portal doors -----------------------------------------------------------------------------

void World::_takePortalDoors(Portal* portal)
{
    // The insert doubles as the test that a portal's doors are taken once. A portal without doors
    // returns before it is recorded and may be offered again later.
    if (!portal || portal->mDoors.empty() || !mPortalsWithDoorsTaken.insert(portal).second) {
        return;
    }
    portal->adoptDoors();
    // Door j of the first portal is number j; every later portal starts on
    // the number of the last door of the portal before it, so door j of
    // portal p is (doors of the earlier portals) - p + j, and a shared
    // number names the later door.
    int const n = static_cast<int>(portal->mDoors.size());
    // With three doors on the first portal the numbers are 2, 1, 0 and the running number moves to
    // 2. A second portal with two doors then gets 3 and 2, so 2 is used twice. Working from the
    // last door down puts the higher number into mObjects first.
    int number = mPortalDoorNumber + n - 1;
    for (int j = n - 1; j >= 0; --j, --number) {
        Door* door = portal->mDoors[static_cast<size_t>(j)];
        // The loop header still lowers the number, so a missing door uses up its place and the
        // others keep theirs.
        if (!door) {
            continue;
        }
        std::string const name = "PORTAL_DOOR_" + std::to_string(number);
        // Counted before init, whose callback may arrive during the call. The name, the world and
        // the place in mObjects are also set first, so that callback meets a door that is fully
        // registered.
        ++mPendingLoads;
        door->setName(name);
        door->mWorld = this;
        mObjects.push_back(door);
        // Door links that named this door before it existed.
        for (auto it = mPendingDoorLinks.begin(); it != mPendingDoorLinks.end();) {
            if (it->first == name) {
                // A link whose object is not a generator is dropped without effect; either way the
                // entry is erased, so it is used once.
                if (auto* generator = dynamic_cast<Generator*>(it->second)) {
                    door->addGenerator(generator);
                }
                it = mPendingDoorLinks.erase(it);
            } else {
                ++it;
            }
        }
        door->init("/Tarrow/Objects/door.hs", Ostra::PropertyList(),
                   Ostra::makeCallback(this, &World::interactiveObjectLoaded));
    }
    // Advances by one less than the number of doors, which is what makes the next portal begin on
    // this one's last number.
    mPortalDoorNumber += n - 1;
}

// ---- Parents --------------------------------------------------------------------------------

void World::_setupObjectParents()
{
    // Hangs each object that names a parent under it while keeping its place, angle and size in
    // the world. It relies on the named parents already being in mObjects; a name that is not
    // found leaves the object where it was, without a log entry.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* object = mObjects[i];
        if (!object || object->mParentName.empty()) {
            continue;
        }
        InteractiveObject* parent = nullptr;
        for (InteractiveObject* candidate : mObjects) {
            // If several objects share the name, the first in mObjects is taken.
            if (candidate && object->mParentName == candidate->getName()) {
                parent = candidate;
                break;
            }
        }
        if (!parent) {
            continue;
        }
        // An object is never its own parent, nor the parent of one of its
        // ancestors: a loop in the scene graph would never end a transform walk.
        bool loop = parent == object;
        // Follows the ancestors of the intended parent upward; meeting the object there means it
        // would end up beneath itself.
        for (Ostra::PCSNode* up = parent->getParent(); up && !loop; up = up->getParent()) {
            loop = up == object;
        }
        Ostra::Vector2 const parentScale = parent->getWorldScale();
        // The parent's scale is a divisor below, so a scale of nearly zero on either axis is
        // refused as well.
        if (loop || std::fabs(parentScale.X) <= 1e-5f || std::fabs(parentScale.Y) <= 1e-5f) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: '%s' cannot take '%s' as its parent\n",
                                  object->getName(), parent->getName());
            continue;
        }
        // The world values are read before the object leaves its old parent, because they depend
        // on that parent.
        Ostra::Vector2 const position = object->getWorldPosition();
        Ostra::Vector2 const scale = object->getWorldScale();
        float const angle = object->getWorldAngle();
        Ostra::Vector2 const parentPosition = parent->getWorldPosition();
        float const parentAngle = parent->getWorldAngle();

        if (Ostra::PCSNode* old = object->getParent()) {
            old->removeChild(object);
        }
        parent->addChild(object);
        Ostra::Vector2 const d = position - parentPosition;
        // Undoes the parent's transform: subtract its position, divide by its scale, turn back by
        // its angle. With a parent at (10, 0), scale 2 and a quarter turn, an object at (10, 4)
        // gives (0, 4), then (0, 2), then the local position (2, 0).
        object->setLocalPosition(rotate(Ostra::Vector2(d.X / parentScale.X, d.Y / parentScale.Y), -parentAngle));
        object->setLocalAngle(angle - parentAngle);
        object->setLocalScale(Ostra::Vector2(scale.X / parentScale.X, scale.Y / parentScale.Y));
        // Marks the cached world values as stale so that they are worked out again from the new
        // parent and the new local values.
        object->setWorldPosDirty(true);
        object->setWorldScaleDirty(true);
        object->setWorldAngleDirty(true);
    }
}

// Lists each picture file once, with its folder, and so cannot be indexed by picture number: the
// 79 numbered pictures shrink to 73 paths, followed by the wind ribbon.
std::vector<std::string> World::effectPictureContentPaths()
{
    std::vector<std::string> names;
    effectTexturePaths(names);
    std::vector<std::string> paths;
    for (std::string const& name : names) {
        std::string const path = kTextureFolder + name;
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
            paths.push_back(path);
        }
    }
    paths.push_back(kWindRibbonTexture);
    return paths;
}

// ---- Second part and completion ----------------------------------------------------------------

void World::loadLevelPart2()
{
    // 1.
    _initializeMaterialVBOs();

    // 2.
    mDiggableMaterials = {TC::MT_DIRT};
    mFireColors = {Ostra::Color(255, 218, 148, 255), Ostra::Color(255, 167, 0, 255), Ostra::Color(150, 10, 0, 255)};

    // 3. (Sets of an earlier level of this World go first.)
    delete mEffectParticles;
    delete mGlowParticles;
    delete mWindRibbons[0];
    delete mWindRibbons[1];
    // These sets are made anew for each level, so pointers to the old ones must not be kept across
    // a load.
    mEffectParticles = new Ostra::ParticleSet(200);
    mGlowParticles = new Ostra::ParticleSet(100);
    mWindRibbons[0] = new Ostra::RibbonParticleSet<10>(100);
    mWindRibbons[1] = new Ostra::RibbonParticleSet<10>(100);
    // The ribbons' integrator curl: the set's spare value holds it.
    mWindRibbons[0]->mSpareFloat = 0.02f;
    // The same amount with the opposite sign, so the two ribbon sets curl opposite ways.
    mWindRibbons[1]->mSpareFloat = -0.02f;

    // 4.
    bool const deferLoad = !glContextIsCurrent();
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    std::vector<std::string> names;
    effectTexturePaths(names);
    // Emptied first because the textures are appended: leftovers from an earlier level would push
    // the new ones off their picture numbers.
    mEffectTextures.clear();
    for (std::string const& name : names) {
        // Repeated names are requested again rather than skipped, which keeps one entry per
        // picture number. Loading is deferred when no GL context is current.
        mEffectTextures.push_back(textures->getTexture(kTextureFolder + name, Ostra::SharedPtr<Ostra::Callback>(),
                                                       Ostra::FileManager::PP_USE_TAGS, deferLoad));
    }

    // 5.
    Ostra::CurveManager* curves = Ostra::CurveManager::getManager();
    curves->getCurve(&mBounceCurve, "/Tarrow/Curves/zero_to_one_with_bounce.xml", Ostra::SharedPtr<Ostra::Callback>());
    curves->getCurve(&mRockingCurve, "/Tarrow/Curves/rocking_curve.xml", Ostra::makeCallback(setRockingCurveLoop));
    // Covers a curve delivered during getCurve; one that comes later is handled by
    // setRockingCurveLoop.
    if (mRockingCurve.get() != nullptr) {
        mRockingCurve->setPostLoop(1);
    }

    // 6.
    mTouchEvents.clear();
    // Touches begun in an earlier level must not act on the objects of this one.
    mTouchOwners.clear();

    // 7.
    mWindRibbonTexture = textures->getTexture(kWindRibbonTexture,
                                              Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS,
                                              deferLoad);

    // 8.
    _levelDoneLoadingCheck();
}

void World::_levelDoneLoadingCheck()
{
    // The wiring of the object file holds one count until it has run, so the
    // level cannot complete early; and it completes once, however late
    // answers arrive.
    if (mPendingLoads != 0 || mLoadDoneReported) {
        return;
    }
    // Set before the calls below, so a check that runs during either of them returns at once
    // instead of completing the level twice.
    mLoadDoneReported = true;
    loadLevelDone();
    if (mLoadDoneCallback.get() != nullptr) {
        // The local copy keeps the callback alive while it runs, even if it starts another
        // loadLevel and so replaces mLoadDoneCallback. It is invoked after failed objects too and
        // receives null, so the outcome has to be read from mLoadFailure.
        Ostra::SharedPtr<Ostra::Callback> done = mLoadDoneCallback;
        done->invoke(nullptr);
    }
}

// Runs once the pending count is zero, when loaded objects have made their changes to the material
// grid. That is why the polygons are rebuilt here, from the final cells.
void World::loadLevelDone()
{
    // Every loop the level plays has been asked for by now; loops decoded
    // ahead for a level opened at start-up and still untaken only hold memory.
    GameSettings::dropLevelSoundsDecodedAhead();
    _setupRenderTextureBuffer();
    rebuildPolygonsForGrid();
    // An empty list is not passed on, so the goal rules then keep what they have.
    if (!mLevelRequirements.empty()) {
        mGameState->setAdditionalRequirements(mLevelRequirements);
    }
}

// ---- Cells from objects -----------------------------------------------------------------------

void World::_addAlgaeHiderAlgaeDots(AlgaeHider* hider)
{
    if (!hider || !mGrid || !mMaterialGrid) {
        return;
    }
    // A target for the second step only: the first fills the hider's shape until addAlgae refuses,
    // and may go past this number.
    int const wanted = hider->mAlgaeCount;
    Ostra::AABB const box = hider->mBounds;
    if (!box.Validity) {
        return;
    }
    // Turns a cell into algae and gives it a dot. Call it only after the hider has accepted the
    // cell, so that no algae is made that the hider does not know of.
    auto makeAlgae = [this](GridCell const& cell) {
        MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
        info.material = TC::MT_ALGAE;
        info.algaeFeedCount = 0;
        _addAlgaeDot(cell);
    };

    // 1. Rows from the box's lowest y upward (row numbers falling), columns left to right.
    GridCell const low = mGrid->getCellForPos(box.Min);
    GridCell const high = mGrid->getCellForPos(box.Max);
    int made = 0;
    bool full = false;
    // Row numbers fall as y rises. With the grid's top at y 30 and cells 1 high, a box from y -4.5
    // to 5.5 runs from row 34 up to row 24.
    for (int row = low.y; row >= high.y && !full; --row) {
        for (int col = low.x; col <= high.x; ++col) {
            GridCell const cell(col, row);
            int shape = -1;
            // Only empty cells whose centre lies inside the shape are used, so rock, ice and
            // earlier algae stay. `shape` is needed for the call and not read afterwards.
            if (mMaterialGrid->get(col, row).material != TC::MT_EMPTY ||
                !hider->contains(mGrid->getCellPos(cell), shape)) {
                continue;
            }
            // A refusal means the hider takes no more; `full` then ends the outer loop and also
            // prevents the second step.
            if (!hider->addAlgae(cell)) {
                full = true;
                break;
            }
            makeAlgae(cell);
            ++made;
        }
    }

    // 2. The nearest empty cells around the box's centre.
    GridCell const centre = mGrid->getCellForPos((box.Min + box.Max) * 0.5f);
    while (!full && made < wanted) {
        GridCell const cell = _getClosestGridCell(centre, 20, TC::MT_EMPTY);
        // Getting the centre itself back is taken as nothing found. Each accepted cell stops being
        // empty, so the next search gives a different one and the loop moves toward `wanted`.
        if (cell == centre || !hider->addAlgae(cell)) {
            break;
        }
        makeAlgae(cell);
        ++made;
    }
}

// Writes `material` into the cells whose centres lie inside the object's shape. The bounds only
// limit the search; `contains` decides. Without `overwrite`, cells that already hold a material
// are kept.
void World::_fillMaterialGridUsingObjectShape(InteractiveObject* object, TC::MaterialType material, bool overwrite)
{
    if (!object || !mGrid || !mMaterialGrid || !object->mBounds.Validity) {
        return;
    }
    GridCell const low = mGrid->getCellForPos(object->mBounds.Min);
    GridCell const high = mGrid->getCellForPos(object->mBounds.Max);
    for (int row = low.y; row >= high.y; --row) {
        for (int col = low.x; col <= high.x; ++col) {
            GridCell const cell(col, row);
            MaterialInfo& info = mMaterialGrid->get(col, row);
            int shape = -1;
            if ((!overwrite && info.material != TC::MT_EMPTY) || !object->contains(mGrid->getCellPos(cell), shape)) {
                continue;
            }
            info.material = static_cast<uint8_t>(material);
            info.algaeFeedCount = 0;
            // The cell may have been algae or coal before. Leaving its entry would keep it listed
            // as such although the grid now says otherwise; erasing a cell that has no entry does
            // nothing.
            mAlgaeCells.erase(cell);
            mCoalCells.erase(cell);
        }
    }
}

}  // namespace Tarrow
