// Archive descriptions applied to a temporary user store next to a read-only
// content tree and a folder that stands for the rest of the disk: refreshes,
// scripts and deletions, and every way a downloaded description might try to
// reach outside the store.
#include "Ostra/IO/ZipUtilities.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FH_ZipFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include "../Data/DatabaseTestSupport.h"
#include "../Graphics/Textures/OffscreenGL.h"
#include "../Sound/SoundTestSupport.h"
#include "LogCapture.h"
#include "TestSupport.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace Ostra;
using OstraTest::TempDir;

namespace {

// Holds what a call logged, so that a test can check messages and count refusals from the same
// run.
struct Output {
    std::string log;  // everything logged, traces included
    // How many refusals were logged.
    int refusals() const
    {
        // Counts occurrences of the word rather than lines, so a message that used it twice would
        // count twice. The search restarts one character after each hit, which makes the loop move
        // forward and end.
        int count = 0;
        for (size_t at = log.find("refused"); at != std::string::npos; at = log.find("refused", at + 1)) {
            ++count;
        }
        return count;
    }
};

// Runs the callable once and returns its log; the callable's own effects stay in place for the
// test to check afterwards.
template <typename F>
Output captureOutput(F&& fn)
{
    Output output;
    output.log = OstraTest::captureLog(std::forward<F>(fn));
    return output;
}

// lstat does not follow links, so a symbolic link counts as existing in its own right, even if its
// target is gone. The deletion tests need this to see that a link was left alone.
bool exists(std::string const& path)
{
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// Adds the XML header and the root element, so the tests write just the entries. The body is
// inserted as it stands, with no escaping.
std::string description(std::string const& body)
{
    return "<?xml version=\"1.0\"?>\n<ArchiveDescription>\n" + body + "\n</ArchiveDescription>\n";
}

// root/store is the user store, root/content the shipped content tree (both
// mounted as content folders, the store first) and root/outside the rest of
// the disk.
class ZipUtilitiesTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
        // Open databases, allowed script keys and file handlers are shared by the whole process.
        // They are cleared here as well as in TearDown, so a test does not depend on what ran
        // before it.
        DatabaseManager::closeAllDatabases();
        ZipUtilities::disallowAllScriptDatabaseKeys();
        FileManager::resetForTests();
        // The placeholder files make the three folders exist before two of them are registered as
        // base paths.
        mRoot.write("store/.keep", "");
        mRoot.write("content/.keep", "");
        mRoot.write("outside/.keep", "");
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(store(), 1);
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mRoot.file("content"), 2);
    }

    void TearDown() override
    {
        // Runs before mRoot is destroyed, so the shared managers are reset while the temporary
        // folder still exists.
        SoundManager::teardown();
        DatabaseManager::closeAllDatabases();
        ZipUtilities::disallowAllScriptDatabaseKeys();
        FileManager::resetForTests();
        Logger::mMinimalSeverityToLog = mSeverity;
    }

    std::string store() const { return mRoot.file("store"); }
    std::string inStore(std::string const& relative) const { return mRoot.file("store/" + relative); }

    // Writes the description into the store and applies it.
    Output apply(std::string const& body, bool deleteDescription = false)
    {
        mRoot.write("store/Updates/desc.xml", description(body));
        // The description is named by its content path, while the store root is a disk path. The
        // root ends in a slash here and has none in the tests that call LoadArchiveDescription
        // directly; both forms must work.
        return captureOutput(
            [&] { ZipUtilities::LoadArchiveDescription("/Updates/desc.xml", store() + "/", deleteDescription); });
    }

    TempDir mRoot;
    int mSeverity = 0;
};

// A file goes when its own version is lower than the one in the entry: 3 against 4 is deleted,
// while 3 against 3 and 7 against 3 stay. An entry without a version deletes unconditionally, and
// a missing or unreadable version file does not protect its file.
TEST_F(ZipUtilitiesTest, DeletionsFollowTheVersionFiles)
{
    // One file in store/old, the entry that asks for its deletion, and the version file beside it,
    // if there is one.
    struct Case {
        char const* name;
        char const* element;  // the DeleteFile attributes after path
        char const* versionFile;  // null: none written
        bool deleted;
    };
    std::vector<Case> const cases = {
        {"plain.dat", "", nullptr, true},
        {"older.dat", "version='4'", "<Version number='3'/>", true},
        {"same.dat", "version='3'", "<Version number='3'/>", false},
        {"newer.dat", "version='3'", "<Version number='7'/>", false},
        {"nover.dat", "version='2'", nullptr, true},
        {"broken.dat", "version='2'", "<Version number='9'", true},
        {"nonumber.dat", "version='2'", "<Version/>", true},
        {"wrongroot.dat", "version='2'", "<Release number='9'/>", true},
        {"relfalse.dat", "relative='false'", nullptr, true},
        {"garbled.dat", "version='later'", "<Version number='0'/>", false},  // version 0: not older
        {"loose.dat", "version='5th'", "<Version number='4x'/>", true},     // leading digits: 4 < 5
    };
    std::string body = "<Meta><DeleteFiles>";  // found below the root at any depth
    for (Case const& c : cases) {
        mRoot.write(std::string("store/old/") + c.name, "x");
        if (c.versionFile) {
            // The version file has the same name with another extension, so older.dat is checked
            // against older.ver.
            mRoot.write("store/old/" + StringHelper::changeExtension(c.name, ".ver"), c.versionFile);
        }
        body += std::string("<DeleteFile path='old/") + c.name + "' " + c.element + "/>";
    }
    // ".." that stays inside the store is fine; an entry without a path is skipped.
    mRoot.write("store/sub/inner.dat", "x");
    // This path reduces to sub/inner.dat. The folder x does not exist, so the path has to be
    // worked out as text; asking the file system to walk it would fail.
    body += "<DeleteFile path='sub/./x/../inner.dat' relative='1'/><DeleteFile/></DeleteFiles></Meta>";

    Output output = apply(body);
    for (Case const& c : cases) {
        // The file must be there exactly when the case says it was not deleted.
        EXPECT_EQ(!c.deleted, exists(inStore(std::string("old/") + c.name))) << c.name;
    }
    EXPECT_FALSE(exists(inStore("sub/inner.dat")));
    EXPECT_EQ(0, output.refusals()) << output.log;
    EXPECT_TRUE(exists(inStore("Updates/desc.xml"))) << "kept unless asked";

    // A file already gone is reported and nothing else happens.
    output = apply("<DeleteFiles><DeleteFile path='old/plain.dat'/></DeleteFiles>");
    // The first pass already removed plain.dat. The message gives the full disk path, built from
    // the store root without a doubled slash.
    EXPECT_NE(std::string::npos,
              output.log.find("Delete failed for file at path: " + store() + "/old/plain.dat"));
}

// The version file sits next to its file: a dot in a folder name (or in the
// store's own path) is not the file's extension.
TEST_F(ZipUtilitiesTest, VersionFileOfAnExtensionlessFileInADottedFolder)
{
    mRoot.write("store/v1.2/readme", "x");
    mRoot.write("store/v1.2/readme.ver", "<Version number='7'/>");
    // This file is the trap. Cutting at the last dot of the whole path would turn v1.2/readme into
    // v1.ver, whose version 1 is below 3, and the file would be deleted. The right file,
    // readme.ver, says 7 and keeps it.
    mRoot.write("store/v1.ver", "<Version number='1'/>");
    apply("<DeleteFiles><DeleteFile path='v1.2/readme' version='3'/></DeleteFiles>");
    EXPECT_TRUE(exists(inStore("v1.2/readme")));
}

// All the entries are applied in one description, so a refused entry must neither stop the later
// ones nor open a way for them. The files are compared by content, which would also show one that
// was emptied or replaced.
TEST_F(ZipUtilitiesTest, HostileDeletionsTouchNothingOutsideTheStore)
{
    std::string const victim = mRoot.write("outside/victim.txt", "keep");
    std::string const linked = mRoot.write("outside/linked.txt", "keep");
    std::string const shipped = mRoot.write("content/Data/shipped.xml", "keep");
    mRoot.write("store/folder/file.txt", "keep");
    // Two kinds of link are planted in the store: escape leads to a folder outside, link.txt
    // directly to a file outside.
    ASSERT_EQ(0, symlink(mRoot.file("outside").c_str(), inStore("escape").c_str()));
    ASSERT_EQ(0, symlink(linked.c_str(), inStore("link.txt").c_str()));

    std::vector<std::string> const paths = {
        victim,                             // absolute
        "/Data/shipped.xml",                // a content name: absolute too
        "../outside/victim.txt",            // climbs out
        "folder/../../outside/victim.txt",  // climbs out after going in
        "../content/Data/shipped.xml",      // the content tree
        "escape/victim.txt",                // through a link to a folder outside
        "escape/../outside/victim.txt",     // lexically inside, never through the link
        "link.txt",                         // a link to a file outside: not a regular file
        "folder",                           // a folder
        "./",                               // the store itself
        "folder/..",                        // the store again
    };
    std::string body = "<DeleteFiles>";
    for (std::string const& path : paths) {
        body += "<DeleteFile relative='1' path='" + path + "'/>";
        // Each path is tried again with a high version, because a versioned entry first has to
        // look for a version file. No file here has one, so the version check would allow the
        // deletion and the path check alone must prevent it.
        body += "<DeleteFile relative='1' version='99' path='" + path + "'/>";
    }
    body += "</DeleteFiles>";
    Output output = apply(body);

    EXPECT_EQ(OstraTest::readWholeFile(victim), "keep");
    EXPECT_EQ(OstraTest::readWholeFile(linked), "keep");
    EXPECT_EQ(OstraTest::readWholeFile(shipped), "keep");
    EXPECT_TRUE(exists(inStore("link.txt")));
    EXPECT_TRUE(exists(inStore("escape")));
    EXPECT_TRUE(exists(inStore("folder/file.txt")));
    // Every entry but "escape/../outside/victim.txt" (that is outside/victim.txt
    // of the store, which does not exist) is refused, with and without a version.
    EXPECT_EQ(2 * (static_cast<int>(paths.size()) - 1), output.refusals()) << output.log;
    EXPECT_NE(std::string::npos, output.log.find("Delete failed for file at path: " + store() + "/outside/victim.txt"));

    // With no user store nothing at all is deleted.
    mRoot.write("store/Updates/desc.xml", description("<DeleteFiles><DeleteFile path='folder/file.txt'/>"
                                                      "</DeleteFiles>"));
    // An empty store root leaves nothing that a path could be inside of. The two refusals are the
    // DeleteFile entry and the description itself, whose deletion was asked for by the last
    // argument.
    output = captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Updates/desc.xml", "", true); });
    EXPECT_TRUE(exists(inStore("folder/file.txt")));
    EXPECT_TRUE(exists(inStore("Updates/desc.xml")));
    EXPECT_EQ(2, output.refusals()) << output.log;
}

// The file a.dat shows whether a description was applied: its entry deletes it, so it is gone
// after a run that took effect and still there after one that did not. It is written again before
// each step that needs it.
TEST_F(ZipUtilitiesTest, OnlyADescriptionInsideTheStoreIsDeleted)
{
    std::string const entries = "<DeleteFiles><DeleteFile path='a.dat'/></DeleteFiles>";

    // In the store: applied and deleted, when asked.
    mRoot.write("store/a.dat", "x");
    apply(entries, true);
    EXPECT_FALSE(exists(inStore("a.dat")));
    EXPECT_FALSE(exists(inStore("Updates/desc.xml")));

    // A wrong root applies nothing but is still deleted.
    mRoot.write("store/a.dat", "x");
    mRoot.write("store/Updates/desc.xml", "<Other>" + entries + "</Other>");
    // The root element is checked before any entry is used, yet the request to delete the
    // description holds whatever the outcome of reading it.
    captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Updates/desc.xml", store(), true); });
    EXPECT_TRUE(exists(inStore("a.dat")));
    EXPECT_FALSE(exists(inStore("Updates/desc.xml")));

    // A missing description does nothing.
    Output output = captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Updates/none.xml", store(), true); });
    EXPECT_TRUE(exists(inStore("a.dat")));
    // With no description to be found, there must not even be an attempt to delete one.
    EXPECT_EQ(std::string::npos, output.log.find("Delete failed")) << output.log;

    // In the shipped content tree: applied, never deleted.
    std::string const shipped = mRoot.write("content/Shipped/desc.xml", description(entries));
    // The entry works on the store although the description lies in the content tree. The single
    // refusal is the deletion of the description itself.
    output = captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Shipped/desc.xml", store(), true); });
    EXPECT_FALSE(exists(inStore("a.dat")));
    EXPECT_TRUE(exists(shipped));
    EXPECT_EQ(1, output.refusals()) << output.log;
}

// A handler may serve a description that is no file on disk. Its name is then an entry name, and
// deleting it as a relative path would hit whatever lies under that name in the working folder.
TEST_F(ZipUtilitiesTest, ADescriptionFromAnArchiveIsNeverDeletedByItsEntryName)
{
    // The entry's name, read as a path, would name a real file in the working folder.
    std::string const archive = mRoot.file("update.zip");
    ASSERT_TRUE(OstraTest::writeZip(archive, {{"Updates/desc.xml", description(""), true}}));
    std::string const decoy = mRoot.write("cwd/Updates/desc.xml", "keep");
    // The working folder belongs to the whole process, so it is remembered here and restored
    // before the results are checked.
    char saved[4096];
    ASSERT_NE(nullptr, getcwd(saved, sizeof(saved)));
    // From here on the relative path Updates/desc.xml leads to the decoy.
    ASSERT_EQ(0, chdir(mRoot.file("cwd").c_str()));

    FH_ZipFileSystem zip(archive, "");
    FileManager::getInstancePtr()->addFileHandler(10, &zip);
    Output output = captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Updates/desc.xml", store(), true); });
    // The file manager was given the address of a local object, so it has to be taken out again
    // before zip goes out of scope.
    FileManager::getInstancePtr()->removeFileHandler(&zip);
    ASSERT_EQ(0, chdir(saved));

    EXPECT_EQ("keep", OstraTest::readWholeFile(decoy));
    EXPECT_NE(std::string::npos, output.log.find("archive entry")) << output.log;
}

// Every script inserts its own name, so the table contents show which ones took effect. A script
// file is removed after it succeeds, if it lies in the store.
TEST_F(ZipUtilitiesTest, ScriptsRunOnlyOnAllowedKeysAndStayWhenTheyFail)
{
    int const kSave = 7, kOther = 8;
    OstraTest::makeDatabase(mRoot.file("save.db"), "CREATE TABLE Seen (A TEXT);");
    OstraTest::makeDatabase(mRoot.file("other.db"), "CREATE TABLE Seen (A TEXT);");
    ASSERT_TRUE(DatabaseManager::openDatabase(mRoot.file("save.db"), kSave));
    ASSERT_TRUE(DatabaseManager::openDatabase(mRoot.file("other.db"), kOther));
    // Both databases are open, but just key 7 is allowed, so being open is not enough for a script
    // to run on one.
    ZipUtilities::allowScriptDatabaseKey(kSave);

    mRoot.write("store/Sql/good.sql", "INSERT INTO Seen VALUES ('good');");
    // The first statement is valid and the second names a table that does not exist. Since 'bad'
    // is absent from the result below, a failing script must leave nothing behind from the
    // statements before the failure.
    mRoot.write("store/Sql/bad.sql", "INSERT INTO Seen VALUES ('bad'); INSERT INTO Nowhere VALUES (1);");
    mRoot.write("store/Sql/other.sql", "INSERT INTO Seen VALUES ('other');");
    mRoot.write("store/Sql/loose.sql", "INSERT INTO Seen VALUES ('loose');");
    std::string const shipped = mRoot.write("content/Sql/shipped.sql", "INSERT INTO Seen VALUES ('shipped');");

    Output output = apply("<Files><SQLScripts>"
                          "<Script databaseKey='7' path='/Sql/good.sql'/>"
                          "<Script databaseKey='7' path='/Sql/bad.sql'/>"
                          "<Script databaseKey='8' path='/Sql/other.sql'/>"
                          "<Script databaseKey='7x' path='/Sql/loose.sql'/>"  // read as 7
                          "<Script path='/Sql/loose.sql'/>"
                          "<Script databaseKey='7' path='/Sql/shipped.sql'/>"
                          "</SQLScripts></Files>");

    // The name loose appears once although the file is listed twice: the entry with key 7x runs it
    // and removes it from the store, and the later entry has no key.
    EXPECT_EQ("good,loose,shipped", OstraTest::firstValue(kSave, "SELECT group_concat(A, ',') FROM Seen"));
    // group_concat over an empty table gives NULL, which the helper returns as "<null>", so the
    // refused script added no row.
    EXPECT_EQ("<null>", OstraTest::firstValue(kOther, "SELECT group_concat(A, ',') FROM Seen"));
    EXPECT_FALSE(exists(inStore("Sql/good.sql")));
    EXPECT_TRUE(exists(inStore("Sql/bad.sql"))) << "a failed script stays";
    EXPECT_TRUE(exists(inStore("Sql/other.sql")));
    EXPECT_FALSE(exists(inStore("Sql/loose.sql")));
    // The script ran, as its name in the table shows, but a file outside the store is not removed
    // after success.
    EXPECT_TRUE(exists(shipped)) << "the content tree is read-only";
    EXPECT_NE(std::string::npos, output.log.find("database key 8 is not open to scripts")) << output.log;
}

// Sounds and music that the sound list names, but that were absent when it was read, become usable
// once an update brings the files.
TEST_F(ZipUtilitiesTest, SoundsAndTracksAreRefreshed)
{
    int const kRate = 16000;
    // The default output is a process-wide setting, so the old value is kept and put back further
    // down.
    Platform::AudioOutput const savedOutput = Platform::AudioSystem::getDefaultOutput();
    Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    mRoot.write("content/Audio/here.wav", OstraTest::makeWav(160, kRate));
    // The list names three files, of which only here.wav exists at this point. Group 1 therefore
    // starts with one sound, and the track of group 2 is missing.
    mRoot.write("content/Data/SoundList.xml",
                "<SoundList><Group id='1'><Sound filename='/Audio/here.wav'/><Sound filename='/Audio/late.wav'/>"
                "</Group><Music><Group id='2'><Track filename='/Audio/theme.wav'/></Group></Music></SoundList>");
    SoundManager* sound = SoundManager::getInstancePtr();
    std::string list = "/Data/SoundList.xml";
    captureOutput([&] { sound->init(list, kRate); });
    ASSERT_EQ(1, sound->soundCountForGroup(1));

    // The missing sound and track arrive in the store.
    mRoot.write("store/Audio/late.wav", OstraTest::makeWav(160, kRate));
    // The track arrives in Music while the list expects it in Audio. The two paths share just the
    // file name theme.wav, and the refresh must still pair them.
    mRoot.write("store/Music/theme.wav", OstraTest::makeWav(160, kRate));
    // Tracks are given relative to the store, so the absolute path and the one that climbs out are
    // the two refusals counted below. The Sound element without a path is skipped and does not
    // count as one.
    Output output = apply("<Files><Sounds><Sound path='/Audio/late.wav' reload='1'/><Sound/></Sounds>"
                          "<StreamedTracks><Track path='Music/./theme.wav'/><Track path='/etc/theme.wav'/>"
                          "<Track path='../outside/theme.wav'/></StreamedTracks></Files>");
    Platform::AudioSystem::setDefaultOutput(savedOutput);

    ASSERT_EQ(2, sound->soundCountForGroup(1));
    // The new sound is appended after here.wav, so it is found at index 1.
    SoundManager::SoundInfo const& late = sound->getSoundGroups().at(1u).live[1];
    EXPECT_EQ("/Audio/late.wav", late.path);
    EXPECT_NE(nullptr, late.resource.get()) << "reload='1' loads it now";
    auto const& music = sound->getMusicGroups().at(2u);
    // Music is kept under its full disk path, with the "./" from the entry already removed. The
    // track has also left the missing list, so it is not held in both.
    EXPECT_EQ(std::vector<std::string>{store() + "/Music/theme.wav"}, music.live);
    EXPECT_TRUE(music.missing.empty());
    EXPECT_EQ(2, output.refusals()) << output.log;
}

// The meaning of reload depends on the element. An atlas is taken unless it says '0', so a missing
// value or '2' counts as yes. A texture is taken only with '1' in these cases. A sound is kept
// either way and carries the flag along. Elements without a path and groups of an unknown name are
// dropped.
TEST(ZipUtilitiesParse, ElementRulesAndDocumentOrder)
{
    std::string const text = description(
        "<Deeper><Files>"
        "<Atlases><Atlas path='/A/one.xml'/><Atlas path='/A/two.xml' reload='0'/><Atlas reload='1'/>"
        "<Atlas path='/A/three.xml' reload='2'/></Atlases>"
        "<!-- a comment between groups -->"
        "<Textures><Texture path='/T/no.png'/><Texture path='/T/zero.png' reload='0'/>"
        "<Texture path='/T/yes.png' reload='1'/></Textures>"
        "<Unknown><Sound path='/ignored.wav'/></Unknown>"
        "<Sounds><Sound path='/a.wav'/><Sound path='/b.wav' reload='1'/></Sounds>"
        "<SQLScripts><Script databaseKey='-3' path='/s.sql'/><Script databaseKey='key' path='/t.sql'/>"
        "</SQLScripts>"
        "<StreamedTracks><Track path='m.ogg'/></StreamedTracks>"
        "</Files></Deeper><Files><Sounds><Sound path='/second-files-element.wav'/></Sounds></Files>");
    ArchiveDescription parsed;
    // A failed ASSERT_TRUE returns from the lambda only, so the size check further down is what
    // stops the test before the items are indexed.
    std::string log = OstraTest::captureStderr(
        [&] { ASSERT_TRUE(ZipUtilities::parseArchiveDescription(text.data(), text.size(), parsed)); });

    using Item = ArchiveDescriptionItem;
    // Nothing from the second Files element is expected here: only the first one found is read,
    // even though it lies deeper in the tree.
    std::vector<std::pair<Item::Kind, std::string>> expected = {
        {Item::ATLAS, "/A/one.xml"},   {Item::ATLAS, "/A/three.xml"},     {Item::TEXTURE, "/T/yes.png"},
        {Item::SOUND, "/a.wav"},       {Item::SOUND, "/b.wav"},           {Item::SQL_SCRIPT, "/s.sql"},
        {Item::SQL_SCRIPT, "/t.sql"},  {Item::STREAMED_TRACK, "m.ogg"},
    };
    ASSERT_EQ(expected.size(), parsed.items.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(expected[i].first, parsed.items[i].kind) << i;
        EXPECT_EQ(expected[i].second, parsed.items[i].path) << i;
    }
    // Items 3 and 4 are the two sounds, without and with reload='1'; items 5 and 6 are the
    // scripts.
    EXPECT_FALSE(parsed.items[3].reload);
    EXPECT_TRUE(parsed.items[4].reload);
    EXPECT_EQ(-3, parsed.items[5].databaseKey);
    EXPECT_EQ(0, parsed.items[6].databaseKey) << "no digits read as 0";
    // Dropped elements and the unknown group are skipped silently.
    EXPECT_TRUE(log.empty()) << log;
    EXPECT_TRUE(parsed.deletions.empty());
}

TEST(ZipUtilitiesParse, MalformedFilesGiveNothing)
{
    // This text is well-formed XML with the right root, but it declares an entity of its own and
    // uses it in a path. It has to be refused as a whole, not read with the entity replaced or
    // left out.
    std::string const entity = "<?xml version='1.0'?><!DOCTYPE ArchiveDescription [<!ENTITY e 'x'>]>"
                               "<ArchiveDescription><DeleteFiles><DeleteFile path='&e;'/></DeleteFiles>"
                               "</ArchiveDescription>";
    for (std::string const& text : {std::string(), std::string("not xml"), std::string("<ArchiveDescription>"),
                                    std::string("<Version number='1'/>"), entity}) {
        ArchiveDescription parsed;
        // Starting with an old entry shows that a failed parse also empties the result, so a
        // caller that reuses the object cannot act on left-over deletions.
        parsed.deletions.push_back({"stale", false, 0});
        OstraTest::captureLog(
            [&] { EXPECT_FALSE(ZipUtilities::parseArchiveDescription(text.data(), text.size(), parsed)) << text; });
        EXPECT_TRUE(parsed.items.empty() && parsed.deletions.empty()) << text;
    }
    // A description with nothing in it is fine.
    std::string const empty = "<ArchiveDescription/>";
    ArchiveDescription parsed;
    EXPECT_TRUE(ZipUtilities::parseArchiveDescription(empty.data(), empty.size(), parsed));
}

// The attribute must be present, but its value is read loosely: leading digits count, so '3abc'
// gives 3, and an empty value gives 0. A missing attribute, another root or unfinished XML is a
// failure.
TEST(ZipUtilitiesParse, VersionFiles)
{
    struct Case {
        char const* text;
        bool ok;
        int number;
    };
    for (Case const& c : std::vector<Case>{{"<Version number='3'/>", true, 3},
                                           {"<Version number='-12'/>", true, -12},
                                           {"<Version number='3abc'/>", true, 3},
                                           {"<Version number=''/>", true, 0},
                                           {"<Version/>", false, 0},
                                           {"<Other number='3'/>", false, 0},
                                           {"<Version number='3'", false, 0}}) {
        int number = 0;
        // The captured log is not checked; capturing it keeps the expected parse errors out of the
        // test output.
        OstraTest::captureLog(
            [&] { EXPECT_EQ(c.ok, ZipUtilities::parseVersionFile(c.text, std::strlen(c.text), number)) << c.text; });
        // After a failure the number is not checked, so this test promises nothing about its
        // value.
        if (c.ok) {
            EXPECT_EQ(c.number, number) << c.text;
        }
    }
}

// Each ".." removes the part before it and may not go above the store. In a/../../a.txt the first
// one uses up a, and the second has nothing left to remove, so the path is refused. A path that
// reduces to nothing, such as a/.., would name the store itself and is refused too.
TEST(ZipUtilitiesParse, StorePathsAreNormalisedOrRefused)
{
    struct Case {
        std::string path;
        char const* normalised;  // null: refused
    };
    // The last case passes its length so that the zero byte stays inside the string. File system
    // calls would stop at that byte and see just "a", a different path from the one that was
    // checked.
    for (Case const& c : std::vector<Case>{{"a.txt", "a.txt"},
                                           {"a//b/./c.txt", "a/b/c.txt"},
                                           {"a/b/../c.txt", "a/c.txt"},
                                           {"a/../b/", "b"},
                                           {"/a.txt", nullptr},
                                           {"../a.txt", nullptr},
                                           {"a/../../a.txt", nullptr},
                                           {"a/..", nullptr},
                                           {".", nullptr},
                                           {"", nullptr},
                                           {std::string("a\0b", 3), nullptr}}) {
        // A recognisable starting value shows that a refused path leaves the output argument as it
        // was.
        std::string out = "untouched";
        bool const ok = ZipUtilities::normaliseStorePath(c.path, out);
        EXPECT_EQ(c.normalised != nullptr, ok) << c.path;
        EXPECT_EQ(c.normalised ? c.normalised : "untouched", out) << c.path;
    }
}

// Textures need GL: the reloads replace cached objects.
class ZipUtilitiesTextureTest : public OstraTest::OffscreenGLTest {};

// A reload is recognised by a new object in the cache, so the test compares addresses from before
// and after the description is applied.
TEST_F(ZipUtilitiesTextureTest, TexturesAndAtlasesAreReloadedAsAsked)
{
    TextureManager* tm = TextureManager::getManager();
    writeSolidPNG("/T/yes.png", 2, 2, 1, 2, 3);
    writeSolidPNG("/T/no.png", 2, 2, 1, 2, 3);
    writeSolidPNG("/A/atlas.png", 4, 4, 9, 9, 9);
    // The image is cached under the base path plus its name, here /A/hero, and that is the name
    // looked up later.
    writeFile("/A/one.xml", "<ImageList imgSize='4 4' file='/A/atlas.png' textureBasePath='/A/'>"
                            "<Image name='hero' rect='0 0 2 2' offset='0 0'/></ImageList>");
    writeSolidPNG("/B/atlas.png", 4, 4, 9, 9, 9);
    // This atlas description lies in /A but uses /B for its image and base path, so its tree does
    // not share a cache name or an image file with the first atlas.
    writeFile("/A/two.xml", "<ImageList imgSize='4 4' file='/B/atlas.png' textureBasePath='/B/'>"
                            "<Image name='tree' rect='0 0 2 2' offset='0 0'/></ImageList>");
    // These pointers, and hero and tree below, keep the old objects alive through the reload.
    // Without them an old texture could be freed and a new one placed at the same address, and the
    // comparisons would mean nothing.
    SharedPtr<Texture> yes, no;
    captureOutput([&] {
        yes = tm->getTexture("/T/yes.png", SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
        no = tm->getTexture("/T/no.png", SharedPtr<Callback>(), FileManager::PP_USE_TAGS, false);
        tm->loadTextureAtlas("/A/one.xml", SharedPtr<Callback>());
        tm->loadTextureAtlas("/A/two.xml", SharedPtr<Callback>());
    });
    SharedPtr<Texture> hero = tm->findCachedTexture("/A/hero");
    SharedPtr<Texture> tree = tm->findCachedTexture("/B/tree");
    ASSERT_NE(nullptr, hero.get());
    ASSERT_NE(nullptr, tree.get());

    mDir.write("Updates/desc.xml",
               description("<Files><Textures><Texture path='/T/yes.png' reload='1'/><Texture path='/T/no.png'/>"
                           "<Texture path='/T/never-loaded.png' reload='1'/></Textures>"
                           "<Atlases><Atlas path='/A/one.xml'/><Atlas path='/A/two.xml' reload='0'/></Atlases>"
                           "</Files>"));
    // No entry in this description deletes anything, and the last argument is false, so the store
    // path plays no part in the results checked below.
    Output output =
        captureOutput([&] { ZipUtilities::LoadArchiveDescription("/Updates/desc.xml", mDir.file("store"), false); });

    // The reload puts a new object into the cache, so code that still holds the old pointer goes
    // on using the old texture.
    EXPECT_NE(yes.get(), tm->findCachedTexture("/T/yes.png").get());
    EXPECT_EQ(no.get(), tm->findCachedTexture("/T/no.png").get());
    // A refresh renews what is already in the cache; it does not bring in a texture that nobody
    // has asked for.
    EXPECT_EQ(nullptr, tm->findCachedTexture("/T/never-loaded.png").get());
    EXPECT_NE(std::string::npos, output.log.find("is not loaded")) << "an uncached texture is only logged";
    EXPECT_TRUE(tm->isAtlasLoaded("/A/one.xml"));
    EXPECT_NE(hero.get(), tm->findCachedTexture("/A/hero").get()) << "the atlas was read again";
    // With reload='0' the second atlas is passed over, so its image is still the same object.
    EXPECT_EQ(tree.get(), tm->findCachedTexture("/B/tree").get());
}

}  // namespace
