// What tells a database file from any other, and the names copies are kept under.
#include "Ostra/Data/DatabaseFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

using namespace Ostra;

TEST(DatabaseFileTest, OnlyTheFullHeaderCounts)
{
    // The length is given because the header ends in a zero byte. Built from the literal alone,
    // the string would stop at 15 characters, which is the too short case below.
    std::string const header("SQLite format 3\0", 16);
    struct Case {
        std::string bytes;
        bool database;
    } const cases[] = {
        {header, true},
        {header + "pages follow", true},
        {header.substr(0, 15), false},
        {std::string("SQLite format 2\0", 16), false},
        {"", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.database, DatabaseFile::hasHeader(c.bytes)) << c.bytes;
    }

    OstraTest::TempDir folder;
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the check reads them.
    std::ofstream(folder.file("db"), std::ios::binary) << header << "rest";
    std::ofstream(folder.file("text"), std::ios::binary) << "hello";
    EXPECT_TRUE(DatabaseFile::fileHasHeader(folder.file("db")));
    EXPECT_FALSE(DatabaseFile::fileHasHeader(folder.file("text")));
    EXPECT_FALSE(DatabaseFile::fileHasHeader(folder.file("missing")));
    // A directory, like a missing file, gives false and not an error.
    EXPECT_FALSE(DatabaseFile::fileHasHeader(folder.path()));
}

TEST(DatabaseFileTest, AnAsideNameNeverMeetsAKeptCopyOrItsJournal)
{
    OstraTest::TempDir folder;
    std::string const save = folder.file("save.db");
    std::string const first = DatabaseFile::unusedAsidePath(save);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(0u, first.rfind(save + ".unreadable-", 0)) << first;
    // Creating the file is what makes the name taken.
    std::ofstream(first) << "kept";
    std::string const second = DatabaseFile::unusedAsidePath(save);
    EXPECT_NE(first, second);
    // Only the journal exists here, not the file it belongs to. The name must still be refused,
    // because SQLite would take that journal for the one of a database kept under this name.
    std::ofstream(second + "-journal") << "journal";
    std::string const third = DatabaseFile::unusedAsidePath(save);
    EXPECT_NE(first, third);
    EXPECT_NE(second, third);
}

}  // namespace
