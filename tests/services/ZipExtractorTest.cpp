#include "services/SafeFiles.h"
#include "services/ZipExtractor.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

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
