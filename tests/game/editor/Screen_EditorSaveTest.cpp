// Saving from the level editor: the group file follows the groups, a failed
// scratch save keeps the editor where it is, and levels of sub-folders save
// where the game looks for them.
#include "EditorFixture.h"

#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/IO/XML.h"

#include "LogCapture.h"
#include "Ostra/Utilities/StringHelper.h"

#include <libxml/tree.h>

#include <filesystem>
#include <map>

using EditorTest::EditorFixture;
using Tarrow::Screen_Editor;

namespace {

// What a saved level file holds, read back element by element.
struct SavedLevel {
    std::vector<std::string> order;                     // object names, in file order
    // An entry appears only when an Object has a Properties child, so a count of zero covers both
    // an absent object and one written without properties. Objects are keyed by name, so two of
    // the same name would share one entry.
    std::map<std::string, Ostra::PropertyList> objects;  // each object's Properties
    std::map<std::string, std::string> locations;       // each object's AbsoluteLocation
    // Kept apart from the list itself because an empty root Properties element and no element at
    // all would both leave that list empty.
    bool levelProperties = false;                       // a root-level Properties element
    Ostra::PropertyList level;
    std::vector<std::string> regions;                   // "tlCell brCell", in file order
    // Empty both when the level has no metafile and when the metafile holds no Group, so these two
    // cases look alike to a test.
    std::vector<size_t> groups;                         // members per Group of the metafile
};

// Reads the level XML first and then the metafile beside it. A parse failure is recorded with
// EXPECT, since a fatal ASSERT cannot be used in a function that returns a value; the loops then
// run over nothing and the caller gets an empty result.
SavedLevel readSaved(std::string const& path)
{
    SavedLevel out;
    std::string const text = OstraTest::readWholeFile(path);
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(text.data(), text.size(), "Objects", document);
    EXPECT_NE(root, nullptr) << path;
    for (xmlNode* node = root ? root->children : nullptr; node; node = node->next) {
        if (Ostra::XML::isElement(node, "Object")) {
            std::string name;
            Ostra::XML::getAttributeText(node, "name", name);
            out.order.push_back(name);
            for (xmlNode* child = node->children; child; child = child->next) {
                if (Ostra::XML::isElement(child, "Properties")) {
                    Ostra::XML::parsePropertyList(child, out.objects[name]);
                } else if (Ostra::XML::isElement(child, "AbsoluteLocation")) {
                    Ostra::XML::getAttributeText(child, "value", out.locations[name]);
                }
            }
        } else if (Ostra::XML::isElement(node, "Properties")) {
            out.levelProperties = true;
            Ostra::XML::parsePropertyList(node, out.level);
        } else if (Ostra::XML::isElement(node, "Region")) {
            std::string tl, br;
            Ostra::XML::getAttributeText(node, "tlCell", tl);
            Ostra::XML::getAttributeText(node, "brCell", br);
            // Joined in the order tlCell, brCell with one space, so a region from 10,20 to 25,29
            // reads "10,20 25,29".
            out.regions.push_back(tl + " " + br);
        }
    }
    // Freed here because the same variable receives the metafile's document next.
    if (document) {
        xmlFreeDoc(document);
    }
    // The metafile shares the level's base name: links.xml goes with links.editordata.
    std::string const metaPath = Ostra::StringHelper::changeExtension(path, ".editordata");
    if (Ostra::FileHelper::fileExists(metaPath)) {
        std::string const meta = OstraTest::readWholeFile(metaPath);
        xmlNode* data = Ostra::XML::loadDocMemory(meta.data(), meta.size(), "LevelData", document);
        xmlNode* groups = data ? Ostra::XML::getNode(data, "Groups") : nullptr;
        for (xmlNode* group = groups ? groups->children : nullptr; group; group = group->next) {
            if (Ostra::XML::isElement(group, "Group")) {
                size_t members = 0;
                for (xmlNode* member = group->children; member; member = member->next) {
                    // Only Object elements count; the text nodes that libxml2 makes from
                    // indentation between them must not raise the number.
                    members += Ostra::XML::isElement(member, "Object") ? 1 : 0;
                }
                out.groups.push_back(members);
            }
        }
        if (document) {
            xmlFreeDoc(document);
        }
    }
    return out;
}

// A definition whose defaults include the keys that are saved whatever their value.
std::string definitionWithFluidDefaults()
{
    return "<?xml version=\"1.0\"?>\n<InteractiveObject>\n  <DefaultProperties>\n"
           "    <Property name=\"Type\" value=\"bomb\"/>\n"
           "    <Property name=\"StartingFluidType\" value=\"water\"/>\n"
           "    <Property name=\"FluidType0\" value=\"steam\"/>\n"
           "    <Property name=\"NumberParticles\" value=\"10\"/>\n"
           "    <Property name=\"StarType\" value=\"1\"/>\n"
           "    <Property name=\"BlastRadius\" value=\"15\"/>\n"
           "    <Property name=\"Fuse\" value=\"2\"/>\n"
           "  </DefaultProperties>\n"
           "  <Shapes><Shape><Point pos=\"-1 -1\"/><Point pos=\"-1 1\"/><Point pos=\"1 1\"/>"
           "<Point pos=\"1 -1\"/></Shape></Shapes>\n</InteractiveObject>\n";
}

// Which properties and links the level file keeps, which objects it leaves to
// the level, and what the level's own properties, regions and groups become.
TEST_F(EditorFixture, SavedLevelKeepsChangedPropertiesLinksRegionsAndGroups)
{
    dir.write("Tarrow/Objects/fluid_box.hs", definitionWithFluidDefaults());
    Screen_Editor* ed = openEditor();
    // Takes the last record straight after addObject, so it relies on the file loading at once and
    // the new object being appended. The name matters because readSaved and the links find objects
    // by it.
    auto added = [&](std::string const& file, std::string const& name) {
        ed->addObject(file);
        Tarrow::InteractiveObject* made = ed->mObjects.back().object;
        made->setName(name);
        return made;
    };
    Tarrow::InteractiveObject* box = added("/Tarrow/Objects/fluid_box.hs", "box");
    // Both numbers are exact in a float (the first is below 2^24, the second a multiple of 8 below
    // 2^27), so the text expected further down carries no rounding. It comes to 32 characters.
    added("/Tarrow/Objects/test_box.hs", "far")->setLocalPosition(Ostra::Vector2(-12345678.0f, 98765432.0f));
    box->setLocalAngle(30.0f * 0.017453292f);
    // Used only until more objects are added; further down the record is looked up afresh, so
    // nothing depends on this pointer surviving growth of mObjects.
    Screen_Editor::ObjectData* boxRecord = ed->recordOf(box);
    ASSERT_NE(boxRecord, nullptr);
    boxRecord->properties = boxRecord->defaultProperties;  // every value as its default ...
    boxRecord->properties.setValueForKey("Fuse", Ostra::Property("3"));  // ... but one
    boxRecord->properties.setValueForKey("Extra", Ostra::Property("1"));  // and one the file lacks

    // Objects the level makes by itself while loading.
    for (char const* name : {"GRUMBO_FOOD", "x_PORTAL_BOTTOM_1", "rail_autotrack", "y_PORTAL_DOOR_2"}) {
        // All four are built from the ordinary test box, so only their names can tell the saver to
        // leave them out.
        added("/Tarrow/Objects/test_box.hs", name);
    }
    added("/Tarrow/Objects/test_box.hs", "shower");
    // Changed on the record after loading: the object itself is still a test box, and the saver
    // sees the shower's file name without that definition being needed.
    ed->mObjects.back().fileName = "/Tarrow/Objects/mudlin_shower_head.hs";
    added("/Tarrow/Objects/test_box.hs", "grumbo_shower");
    ed->mObjects.back().fileName = "/Tarrow/Objects/shower_head_grumbo.hs";

    // Links, in each of the ways an object names another.
    auto* spout = dynamic_cast<Tarrow::Spout*>(object("spout_a"));
    auto* drain = dynamic_cast<Tarrow::Spout*>(object("drain_a"));
    ASSERT_NE(spout, nullptr);
    ASSERT_NE(drain, nullptr);
    // Becomes a pair of keys with the same index: ConnectedSpout0 holds the name and
    // ConnectedSpoutProbability0 the 0.25.
    ed->recordOf(spout)->spoutConnections.push_back({"drain_a", 0.25f});
    ed->recordOf(object("switch_a"))->connectedObjects = {"star_a", "bomb_a"};
    auto* converter = dynamic_cast<Tarrow::FluidConverter*>(added("/Tarrow/Objects/fluid_converter.hs", "conv"));
    ASSERT_NE(converter, nullptr);
    // Here the spout holds the pointer to the converter, while a balloon or fan holds the pointer
    // to its spout. The saved key sits on the holding side, which is why the table below looks for
    // ConnectedConverter on spout_a but ConnectedSpout on balloon and fan.
    spout->mFluidConverter = converter;
    auto* balloon = dynamic_cast<Tarrow::WaterBalloon*>(added("/Tarrow/Objects/water_balloon.hs", "balloon"));
    ASSERT_NE(balloon, nullptr);
    balloon->attachToSpout(spout);
    auto* fan = dynamic_cast<Tarrow::Fan*>(added("/Tarrow/Objects/fan.hs", "fan"));
    ASSERT_NE(fan, nullptr);
    // The editor's own link button refuses a plain fan with a drain, so the fan is made a vacuum
    // one first to form a pair the editor could make.
    fan->mFanType = Tarrow::Fan::FAN_TYPE_VACUUM;
    fan->connectDrain(drain);
    // A balloon on a spout the editor keeps no record of.
    Tarrow::Spout stray(Ostra::Vector2(0, 0), 0.0f, Ostra::Vector2(1, 1), nullptr);
    // Named so that a saver which wrote the link without looking for the spout's record would show
    // up as a ConnectedSpout key on the balloon.
    stray.setName("stray");
    auto* loose = dynamic_cast<Tarrow::WaterBalloon*>(added("/Tarrow/Objects/water_balloon.hs", "loose"));
    loose->attachToSpout(&stray);

    // Two groups of three.
    ed->selectObject(nullptr, false);
    for (char const* name : {"bomb_a", "star_a", "switch_a"}) {
        ed->selectObject(object(name), true);
    }
    ed->_toggleGroup();
    // Grouping leaves the selection as it was, so without this the first three objects would still
    // be selected when the second group is toggled.
    ed->selectObject(nullptr, false);
    for (char const* name : {"box", "conv", "fan"}) {
        ed->selectObject(object(name), true);
    }
    ed->_toggleGroup();
    ASSERT_EQ(ed->mGroups.size(), 2u);

    dir.write("Tarrow/Test/.keep", "");
    std::string const path = dir.file("Tarrow/Test/links.xml");
    bool wroteMetafile = false;
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    EXPECT_TRUE(wroteMetafile);
    SavedLevel const saved = readSaved(path);

    for (char const* name : {"GRUMBO_FOOD", "x_PORTAL_BOTTOM_1", "rail_autotrack", "y_PORTAL_DOOR_2", "shower",
                             "grumbo_shower"}) {
        EXPECT_EQ(saved.objects.count(name), 0u) << name;
    }
    ASSERT_EQ(saved.objects.count("box"), 1u);
    Ostra::PropertyList const& boxSaved = saved.objects.at("box");
    // The first five keys are saved although they equal their defaults. BlastRadius also equals
    // its default, 15, and is dropped; Fuse went from 2 to 3, and Extra has no default to match,
    // so both are kept.
    struct Key {
        char const* key;
        char const* value;  // nullptr: not saved
    } const keys[] = {
        {"Type", "bomb"},           {"StartingFluidType", "water"}, {"FluidType0", "steam"},
        {"NumberParticles", "10"}, {"StarType", "1"},              {"BlastRadius", nullptr},
        {"Fuse", "3"},             {"Extra", "1"},
    };
    for (Key const& k : keys) {
        EXPECT_EQ(boxSaved.keyExists(k.key), k.value != nullptr) << k.key;
        if (k.value && boxSaved.keyExists(k.key)) {
            EXPECT_EQ(boxSaved.stringForKey(k.key), k.value) << k.key;
        }
    }
    EXPECT_NEAR(boxSaved.floatForKey("Angle", 0.0f), 30.0f, 1e-3f);
    // The test sets only the object's angle, in radians, and never this property, so the 30
    // degrees must have been put into the record by the editor.
    EXPECT_NEAR(ed->recordOf(box)->properties.floatForKey("Angle", 0.0f), 30.0f, 1e-3f) << "the record keeps it";
    char location[64];
    Ostra::Vector2 const at = box->getWorldPosition();
    // Compared as exact text, so it has to use the saver's form: world position, six decimals
    // each, one space between.
    std::snprintf(location, sizeof(location), "%f %f", static_cast<double>(at.X), static_cast<double>(at.Y));
    EXPECT_EQ(saved.locations.at("box"), location);
    // Far out, a location is longer than 29 characters and must still be written whole.
    EXPECT_EQ(saved.locations.at("far"), "-12345678.000000 98765432.000000");

    // The generator links of drain_a and generator_a are not made by this test; they come with the
    // opened sample level and must survive the save.
    struct Link {
        char const* object;
        char const* key;
        char const* value;  // nullptr: not saved
    } const links[] = {
        {"spout_a", "ConnectedSpout0", "drain_a"},
        {"spout_a", "ConnectedConverter", "conv"},
        {"switch_a", "ConnectedObject0", "bomb_a"},  // by name, not as given
        {"switch_a", "ConnectedObject1", "star_a"},
        {"balloon", "ConnectedSpout", "spout_a"},
        {"fan", "ConnectedSpout", "drain_a"},
        {"drain_a", "ConnectedGenerator0", "generator_a"},
        {"generator_a", "ConnectedDoor0", "PORTAL_DOOR_0"},
        {"loose", "ConnectedSpout", nullptr},
    };
    for (Link const& l : links) {
        // Fatal, because at() on the next line throws when the object is missing.
        ASSERT_EQ(saved.objects.count(l.object), 1u) << l.object;
        Ostra::PropertyList const& list = saved.objects.at(l.object);
        EXPECT_EQ(list.keyExists(l.key), l.value != nullptr) << l.object << " " << l.key;
        if (l.value && list.keyExists(l.key)) {
            EXPECT_EQ(list.stringForKey(l.key), l.value) << l.object << " " << l.key;
        }
    }
    // The fallback of 0 lies outside the tolerance, so a missing key fails as surely as a wrong
    // value.
    EXPECT_NEAR(saved.objects.at("spout_a").floatForKey("ConnectedSpoutProbability0", 0.0f), 0.25f, 1e-6f);

    // The level's own properties and its region, then the groups.
    EXPECT_TRUE(saved.levelProperties);
    EXPECT_EQ(saved.level.stringForKey("LevelTag"), "sample_cavern");
    EXPECT_EQ(saved.regions, std::vector<std::string>{"10,20 25,29"});
    EXPECT_EQ(saved.groups, (std::vector<size_t>{3, 3}));

    // A level without properties of its own writes none at the root.
    ed->mWorld->mLevelProperties = Ostra::PropertyList();
    // Goes over the same path, so the root Properties element written by the first save has to
    // disappear.
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    EXPECT_FALSE(readSaved(path).levelProperties);
    // The spout is a local that dies with this test while the balloon belongs to the editor's
    // level, so the balloon must let go of it first.
    loose->attachToSpout(nullptr);
}

// The first save leaves a metafile with one group on disk. If the second save merely skipped the
// metafile because no groups remain, a newly opened editor would read the old group back.
TEST_F(EditorFixture, SavingWithNoGroupsLeftClearsTheGroupFile)
{
    Screen_Editor* ed = openEditor();
    ed->selectObject(object("bomb_a"), true);
    ed->selectObject(object("star_a"), true);
    ed->_toggleGroup();
    // The level is opened by its image further down, so the sample's image is copied beside
    // saved.xml under the same base name.
    dir.write("Tarrow/Test/saved.png", OstraTest::readWholeFile(std::string(OSTRA_SOURCE_DIR) + "/Content" +
                                                                 LevelTest::kSampleImage));
    std::string const path = dir.file("Tarrow/Test/saved.xml");
    bool wroteMetafile = false;
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));
    // Without a metafile from this save there would be nothing to clear, and the test would prove
    // nothing.
    ASSERT_TRUE(wroteMetafile);

    // Ungrouped (the same selection toggles the group away) and saved again.
    ed->_toggleGroup();
    ASSERT_TRUE(ed->mGroups.empty());
    ASSERT_TRUE(ed->saveLevel(path, wroteMetafile));

    // A second editor shares no state with the first, so any group it shows can only have come
    // from the files.
    Screen_Editor again;
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property("/Tarrow/Test/saved.png"));
    again.loadPropertyList(list);
    // Checked before the groups, since an editor that loaded nothing would have none either.
    ASSERT_TRUE(again.mLevelLoaded);
    EXPECT_TRUE(again.mGroups.empty());
}

TEST_F(EditorFixture, AFailedScratchSaveKeepsTheEditorAndSaysSo)
{
    Screen_Editor* ed = openEditor();
    // The user's folder cannot take the scratch file: a folder stands in its name.
    std::filesystem::create_directories(user.path() + "/metaTemp.xml/blocked");
    // The folder in the scratch file's place is not empty, so the name can neither be opened for
    // writing nor cleared by a plain remove.
    std::string const log =
        OstraTest::captureLog([&] { ed->handleEvent(2, Ostra::Widget::WidgetActionRet(), nullptr); });
    // An empty queue passes this loop too, so the log check after it is what shows that a save was
    // tried and failed.
    for (auto const& push : queuedPushes()) {
        EXPECT_NE(push.first, static_cast<unsigned>(Tarrow::ST_GAME));
    }
    EXPECT_NE(log.find("could not save"), std::string::npos);
}

TEST_F(EditorFixture, LevelsOfSubFoldersSaveIntoTheSameSubFolderOfTheUsersLevels)
{
    Screen_Editor* ed = openEditor();
    // Path and folder list are set by hand and must agree: both name w1, then w2. The image's .png
    // becomes .xml in the local path.
    ed->mLevelPath = "/Tarrow/Levels/w1/w2/mine.png";
    ed->mFolders = {"w1", "w2"};
    EXPECT_EQ(ed->localLevelPath(), user.path() + "/Tarrow/Levels/w1/w2/mine.xml");
    // This test makes no w1/w2 under the user's folder beforehand, so the save cannot count on
    // finding them.
    ASSERT_TRUE(ed->saveAndUpload());
    EXPECT_TRUE(Ostra::FileHelper::fileExists(user.path() + "/Tarrow/Levels/w1/w2/mine.xml"));
    auto const uploads = sent(5);
    ASSERT_FALSE(uploads.empty());
    // The destination is the game path behind "Content", with the sub-folders kept and no trace of
    // the user's local folder.
    EXPECT_EQ(uploads[0].stringForKey("dest"), "Content/Tarrow/Levels/w1/w2/mine.xml");
}

}  // namespace
