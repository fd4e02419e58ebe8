/*
 * Runs the zip reader against archives that each test builds in its own temporary folder: well
 * formed, cut short, damaged, or claiming wrong sizes. Reading takes two steps, openFile to choose
 * an entry and readCurrentFile to copy its bytes, with getCurrentFileSize in between to size the
 * buffer. readEntry wraps these steps into one string result, and textOf supplies compressible
 * content of an exact length. The fixture holds the temporary folder and sets the global log
 * level, because several tests look for error messages in the captured output.
 */
#include "Ostra/IO/ZipArchiveReader.h"

#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"
#include "TestZip.h"

#include <gtest/gtest.h>

#include <vector>

using Ostra::ZipArchiveReader;
using namespace OstraTest;

namespace {

// Reads one entry the way the zip handler does; "<failed>" on any refusal.
std::string readEntry(ZipArchiveReader& reader, std::string const& name)
{
    if (!reader.openFile(name)) {
        return "<failed>";
    }
    // The extra byte keeps the buffer non-empty for an entry of size 0, so data() still points at
    // real storage. It is not part of the entry, hence the size() - 1 below.
    std::vector<char> buffer(static_cast<size_t>(reader.getCurrentFileSize()) + 1);
    int const read = reader.readCurrentFile(buffer.data());
    // Catches both a negative error result and a read shorter than the claimed size.
    if (read != static_cast<int>(buffer.size() - 1)) {
        return "<failed>";
    }
    return std::string(buffer.data(), buffer.size() - 1);
}

// Each line contains its own offset, so the text compresses well without being one repeated block.
// The last line is cut so that the result has exactly the requested length.
std::string textOf(size_t size)
{
    std::string text;
    while (text.size() < size) {
        text += "line " + std::to_string(text.size()) + " of some compressible text\n";
    }
    text.resize(size);
    return text;
}

class ZipArchiveReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        // The tests search for error lines, so errors must get through whatever level was set
        // before.
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
    }
    void TearDown() override { Ostra::Logger::mMinimalSeverityToLog = mSeverity; }

    TempDir mDir;
    int mSeverity = 0;
};

TEST_F(ZipArchiveReaderTest, ReadsStoredAndDeflatedEntriesInNameOrder)
{
    // The length is given because the text holds zero bytes: 4 leading bytes, 11 of " zero bytes",
    // another zero and 6 of "inside" make 22. Without it the string would end before its first
    // byte.
    std::string const binary("\0\x01\xff\x80 zero bytes\0inside", 22);
    std::string const big = textOf(100000);
    std::string const path = mDir.file("a.zip");
    ASSERT_TRUE(writeZip(path, {{"z/last.txt", "stored bytes", false},
                                {"Textures/b.png", binary, true},
                                {"empty.txt", "", false},
                                {"big.txt", big, true},
                                {"empty-deflated.txt", "", true}}));

    ZipArchiveReader reader(path);
    ASSERT_TRUE(reader.isOpen());
    // The order is by byte value, not by position in the archive: 'T' sorts before 'b', and '-'
    // before '.', which puts empty-deflated.txt ahead of empty.txt.
    EXPECT_EQ(reader.getFilenames(), (std::vector<std::string>{"Textures/b.png", "big.txt", "empty-deflated.txt",
                                                               "empty.txt", "z/last.txt"}));
    EXPECT_EQ(readEntry(reader, "z/last.txt"), "stored bytes");
    EXPECT_EQ(readEntry(reader, "Textures/b.png"), binary);
    EXPECT_EQ(readEntry(reader, "big.txt"), big);
    EXPECT_EQ(readEntry(reader, "empty.txt"), "");
    EXPECT_EQ(readEntry(reader, "empty-deflated.txt"), "");
    // Entries can be read again, in any order.
    EXPECT_EQ(readEntry(reader, "z/last.txt"), "stored bytes");
}

TEST_F(ZipArchiveReaderTest, LaterEntryOfTheSameNameIsServed)
{
    std::string const path = mDir.file("dup.zip");
    // The two a.txt entries differ in length and in storage method, so serving the second needs
    // its own size and method as well as its data.
    ASSERT_TRUE(writeZip(path, {{"a.txt", "first", false}, {"b.txt", "other", true}, {"a.txt", "second", true}}));

    ZipArchiveReader reader(path);
    EXPECT_EQ(reader.getFilenames(), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(readEntry(reader, "a.txt"), "second");
}

TEST_F(ZipArchiveReaderTest, LongNamesAreCutTo255Bytes)
{
    std::string const longName(300, 'n');
    std::string const exact(255, 'e');
    std::string const path = mDir.file("long.zip");
    ASSERT_TRUE(writeZip(path, {{longName, "long", false}, {exact, "exact", true}}));

    ZipArchiveReader reader(path);
    // Only the 300-byte name is shortened; the one of exactly 255 bytes passes whole. The 'e' name
    // sorts first although it was written second.
    EXPECT_EQ(reader.getFilenames(), (std::vector<std::string>{exact, longName.substr(0, 255)}));
    EXPECT_EQ(readEntry(reader, longName.substr(0, 255)), "long");
    EXPECT_EQ(readEntry(reader, exact), "exact");
}

TEST_F(ZipArchiveReaderTest, UnusableArchivesGiveAnEmptyReader)
{
    std::string const truncated = mDir.file("truncated.zip");
    ASSERT_TRUE(writeZip(truncated, {{"a.txt", textOf(3000), true}}));
    std::string const whole = readWholeFile(truncated);
    // A zip file keeps its directory at the end, so dropping the second half removes what is
    // needed to find the entries.
    overwriteFile(truncated, whole.substr(0, whole.size() / 2));

    struct Case {
        char const* what;
        std::string path;
    } const cases[] = {
        {"missing", mDir.file("nothing-here.zip")},
        {"not a zip", mDir.write("text.zip", "just some text, no archive at all")},
        {"empty file", mDir.write("empty.zip", "")},
        {"truncated", truncated},
    };
    // The reader's constructor reports no failure itself; isOpen tells, and every later call must
    // still give a defined answer.
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        ZipArchiveReader reader(c.path);
        EXPECT_FALSE(reader.isOpen());
        EXPECT_TRUE(reader.getFilenames().empty());
        EXPECT_FALSE(reader.openFile("a.txt"));
        EXPECT_EQ(reader.getCurrentFileSize(), 0);
        char byte = 0;
        EXPECT_LT(reader.readCurrentFile(&byte), 0);
    }
}

TEST_F(ZipArchiveReaderTest, NothingOpenMeansSizeZeroAndFailedRead)
{
    std::string const path = mDir.file("a.zip");
    ASSERT_TRUE(writeZip(path, {{"a.txt", "abc", false}}));
    ZipArchiveReader reader(path);
    char buffer[8] = {};

    // No entry has been chosen yet, so there is no size to report and nothing to read.
    EXPECT_EQ(reader.getCurrentFileSize(), 0);
    EXPECT_LT(reader.readCurrentFile(buffer), 0);

    std::string log = captureStderr([&] { EXPECT_FALSE(reader.openFile("missing.txt")); });
    EXPECT_NE(log.find("openFile(missing.txt) ERROR! File not found in archive!"), std::string::npos);
    EXPECT_EQ(reader.getCurrentFileSize(), 0);

    // The entry stays current after its read, and an unknown name leaves it so;
    // a second read needs a new openFile.
    ASSERT_TRUE(reader.openFile("a.txt"));
    EXPECT_EQ(reader.getCurrentFileSize(), 3);
    EXPECT_EQ(reader.readCurrentFile(buffer), 3);
    EXPECT_EQ(reader.getCurrentFileSize(), 3);
    log = captureStderr([&] { EXPECT_FALSE(reader.openFile("missing.txt")); });
    EXPECT_EQ(reader.getCurrentFileSize(), 3);
    EXPECT_LT(reader.readCurrentFile(buffer), 0);
}

TEST_F(ZipArchiveReaderTest, DamagedEntriesFailTheirReadAndSpareTheOthers)
{
    std::string const text = textOf(4000);
    struct Case {
        char const* what;
        bool deflate;
    } const cases[] = {{"stored, caught by the CRC (logged)", false}, {"deflated, caught by inflate or the CRC", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const path = mDir.file(std::string("bad-") + (c.deflate ? "d" : "s") + ".zip");
        ASSERT_TRUE(writeZip(path, {{"bad.txt", text, c.deflate}, {"good.txt", "fine", true}}));
        // The damage goes into the first entry, so bad.txt must be written before good.txt.
        // Opening it still succeeds, and the fault shows in the read.
        corruptFirstEntryData(path);

        ZipArchiveReader reader(path);
        ASSERT_TRUE(reader.openFile("bad.txt"));
        std::vector<char> buffer(text.size());
        std::string const log = captureStderr([&] { EXPECT_LT(reader.readCurrentFile(buffer.data()), 0); });
        // Only the stored case has a fixed message. Damaged deflate data may already stop inflate
        // before the CRC is compared.
        if (!c.deflate) {
            EXPECT_NE(log.find("readCurrentFile ERROR! Entry failed its check"), std::string::npos) << log;
        }
        EXPECT_EQ(readEntry(reader, "good.txt"), "fine");
    }
}

TEST_F(ZipArchiveReaderTest, EntryShorterThanItsClaimedSizeReadsShort)
{
    // A stored entry running off the end of the file makes minizip report an
    // error; a deflate stream that ends early makes it return fewer bytes, and
    // leaves the CRC unchecked, so only the byte count shows the damage.
    std::string const stored = mDir.file("short-stored.zip");
    ASSERT_TRUE(writeZip(stored, {{"a.txt", "only a few bytes", false}}));
    // The text is 16 bytes long and the helper adds 5000, giving the claimed 5016 that both
    // archives share in the loop below.
    inflateSingleStoredEntrySizes(stored, 5000);
    std::string const deflated = mDir.file("short-deflated.zip");
    ASSERT_TRUE(writeZipClaimingSize(deflated, "a.txt", textOf(100), 5016, true));

    for (std::string const& path : {stored, deflated}) {
        SCOPED_TRACE(path);
        ZipArchiveReader reader(path);
        ASSERT_TRUE(reader.openFile("a.txt"));
        ASSERT_EQ(reader.getCurrentFileSize(), 5016);
        std::vector<char> buffer(5016);
        // One comparison covers both outcomes, a negative error and a short count.
        EXPECT_LT(reader.readCurrentFile(buffer.data()), 5016);
    }
}

TEST_F(ZipArchiveReaderTest, EntryClaimingMoreThanTheLimitIsRefusedUnread)
{
    std::string const path = mDir.file("huge.zip");
    // The claimed size, 2147483648, is one more than a signed 32-bit int can hold, while the real
    // data is four bytes. The entry is still listed, but opening it fails before a caller could
    // size a buffer from it.
    ASSERT_TRUE(writeZipClaimingSize(path, "huge.bin", "tiny", 0x80000000ul));

    ZipArchiveReader reader(path);
    ASSERT_EQ(reader.getFilenames(), std::vector<std::string>{"huge.bin"});
    std::string const log = captureStderr([&] { EXPECT_FALSE(reader.openFile("huge.bin")); });
    EXPECT_NE(log.find("too large"), std::string::npos);
    EXPECT_EQ(reader.getCurrentFileSize(), 0);
}

}  // namespace
