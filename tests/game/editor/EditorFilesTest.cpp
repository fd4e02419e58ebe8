/*
 * Checks how the editor's file helpers turn names into paths, make the folders below a user's base
 * folder and write XML documents into them. The naming test works on strings alone; the other
 * three build scratch folders and then look at the disk. Where a save is meant to succeed,
 * makeUserFolders runs first, because saveDocument fails when the target's folder is absent.
 * Refusals are checked twice: by the false return and by what must stay unchanged, be it an output
 * string, a linked folder or the link itself.
 */
#include "game/editor/EditorFiles.h"

#include "Ostra/Utilities/StringHelper.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>
#include <sys/stat.h>

using namespace Tarrow;

TEST(EditorFilesTest, NamesAreNormalisedOrRefused)
{
    // Doubled slashes, trailing slashes and "." segments drop out, so "./w1/./level.xml" becomes
    // "w1/level.xml"; a name with nothing left, such as ".", is refused. Backslashes and colons
    // are refused too, although POSIX allows them in file names.
    struct Case {
        char const* name;
        char const* expected;  // null: refused
    } const cases[] = {
        {"level_1.xml", "level_1.xml"},
        {"w1//level.xml", "w1/level.xml"},
        {"./w1/./level.xml", "w1/level.xml"},
        {"w1/", "w1"},
        {"", nullptr},
        {".", nullptr},
        {"..", nullptr},
        {"../level.xml", nullptr},
        {"w1/../../etc/passwd", nullptr},
        {"/etc/passwd", nullptr},
        {"\\windows\\x", nullptr},
        {"C:stuff", nullptr},
        {"a\\b.xml", nullptr},
        {"bad\nname.xml", nullptr},
    };
    for (Case const& c : cases) {
        // The marker shows that a refused name leaves the output string as the caller had it.
        std::string out = "untouched";
        bool const ok = EditorFiles::safeRelativeName(c.name, out);
        EXPECT_EQ(ok, c.expected != nullptr) << c.name;
        EXPECT_EQ(out, c.expected ? c.expected : "untouched") << c.name;
    }
    EXPECT_TRUE(EditorFiles::isSafeFolderName("w1"));
    EXPECT_FALSE(EditorFiles::isSafeFolderName("w1/w2"));
    EXPECT_FALSE(EditorFiles::isSafeFolderName(".."));

    std::string path = "untouched";
    EXPECT_TRUE(EditorFiles::userPath("/u", EditorFiles::kLevelsFolder, "a.xml", path));
    EXPECT_EQ(path, "/u/Tarrow/Levels/a.xml");
    // With an empty base the joined path would begin at the file system's root, as
    // "/Tarrow/Levels/a.xml".
    EXPECT_FALSE(EditorFiles::userPath("", EditorFiles::kLevelsFolder, "a.xml", path));
    EXPECT_FALSE(EditorFiles::userPath("/u", EditorFiles::kLevelsFolder, "../a.xml", path));
    // Still the value from the successful call, since neither refusal may touch it.
    EXPECT_EQ(path, "/u/Tarrow/Levels/a.xml");
}

TEST(EditorFilesTest, SavingReplacesWholeFilesOnlyAndLeavesNoTempFile)
{
    OstraTest::TempDir dir;
    // The "store" folder is not made beforehand, so the base itself has to be created as well.
    ASSERT_TRUE(EditorFiles::makeUserFolders(dir.path() + "/store"));
    struct stat info;
    EXPECT_EQ(stat((dir.path() + "/store/Tarrow/Objects").c_str(), &info), 0);
    std::string const target = dir.path() + "/store/Tarrow/Levels/a.xml";

    xmlDoc* document = xmlNewDoc(reinterpret_cast<xmlChar const*>("1.0"));
    // The document owns its root node from here on, so xmlFreeDoc releases both.
    xmlDocSetRootElement(document, xmlNewNode(nullptr, reinterpret_cast<xmlChar const*>("Objects")));
    ASSERT_TRUE(EditorFiles::saveDocument(document, target));
    std::string const text = OstraTest::readWholeFile(target);
    EXPECT_NE(text.find("<Objects/>"), std::string::npos);
    EXPECT_FALSE(Ostra::FileHelper::fileExists(target + ".tmp"));

    // A target that cannot be written keeps the old file.
    EXPECT_FALSE(EditorFiles::saveDocument(document, dir.path() + "/missing/folder/a.xml"));
    EXPECT_FALSE(Ostra::FileHelper::fileExists(dir.path() + "/missing/folder/a.xml.tmp"));
    // POSIX rename does not put a regular file over a directory, even an empty one.
    mkdir((dir.path() + "/store/Tarrow/Levels/b.xml").c_str(), 0755);  // a folder in the way of the rename
    EXPECT_FALSE(EditorFiles::saveDocument(document, dir.path() + "/store/Tarrow/Levels/b.xml"));
    EXPECT_FALSE(Ostra::FileHelper::fileExists(dir.path() + "/store/Tarrow/Levels/b.xml.tmp"));
    // Freed once after three saves: saveDocument leaves ownership with the caller, whether it
    // succeeds or fails.
    xmlFreeDoc(document);
    EXPECT_FALSE(EditorFiles::makeUserFolders(""));
}

// A link planted at one of the folders the editor keeps its files in is
// refused: no folder is made where it points.
TEST(EditorFilesTest, TheUserFoldersAreNeverMadeThroughALink)
{
    struct Case {
        char const* link;  // below the user's folder
    } const cases[] = {{"Tarrow"}, {"Tarrow/Levels"}, {"Tarrow/Objects"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.link);
        OstraTest::TempDir user;
        OstraTest::TempDir outside;
        // Makes only the real folders above the link: for "Tarrow/Levels" that is "Tarrow", while
        // for "Tarrow" it is the user's folder, which already exists.
        std::filesystem::create_directories(std::filesystem::path(user.path() + "/" + c.link).parent_path());
        std::filesystem::create_symlink(outside.path(), user.path() + "/" + c.link);
        EXPECT_FALSE(EditorFiles::makeUserFolders(user.path()));
        // Here the link is a middle part of the path, so checking just the last folder would not
        // be enough.
        EXPECT_FALSE(EditorFiles::makeFoldersBelow(user.path(), std::string(c.link) + "/pack"));
        EXPECT_TRUE(std::filesystem::is_empty(outside.path()));
    }
}

TEST(EditorFilesTest, ALinkPlantedUnderALevelsNameIsNotWrittenThrough)
{
    OstraTest::TempDir user;
    OstraTest::TempDir outside;
    ASSERT_TRUE(EditorFiles::makeUserFolders(user.path()));
    std::string const levels = user.path() + "/" + EditorFiles::kLevelsFolder;
    // The old fixed temporary name and the level's own name, both planted.
    ASSERT_EQ(0, symlink((outside.path() + "/tmp.xml").c_str(), (levels + "/c.xml.tmp").c_str()));
    ASSERT_EQ(0, symlink((outside.path() + "/c.xml").c_str(), (levels + "/d.xml").c_str()));

    xmlDoc* document = xmlNewDoc(reinterpret_cast<xmlChar const*>("1.0"));
    xmlDocSetRootElement(document, xmlNewNode(nullptr, reinterpret_cast<xmlChar const*>("Objects")));
    EXPECT_TRUE(EditorFiles::saveDocument(document, levels + "/c.xml"));
    EXPECT_FALSE(EditorFiles::saveDocument(document, levels + "/d.xml"));
    xmlFreeDoc(document);
    EXPECT_NE(OstraTest::readWholeFile(levels + "/c.xml").find("<Objects/>"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(outside.path())) << "nothing written through the links";
    struct stat info;
    // lstat looks at the link itself; stat would follow it to a file that does not exist and fail.
    EXPECT_EQ(0, lstat((levels + "/d.xml").c_str(), &info));
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}
