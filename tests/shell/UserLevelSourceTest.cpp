// The user's level and object folders as a content source: what they serve,
// what they never serve, and how a listing joins them to the bundle's.
#include "UserLevelSource.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A miss and an empty file both leave `bytes` empty, so the tests write files with content and
// take "" for a miss.
struct Read {
    std::string bytes;
    std::string handler;
};

// Keeps what a read answered.
class ReadInto : public Ostra::Callback {
public:
    explicit ReadInto(Read& out) : mOut(out) {}
    void invoke(void* data) override
    {
        auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        mOut.handler = params->handlerName;
        if (params->buffer) {
            mOut.bytes.assign(params->buffer, params->length);
        }
        // The receiver has to free the buffer, hence the copy above; after a miss the pointer is
        // null and this does nothing.
        delete[] params->buffer;
    }

private:
    Read& mOut;
};

// Reads `path` through the file manager (all handlers here answer at once).
Read readContent(std::string const& path)
{
    // The callback holds a reference to this local, so a handler that answered after the return
    // would write to a dead object.
    Read result;
    Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::SharedPtr<Ostra::Callback>(new ReadInto(result)),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
    return result;
}

class UserLevelSourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(bundle.path(), 1);
        Ostra::FileManager::getInstancePtr()->addFileHandler(Shell::UserLevelSource::kPriority, &source);
    }
    // Runs before the members are destroyed, so the manager is reset while `source`, registered by
    // its address, still exists.
    void TearDown() override { Ostra::FileManager::resetForTests(); }

    OstraTest::TempDir bundle;
    OstraTest::TempDir user;
    // Built from `user`, which must therefore stay declared above it.
    Shell::UserLevelSource source{user.path()};
};

TEST_F(UserLevelSourceTest, LevelsAndObjectsComeFromTheUserFolderFirst)
{
    for (char const* name : {"/Tarrow/Levels/a.xml", "/Tarrow/Levels/w1/b.png", "/Tarrow/Objects/door.hs"}) {
        bundle.write(name, "bundle");
        user.write(name, "user");
        Read const read = readContent(name);
        EXPECT_EQ("user", read.bytes) << name;
        EXPECT_EQ("USER_FOLDER", read.handler) << name;
    }
    // A level the user never saved is the bundle's.
    bundle.write("/Tarrow/Levels/shipped.xml", "bundle");
    // The source misses here, and the manager goes on to the bundle's handler.
    EXPECT_EQ("bundle", readContent("/Tarrow/Levels/shipped.xml").bytes);
}

TEST_F(UserLevelSourceTest, NothingElseOfTheContentTreeIsReplaced)
{
    // Files the user's folder holds under other names stay the bundle's.
    for (char const* name : {"/Tarrow/Data/SN_Editor.xml", "/Tarrow/Textures/bg.png", "/Tarrow/Levels.xml",
                             "/Tarrow/LevelsX/a.xml", "/Other/Levels/a.xml"}) {
        // "Levels.xml" and "LevelsX" share the folder's first letters only, so a plain prefix
        // comparison without the slash would wrongly take them.
        bundle.write(name, "bundle");
        user.write(name, "user");
        EXPECT_EQ("bundle", readContent(name).bytes) << name;
    }
}

TEST_F(UserLevelSourceTest, NamesThatClimbOutAreMisses)
{
    // These files exist where the first three names would lead, so a climb that got through would
    // read "user" instead of nothing. The bundle stays empty, so it cannot answer either.
    user.write("/Tarrow/Data/secret.xml", "user");
    user.write("outside.txt", "user");
    struct Case {
        char const* name;
    } const cases[] = {
        {"/Tarrow/Levels/../Data/secret.xml"},
        {"/Tarrow/Levels/w1/../../Data/secret.xml"},
        {"/Tarrow/Objects/../../outside.txt"},
        {"/Tarrow/Levels/a\\..\\b.xml"},
        {"/Tarrow/Levels"},
        {"/Tarrow/Levels/"},
    };
    for (Case const& c : cases) {
        // An empty path is the refusal; a backslash name and the bare folder, with or without its
        // slash, get it too.
        EXPECT_EQ("", source.localPath(c.name)) << c.name;
        EXPECT_EQ("", readContent(c.name).bytes) << c.name;
    }
    // Doubled slashes and "." are tidied away rather than refused. No such file was written, so a
    // path in the answer does not mean that the file exists.
    EXPECT_EQ(user.path() + "/Tarrow/Levels/w1/a.png", source.localPath("/Tarrow/Levels//w1/./a.png"));
}

TEST_F(UserLevelSourceTest, AFolderOfThatNameIsNoFile)
{
    bundle.write("/Tarrow/Levels/w1/x.png", "bundle");
    // Writing a file below "x.png" makes "x.png" itself a folder in the user's tree, and the read
    // must pass over it to the bundle's picture.
    user.write("/Tarrow/Levels/w1/x.png/inside", "user");
    EXPECT_EQ("bundle", readContent("/Tarrow/Levels/w1/x.png").bytes);
}

}  // namespace
