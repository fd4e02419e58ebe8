// The level object file: reading it, creating its objects with their callbacks
// pointed at the World's handlers, resolving the links between objects (after
// the whole file, by name), the portal doors, the hero, the fluid regions and
// the goal; and deleting the objects again.
//
// The file comes from outside (downloads, the level editor): whatever it
// holds, reading logs what it cannot use, skips it and goes on, and the level
// still completes. Links naming no object, or an object of the wrong kind,
// are skipped; counts are capped; numbers that are not finite are dropped.
#include "game/world/World.h"

#include "game/objects/AlgaeHider.h"
#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/IcyHot.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Portal.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"
#include "game/progress/GameSettings.h"
#include "game/world/GameState.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <map>

namespace Tarrow {

namespace {

char const* const kTag = "ZKF";
// Pi divided by 180: an Angle of 90 in the file becomes about 1.5708.
constexpr float kDegreesToRadians = 0.017453292f;
// _setupHero looks the actor up and creates it under this same number, which is how a later level
// finds the actor again instead of making a second one.
constexpr int kHeroActorID = 1000;
// Speeds a region may give its fluid, in units per second.
constexpr float kMaxRegionSpeed = 1000.0f;
// Node names keep this many characters.
constexpr size_t kMaxNameLength = Ostra::PCSNode::NODE_NAME_LENGTH - 1;

// Stored names and looked-up names must both pass through this cut, or a link to an overlong name
// would never match. Two long names that differ only after the cut become the same name.
std::string nodeName(std::string const& name)
{
    return name.size() > kMaxNameLength ? name.substr(0, kMaxNameLength) : name;
}

// One integer as "%i" reads it (decimal, 0x hexadecimal, leading-0 octal),
// held to the int range. `end` is left after it.
bool readInt(char const* text, char const*& end, int& value)
{
    char* stop = nullptr;
    errno = 0;
    // Base 0 makes the prefix choose the base: "12" is 12, "0x10" is 16 and "010" is 8. Leading
    // spaces are skipped.
    long const n = std::strtol(text, &stop, 0);
    if (stop == text) {
        return false;
    }
    // Where long is wider than int, a number such as 3000000000 is held at 2147483647 instead of
    // wrapping round in the cast. Value and end are written only on success, so a failed read
    // leaves both alone.
    value = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, n)));
    end = stop;
    return true;
}

// "%i,%i".
bool parseCell(std::string const& text, GridCell& cell)
{
    char const* p = text.c_str();
    int x = 0;
    int y = 0;
    // The checks run left to right, each starting where the last one stopped. "3,4" and "3, 4" are
    // read, "3 ,4" fails because a space stands where the comma must be, and text after the second
    // number is ignored. The cell is written only when both numbers were read.
    if (!readInt(p, p, x) || *p != ',' || !readInt(p + 1, p, y)) {
        return false;
    }
    cell = GridCell(x, y);
    return true;
}

// "%f %f", both finite.
bool parseVector(std::string const& text, Ostra::Vector2& out)
{
    char const* p = text.c_str();
    char* stop = nullptr;
    float const x = std::strtof(p, &stop);
    if (stop == p) {
        return false;
    }
    p = stop;
    float const y = std::strtof(p, &stop);
    // strtof accepts words such as "nan" and "inf" and returns infinity on overflow, so parsing
    // successfully is not enough. "1.5 2" passes; "1.5,2" fails because the second read starts at
    // the comma.
    if (stop == p || !std::isfinite(x) || !std::isfinite(y)) {
        return false;
    }
    out = Ostra::Vector2(x, y);
    return true;
}

float finiteOr(float value, float fallback)
{
    return std::isfinite(value) ? value : fallback;
}

// A link from one object (by name) to another, in the order of its numbered keys.
struct Link {
    std::string target;
    // Only the spout-to-spout links use this; the other tables store 1.
    float probability;
};

// The links of the file by kind, keyed by the source's name (taken in ascending order).
struct LevelLinks {
    std::map<std::string, std::vector<Link>> spouts;
    std::map<std::string, std::vector<Link>> switches;
    std::map<std::string, std::vector<Link>> converters;
    std::map<std::string, std::vector<Link>> fanDrains;
    std::map<std::string, std::vector<Link>> balloons;
    std::map<std::string, std::vector<Link>> generators;
    std::map<std::string, std::vector<Link>> doors;
    std::map<std::string, InteractiveObject*> names;  // the last object of a name wins

    InteractiveObject* find(std::string const& name) const
    {
        // The name is cut just as it was when the object was stored. Cutting an already shortened
        // name again changes nothing, so callers may pass either form.
        auto found = names.find(nodeName(name));
        return found == names.end() ? nullptr : found->second;
    }
};

void recordNumbered(Ostra::PropertyList const& properties, char const* key,
                    std::map<std::string, std::vector<Link>>& table, std::string const& source)
{
    // Numbering starts at 0 and ends at the first missing key: with numbers 0, 1 and 3 present,
    // the link numbered 3 is never read.
    for (int i = 0;; ++i) {
        std::string const k = key + std::to_string(i);
        if (!properties.keyExists(k)) {
            break;
        }
        table[source].push_back(Link{properties.stringForKey(k), 1.0f});
    }
}

// Only names are recorded here, because a target may stand later in the file than its source.
// Links of two objects with the same name gather under one entry, and resolve then gives them all
// to the object that holds the name last.
void recordLinks(Ostra::PropertyList const& properties, int kind, std::string const& name, LevelLinks& links)
{
    for (int i = 0;; ++i) {
        std::string const k = "ConnectedSpout" + std::to_string(i);
        if (!properties.keyExists(k)) {
            break;
        }
        float p = properties.floatForKey("ConnectedSpoutProbability" + std::to_string(i), 1.0f);
        // The finite test has to come before the clamp: a NaN would otherwise come out of max and
        // min as 0 and switch the link off, whereas here it becomes 1. A finite 1.5 is held to 1
        // and -0.2 to 0.
        p = std::min(1.0f, std::max(0.0f, finiteOr(p, 1.0f)));
        links.spouts[name].push_back(Link{properties.stringForKey(k), p});
    }
    recordNumbered(properties, "ConnectedObject", links.switches, name);
    if (properties.keyExists("ConnectedConverter")) {
        links.converters[name].push_back(Link{properties.stringForKey("ConnectedConverter"), 1.0f});
    }
    // The key without a number means different things by kind: a fan's drain or the spout a
    // balloon is attached to. For other kinds it is ignored. It is a separate key from the
    // numbered "ConnectedSpout0" and so on.
    if (properties.keyExists("ConnectedSpout")) {
        if (kind == KIND_FAN) {
            links.fanDrains[name].push_back(Link{properties.stringForKey("ConnectedSpout"), 1.0f});
        } else if (kind == KIND_WATER_BALLOON) {
            links.balloons[name].push_back(Link{properties.stringForKey("ConnectedSpout"), 1.0f});
        }
    }
    recordNumbered(properties, "ConnectedGenerator", links.generators, name);
    recordNumbered(properties, "ConnectedDoor", links.doors, name);
}

// Calls `apply(source, target)` for every link of `table` whose two ends are
// objects of the classes S and T; other links are logged and skipped.
template <class S, class T, class F>
void resolve(LevelLinks const& links, std::map<std::string, std::vector<Link>> const& table, char const* what,
             F apply)
{
    for (auto const& entry : table) {
        InteractiveObject* sourceObject = links.find(entry.first);
        // A missing or wrong source does not end the entry early; the test sits in the inner loop
        // so that each of its links is logged with its target.
        S* source = sourceObject ? dynamic_cast<S*>(sourceObject) : nullptr;
        for (Link const& link : entry.second) {
            InteractiveObject* targetObject = links.find(link.target);
            T* target = targetObject ? dynamic_cast<T*>(targetObject) : nullptr;
            if (!source || !target) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: %s link '%s' -> '%s' skipped\n", what,
                                      entry.first.c_str(), link.target.c_str());
                continue;
            }
            // The link itself goes along as a third argument because spouts need its probability.
            apply(source, target, link);
        }
    }
}

// Collectibles exist in three levels only.
bool levelHoldsCollectible()
{
    // The answer depends on the level chosen in GameSettings, so these indices must already be set
    // when the object file is read.
    int const p = GameSettings::currentLevelPackIndex;
    int const l = GameSettings::currentLevelIndex;
    return (p == 0 && l == 3) || (p == 1 && l == 1) || (p == 2 && l == 1);
}

}  // namespace

// ---- Reading ------------------------------------------------------------------------------

void World::loadLevelMetaFile()
{
    // The work continues in loadLevelMetaFileCallback, which receives the bytes that were read.
    Ostra::FileManager::getInstancePtr()->readFile(mMetaFilePath,
                                                   Ostra::makeCallback(this, &World::loadLevelMetaFileCallback),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
}

std::string World::getWorldlocationTag() const
{
    // The tag comes from the "Properties" element of the object file, so it reflects the level
    // only after loadLevelMetaFileCallback has parsed it.
    return mLevelProperties.stringForKey("LevelTag");
}

// Objects are created in one pass over the file while their links are only noted by name; the
// links are resolved after the pass, once all names are known. A missing or unreadable file
// reports failure but does not return early: with no root the pass is empty and the closing steps
// still run, so the loading count and loadLevelPart2 are reached either way.
void World::loadLevelMetaFileCallback(void* data)
{
    auto* record = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    char* buffer = record ? record->buffer : nullptr;
    unsigned long const length = record ? record->length : 0;
    if (record) {
        // Clearing the record's pointer takes the buffer over, so whoever holds the record cannot
        // free it a second time; the delete[] below is then the only release in this function.
        record->buffer = nullptr;
    }

    // 1. The document is freed when this scope ends, exactly once.
    xmlDoc* document = nullptr;
    xmlNode* root = nullptr;
    if (buffer) {
        root = Ostra::XML::loadDocMemory(buffer, length, "Objects", document);
        if (!root) {
            _failLoad("level object file '" + mMetaFilePath + "' is not an object list");
        }
    } else {
        Ostra::Logger::missingContent(kTag, "level object file", mMetaFilePath.c_str());
        _failLoad("level object file '" + mMetaFilePath + "' is missing");
    }
    // Deleting a null buffer does nothing, so the missing-file branch needs no case of its own.
    delete[] buffer;
    // The tree is walked by pointers into the document, so it has to live until the function ends.
    // The null test covers the file that was missing and therefore never gave a document.
    struct DocumentRelease {
        xmlDoc* doc;
        ~DocumentRelease()
        {
            if (doc) {
                xmlFreeDoc(doc);
            }
        }
    } release{document};
    // The reading holds one count itself, so the total cannot fall to zero while objects are still
    // being created, even if one finishes loading inside its init(). Three created objects add
    // three more. The reading's own count is given back only after all links are wired.
    mPendingLoads = 1;

    // 2.
    mHideCollectibles = !levelHoldsCollectible();
    // 3.
    mPortals.clear();

    // 4.
    LevelLinks links;
    // Without a grid, objects still get a scale, square and taken from the configured cell size.
    Ostra::Vector2 const scale = mGrid ? Ostra::Vector2(mGrid->cellWidthAbs, mGrid->cellHeightAbs)
                                       : Ostra::Vector2(mCellSize, mCellSize);
    for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
        if (Ostra::XML::isElement(node, "Properties")) {
            Ostra::XML::parsePropertyList(node, mLevelProperties);
            if (mLevelProperties.keyExists("BonusLevel")) {
                // Only the value 1 turns the flag on, and any other value turns it off. A file
                // without the key leaves the flag as it was.
                mBonusLevel = mLevelProperties.intForKey("BonusLevel") == 1;
            }
        } else if (Ostra::XML::isElement(node, "Region")) {
            RegionInfo region;
            std::string tl;
            std::string br;
            if (mRegions.size() >= kMaxLevelRegions) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: more than %zu regions; region skipped\n",
                                      kMaxLevelRegions);
                continue;
            }
            // Each text is fetched before it is parsed, and one bad corner drops the whole region,
            // since a box cannot be built from the other alone.
            if (!Ostra::XML::getAttributeText(node, "tlCell", tl) || !Ostra::XML::getAttributeText(node, "brCell", br) ||
                !parseCell(tl, region.topLeft) || !parseCell(br, region.bottomRight)) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: region without its cells skipped\n");
                continue;
            }
            for (xmlNode* child = node->children; child; child = child->next) {
                if (Ostra::XML::isElement(child, "Properties")) {
                    Ostra::XML::parsePropertyList(child, region.properties);
                }
            }
            mRegions.push_back(region);
        } else if (Ostra::XML::isElement(node, "Object")) {
            // Read name, location and properties.
            std::string name;
            bool const named = Ostra::XML::getAttributeText(node, "name", name);
            // An object without a readable location is still created, at the origin. If it has
            // several readable ones, the last in file order wins.
            Ostra::Vector2 position(0.0f, 0.0f);
            Ostra::PropertyList properties;
            for (xmlNode* child = node->children; child; child = child->next) {
                std::string value;
                if (Ostra::XML::isElement(child, "GridLocation")) {
                    GridCell cell;
                    // A cell can only be turned into a position through the grid, so without a
                    // grid this takes the error branch even when the value is well formed.
                    if (Ostra::XML::getAttributeText(child, "value", value) && parseCell(value, cell) && mGrid) {
                        position = mGrid->getCellPos(cell);
                    } else {
                        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: unreadable GridLocation '%s'\n",
                                              value.c_str());
                    }
                } else if (Ostra::XML::isElement(child, "AbsoluteLocation")) {
                    Ostra::Vector2 at;
                    if (Ostra::XML::getAttributeText(child, "value", value) && parseVector(value, at)) {
                        position = at;
                    } else {
                        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                                              "World: unreadable AbsoluteLocation '%s'\n", value.c_str());
                    }
                } else if (Ostra::XML::isElement(child, "Properties")) {
                    Ostra::XML::parsePropertyList(child, properties);
                }
            }
            // The type is looked up after all children were read, because the "Properties" element
            // may stand before or after the location.
            int const kind = objectKindFromTypeName(properties.stringForKey("Type"));

            // Creating. 1.
            if (kind == KIND_COLLECTIBLE && mHideCollectibles) {
                // Leaving here, before anything is counted or named, means that links to a hidden
                // collectible later find no target and are skipped.
                continue;
            }
            if (mObjects.size() >= kMaxLevelObjects) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: more than %zu objects; '%s' skipped\n",
                                      kMaxLevelObjects, name.c_str());
                continue;
            }
            if (!named) {
                // The number of objects so far is also the place this one will take in the list:
                // with seven objects present it is named "7".
                name = std::to_string(mObjects.size());
            }
            name = nodeName(name);
            std::string file = properties.stringForKey("Filename");
            float const angle = finiteOr(properties.floatForKey("Angle"), 0.0f) * kDegreesToRadians;
            // Both kinds of location pass through this clamp. The values are finite by now for an
            // absolute location, but may still be far outside the range allowed for levels.
            position.X = std::max(-kMaxLevelCoordinate, std::min(kMaxLevelCoordinate, position.X));
            position.Y = std::max(-kMaxLevelCoordinate, std::min(kMaxLevelCoordinate, position.Y));

            // 2, 3.
            InteractiveObject* object = ObjectFactory::createObject(kind, position, angle, scale, mFluids);
            // The handlers are attached before init(), so a change the object reports during its
            // setup already has somewhere to go.
            _wireObjectCallbacks(object);
            // 4.
            if (auto* portal = dynamic_cast<Portal*>(object)) {
                mPortals.push_back(portal);
            } else if (auto* star = dynamic_cast<StarSeed*>(object)) {
                mStarSeeds.push_back(star);
            }
            // 5.
            if (kind == KIND_COLLECTIBLE) {
                // The promotion is appended to the bare name, so the old extension has to come off
                // first and the new one goes on last.
                file = GameSettings::appendPromotion(Ostra::StringHelper::removeExtension(file)) + ".hs";
            }
            // 6.
            ++mPendingLoads;
            // The count, name, world and list entry are all in place before init() is called, so
            // the completion callback finds a fully registered object however early it comes.
            object->setName(name);
            object->mWorld = this;
            mObjects.push_back(object);
            object->init(file, properties, Ostra::makeCallback(this, &World::interactiveObjectLoaded));
            // A repeated name replaces the earlier object here, though both stay in mObjects and
            // in the level.
            links.names[name] = object;
            recordLinks(properties, kind, name, links);
        }
    }

    // After the file. 1.
    if (mBonusLevel) {
        // Bonus levels run without the hero; the test on mHeroActor further down relies on this
        // being null.
        mHeroActor = nullptr;
        for (InteractiveObject* object : mObjects) {
            // The null tests make the first balloon and the first vacuum in file order the chosen
            // ones; later ones remain ordinary objects.
            if (!mGoalBalloon && object && object->mType == KIND_WATER_BALLOON) {
                mGoalBalloon = dynamic_cast<WaterBalloon*>(object);
            }
            if (!mPuffkinVacuum && object && object->mType == KIND_PUFFKIN_VACUUM) {
                mPuffkinVacuum = dynamic_cast<PuffkinVacuum*>(object);
            }
        }
    }

    // 2. Each portal's doors, named in turn across the portals.
    for (size_t i = 0; i < mPortals.size(); ++i) {
        Portal* portal = mPortals[i];
        _takePortalDoors(portal);
        // The doors are walked from last to first so that, with the last write winning, the lowest
        // index keeps a shared name: if doors 0 and 1 are both called "D", door 1 is entered and
        // door 0 then replaces it. Between portals the later one wins, and a door also replaces a
        // file object of the same name.
        for (size_t j = portal->mDoors.size(); j-- > 0;) {
            if (Door* door = portal->mDoors[j]) {
                links.names[door->getName()] = door;
            }
        }
    }
    mObjectFileWired = true;

    // 3.
    resolve<Spout, Spout>(links, links.spouts, "spout", [this](Spout* source, Spout* target, Link const& link) {
        source->addConnectedSpout(target, link.probability);
        // The particle callback goes on the spout at the other end from the goal. If both ends are
        // goals, the first branch applies and only the source gets it.
        if (target->mGoal) {
            source->mAddParticleCallback = Ostra::makeCallback(mGameState, &GameState::_addParticleCallback);
        } else if (source->mGoal) {
            target->mAddParticleCallback = Ostra::makeCallback(mGameState, &GameState::_addParticleCallback);
        }
    });

    // 4, 5.
    if (!mPortals.empty() && !mBonusLevel) {
        // The test for portals is a precondition of _setupHero, which places the hero at the first
        // one.
        _setupHero();
    }
    // The hero can be null here without an error in the file: in a bonus level, or when the actor
    // could not be created.
    if (mHeroActor) {
        mHeroActor->playAnimationFromGroup("Idle", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, 0, false);
    }

    // 6-11.
    resolve<Switch, InteractiveObject>(links, links.switches, "switch",
                                       [](Switch* sw, InteractiveObject* target, Link const&) {
                                           sw->connectObject(target);
                                       });
    resolve<Spout, FluidConverter>(links, links.converters, "converter",
                                   [this](Spout* spout, FluidConverter* converter, Link const&) {
                                       for (int f = 0; f < TC::NUM_FLUID_TYPES; ++f) {
                                           // A converter with no listed types counts as listing
                                           // water. With an empty list and some other current
                                           // type, both water and that current type are marked.
                                           bool listed = converter->mFluidTypes.empty() ? f == TC::FT_WATER : false;
                                           for (TC::FluidType type : converter->mFluidTypes) {
                                               listed = listed || type == f;
                                           }
                                           if (listed || converter->getCurrentFluidType() == f) {
                                               // Marks are only ever set here, never cleared, so
                                               // several converters add up to the union of their
                                               // fluids.
                                               mConverterFluids[f] = true;
                                           }
                                       }
                                       spout->mFluidConverter = converter;
                                   });
    resolve<WaterBalloon, Spout>(links, links.balloons, "balloon",
                                 [](WaterBalloon* balloon, Spout* spout, Link const&) { balloon->attachToSpout(spout); });
    resolve<Fan, Spout>(links, links.fanDrains, "fan", [](Fan* fan, Spout* drain, Link const&) {
        fan->connectDrain(drain);
    });
    resolve<Spout, Generator>(links, links.generators, "generator",
                              [](Spout* spout, Generator* generator, Link const&) { spout->addGenerator(generator); });
    // Doors are not left to resolve because a missing target can be legitimate: the door may
    // belong to a portal that has not loaded yet. Such links wait under the shortened name, the
    // form node names have. A target that exists but is not a door is dropped.
    for (auto const& entry : links.doors) {
        auto* generator = dynamic_cast<Generator*>(links.find(entry.first));
        for (Link const& link : entry.second) {
            InteractiveObject* target = links.find(link.target);
            auto* door = target ? dynamic_cast<Door*>(target) : nullptr;
            if (generator && door) {
                door->addGenerator(generator);
            } else if (generator && !target && Ostra::StringHelper::stringContains(link.target, "PORTAL_DOOR_")) {
                // A portal still loading makes this door later.
                mPendingDoorLinks.emplace_back(nodeName(link.target), generator);
            }
        }
    }

    // 12.
    _applyRegions();

    // 13.
    if (!mPortals.empty()) {
        // Portals take precedence: the goal balloon starts the game state only in a level without
        // any. With neither, the game state is not started here.
        mGameState->init(mPortals, mStarSeeds);
    } else if (mGoalBalloon) {
        mGameState->init(mGoalBalloon);
    }

    // 14, 15.
    --mPendingLoads;
    // By now the reading's own count has been given back and every link is resolved, so the steps
    // from here on see the finished set of objects.
    _setupObjectParents();
    loadLevelPart2();
}

// ---- Creation and wiring helpers ---------------------------------------------------------------

void World::_wireObjectCallbacks(InteractiveObject* object)
{
    if (!object) {
        return;
    }
    // The fan test must precede the vacuum callbacks below and return, since those are set on
    // every object that gets past it.
    if (auto* fan = dynamic_cast<Fan*>(object)) {
        // A fan reports its running through its own callbacks only; its base
        // vacuum would count the same fan twice.
        fan->mFanCallback = Ostra::makeCallback(this, &World::_fanCallback);
        fan->mFanParticleCallback = Ostra::makeCallback(this, &World::_fanParticleCallback);
        return;
    }
    object->mVacuumSwitchedCallback = Ostra::makeCallback(this, &World::_fanCallback);
    object->mVacuumRunningCallback = Ostra::makeCallback(this, &World::_fanParticleCallback);
    // The branches exclude one another, so an object gets the handlers of the first class that
    // matches and no others.
    if (auto* bomb = dynamic_cast<Bomb*>(object)) {
        bomb->mStateCallback = Ostra::makeCallback(this, &World::_bombStateChangeCallback);
    } else if (auto* collectible = dynamic_cast<Collectible*>(object)) {
        collectible->mCollectedCallback = Ostra::makeCallback(this, &World::_collectibleCollected);
    } else if (auto* icyHot = dynamic_cast<IcyHot*>(object)) {
        icyHot->mStateChangeCallback = Ostra::makeCallback(this, &World::_icyHotStateChangeCallback);
    } else if (auto* spout = dynamic_cast<Spout*>(object)) {
        spout->mStateChangeCallback = Ostra::makeCallback(this, &World::_spoutStateChangeCallback);
    } else if (auto* star = dynamic_cast<StarSeed*>(object)) {
        star->mStateChangeCallback = Ostra::makeCallback(this, &World::_starSeedStateChangeCallback);
        // A star reports to two listeners: its state changes go to the World and its goal events
        // straight to the game state, which must therefore exist before objects are created.
        star->mGoalCallback = Ostra::makeCallback(mGameState, &GameState::_starChangeCallback);
    } else if (auto* sw = dynamic_cast<Switch*>(object)) {
        sw->mStateCallback = Ostra::makeCallback(this, &World::_switchStateChangeCallback);
    } else if (auto* ray = dynamic_cast<TemperatureRay*>(object)) {
        ray->mStateCallback = Ostra::makeCallback(this, &World::_temperatureRayStateChangeCallback);
    } else if (auto* balloon = dynamic_cast<WaterBalloon*>(object)) {
        balloon->mBalloonCallback = Ostra::makeCallback(this, &World::_waterBalloonCallback);
    } else if (auto* vacuum = dynamic_cast<PuffkinVacuum*>(object)) {
        vacuum->mTriggerCallback = Ostra::makeCallback(this, &World::_puffkinVacuumCallback);
    }
    // Algae hiders report nothing (_algaeHiderCallback would ignore it).
}

void World::_setupHero()
{
    if (mEditorMode) {
        Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
        // The flag is lifted just long enough for the warning to take effect and is then left at
        // true, whatever it was before.
        textures->ignoreMemoryWarning = false;
        textures->memoryWarning(true);
        textures->ignoreMemoryWarning = true;
    }
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    // An actor that already exists is reused, and its skeleton and animations are loaded only when
    // it is first created.
    mHeroActor = characters->getSkeletonActorWithID(kHeroActorID);
    if (!mHeroActor) {
        mHeroActor = characters->createSkeletonActorWithID(kHeroActorID);
        if (mHeroActor) {
            mHeroActor->loadSkeletonWithAnimationDescriptions("TARROW", "/Tarrow/Skeletons/tarrow-skel.skeleton",
                                                              "/Tarrow/Animations/tarrow-skel.xml");
        }
    }
    // The hero has asked for every curve it uses by now; any parsed ahead and
    // still untaken would only hold memory.
    GameSettings::dropHeroCurvesParsedAhead();
    // This exit comes after the curves are dropped, so their memory is released even when there is
    // no hero.
    if (!mHeroActor) {
        return;
    }
    bool const firstLevel = GameSettings::currentLevelPackIndex == 0 && GameSettings::currentLevelIndex == 0;
    Ostra::Vector2 const at = mPortals.front()->getWorldPosition() + TC::MUDLIN_OFFSET;
    // Position, angle and colour are set on every call, because a reused actor still carries the
    // values of the level before.
    mHeroActor->init(at, firstLevel ? "FirstLevel" : "GeneralLevel", Ostra::Vector2(0.075f, 0.075f), false);
    mHeroActor->setAngle(0.0f);
    mHeroActor->setColor(Ostra::Color::White);
}

void World::_applyRegions()
{
    if (!mGrid || !mFluids) {
        return;
    }
    float const halfW = mGrid->cellWidthAbs * 0.5f;
    float const halfH = mGrid->cellHeightAbs * 0.5f;
    for (RegionInfo const& region : mRegions) {
        Ostra::Vector2 const tl = mGrid->getCellPos(region.topLeft);
        Ostra::Vector2 const br = mGrid->getCellPos(region.bottomRight);
        // The half cells widen the box from the cell centres to the cells' outer edges, with Y
        // growing upwards. For cells of 10 with corner centres (5, 25) and (25, 5), the box runs
        // from (0, 0) to (30, 30).
        Ostra::AABB const box(Ostra::Vector2(tl.X - halfW, br.Y - halfH), Ostra::Vector2(br.X + halfW, tl.Y + halfH));
        int const f = region.properties.keyExists("FluidType")
                          ? TC::stringToFluidType(region.properties.stringForKey("FluidType"))
                          : TC::FT_WATER;
        Ostra::Vector2 v = region.properties.keyExists("InitialVelocity")
                               ? region.properties["InitialVelocity"].asVector2()
                               : Ostra::Vector2(0.0f, 0.0f);
        // One bad component discards the whole velocity. This comes before the clamp, which would
        // turn an infinity into full speed.
        if (!std::isfinite(v.X) || !std::isfinite(v.Y)) {
            v = Ostra::Vector2(0.0f, 0.0f);
        }
        // Each axis is held separately, so the direction can change: (2000, 500) becomes (1000,
        // 500).
        v.X = std::max(-kMaxRegionSpeed, std::min(kMaxRegionSpeed, v.X));
        v.Y = std::max(-kMaxRegionSpeed, std::min(kMaxRegionSpeed, v.Y));
        // The type comes from text in the file, so its range is checked before it selects a
        // particle set; a region with an unknown type has no effect.
        if (f < 0 || f >= TC::NUM_FLUID_TYPES) {
            continue;
        }
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(f);
        if (!set) {
            continue;
        }
        // The last index is itself included, and the range may contain dead particles, hence the
        // test of mAlive.
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            auto& particle = set->mParticles[static_cast<size_t>(i)];
            if (particle.mAlive && box.contains(particle.mPosition)) {
                // A particle's speed is kept as the distance between its old and present
                // positions, so moving the old one back sets the velocity. With a step of 0.02, a
                // speed of 50 puts it 1 unit behind. A region without a velocity brings its
                // particles to rest.
                particle.mOldPosition = particle.mPosition - v * TC::PhysicsUpdateRate;
            }
        }
    }
}

// ---- Deletion ------------------------------------------------------------------------------------

void World::_deleteObjects()
{
    // Each object leaves the list before it is deleted, so the list only ever holds objects that
    // are still alive. With A, B and C, C goes first and A and B are told; then B goes and A is
    // told.
    while (!mObjects.empty()) {
        InteractiveObject* object = mObjects.back();
        mObjects.pop_back();
        if (!object) {
            continue;
        }
        // Scene links: level objects hung below it, and its own parent, let go.
        if (Ostra::PCSNode* parent = object->getParent()) {
            parent->removeChild(object);
        }
        // The children are gathered first because removing one during the walk would change the
        // sibling links being followed. Only those still in mObjects are detached, as they get
        // their own turn in this loop; others, such as an object's inner parts, stay attached.
        std::vector<Ostra::PCSNode*> children;
        for (Ostra::PCSNode* child = object->getFirstChild(); child; child = child->getNextSibling()) {
            if (std::find(mObjects.begin(), mObjects.end(), child) != mObjects.end()) {
                children.push_back(child);
            }
        }
        for (Ostra::PCSNode* child : children) {
            object->removeChild(child);
        }
        // The objects left drop their links to it before it goes.
        for (InteractiveObject* other : mObjects) {
            if (other) {
                other->notifyObjectDestroyed(object);
            }
        }
        delete object;
    }
    // These containers and pointers refer to objects that the loop has just deleted and do not own
    // them, so they are emptied without any deleting.
    mPortals.clear();
    mStarSeeds.clear();
    mColdIcicles.clear();
    mActiveSwitches.clear();
    mSwitchPulses.clear();
    mLitBombs.clear();
    mGoalBalloon = nullptr;
    mPuffkinVacuum = nullptr;
    // The entries themselves stay in the container; only their owners are reset, so no touch goes
    // on pointing at a deleted object.
    for (auto& entry : mTouchOwners) {
        entry.second = TouchOwner();
    }
}

}  // namespace Tarrow
