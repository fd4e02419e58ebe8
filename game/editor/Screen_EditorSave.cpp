// Saving the edited level: the object file the World reads and the editor's
// own group file, and the save-and-upload event.
#include "game/editor/Screen_Editor.h"
#include "Ostra/Utilities/Logger.h"

#include "game/editor/EditorFiles.h"
#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"
#include "game/progress/GameSettings.h"
#include "game/world/World.h"

#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Message.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/FileWriter.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace Tarrow {

namespace {

// libxml2 takes its text as unsigned xmlChar, so literals and names are cast here without copying.
// The pointer is only as good as the text behind it, which must outlive the call it is passed to.
xmlChar const* x(char const* text) { return reinterpret_cast<xmlChar const*>(text); }

// Objects the level makes by itself while loading; saving them would double them.
bool madeByTheLevel(Screen_Editor::ObjectData const& record)
{
    // Copied into a std::string so that the == below compares the text and not two char pointers.
    std::string const name = record.object->getName();
    // The file names and the PORTAL_ and _autotrack names match anywhere in the text, so numbered
    // or prefixed variants are caught too. GRUMBO_FOOD must match exactly, so an object named
    // GRUMBO_FOOD2 is still saved.
    return Ostra::StringHelper::stringContains(record.fileName, "mudlin_shower_head.hs") ||
           Ostra::StringHelper::stringContains(record.fileName, "shower_head_grumbo.hs") || name == "GRUMBO_FOOD" ||
           Ostra::StringHelper::stringContains(name, "PORTAL_DOOR_") ||
           Ostra::StringHelper::stringContains(name, "PORTAL_BOTTOM_") ||
           Ostra::StringHelper::stringContains(name, "_autotrack");
}

// The format must hold exactly two floating-point conversions. With "%f %f", 12.5 and 3 give
// "12.500000 3.000000". The result is a string of its own, so it stays valid after the local
// buffer is gone.
std::string formatPair(char const* format, float a, float b)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, static_cast<double>(a), static_cast<double>(b));
    return text;
}

}  // namespace

// Builds the whole document in memory and writes it once at the end. The return value speaks for
// the object file alone; wroteMetafile tells separately whether the group file followed.
bool Screen_Editor::saveLevel(std::string path, bool& wroteMetafile)
{
    // Set before anything can fail, so a caller never reads an old value after a false return.
    wroteMetafile = false;
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "saveLevel saving to: %s\n", path.c_str());
    xmlDoc* document = xmlNewDoc(x("1.0"));
    xmlNode* root = xmlNewNode(nullptr, x("Objects"));
    xmlDocSetRootElement(document, root);

    for (ObjectData& record : mObjects) {
        InteractiveObject* object = record.object;
        if (!object || madeByTheLevel(record)) {
            continue;
        }
        xmlNode* element = xmlNewChild(root, nullptr, x("Object"), nullptr);
        xmlNewProp(element, x("name"), x(object->getName()));
        xmlNode* location = xmlNewChild(element, nullptr, x("AbsoluteLocation"), nullptr);
        Ostra::Vector2 const position = object->getWorldPosition();
        xmlNewProp(location, x("value"), x(formatPair("%f %f", position.X, position.Y).c_str()));

        // The live angle replaces the stored one, converted from radians to degrees: 1.5708
        // becomes about 90. This changes the editor's own record, not just the output, and must
        // come before the loop below, which compares it with the default.
        record.properties.setValueForKey("Angle", Ostra::Property(object->getWorldAngle() * 57.295776f));
        Ostra::PropertyList saved;
        for (auto const& entry : record.properties) {
            std::string const& key = entry.first;
            // These keys are written even when they equal the default; all others have to differ
            // from it.
            bool keep = key == "Type" || Ostra::StringHelper::stringContains(key, "FluidType") ||
                        Ostra::StringHelper::stringContains(key, "NumberParticles") || key == "StarType";
            if (!keep) {
                // Values are compared as text. A key that has no default at all is kept, since
                // leaving it out would lose the value.
                Ostra::Property const* fallback = record.defaultProperties.getValueForKey(key);
                keep = !fallback || fallback->asString() != entry.second.asString();
            }
            if (keep) {
                saved.setValueForKey(key, entry.second);
            }
        }
        // Links are flattened into numbered keys starting at 0, each name paired with its
        // probability by the same number: ConnectedSpout0 goes with ConnectedSpoutProbability0.
        for (size_t i = 0; i < record.spoutConnections.size(); ++i) {
            saved.setValueForKey("ConnectedSpout" + std::to_string(i), Ostra::Property(record.spoutConnections[i].name));
            saved.setValueForKey("ConnectedSpoutProbability" + std::to_string(i),
                                 Ostra::Property(record.spoutConnections[i].probability));
        }
        int switchIndex = 0;
        for (std::string const& name : record.connectedObjects) {
            saved.setValueForKey("ConnectedObject" + std::to_string(switchIndex++), Ostra::Property(name));
        }
        // The links below are read from the live object rather than from the record. The spout is
        // named only if recordOf finds it too, and under a key without a number, unlike the list
        // above.
        if (auto* balloon = dynamic_cast<WaterBalloon*>(object)) {
            if (balloon->mAttachedSpout && recordOf(balloon->mAttachedSpout)) {
                saved.setValueForKey("ConnectedSpout", Ostra::Property(balloon->mAttachedSpout->getName()));
            }
        }
        if (auto* spout = dynamic_cast<Spout*>(object)) {
            if (spout->mFluidConverter && recordOf(spout->mFluidConverter)) {
                saved.setValueForKey("ConnectedConverter", Ostra::Property(spout->mFluidConverter->getName()));
            }
            for (size_t i = 0; i < spout->mGenerators.size(); ++i) {
                saved.setValueForKey("ConnectedGenerator" + std::to_string(i),
                                     Ostra::Property(spout->mGenerators[i]->getName()));
            }
        }
        if (auto* fan = dynamic_cast<Fan*>(object)) {
            // Only a vacuum fan has its drain saved, and it shares the ConnectedSpout key with the
            // balloon.
            if (fan->mFanType == Fan::FAN_TYPE_VACUUM && fan->mDrain && recordOf(fan->mDrain)) {
                saved.setValueForKey("ConnectedSpout", Ostra::Property(fan->mDrain->getName()));
            }
        }
        if (auto* generator = dynamic_cast<Generator*>(object)) {
            for (size_t i = 0; i < generator->mDoors.size(); ++i) {
                saved.setValueForKey("ConnectedDoor" + std::to_string(i),
                                     Ostra::Property(std::string(generator->mDoors[i]->getName())));
            }
        }
        // A path is saved in one of two forms: a single PathPoints text with commas between the
        // points, or one PathPos property per point, numbered from 0. An empty path adds no key in
        // either form.
        if (record.pathAsPointList) {
            std::string text;
            for (size_t i = 0; i < record.path.size(); ++i) {
                text += (i ? "," : "") + Ostra::StringHelper::vector2ToStr(record.path[i]);
            }
            if (!text.empty()) {
                saved.setValueForKey("PathPoints", Ostra::Property(text));
            }
        } else {
            for (size_t i = 0; i < record.path.size(); ++i) {
                saved.setValueForKey("PathPos" + std::to_string(i), Ostra::Property(record.path[i]));
            }
        }
        Ostra::XML::newPropertyList(element, saved, "Properties");
    }
    // Level properties and regions hang directly under the root, as siblings of the Object
    // elements.
    if (mWorld && !mWorld->mLevelProperties.empty()) {
        Ostra::XML::newPropertyList(root, mWorld->mLevelProperties, "Properties");
    }
    if (mWorld) {
        for (World::RegionInfo const& region : mWorld->mRegions) {
            xmlNode* element = xmlNewChild(root, nullptr, x("Region"), nullptr);
            char text[64];
            std::snprintf(text, sizeof(text), "%d,%d", region.topLeft.x, region.topLeft.y);
            xmlNewProp(element, x("tlCell"), x(text));
            std::snprintf(text, sizeof(text), "%d,%d", region.bottomRight.x, region.bottomRight.y);
            xmlNewProp(element, x("brCell"), x(text));
            Ostra::XML::newPropertyList(element, region.properties, "Properties");
        }
    }
    // The result is held so that the document is freed on success and failure alike. Freeing it
    // releases the whole tree, as every node was attached to it.
    bool const saved = EditorFiles::saveDocument(document, path);
    xmlFreeDoc(document);
    if (!saved) {
        return false;
    }
    // Reached only once the object file is written, so a failed save leaves the group file alone.
    // A failure here does not make the save fail.
    wroteMetafile = saveEditorMetafile(Ostra::StringHelper::changeExtension(path, ".editordata"));
    return true;
}

bool Screen_Editor::saveEditorMetafile(std::string path)
{
    // Without groups the file is still written, with none: an older file (or
    // the bundle's copy behind the user's folder) would bring removed groups back.
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "saveEditorMetafile saving to: %s\n", path.c_str());
    xmlDoc* document = xmlNewDoc(x("1.0"));
    xmlNode* root = xmlNewNode(nullptr, x("LevelData"));
    xmlDocSetRootElement(document, root);
    xmlNode* groups = xmlNewChild(root, nullptr, x("Groups"), nullptr);
    for (auto const& group : mGroups) {
        xmlNode* element = xmlNewChild(groups, nullptr, x("Group"), nullptr);
        // Members are stored by name only, and reading looks them up by that name again, so a
        // renamed object keeps its group only if both files are saved together.
        for (InteractiveObject* member : group) {
            xmlNode* object = xmlNewChild(element, nullptr, x("Object"), nullptr);
            xmlNewProp(object, x("name"), x(member->getName()));
        }
    }
    bool const saved = EditorFiles::saveDocument(document, path);
    xmlFreeDoc(document);
    return saved;
}

// Replaces the current groups. The level's objects must already exist, because each stored name is
// resolved through getObjectByName.
void Screen_Editor::readEditorMetafile(char const* bytes, unsigned long length)
{
    // Cleared before parsing, so unreadable data leaves no groups rather than those of the
    // previous level.
    mGroups.clear();
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(bytes, length, "LevelData", document);
    if (!root) {
        return;
    }
    xmlNode* groups = Ostra::XML::getNode(root, "Groups");
    // Without a Groups element the loop has nothing to walk and the list stays empty.
    for (xmlNode* group = groups ? groups->children : nullptr; group; group = group->next) {
        // libxml2 also keeps the whitespace between elements as text nodes, so children have to be
        // filtered.
        if (!Ostra::XML::isElement(group, "Group")) {
            continue;
        }
        std::set<InteractiveObject*> members;
        for (xmlNode* member = group->children; member; member = member->next) {
            std::string name;
            if (Ostra::XML::isElement(member, "Object") && Ostra::XML::getAttributeText(member, "name", name)) {
                // Names that no longer match an object are dropped, and the set folds duplicates
                // into one. The group itself is still added, even if it ends up empty.
                if (InteractiveObject* object = getObjectByName(name)) {
                    members.insert(object);
                }
            }
        }
        mGroups.push_back(members);
    }
    xmlFreeDoc(document);
}

// Turns the level's path into the file to write in the user's folder. An empty string means
// refusal, and callers must check for it.
std::string Screen_Editor::localLevelPath() const
{
    std::string const image = Ostra::StringHelper::removePath(mLevelPath);
    // A level without a name of its own would save as a hidden ".xml".
    if (image.empty() || image[0] == '.') {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "saveLevel: refused level name '%s'\n",
                              mLevelPath.c_str());
        return std::string();
    }
    // A level of a sub-folder saves into the same sub-folder of the user's
    // levels, where the game looks for it first.
    std::string const levels = "/Tarrow/Levels/";
    // With the prefix, "/Tarrow/Levels/swamp/one.png" gives "swamp/one.png" and then
    // "swamp/one.xml". A path from elsewhere keeps only its file name.
    std::string const relative =
        mLevelPath.compare(0, levels.size(), levels) == 0 ? mLevelPath.substr(levels.size()) : image;
    std::string const name = Ostra::StringHelper::changeExtension(relative, ".xml");
    std::string path;
    if (!EditorFiles::userPath(GameSettings::UserStoreBasePath, EditorFiles::kLevelsFolder, name, path)) {
        return std::string();
    }
    return path;
}

// Saves locally first, then broadcasts a message for each written file. True means the level was
// saved and the messages were sent, not that an upload has finished.
bool Screen_Editor::saveAndUpload()
{
    std::string const local = localLevelPath();
    if (local.empty()) {
        return false;
    }
    std::string const name = Ostra::StringHelper::removePath(local);
    EditorFiles::makeUserFolders(GameSettings::UserStoreBasePath);
    std::string madeFolder;
    // The level may sit in a sub-folder, so its own parent folder is made as well. A failure is
    // only logged, with the text returned in madeFolder; whether the save works is decided by
    // saveLevel.
    if (!Platform::makeFolders(std::filesystem::path(local).parent_path().string(), &madeFolder)) {
        Ostra::Logger::printf("TARROW", Ostra::Logger::SV_ERROR, "Editor: %s\n", madeFolder.c_str());
    }
    bool wroteMetafile = false;
    if (!saveLevel(local, wroteMetafile)) {
        return false;
    }
    std::string dest = "Content/Tarrow/Levels/";
    // The destination's sub-folders come from mFolders, not from the local path: with one entry
    // "swamp", one.xml goes to "Content/Tarrow/Levels/swamp/one.xml".
    for (std::string const& folder : mFolders) {
        dest += folder + "/";
    }
    dest += name;
    Ostra::Message message(16, 5);
    message.mProperties.setValueForKey("src", Ostra::Property(local));
    message.mProperties.setValueForKey("dest", Ostra::Property(dest));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    // Sent only if the group file was written just now; otherwise src could name a missing file or
    // one left by an earlier save.
    if (wroteMetafile) {
        Ostra::Message meta(16, 5);
        meta.mProperties.setValueForKey("src", Ostra::Property(Ostra::StringHelper::changeExtension(local, ".editordata")));
        meta.mProperties.setValueForKey("dest", Ostra::Property(Ostra::StringHelper::changeExtension(dest, ".editordata")));
        Ostra::BroadcastManager::getInstancePtr()->messageTx(meta);
    }
    return true;
}

}  // namespace Tarrow
