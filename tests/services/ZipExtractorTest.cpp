#include "services/SafeFiles.h"
#include "services/ZipExtractor.h"

#include "ServicesTestSupport.h"

#include "Platform/FileWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

using ServicesTest::listTree;

class ZipExtractorTest : public ::testing::Test {
protected:
    bool extract(std::vector<ServicesTest::ZipEntry> const& entries, std::string& error,
                 Services::ZipExtractLimits const& limits = Services::ZipExtractLimits())
    {
        std::string const archive = scratch.file("a.zip");
        ::unlink(archive.c_str());
        EXPECT_TRUE(ServicesTest::writeZip(archive, entries));
        Services::ZipExtractor extractor;
        return extractor.open(archive) && extractor.extractAll(target, error, limits);
    }

    OstraTest::TempDir root;
    OstraTest::TempDir scratch;
    std::string target = root.file("target");
    void SetUp() override { std::filesystem::create_directories(target); }
};

TEST_F(ZipExtractorTest, ExtractsEntriesAndReplacesExistingFiles)
{
    std::ofstream(target + "/keep.txt") << "old";
    std::string error;
    ASSERT_TRUE(extract({{"keep.txt", "new"}, {"./dir//deep/file.txt", "deep"}}, error)) << error;
    EXPECT_EQ("new", OstraTest::readWholeFile(target + "/keep.txt"));
    EXPECT_EQ("deep", OstraTest::readWholeFile(target + "/dir/deep/file.txt"));
    EXPECT_EQ((std::vector<std::string>{"dir", "dir/deep", "dir/deep/file.txt", "keep.txt"}), listTree(target));
}

TEST_F(ZipExtractorTest, RefusesArchivesThatReachOutside)
{
    std::ofstream(target + "/keep.txt") << "old";
    // A link planted in the folder must not carry a write outside it.
    std::filesystem::create_directory_symlink(scratch.path(), target + "/planted");
    std::vector<std::vector<ServicesTest::ZipEntry>> const archives = {
        {{"keep.txt", "new"}, {"../x", "x"}},
        {{"keep.txt", "new"}, {"/abs", "x"}},
        {{"keep.txt", "new"}, {"a/../../x", "x"}},
        {{"keep.txt", "new"}, {"ln", "/etc/passwd", true}},
        {{"keep.txt", "new"}, {"planted/x", "x"}},
        {{"keep.txt", "new"}, {"..", "x"}},
    };
    for (std::size_t i = 0; i < archives.size(); ++i) {
        std::string error;
        EXPECT_FALSE(extract(archives[i], error)) << i;
        EXPECT_FALSE(error.empty()) << i;
        EXPECT_EQ("old", OstraTest::readWholeFile(target + "/keep.txt")) << i << ": nothing was replaced";
        EXPECT_EQ((std::vector<std::string>{"keep.txt", "planted"}), listTree(target)) << i;
        EXPECT_EQ(std::vector<std::string>{"a.zip"}, listTree(scratch.path())) << i;
    }
}

TEST_F(ZipExtractorTest, DamagedOrOversizedArchivesLeaveNothingBehind)
{
    std::string error;
    Services::ZipExtractLimits small;
    small.maxTotalBytes = 10;
    EXPECT_FALSE(extract({{"a", "123456"}, {"b", "123456"}}, error, small));
    EXPECT_TRUE(listTree(target).empty());

    std::string const archive = scratch.file("damaged.zip");
    ASSERT_TRUE(ServicesTest::writeZip(archive, {{"first", std::string(1000, 'f')}, {"second", "s"}}));
    std::string bytes = OstraTest::readWholeFile(archive);
    bytes[60] = static_cast<char>(bytes[60] ^ 0x55);  // inside the first entry's data
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
    Services::ZipExtractor extractor;
    ASSERT_TRUE(extractor.open(archive));
    EXPECT_FALSE(extractor.extractAll(target, error));
    EXPECT_TRUE(listTree(target).empty()) << "no entry lands when one is damaged";

    std::ofstream(scratch.file("not.zip")) << "plain text";
    EXPECT_FALSE(extractor.open(scratch.file("not.zip")));
}

// One stored entry holding `bytes` whose directory records claim
// `claimedSize` bytes; the checksum is that of `bytes`.
bool writeZipClaimingSize(std::string const& path, std::string const& name, std::string const& bytes,
                          unsigned long claimedSize)
{
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    if (!zip) {
        return false;
    }
    zip_fileinfo info = {};
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(bytes.data()), static_cast<uInt>(bytes.size()));
    bool const ok = zipOpenNewFileInZip2(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1) == ZIP_OK &&
                    zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size())) == ZIP_OK &&
                    zipCloseFileInZipRaw(zip, claimedSize, crc) == ZIP_OK;
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

// An archive whose directory lies about an entry's size is refused with a
// reason that names the entry, not with whatever the caller had put in the
// reason beforehand (the downloads start from "not a zip archive").
TEST_F(ZipExtractorTest, AnEntryWhoseSizeLiesIsToldAsSuch)
{
    struct Case {
        char const* what;
        unsigned long claimed;
        char const* told;
    } const cases[] = {
        {"claims less than it holds", 10, "checksum"},
        {"claims more than it holds", 4000, "less data than the 4000 bytes"},
    };
    std::string const bytes(1000, 'v');
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const archive = scratch.file("lying.zip");
        ::unlink(archive.c_str());
        ASSERT_TRUE(writeZipClaimingSize(archive, "Content/voice.wav", bytes, c.claimed));
        Services::ZipExtractor extractor;
        ASSERT_TRUE(extractor.open(archive));
        std::string error = "The download is not a zip archive";
        EXPECT_FALSE(extractor.extractAll(target, error));
        EXPECT_NE(std::string::npos, error.find("Entry 'Content/voice.wav'")) << error;
        EXPECT_NE(std::string::npos, error.find(c.told)) << error;
        EXPECT_TRUE(listTree(target).empty());
    }
}

// Inside the user's folder the unpacking and its clean-up go from it down:
// an archive that fails half-way leaves nothing, and a folder on the way that
// is a link is refused with a reason that names it, so nothing is made,
// written or removed where it points.
TEST_F(ZipExtractorTest, InsideTheUsersFolderNothingGoesThroughALink)
{
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    OstraTest::TempDir outside;
    outside.write("theirs/keep.txt", "precious");
    std::filesystem::create_symlink(outside.path(), root.path() + "/linked");
    Platform::setTrustedWriteRoot(root.path());

    // Fails after the first entry is staged: its temporary and the folders made for it go.
    std::string const archive = scratch.file("half.zip");
    zipFile zip = zipOpen64(archive.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(nullptr, zip);
    zip_fileinfo info = {};
    std::string const good = "good";
    std::string const lying(100, 'v');
    uLong const crc = crc32(0, reinterpret_cast<Bytef const*>(lying.data()), static_cast<uInt>(lying.size()));
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip(zip, "deep/er/a.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, good.data(), static_cast<unsigned>(good.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZip(zip));
    ASSERT_EQ(ZIP_OK, zipOpenNewFileInZip2(zip, "z.txt", &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 1));
    ASSERT_EQ(ZIP_OK, zipWriteInFileInZip(zip, lying.data(), static_cast<unsigned>(lying.size())));
    ASSERT_EQ(ZIP_OK, zipCloseFileInZipRaw(zip, 4000, crc));
    ASSERT_EQ(ZIP_OK, zipClose(zip, nullptr));

    struct Case {
        std::string folder;
        char const* told;  // in the reason
    } const cases[] = {
        {target, "less data than the 4000 bytes"},
        {root.path() + "/linked", "linked: is a link"},
        {root.path() + "/linked/theirs", "linked: is a link"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.folder);
        Services::ZipExtractor extractor;
        ASSERT_TRUE(extractor.open(archive));
        std::string error;
        EXPECT_FALSE(extractor.extractAll(c.folder, error));
        EXPECT_NE(std::string::npos, error.find(c.told)) << error;
        EXPECT_TRUE(listTree(target).empty());
        EXPECT_EQ((std::vector<std::string>{"theirs", "theirs/keep.txt"}), listTree(outside.path()));
        EXPECT_EQ("precious", OstraTest::readWholeFile(outside.path() + "/theirs/keep.txt"));
    }
}

// Inside the user's folder a removal walks from it down: a link anywhere on
// the way (a folder replaced by a link) is refused, never followed, so the
// tree where it points stays whole.
TEST(SafeFiles, RemoveTreeNeverFollowsALinkOnTheWay)
{
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    OstraTest::TempDir user;
    OstraTest::TempDir outside;
    Platform::setTrustedWriteRoot(user.path());
    std::string const kept = outside.write("Content/keep/file", "precious");
    std::filesystem::create_directories(user.path() + "/VALT");
    std::filesystem::create_symlink(outside.path(), user.path() + "/VALT/Localized_VO");
    std::filesystem::create_symlink(outside.path() + "/Content", user.path() + "/Linked");
    struct Case {
        char const* relative;
        char const* link;  // the link the refusal names
    } const cases[] = {
        {"VALT/Localized_VO/Content", "Localized_VO"},
        {"VALT/Localized_VO/Content/keep", "Localized_VO"},
        {"VALT/Localized_VO/Content/keep/file", "Localized_VO"},
        {"Linked/keep", "Linked"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.relative);
        std::string error;
        EXPECT_FALSE(Services::removeTree(user.path() + "/" + c.relative, &error));
        EXPECT_NE(std::string::npos, error.find(std::string(c.link) + ": is a link")) << error;
        EXPECT_EQ("precious", OstraTest::readWholeFile(kept));
    }
    EXPECT_EQ((std::vector<std::string>{"Content", "Content/keep", "Content/keep/file"}), listTree(outside.path()));

    // A link at the end of the path is itself removed; where it points stays.
    EXPECT_TRUE(Services::removeTree(user.path() + "/VALT/Localized_VO"));
    EXPECT_TRUE(Services::removeTree(user.path() + "/Linked"));
    EXPECT_EQ(std::vector<std::string>{"VALT"}, listTree(user.path()));
    EXPECT_EQ("precious", OstraTest::readWholeFile(kept));
}

TEST(SafeFiles, NamesFromOutsideStayInsideTheirFolder)
{
    std::string out;
    EXPECT_TRUE(Services::resolveInside("/home", "a/./b/../c", out));
    EXPECT_EQ("/home/a/c", out);
    for (char const* name : {"", ".", "/x", "../x", "a/../..", "a\\b", "a/.."}) {
        EXPECT_FALSE(Services::resolveInside("/home", name, out)) << name;
    }
    EXPECT_FALSE(Services::resolveInside("/home", std::string("a\0b", 3), out));
}

}  // namespace
