// The stand-in cloud store: values kept across a restart in a real file,
// other devices' changes arriving only through pump(), the phone's limits,
// and damaged or unwritable files.
#include "Platform/CloudKeyValueStore.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using Platform::CloudKeyValueStore;
typedef std::map<std::string, std::string> Values;

// The store is used through static calls, so its contents would carry over from one test to the
// next. Resetting on both sides gives each test an empty store, and gtest builds a new fixture,
// and with it a new mDir, for each test.
class CloudKeyValueStoreTest : public ::testing::Test {
protected:
    void SetUp() override { CloudKeyValueStore::resetForTests(); }
    // Runs before mDir is destroyed, so the store is reset while the folder object still exists.
    void TearDown() override { CloudKeyValueStore::resetForTests(); }

    std::string storeFile() const { return mDir.path() + "/" + CloudKeyValueStore::kFileName; }

    OstraTest::TempDir mDir;
};

// Any stat failure counts as absent, and a link is followed to its target.
bool exists(std::string const& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

TEST_F(CloudKeyValueStoreTest, SynchronizedValuesSurviveARestart)
{
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    EXPECT_TRUE(CloudKeyValueStore::values().empty());
    // Any byte is a value byte, including the file's own separators.
    std::string const odd("a\n3 4\n\0;:", 9);
    EXPECT_TRUE(CloudKeyValueStore::setString("LevelInfo", "First Drops:3,U,7,2450,;"));
    EXPECT_TRUE(CloudKeyValueStore::setString("Odd", odd));
    EXPECT_TRUE(CloudKeyValueStore::setString("Empty", ""));
    EXPECT_TRUE(CloudKeyValueStore::synchronize());
    EXPECT_TRUE(exists(storeFile()));
    EXPECT_FALSE(exists(storeFile() + ".tmp"));
    struct stat info;
    ASSERT_EQ(::stat(storeFile().c_str(), &info), 0);
    // The mask drops the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Not synchronized: lost with the restart.
    CloudKeyValueStore::setString("Later", "x");
    // Stands in for the process ending: what is in memory goes and nothing is written, so start()
    // below has only the file to read from.
    CloudKeyValueStore::resetForTests();
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    EXPECT_EQ(CloudKeyValueStore::values(),
              (Values{{"Empty", ""}, {"LevelInfo", "First Drops:3,U,7,2450,;"}, {"Odd", odd}}));
    // Starts non-empty so that finding the empty value is seen to overwrite it.
    std::string value = "stale";
    EXPECT_TRUE(CloudKeyValueStore::stringForKey("Empty", value));
    EXPECT_EQ(value, "");
    EXPECT_FALSE(CloudKeyValueStore::stringForKey("Later", value));
    EXPECT_EQ(value, "");

    CloudKeyValueStore::removeValueForKey("Odd");
    EXPECT_FALSE(CloudKeyValueStore::hasValueForKey("Odd"));
}

TEST_F(CloudKeyValueStoreTest, OtherDevicesChangesArriveThroughThePump)
{
    CloudKeyValueStore::setString("A", "mine");
    CloudKeyValueStore::setString("B", "mine");
    std::vector<std::vector<std::string>> heard;
    // The observer refers to the local vector, so it must not be called once this test body has
    // ended; the token is what removes it below.
    int const token = CloudKeyValueStore::addChangeObserver([&](std::vector<std::string> const& keys) {
        heard.push_back(keys);
        // Values are in place when the notice comes; a change made here runs in this pump.
        EXPECT_TRUE(CloudKeyValueStore::hasValueForKey("C"));
        // Only the first notice queues another change. Without the condition each notice would
        // cause the next, and the pump, which also runs changes queued meanwhile, would not end.
        if (heard.size() == 1) {
            CloudKeyValueStore::simulateExternalChange({{"D", "theirs"}});
        }
    });
    // One change that sets C and A and removes B. Nothing of it shows until pump() runs.
    CloudKeyValueStore::simulateExternalChange({{"C", "theirs"}, {"A", "theirs"}}, {"B"});
    EXPECT_TRUE(heard.empty());
    EXPECT_FALSE(CloudKeyValueStore::hasValueForKey("C"));

    // Counts changes, not keys: the first one touches three keys, the nested one is the second.
    EXPECT_EQ(CloudKeyValueStore::pump(), 2u);
    // The removed key B is reported along with the set ones, and the keys come sorted although C
    // was given before A.
    EXPECT_EQ(heard, (std::vector<std::vector<std::string>>{{"A", "B", "C"}, {"D"}}));
    EXPECT_EQ(CloudKeyValueStore::values(), (Values{{"A", "theirs"}, {"C", "theirs"}, {"D", "theirs"}}));

    CloudKeyValueStore::removeChangeObserver(token);
    CloudKeyValueStore::simulateExternalChange({{"E", "theirs"}});
    // A change is applied and counted even when nobody listens.
    EXPECT_EQ(CloudKeyValueStore::pump(), 1u);
    EXPECT_EQ(heard.size(), 2u);
    EXPECT_EQ(CloudKeyValueStore::pump(), 0u);
}

TEST_F(CloudKeyValueStoreTest, WritesBeyondThePhonesLimitsAreRefused)
{
    EXPECT_FALSE(CloudKeyValueStore::setString("", "x"));
    EXPECT_FALSE(CloudKeyValueStore::setString(std::string(CloudKeyValueStore::kMaxKeyBytes + 1, 'k'), "x"));
    EXPECT_TRUE(CloudKeyValueStore::setString(std::string(CloudKeyValueStore::kMaxKeyBytes, 'k'), "x"));

    std::string const big(CloudKeyValueStore::kMaxTotalBytes - 200, 'v');
    EXPECT_TRUE(CloudKeyValueStore::setString("big", big));
    // The values alone are already too much: 1 byte from the long key, kMaxTotalBytes - 200 in
    // "big" and 200 here make kMaxTotalBytes + 1.
    EXPECT_FALSE(CloudKeyValueStore::setString("more", std::string(200, 'v')));
    EXPECT_FALSE(CloudKeyValueStore::hasValueForKey("more"));
    // Replacing a value counts its new size only.
    EXPECT_TRUE(CloudKeyValueStore::setString("big", big + "vv"));

    // Drops the entries above, which would otherwise take up places in the key count.
    CloudKeyValueStore::resetForTests();
    for (std::size_t i = 0; i < CloudKeyValueStore::kMaxKeys; ++i) {
        ASSERT_TRUE(CloudKeyValueStore::setString("k" + std::to_string(i), ""));
    }
    EXPECT_FALSE(CloudKeyValueStore::setString("one more", ""));
    // At the full count only new keys are refused; a key already held can still change.
    EXPECT_TRUE(CloudKeyValueStore::setString("k0", "still fine"));
}

TEST_F(CloudKeyValueStoreTest, ADamagedFileIsSetAsideAndTheStoreStartsEmpty)
{
    // An entry is "<key length> <value length>", a newline, the key and value bytes run together,
    // and a newline. So "1 1\nab\n" is key "a" with value "b", while "5 3\nabc" promises 8 bytes
    // and has 3.
    std::string const damaged[] = {
        "not a store",
        "CKVS 1\n5 3\nabc",                  // cut short
        "CKVS 1\n1 1\nab\n1 1\nac\n",        // the same key twice
        "CKVS 1\n0 1\nx\n",                  // empty key
        "CKVS 1\n1 99999999\nab\n",          // a length past the end
        "CKVS 1\n1 1\nabX",                  // no end of entry
    };
    for (std::string const& bytes : damaged) {
        SCOPED_TRACE(bytes);
        CloudKeyValueStore::resetForTests();
        // Left in memory so that the empty check below shows a failed start() clears earlier
        // values too.
        CloudKeyValueStore::setString("left", "over");
        mDir.write(CloudKeyValueStore::kFileName, bytes);
        std::string const log = OstraTest::captureStderr([this] { EXPECT_FALSE(CloudKeyValueStore::start(mDir.path())); });
        EXPECT_NE(log.find("damaged"), std::string::npos);
        EXPECT_TRUE(CloudKeyValueStore::values().empty());
        EXPECT_FALSE(exists(storeFile()));
        // From the second round on, a file of this name is left from the round before, so the
        // match also shows that the newer damaged file replaces it.
        EXPECT_EQ(OstraTest::readWholeFile(storeFile() + ".damaged"), bytes);
    }
}

TEST_F(CloudKeyValueStoreTest, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    ASSERT_TRUE(CloudKeyValueStore::start(mDir.path()));
    CloudKeyValueStore::setString("A", "1");
    ASSERT_TRUE(CloudKeyValueStore::synchronize());
    std::string const before = OstraTest::readWholeFile(storeFile());

    // A disk that fills up after 1000 bytes: the write of a longer value cannot
    // happen (the captured log, shorter, still can).
    std::string const longer(4000, '2');
    CloudKeyValueStore::setString("A", longer);
    rlimit saved{};
    ::getrlimit(RLIMIT_FSIZE, &saved);
    rlimit lowered = saved;
    // Only the soft limit is lowered; the hard one stays, so the process may raise it again
    // afterwards.
    lowered.rlim_cur = 1000;
    // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error instead,
    // so it has to be set before the limit drops and restored only after the limit is back.
    void (*handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ::setrlimit(RLIMIT_FSIZE, &lowered);
    std::string const log = OstraTest::captureStderr([] { EXPECT_FALSE(CloudKeyValueStore::synchronize()); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, handler);
    EXPECT_NE(log.find("could not write"), std::string::npos);
    EXPECT_EQ(OstraTest::readWholeFile(storeFile()), before);
    std::string value;
    EXPECT_TRUE(CloudKeyValueStore::stringForKey("A", value));
    EXPECT_EQ(value, longer);  // this device's copy keeps the write
    // The empty braces are the end iterator; the one entry counted is the store file itself.
    EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(mDir.path()), {})) << "no temporary is left";
}

}  // namespace
