// The one file writer every layer uses: what a link planted in a folder the
// program writes into can and cannot do, and write errors that must reach the
// caller (a full device, a file-size limit) instead of a file said to be written.
#include "Platform/FileWriter.h"
#include "Platform/GLContext.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every entry below `folder`, links as links, sorted.
std::vector<std::string> listTree(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().string().substr(folder.size() + 1));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Lowers the largest file this process may write to `bytes` for the scope;
// a write past it fails with EFBIG (the signal it would raise is ignored).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &mSaved);
        mHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = mSaved;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &mSaved);
        std::signal(SIGXFSZ, mHandler);
    }

private:
    rlimit mSaved{};
    void (*mHandler)(int) = SIG_DFL;
};

class FileWriterTest : public ::testing::Test {
protected:
    OstraTest::TempDir inside;   // the folder the program writes into
    OstraTest::TempDir outside;  // where planted links point
};

TEST_F(FileWriterTest, WritesANewFileAndReplacesAnOldOneWhole)
{
    std::string const path = inside.file("a.txt");
    std::string error;
    ASSERT_TRUE(Platform::writeFile(path, "first", &error)) << error;
    ASSERT_TRUE(Platform::writeFile(path, "second", &error, 0600)) << error;
    EXPECT_EQ("second", OstraTest::readWholeFile(path));
    struct stat info;
    ASSERT_EQ(0, ::stat(path.c_str(), &info));
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    EXPECT_EQ(std::vector<std::string>{"a.txt"}, listTree(inside.path())) << "no temporary is left";
}

TEST_F(FileWriterTest, LinksPlantedAtTheTargetAreRefusedAndNothingIsWrittenOutside)
{
    std::string const kept = outside.write("kept.txt", "outside");
    fs::create_directories(outside.file("folder"));
    std::string const folder = inside.file("folder");
    fs::create_directories(folder);
    struct Case {
        char const* name;
        std::string linkTo;  // empty: no link, a folder in the target's place
    } const cases[] = {
        {"to_a_file", kept},
        {"to_nothing_yet", outside.file("made.txt")},
        {"to_a_folder", outside.file("folder")},
        {"to_itself", inside.file("to_itself")},
        {"folder", ""},
    };
    for (Case const& c : cases) {
        std::string const target = inside.file(c.name);
        if (!c.linkTo.empty()) {
            fs::create_symlink(c.linkTo, target);
        }
        std::string error;
        EXPECT_FALSE(Platform::writeFile(target, "planted", &error)) << c.name;
        EXPECT_NE(std::string::npos, error.find(target)) << c.name << ": " << error;

        Platform::FileWriter writer;
        EXPECT_FALSE(writer.open(target)) << c.name;
        EXPECT_FALSE(Platform::replaceFile(inside.write("moved.txt", "x"), target, &error)) << c.name;
        fs::remove(inside.file("moved.txt"));
        EXPECT_EQ(c.linkTo.empty(), fs::is_directory(fs::symlink_status(target))) << c.name;
        EXPECT_EQ(!c.linkTo.empty(), fs::is_symlink(target)) << c.name << ": the link stays as it was";
    }
    EXPECT_EQ((std::vector<std::string>{"folder", "kept.txt"}), listTree(outside.path()));
    EXPECT_EQ("outside", OstraTest::readWholeFile(kept));
    EXPECT_EQ((std::vector<std::string>{"folder", "to_a_file", "to_a_folder", "to_itself", "to_nothing_yet"}),
              listTree(inside.path()))
        << "no temporary is left";
}

TEST_F(FileWriterTest, AFolderBelowTheBaseThatIsALinkIsRefused)
{
    fs::create_directories(inside.file("Tarrow"));
    fs::create_symlink(outside.path(), inside.file("Tarrow/Levels"));
    std::string error;
    EXPECT_FALSE(Platform::writeFileBelow(inside.path(), "Tarrow/Levels/a.xml", "x", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(Platform::writeFileBelow(inside.path(), "Tarrow/../a.xml", "x", &error));
    EXPECT_TRUE(listTree(outside.path()).empty());

    fs::create_directories(inside.file("Tarrow/Objects"));
    ASSERT_TRUE(Platform::writeFileBelow(inside.path(), "Tarrow/Objects/a.xml", "x", &error)) << error;
    EXPECT_EQ("x", OstraTest::readWholeFile(inside.file("Tarrow/Objects/a.xml")));
}

// With the user's folder set as the trusted root, every writer that names a
// full path inside it is guarded the same way: a folder inside replaced by a
// link is refused, however the path is spelt; paths elsewhere are written as
// before.
TEST_F(FileWriterTest, PathsInsideTheTrustedRootNeverFollowAFolderLink)
{
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    Platform::setTrustedWriteRoot(inside.path() + "/");
    fs::create_directories(inside.file("Tarrow/Objects"));
    fs::create_symlink(outside.path(), inside.file("Tarrow/Levels"));
    std::string error;
    for (std::string const& path : {inside.path() + "/Tarrow/Levels/a.xml", inside.path() + "//Tarrow/./Levels/a.xml",
                                    inside.path() + "/Tarrow/Objects/../Levels/a.xml"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(Platform::writeFile(path, "x", &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(listTree(outside.path()).empty());

    ASSERT_TRUE(Platform::writeFile(inside.path() + "/Tarrow/Objects/a.xml", "x", &error)) << error;
    EXPECT_EQ("x", OstraTest::readWholeFile(inside.file("Tarrow/Objects/a.xml")));
    OstraTest::TempDir elsewhere;
    ASSERT_TRUE(Platform::writeFile(elsewhere.file("b.xml"), "y", &error)) << error;
    EXPECT_EQ("y", OstraTest::readWholeFile(elsewhere.file("b.xml")));
}

TEST_F(FileWriterTest, ANewFileNeverTakesANameInUse)
{
    std::string const kept = outside.write("kept.png", "outside");
    fs::create_symlink(kept, inside.file("pic.png"));
    inside.write("pic-1.png", "older picture");
    Platform::FileWriter writer;
    ASSERT_TRUE(writer.open(inside.file(".placeholder")));
    ASSERT_TRUE(writer.write("new picture"));
    bool taken = false;
    EXPECT_FALSE(writer.commitAsNew("pic.png", taken));
    EXPECT_TRUE(taken);
    EXPECT_FALSE(writer.commitAsNew("pic-1.png", taken));
    EXPECT_TRUE(taken);
    ASSERT_TRUE(writer.commitAsNew("pic-2.png", taken)) << writer.error();
    EXPECT_EQ(inside.file("pic-2.png"), writer.path());
    EXPECT_EQ("new picture", OstraTest::readWholeFile(inside.file("pic-2.png")));
    EXPECT_EQ("older picture", OstraTest::readWholeFile(inside.file("pic-1.png")));
    EXPECT_EQ("outside", OstraTest::readWholeFile(kept));
    EXPECT_EQ((std::vector<std::string>{"pic-1.png", "pic-2.png", "pic.png"}), listTree(inside.path()));
}

TEST_F(FileWriterTest, AWriteThatFailsLeavesTheOldFileAndNoTemporary)
{
    std::string const path = inside.write("kept.txt", "old");
    std::string const big(4096, 'x');
    std::string error;
    {
        FileSizeLimit limit(1024);
        EXPECT_FALSE(Platform::writeFile(path, big, &error));
    }
    EXPECT_NE(std::string::npos, error.find("kept.txt")) << error;
    EXPECT_EQ("old", OstraTest::readWholeFile(path));
    EXPECT_EQ(std::vector<std::string>{"kept.txt"}, listTree(inside.path()));

    Platform::FileWriter writer;
    EXPECT_FALSE(writer.write("x"));
    EXPECT_FALSE(writer.commit());
    EXPECT_FALSE(Platform::writeFile(inside.path() + "/no/such/folder/a.txt", "x", &error));
}

TEST_F(FileWriterTest, APictureThatCannotBeWrittenIsReportedSo)
{
    std::vector<unsigned char> const pixels(64 * 64 * 4, 0x5a);
    std::string error;
    // A device in the target's place: refused, and the device stays one.
    EXPECT_FALSE(Platform::writePNG("/dev/full", 64, 64, pixels.data(), &error));
    EXPECT_NE(std::string::npos, error.find("/dev/full")) << error;
    struct stat info;
    ASSERT_EQ(0, ::stat("/dev/full", &info));
    EXPECT_TRUE(S_ISCHR(info.st_mode));

    // A disk that fills up part way: false, nothing left behind.
    std::string const path = inside.file("shot.png");
    {
        FileSizeLimit limit(100);
        EXPECT_FALSE(Platform::writePNG(path, 64, 64, pixels.data(), &error));
    }
    EXPECT_TRUE(listTree(inside.path()).empty());
    ASSERT_TRUE(Platform::writePNG(path, 64, 64, pixels.data(), &error)) << error;
    EXPECT_EQ(0, OstraTest::readWholeFile(path).compare(0, 4, "\x89PNG"));
}

// Folders made, entries removed and entries renamed inside the trusted root
// go the way writes go: a folder below the root that is a link is refused on
// the way, and nothing where it points is made, removed or moved.
TEST_F(FileWriterTest, FoldersRemovalsAndRenamesNeverPassALinkBelowTheTrustedRoot)
{
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    Platform::setTrustedWriteRoot(inside.path());
    std::string const kept = outside.write("Content/keep/file", "precious");
    fs::create_directories(inside.file("VALT"));
    fs::create_symlink(outside.path(), inside.file("VALT/Localized_VO"));
    std::string const own = inside.write("own.txt", "own");
    std::string const through = inside.path() + "/VALT/Localized_VO";
    struct Case {
        char const* name;
        std::function<bool(std::string*)> call;
    } const cases[] = {
        {"remove the tree below it", [&](std::string* e) { return Platform::removeTree(through + "/Content", e); }},
        {"remove a file below it",
         [&](std::string* e) { return Platform::removeFile(through + "/Content/keep/file", e); }},
        {"make a folder below it", [&](std::string* e) { return Platform::makeFolders(through + "/Made/Deeper", e); }},
        {"rename out of it",
         [&](std::string* e) { return Platform::renameEntry(through + "/Content/keep/file", own + ".moved", e); }},
        {"rename into it", [&](std::string* e) { return Platform::renameEntry(own, through + "/own.txt", e); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        EXPECT_FALSE(c.call(&error));
        EXPECT_NE(std::string::npos, error.find("Localized_VO: is a link")) << error;
    }
    EXPECT_EQ((std::vector<std::string>{"Content", "Content/keep", "Content/keep/file"}), listTree(outside.path()));
    EXPECT_EQ("precious", OstraTest::readWholeFile(kept));
    EXPECT_EQ((std::vector<std::string>{"VALT", "VALT/Localized_VO", "own.txt"}), listTree(inside.path()));

    // Inside, the same calls work; a link inside a removed tree goes, its target stays.
    std::string error;
    ASSERT_TRUE(Platform::makeFolders(inside.path() + "/VALT/Real/Content/deep", &error)) << error;
    fs::create_symlink(outside.file("Content"), inside.file("VALT/Real/Content/deep/link"));
    ASSERT_TRUE(Platform::renameEntry(own, inside.path() + "/VALT/Real/Content/own.txt", &error)) << error;
    ASSERT_TRUE(Platform::removeTree(inside.path() + "/VALT/Real", &error)) << error;
    EXPECT_TRUE(Platform::removeTree(inside.path() + "/VALT/Real", &error)) << "nothing there is nothing to remove";
    EXPECT_EQ((std::vector<std::string>{"VALT", "VALT/Localized_VO"}), listTree(inside.path()));
    EXPECT_EQ("precious", OstraTest::readWholeFile(kept));
}

}  // namespace
