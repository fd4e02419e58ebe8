// The level meta file: the "Objects" document listing the level's objects,
// the room, regions that start fluid moving, and the level properties.
//
// The file is outside input. Whatever it holds, reading takes what it can
// use, logs and skips the rest, and the level still completes: numbers that
// do not parse or are not finite read as 0, object entries and regions are
// capped, names are cut to node-name length. Objects are read into entries
// (ObjectEntry); the layout filter and the bobber file swaps are applied to
// the entries, so a dropped object is never made (KesselWorldObjects.cpp
// makes the kept ones).
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/progress/KesselGameSettings.h"

#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;

namespace {

char const* const kTag = "KSW";
constexpr float kDegreesToRadians = 0.017453292f;
// Positions and speeds a meta file may give, in world units (per second).
constexpr float kMaxCoordinate = 100000.0f;

// One "%i" integer (decimal, 0x hexadecimal, leading-0 octal) held to the int range; `end` is left after it.
bool readInt(char const* text, char const*& end, int& value)
{
    char* stop = nullptr;
    errno = 0;
    long const n = std::strtol(text, &stop, 0);
    if (stop == text) {
        return false;
    }
    value = static_cast<int>(std::max<long>(INT_MIN, std::min<long>(INT_MAX, n)));
    end = stop;
    return true;
}

// "%i,%i": numbers that cannot be read stay 0 (as far as they were read).
GridCell parseCell(std::string const& text)
{
    GridCell cell(0, 0);
    char const* p = text.c_str();
    if (readInt(p, p, cell.x) && *p == ',') {
        readInt(p + 1, p, cell.y);
    }
    // Cells are used only through the grid's geometry; keep them in a range whose positions stay finite.
    cell.x = std::max(-1000000, std::min(1000000, cell.x));
    cell.y = std::max(-1000000, std::min(1000000, cell.y));
    return cell;
}

float finiteClamped(float value)
{
    if (!std::isfinite(value)) {
        return 0.0f;
    }
    return std::max(-kMaxCoordinate, std::min(kMaxCoordinate, value));
}

// "%f %f": numbers that cannot be read, or are not finite, stay 0.
Ostra::Vector2 parsePoint(std::string const& text)
{
    Ostra::Vector2 out(0.0f, 0.0f);
    char const* p = text.c_str();
    char* stop = nullptr;
    float const x = std::strtof(p, &stop);
    if (stop == p) {
        return out;
    }
    out.X = finiteClamped(x);
    p = stop;
    float const y = std::strtof(p, &stop);
    if (stop != p) {
        out.Y = finiteClamped(y);
    }
    return out;
}

int kindFromType(std::string const& type)
{
    static char const* const kNames[] = {"",       "spout",          "star",   "bomb",      "switch",
                                         "collectible", "fluidconverter", "icyhot", "dirtywall", "floater",
                                         "waterballoon", "algaehider", "fan", "yswitch"};
    std::string const lower = Ostra::StringHelper::toLower(type);
    for (int i = 1; i < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); ++i) {
        if (lower == kNames[i]) {
            return i;
        }
    }
    return World::OK_PLAIN;
}

int layoutFlagsFromText(std::string const& text)
{
    std::string const lower = Ostra::StringHelper::toLower(text);
    if (lower == "platinum") {
        return 2;
    }
    if (lower == "normal") {
        return 1;
    }
    return 3;
}

bool isOn(Ostra::PropertyList const& list, char const* key)
{
    return list.intForKey(key, 0) == 1;
}

}  // namespace

void World::loadLevelMetaFile()
{
    // Through the load's lifeline: a world deleted, or loading again, while the
    // read is out drops the answer (its buffer freed for it).
    Ostra::FileManager::getInstancePtr()->readFile(
        mMetaFile, mLoadLifeline->makeReadCallback(&World::loadLevelMetaFileCallback), Ostra::PropertyList(),
        Ostra::FileManager::PP_NO_TAGS);
}

void World::loadLevelMetaFileCallback(void* data)
{
    auto* record = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    char* bytes = record ? record->buffer : nullptr;
    unsigned long const length = record && bytes ? record->length : 0;
    if (record) {
        record->buffer = nullptr;
    }
    if (!bytes) {
        Ostra::Logger::missingContent(kTag, "level meta file", mMetaFile.c_str());
        mMetaFileMissing = true;
    }
    readLevelMeta(bytes, length);
    delete[] bytes;

    // The read's own count; then part two. Parents wait for the objects'
    // definitions (_objectsLoaded).
    --mPendingLoads;
    loadLevelPart2();
}

void World::readLevelMeta(char const* bytes, unsigned long length)
{
    xmlDoc* document = nullptr;
    xmlNode* root = bytes ? Ostra::XML::loadDocMemory(bytes, length, "Objects", document) : nullptr;
    mPendingLoads = 1;
    mObjectEntries.clear();
    mRegions.clear();

    Ostra::Vector2 const scale = cellScale();
    for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
        if (Ostra::XML::isElement(node, "Object")) {
            _readMetaObject(node, scale);
        } else if (Ostra::XML::isElement(node, "Room")) {
            for (xmlNode* child = node->children; child; child = child->next) {
                bool const grid = Ostra::XML::isElement(child, "GridLocation");
                if (!grid && !Ostra::XML::isElement(child, "AbsoluteLocation")) {
                    continue;
                }
                if (mMarkerPoint.X != -1.0f || mMarkerPoint.Y != -1.0f) {
                    continue;  // the image's markers or an earlier location placed the room
                }
                std::string value;
                Ostra::XML::getAttributeText(child, "value", value);
                if (grid) {
                    mMarkerPoint = mGrid ? mGrid->getCellPos(parseCell(value)) : Ostra::Vector2(0.0f, 0.0f);
                } else {
                    mMarkerPoint = parsePoint(value);
                }
            }
        } else if (Ostra::XML::isElement(node, "Region")) {
            if (mRegions.size() >= kMaxRegions) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: more than %zu regions; region skipped\n",
                                      kMaxRegions);
                continue;
            }
            RegionInfo region;
            std::string text;
            if (Ostra::XML::getAttributeText(node, "tlCell", text)) {
                region.topLeft = parseCell(text);
            }
            text.clear();
            if (Ostra::XML::getAttributeText(node, "brCell", text)) {
                region.bottomRight = parseCell(text);
            }
            for (xmlNode* child = node->children; child; child = child->next) {
                if (Ostra::XML::isElement(child, "Properties")) {
                    Ostra::XML::parsePropertyList(child, region.properties);
                }
            }
            mRegions.push_back(region);
        } else if (Ostra::XML::isElement(node, "Properties")) {
            Ostra::XML::parsePropertyList(node, mLevelProperties);
            if (mLevelProperties.keyExists("BonusLevel")) {
                mTiltEnabled = isOn(mLevelProperties, "BonusLevel");
            }
            if (mLevelProperties.keyExists("QuorrelLevel")) {
                mQuorrelLevel = isOn(mLevelProperties, "QuorrelLevel");
                mTiltEnabled = mQuorrelLevel;
            }
        }
    }
    if (document) {
        xmlFreeDoc(document);
    }

    // A bonus level has no room.
    if (mTiltEnabled) {
        mMarkerPoint = Ostra::Vector2(-1.0f, -1.0f);
    }
    // The kept entries become objects, load, and are connected by name; a
    // vacuum fan and its tubes are joined as the later of the two loads.
    // The room's spout, the source flags, the characters and the goal state
    // wait until every object has loaded (_objectsLoaded): the goal spouts,
    // bobbers and preset come from the objects' definitions.
    _createObjects();
    _applyRegions();
}

void World::_readMetaObject(void* nodePointer, Ostra::Vector2 const& scale)
{
    auto* node = static_cast<xmlNode*>(nodePointer);
    ObjectEntry entry;
    entry.scale = scale;
    bool const named = Ostra::XML::getAttributeText(node, "name", entry.name);
    for (xmlNode* child = node->children; child; child = child->next) {
        std::string value;
        if (Ostra::XML::isElement(child, "GridLocation")) {
            Ostra::XML::getAttributeText(child, "value", value);
            entry.position = mGrid ? mGrid->getCellPos(parseCell(value)) : Ostra::Vector2(0.0f, 0.0f);
        } else if (Ostra::XML::isElement(child, "AbsoluteLocation")) {
            Ostra::XML::getAttributeText(child, "value", value);
            entry.position = parsePoint(value);
        } else if (Ostra::XML::isElement(child, "Properties")) {
            Ostra::XML::parsePropertyList(child, entry.properties);
        }
    }
    entry.kind = kindFromType(entry.properties.stringForKey("Type"));
    if (entry.kind == OK_COLLECTIBLE && mNoCollectibles) {
        return;
    }
    if (mObjectEntries.size() >= kMaxObjectEntries) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: more than %zu objects; '%s' skipped\n",
                              kMaxObjectEntries, entry.name.c_str());
        return;
    }
    entry.file = entry.properties.stringForKey("Filename");
    if (mGrumboBobbers && entry.file == "/Objects/star.hs") {
        entry.file = "/Objects/star_poison.hs";
    }
    if (mMudlinBobbers && entry.file == "/Objects/star_poison.hs") {
        entry.file = "/Objects/star.hs";
    }
    entry.angle = entry.properties.keyExists("Angle")
                      ? finiteClamped(entry.properties.floatForKey("Angle")) * kDegreesToRadians
                      : 0.0f;
    entry.layoutFlags = layoutFlagsFromText(entry.properties.stringForKey("PlatinumType"));
    if (entry.kind == OK_STAR && _takeTeleportEntry(entry)) {
        return;
    }
    if (!named) {
        entry.name = Ostra::StringHelper::uIntToStr(static_cast<unsigned int>(mObjectEntries.size()));
    }
    // Dropped here, before any object is made: nothing of it can be loading
    // later, and no connection is recorded under its name.
    bool const platinumRun = mAlternateLayout || GameSettings::currentStoryline == ST_QUORREL;
    if ((entry.layoutFlags & (platinumRun ? 2 : 1)) == 0) {
        return;
    }
    mObjectEntries.push_back(entry);
}

bool World::_takeTeleportEntry(ObjectEntry& entry)
{
    Ostra::PropertyList const& p = entry.properties;
    entry.starType = p.keyExists("StarType") ? StarSeed::strToStarType(p.stringForKey("StarType")) : 0;
    if (entry.starType != StarSeed::STAR_TELEPORT) {
        return false;
    }
    entry.teleportID = p.intForKey("TeleportID", 0);
    ObjectEntry::Waypoint waypoint;
    waypoint.position = entry.position;
    if (p.keyExists("TeleportWaitTime")) {
        waypoint.waitTime = finiteClamped(p.floatForKey("TeleportWaitTime"));
    }
    if (p.keyExists("TeleportMoveTime")) {
        waypoint.moveTime = finiteClamped(p.floatForKey("TeleportMoveTime"));
    }
    if (p.keyExists("CutsRock")) {
        waypoint.cutsRock = p.intForKey("CutsRock", 0) != 0;
    }
    if (p.keyExists("TeleportMoveEase")) {
        waypoint.moveEase = InteractiveObject::strToMoveEase(p.stringForKey("TeleportMoveEase"));
    }
    if (p.keyExists("Burst")) {
        waypoint.burst = p.intForKey("Burst", 1) != 0;
    }
    // The first bobber already read that is this id's teleporter or a baby
    // bobber decides: the entry is one more stop of the teleporter, or the
    // place the camera shows when the babies are introduced.
    for (ObjectEntry& earlier : mObjectEntries) {
        if (earlier.kind != OK_STAR) {
            continue;
        }
        if (earlier.starType == StarSeed::STAR_TELEPORT && earlier.teleportID == entry.teleportID) {
            if (earlier.waypoints.size() >= kMaxTeleportWaypoints) {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                                      "World: teleporter %d has %zu stops; the stop at (%g, %g) skipped\n",
                                      entry.teleportID, earlier.waypoints.size(), static_cast<double>(waypoint.position.X),
                                      static_cast<double>(waypoint.position.Y));
            } else {
                earlier.waypoints.push_back(waypoint);
            }
            return true;
        }
        if (earlier.starType == StarSeed::STAR_BABY) {
            mBabyBobberFocusPoint = entry.position;
            return true;
        }
    }
    return false;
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
        Ostra::AABB const box(Ostra::Vector2(tl.X - halfW, br.Y - halfH), Ostra::Vector2(br.X + halfW, tl.Y + halfH));
        int const fluid = region.properties.keyExists("FluidType")
                              ? stringToFluidType(region.properties.stringForKey("FluidType"))
                              : FT_WATER;
        Ostra::Vector2 v = region.properties.keyExists("InitialVelocity")
                               ? region.properties["InitialVelocity"].asVector2()
                               : Ostra::Vector2(0.0f, 0.0f);
        v = Ostra::Vector2(finiteClamped(v.X), finiteClamped(v.Y));
        if (fluid < 0 || fluid >= NUM_FLUID_TYPES || !mFluids->mFluidList[static_cast<size_t>(fluid)].everHadParticles) {
            continue;
        }
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(fluid);
        for (int i = 0; set && i <= set->getLastIndexToVisit(); ++i) {
            Ostra::FluidParticle& p = set->mParticles[static_cast<size_t>(i)];
            if (p.mAlive && box.contains(p.mPosition)) {
                p.mOldPosition = p.mPosition - v * PhysicsUpdateRate;
            }
        }
    }
}

}  // namespace Kessel
