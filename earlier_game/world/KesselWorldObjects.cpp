// The level's objects: made from the meta file's kept entries, loaded,
// named, connected by name and parented; their load reports; and their
// deletion (the vacuums' raycast is in KesselWorldRaycast.cpp).
//
// Names and connections come from downloaded content. A connection whose
// source or target names no object (misspelt, or dropped by the layout
// filter, whose entries are never made) is skipped with a log line; one whose
// kinds do not fit is refused by the factory after checking them. An object
// whose definition file or sprites fail reports it through its done callback:
// the level load still completes, with mObjectLoadFailed set, so the caller
// can leave the level instead of waiting for ever.
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselObjectFactory.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselYSwitch.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/VectorTools.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kessel {

namespace {

char const* const kTag = "KSW";
// Families of indexed keys are outside input: reading stops at this index.
constexpr int kMaxConnectionIndex = 256;

std::string indexedKey(char const* base, int index)
{
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%s%d", base, index);
    return buffer;
}

Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(c * v.X - s * v.Y, s * v.X + c * v.Y);
}

// The pump tubes a vacuum-type fan moves are plain objects of this file.
char const* const kVacuumTubeFile = "/Objects/fan_vacuum_tube.hs";

// Links a just-loaded vacuum fan to the loaded tubes whose boxes touch it, or
// a just-loaded tube to such fans. Boxes are known only once shapes are in,
// so whichever of the two loads last makes the link.
void linkVacuumTubes(std::vector<InteractiveObject*> const& objects, InteractiveObject* loaded)
{
    auto isVacuumFan = [](InteractiveObject* o) {
        auto* fan = o->mObjectType == OT_FAN && o->isLoaded() ? dynamic_cast<Fan*>(o) : nullptr;
        return fan != nullptr && fan->mIsVacuum;
    };
    auto isTube = [](InteractiveObject* o) { return o->mFileName == kVacuumTubeFile && o->isLoaded(); };
    for (InteractiveObject* other : objects) {
        if (other == loaded || !loaded->mAABB.intersects(other->mAABB)) {
            continue;
        }
        Fan* fan = nullptr;
        InteractiveObject* tube = nullptr;
        if (isVacuumFan(loaded) && isTube(other)) {
            fan = dynamic_cast<Fan*>(loaded);
            tube = other;
        } else if (isTube(loaded) && isVacuumFan(other)) {
            fan = dynamic_cast<Fan*>(other);
            tube = loaded;
        }
        if (fan != nullptr) {
            fan->connectPump(tube);
            tube->mParentName.clear();  // the fan places it; no parent moves it too
        }
    }
}

// The room's spout: connections name it before it exists; the room makes it.
char const* const kRoomSpoutName = "MUDLIN_SPOUT";
char const* const kSecondCharacterPreset = "Grumbo";

char const* const kConnectionNames[World::CK_COUNT] = {"spout", "switch", "converter", "balloon", "fan drain"};

}  // namespace

void World::_createObjects()
{
    mObjectNames.clear();
    for (auto& connections : mConnections) {
        connections.clear();
    }
    mObjectLoadWait = 0.0f;
    mObjectLoadFailed = false;
    for (ObjectEntry const& entry : mObjectEntries) {
        InteractiveObject* object = ObjectFactory::createObject(*this, entry);
        object->mWorld = this;
        object->setName(entry.name.substr(0, kMaxNodeNameLength));
        mObjects.push_back(object);
        mObjectNames[entry.name] = object;  // a later object of the same name wins
        if (auto* bobber = entry.kind == OK_STAR ? dynamic_cast<StarSeed*>(object) : nullptr) {
            _addMetaBobber(bobber, entry);
        }

        Ostra::PropertyList const& p = entry.properties;
        for (int i = 0; i < kMaxConnectionIndex && p.keyExists(indexedKey("ConnectedSpout", i)); ++i) {
            ObjectConnection connection;
            connection.target = p.stringForKey(indexedKey("ConnectedSpout", i));
            float const probability = p.floatForKey(indexedKey("ConnectedSpoutProbability", i), 1.0f);
            connection.probability = std::isfinite(probability) ? probability : 1.0f;
            connection.port = YSwitch::strToYSwitchPort(p.stringForKey(indexedKey("ConnectedYSwitchPort", i)));
            mConnections[CK_SPOUT].emplace(entry.name, connection);
        }
        for (int i = 0; i < kMaxConnectionIndex && p.keyExists(indexedKey("ConnectedObject", i)); ++i) {
            ObjectConnection connection;
            connection.target = p.stringForKey(indexedKey("ConnectedObject", i));
            mConnections[CK_OBJECT].emplace(entry.name, connection);
        }
        auto single = [&](char const* key, ConnectionKind kind) {
            if (p.keyExists(key)) {
                ObjectConnection connection;
                connection.target = p.stringForKey(key);
                mConnections[kind].emplace(entry.name, connection);
            }
        };
        single("ConnectedConverter", CK_CONVERTER);
        if (entry.kind == OK_FAN) {
            single("ConnectedSpout", CK_FAN_DRAIN);
        } else if (entry.kind == OK_WATER_BALLOON) {
            single("ConnectedSpout", CK_BALLOON);
        }

        ++mPendingLoads;
        object->init(entry.file, entry.properties, Ostra::makeCallback(this, &World::interactiveObjectLoaded));
    }
    _wireConnections();
}

void World::_addMetaBobber(StarSeed* bobber, ObjectEntry const& entry)
{
    // The bobber puts its own place first when its definition is in.
    for (ObjectEntry::Waypoint const& w : entry.waypoints) {
        bobber->mWaypoints.push_back(
            StarSeed::TeleportWaypoint{w.position, w.waitTime, w.moveTime, w.moveEase, w.burst, w.cutsRock});
    }
    mStarSeeds.push_back(bobber);
    bobber->mGoalCallback = Ostra::makeCallback(mGameState, &GameState::_starChangeCallback);
    if (entry.starType >= StarSeed::STAR_MEGA && entry.starType <= StarSeed::STAR_TELEPORT) {
        mPlatinumBobbers.push_back(bobber);
    }
}

Ostra::Vector2 World::cellScale() const
{
    return mGrid ? Ostra::Vector2(mGrid->cellWidthAbs, mGrid->cellHeightAbs) : Ostra::Vector2(mCellSize, mCellSize);
}

InteractiveObject* World::findObject(std::string const& name) const
{
    auto const found = mObjectNames.find(name);
    return found != mObjectNames.end() ? found->second : nullptr;
}

bool World::_findConnectionEnds(int kind, std::string const& sourceName, ObjectConnection const& connection,
                                InteractiveObject*& source, InteractiveObject*& target) const
{
    source = findObject(sourceName);
    target = findObject(connection.target);
    if (source == nullptr || target == nullptr) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "World: %s connection '%s' -> '%s' skipped: no object named '%s'\n",
                              kConnectionNames[kind], sourceName.c_str(), connection.target.c_str(),
                              source == nullptr ? sourceName.c_str() : connection.target.c_str());
        return false;
    }
    return true;
}

void World::_wireConnections()
{
    // Spouts are joined once every object has loaded (_wireSpoutConnections):
    // which end is the goal, and whose room it is, come from definitions.
    for (int kind = CK_SPOUT + 1; kind < CK_COUNT; ++kind) {
        for (auto const& entry : mConnections[kind]) {
            InteractiveObject* source = nullptr;
            InteractiveObject* target = nullptr;
            if (!_findConnectionEnds(kind, entry.first, entry.second, source, target)) {
                continue;
            }
            switch (kind) {
            case CK_OBJECT:
                ObjectFactory::connectObject(*this, source, target);
                break;
            case CK_CONVERTER:
                ObjectFactory::connectConverter(*this, source, target);
                break;
            case CK_BALLOON:
                ObjectFactory::connectBalloon(*this, source, target);
                break;
            default:
                ObjectFactory::connectFanDrain(*this, source, target);
                break;
            }
        }
    }
}

void World::_wireSpoutConnections()
{
    bool const room = hasRoom();
    bool madeRoomSpout = false;
    for (auto const& entry : mConnections[CK_SPOUT]) {
        bool const fromRoom = entry.first == kRoomSpoutName;
        if (room && (fromRoom || entry.second.target == kRoomSpoutName)) {
            // Each connection to the room makes its own room spout; the
            // room is the second character's when the other end says so.
            auto* other = dynamic_cast<Spout*>(findObject(fromRoom ? entry.second.target : entry.first));
            _makeRoomSpout(other != nullptr && other->mGoalPreset == kSecondCharacterPreset);
            madeRoomSpout = true;
        }
        InteractiveObject* source = nullptr;
        InteractiveObject* target = nullptr;
        if (!_findConnectionEnds(CK_SPOUT, entry.first, entry.second, source, target) ||
            !ObjectFactory::connectSpout(*this, source, target, entry.second.probability, entry.second.port)) {
            continue;
        }
        // The end that carries "Goal" names the other end as the level's
        // goal: what arrives there is counted.
        auto* from = dynamic_cast<Spout*>(source);
        auto* to = dynamic_cast<Spout*>(target);
        if (to->mGoal) {
            _addGoalSpout(from, to->mGoalPreset);
        } else if (from->mGoal) {
            _addGoalSpout(to, from->mGoalPreset);
        }
    }

    // The level's own sources: an endless touch spout gives its fluid.
    for (InteractiveObject* object : mObjects) {
        auto* spout = object->mObjectType == OT_SPOUT ? dynamic_cast<Spout*>(object) : nullptr;
        if (spout == nullptr || spout->mSpoutType != Spout::SPOUT_TOUCH || !spout->mInfinite ||
            spout->mParticleQueue.empty()) {
            continue;
        }
        int const fluid = spout->mParticleQueue.front().fluid;
        if (fluid >= 0 && fluid < KesselConstants::NUM_FLUID_TYPES) {
            mFluidFromSource[fluid] = true;
        }
    }

    if (room && !madeRoomSpout) {
        _makeRoomSpout(false);
    }
}

void World::_addGoalSpout(Spout* spout, std::string const& preset)
{
    if (std::find(mGoalSpouts.begin(), mGoalSpouts.end(), spout) == mGoalSpouts.end()) {
        mGoalSpouts.push_back(spout);
    }
    mLevelGoalPreset = preset;
    spout->mArrivalCallback = Ostra::makeCallback(mGameState, &GameState::_addParticleCallback);
}

Spout* World::_makeRoomSpout(bool secondCharacter)
{
    Ostra::Vector2 const offset =
        secondCharacter ? KesselConstants::GRUMBO_SPOUT_OFFSET : KesselConstants::MUDLIN_SPOUT_OFFSET;
    auto* spout = new Spout(mMarkerPoint + offset, 0.0f, cellScale(), mFluids, Spout::SPOUT_OPEN);
    spout->mWorld = this;
    spout->setName(kRoomSpoutName);
    mObjects.push_back(spout);
    mObjectNames[kRoomSpoutName] = spout;
    ++mPendingLoads;
    spout->init(secondCharacter ? "/Objects/shower_head_grumbo.hs" : "/Objects/mudlin_shower_head.hs",
                Ostra::PropertyList(), Ostra::makeCallback(this, &World::interactiveObjectLoaded));
    return spout;
}

void World::_setupObjectParents()
{
    for (InteractiveObject* child : mObjects) {
        if (child->mParentName.empty()) {
            continue;
        }
        InteractiveObject* parent = nullptr;
        for (InteractiveObject* candidate : mObjects) {
            if (child->mParentName.compare(0, kMaxNodeNameLength, candidate->getName()) == 0 &&
                child->mParentName.size() <= kMaxNodeNameLength) {
                parent = candidate;
                break;
            }
        }
        if (parent == nullptr) {
            continue;
        }
        // A chain that leads back to the child would make the transforms loop for ever.
        bool loops = false;
        for (Ostra::PCSNode* up = parent; up != nullptr; up = up->getParent()) {
            loops = loops || up == child;
        }
        if (loops || child->getParent() != nullptr) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "World: '%s' cannot be parented to '%s'; left alone\n",
                                  child->getName(), parent->getName());
            continue;
        }
        Ostra::Vector2 const p = child->getWorldPosition();
        Ostra::Vector2 const s = child->getWorldScale();
        float const a = child->getWorldAngle();
        Ostra::Vector2 const parentPosition = parent->getWorldPosition();
        Ostra::Vector2 const parentScale = parent->getWorldScale();
        float const parentAngle = parent->getWorldAngle();
        auto divide = [](Ostra::Vector2 const& v, Ostra::Vector2 const& by) {
            return Ostra::Vector2(by.X != 0.0f ? v.X / by.X : 0.0f, by.Y != 0.0f ? v.Y / by.Y : 0.0f);
        };
        parent->addChild(child);
        child->setLocalPosition(rotate(divide(p - parentPosition, parentScale), -parentAngle));
        child->setLocalScale(divide(s, parentScale));
        child->setLocalAngle(a - parentAngle);
    }
}

void World::interactiveObjectLoaded(void* data)
{
    auto* report = static_cast<InteractiveObject::LoadedCallbackParameters*>(data);
    InteractiveObject* object = report != nullptr ? report->object : nullptr;
    if (object != nullptr && !report->loaded) {
        mObjectLoadFailed = true;
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: object '%s' ('%s') failed to load; level failed\n",
                              object->getName(), object->mFileName.c_str());
    }
    if (object != nullptr && report->loaded) {
        _registerLoadedObject(object);
    }
    --mPendingLoads;
    _levelDoneLoadingCheck();
}

void World::_registerLoadedObject(InteractiveObject* object)
{
    // The kinds are checked before each cast; the other kinds' effects on the
    // world (cut cells, source flags, icicles, algae dots) follow.
    if (object->mObjectType == OT_FAN || object->mFileName == kVacuumTubeFile) {
        linkVacuumTubes(mObjects, object);
    } else if (object->mObjectType == OT_CONVERTER) {
        // Connections were joined before this converter read its list.
        auto* converter = dynamic_cast<FluidConverter*>(object);
        for (InteractiveObject* other : mObjects) {
            auto* spout = other->mObjectType == OT_SPOUT || other->mObjectType == OT_Y_SWITCH
                              ? dynamic_cast<Spout*>(other)
                              : nullptr;
            if (converter != nullptr && spout != nullptr && spout->mConverter == converter) {
                converter->markOutputFluids(mFluidConvertible);
                break;
            }
        }
    } else if (object->mObjectType == OT_BOBBER) {
        auto* bobber = dynamic_cast<StarSeed*>(object);
        if (bobber != nullptr && std::find(mStarSeeds.begin(), mStarSeeds.end(), bobber) == mStarSeeds.end()) {
            mStarSeeds.push_back(bobber);
            bobber->mGoalCallback = Ostra::makeCallback(mGameState, &GameState::_starChangeCallback);
        }
    }
    _wireObjectReports(object);
    _applyObjectLoadEffects(object);
}

void World::updateObjectLoads(float dt)
{
    if (mLoadDoneReported || mPendingLoads <= 0) {
        return;
    }
    mObjectLoadWait += dt;
    if (mObjectLoadWait < kObjectLoadTimeout) {
        return;
    }
    // Copied: a report may complete the level, and the caller may react.
    std::vector<InteractiveObject*> const objects = mObjects;
    for (InteractiveObject* object : objects) {
        object->abandonLoad();
    }
}

void World::_deleteObjects()
{
    // Child objects are unlinked first, so no parent's list keeps a deleted child.
    for (InteractiveObject* object : mObjects) {
        if (object->getParent() != nullptr) {
            object->getParent()->removeChild(object);
        }
    }
    while (!mObjects.empty()) {
        InteractiveObject* object = mObjects.back();
        mObjects.pop_back();
        _forgetObject(object);
        delete object;
    }
    mObjectNames.clear();
    for (auto& connections : mConnections) {
        connections.clear();
    }
    mGoalSpouts.clear();
    mStarSeeds.clear();
    mPlatinumBobbers.clear();
}

void World::_drawObjects(Ostra::SpriteBatch* batch, int pass)
{
    if (pass == 1) {
        Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    }
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    for (InteractiveObject* object : mObjects) {
        // An object that has not finished (or failed) its load has nothing sound to show.
        if (!object->isLoaded() || object->mDead) {
            continue;
        }
        if (pass == 0) {
            object->drawBackground(batch, false, 0.2f);
        } else if (pass == 1) {
            object->draw(batch);
        } else {
            object->drawForeground(batch, false, 0.2f);
        }
    }
    batch->flush();
}

}  // namespace Kessel
