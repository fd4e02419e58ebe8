/*
 * Exercises the catalogue side of the asset manager in temporary home folders. List replies reach
 * it either directly through `processAssetListReply` or over a local HTTP server, and the tests
 * compare the server list, which grows with each good reply, with the local catalogue built from
 * it. Requests report through a delegate, so those tests pump until its counters move and only
 * then look at the manager. Others save and restore the local catalogue as a property list or
 * check the rules for versions, sizes, addresses and file names. Creating a manager already clears
 * old temporary files from its home folder, so the last test fills the folder first.
 */
#include "services/AssetManager.h"
#include "services/HttpTransfer.h"

#include "LogCapture.h"
#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::pumpUntil;

// Counts calls instead of setting flags, so one delegate can serve several requests and a test can
// tell an extra report from the expected one. `error` keeps the latest failure.
struct ListDelegate : JXOAssetManagerDelegateProtocol {
    int finished = 0;
    int failed = 0;
    JXOError error;
    void assetManagerServerListDidFinishLoading() override { ++finished; }
    void assetManagerServerListDidFailWithError(JXOError const& e) override
    {
        ++failed;
        error = e;
    }
};

// Builds one list record that matches the fixture's language, quality, device and screen size. The
// texts are pasted in without escaping, so they must not contain quotes. It ends in a closing
// brace, which a later test relies on to insert another key.
std::string element(std::string const& name, std::string const& version, std::string const& file, int size,
                    int uncompressed)
{
    return "{\"asset\":\"" + name + "\",\"assetVersion\":\"" + version +
           "\",\"assetQuality\":\"HQ\",\"assetType\":\"vo\",\"deviceModel\":\"iphone\",\"fileName\":\"" + file +
           "\",\"fileSize\":" + std::to_string(size) + ",\"fileSizeUncompressed\":" + std::to_string(uncompressed) +
           ",\"language\":\"ge\",\"screenSize\":\"0320x0480\"}";
}

std::string reply(std::vector<std::string> const& elements)
{
    std::string body = "{\"result\":{\"data\":[";
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // The comma goes before each record but the first; an empty vector gives a valid list with
        // no data.
        body += (i ? "," : "") + elements[i];
    }
    return body + "]}}";
}

class AssetCatalogueTest : public ServicesTest::ServicesFixture {
protected:
    // Declared before the manager, whose constructor needs its path.
    OstraTest::TempDir home;
    JXOAssetManager manager{home.path(), "tarrowhunt-free", "ge", "HQ", "1.0", "iphone", "0320x0480"};
};

TEST_F(AssetCatalogueTest, ListsAssetsFromTheServiceAndBuildsTheLocalCatalogue)
{
    LocalServer server;
    std::string path;
    std::string query;
    // The address set below ends in a slash and the request adds its own, so the double slash is
    // part of the path the service sees.
    server.server().Get(R"(/valt/api//listassets/(.*))", [&](httplib::Request const& request, httplib::Response& response) {
        // Written while the server answers and read by the test after the delegate has finished,
        // which comes after the reply.
        path = request.path;
        query = request.get_param_value("deviceModel") + "|" + request.get_param_value("language") + "|" +
                request.get_param_value("pageSize") + "|" + request.get_param_value("screenSize");
        response.set_content(reply({element("Pack", "1.0", "Pack.zip", 1000, 3000),
                                    element("Voice", "2", "Voice.caf", 1000, 0),
                                    // no "assetType": the record stops after the quality
                                    "{\"asset\":\"Odd\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\",\"fileName\":\"x\"}"}),
                             "application/json");
    });
    server.start();
    ASSERT_TRUE(manager.setServerURLPreamble(server.url("/valt/api/")));
    ListDelegate delegate;

    ASSERT_TRUE(manager.downloadAssetCatalogFromServer(true, &delegate));
    ASSERT_TRUE(pumpUntil([&]() { return delegate.finished == 1; }));

    // The first name given to the manager's constructor becomes the last part of the request path,
    // and its language, device and screen size become the query.
    EXPECT_EQ("/valt/api//listassets/tarrowhunt-free", path);
    EXPECT_EQ("iphone|ge|300|0320x0480", query);
    EXPECT_TRUE(manager.assetCatalogDownloaded());
    ASSERT_EQ(3u, manager.serverAssetCatalog().size());
    JXOAssetPtr odd = manager.serverAssetCatalog()[2];
    // The record did name a file, "x", but reading stopped at the absent type, so the fields after
    // it keep their defaults.
    EXPECT_EQ("", odd->assetFileName);
    EXPECT_EQ("JXO_undefined", odd->userAssetType);

    JXOAssetPtr pack = manager.assetNamed("Pack");
    ASSERT_TRUE(pack);
    // Unpacked it is larger than the download, 3000 against 1000, and that makes it an archive.
    EXPECT_TRUE(pack->isArchive);
    EXPECT_EQ(3000u, pack->fileSizeUncompressed);
    EXPECT_EQ("vo", pack->userAssetType);
    EXPECT_FALSE(pack->isInstalled);
    JXOAssetPtr voice = manager.assetNamed("Voice");
    ASSERT_TRUE(voice);
    EXPECT_FALSE(voice->isArchive);
    // Listed with an unpacked size of 0, which is replaced by the download size of 1000.
    EXPECT_EQ(1000u, voice->fileSizeUncompressed);
    JXOAssetPtr oddLocal = manager.assetNamed("Odd");
    ASSERT_TRUE(oddLocal);
    EXPECT_FALSE(oddLocal->isInstalled) << "an asset without a file name is never installed";
}

TEST(AssetCatalogueRules, VersionsCompareByTheirNumericValue)
{
    // Versions are compared as decimal numbers, not part by part: "1.27" is below "1.3", and
    // "1.10" equals 1.1 and so is below "1.9". Text that gives no finite number counts as 0: the
    // empty string, "x", "nan" and the overflowing "1e400". So "x" is below "0.1" and the empty
    // string equals "0".
    struct Case {
        char const* a;
        char const* b;
        int expected;
    } const cases[] = {
        {"1.27", "1.3", -1}, {"1.3", "1.27", 1}, {"1.10", "1.9", -1}, {"2", "10", -1},  {"1.0", "1", 0},
        {"", "0", 0},        {"1.0", "", 1},     {"x", "0.1", -1},    {"1e400", "0", 0}, {"nan", "0", 0},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, JXOAssetManager::compareVersions(c.a, c.b)) << c.a << " vs " << c.b;
    }
}

TEST_F(AssetCatalogueTest, VersionsKeepTheServersTextAndTheListsOnlyGrow)
{
    manager.setBuildAssetCatalogAfterParsing(true);
    std::string const first = reply({element("Pack", "1.0", "Pack.zip", 1000, 1000)});
    manager.processAssetListReply(first.data(), first.size());
    ASSERT_TRUE(manager.assetNamed("Pack"));
    // The installed mark serves as a probe: a version taken for new would clear it, so finding it
    // still set shows that the repeated listing changed nothing.
    manager.markAssetNamed("Pack", true);
    manager.processAssetListReply(first.data(), first.size());
    EXPECT_EQ(2u, manager.serverAssetCatalog().size()) << "a repeated list is listed twice";
    EXPECT_TRUE(manager.assetNamed("Pack")->isInstalled) << "a version listed before is not new again";

    // Left out of one reply and listed again, an asset is still known.
    std::string const other = reply({element("Other", "1.0", "Other.zip", 1000, 1000)});
    manager.processAssetListReply(other.data(), other.size());
    // Pack was missing from the last reply, yet its version is still known from the earlier ones.
    EXPECT_EQ("1.0", manager.latestVersionForAssetNamed("Pack"));
    manager.processAssetListReply(first.data(), first.size());
    EXPECT_TRUE(manager.assetNamed("Pack")->isInstalled) << "an asset a reply left out is not new again";
    // Two listings of Pack, one of Other and one more of Pack.
    EXPECT_EQ(4u, manager.serverAssetCatalog().size());

    // "1.27" rewritten with one decimal would be "1.3", a version the server does not have.
    std::string const newer =
        reply({element("Pack", "1.27", "Pack.zip", 1000, 1000), element("Pack", "1.2", "Pack.zip", 1000, 1000)});
    manager.processAssetListReply(newer.data(), newer.size());
    // The reply lists 1.27 first and 1.2 second, so this is the highest version and not the last
    // one read.
    EXPECT_EQ("1.27", manager.latestVersionForAssetNamed("Pack"));
    EXPECT_EQ("1.27", manager.assetNamed("Pack")->assetVersion) << "the lower 1.2 after it changes nothing";
    // Puts the local entry back to the lower version, as if it had not been updated, so that the
    // server's 1.27 counts as newer.
    manager.assetNamed("Pack")->assetVersion = "1.2";
    EXPECT_TRUE(manager.serverHasNewerVersionForAssetNamed("Pack"));
    // Both ampersands are part of the search, so the address must hold exactly "1.27" and not a
    // longer or rounded number.
    EXPECT_NE(std::string::npos,
              manager.assetDownloadURL("Pack", manager.latestVersionForAssetNamed("Pack")).find("&assetVersion=1.27&"));
    EXPECT_TRUE(manager.versionOfAssetNamed(manager.latestVersionForAssetNamed("Pack"), "Pack"));

    // A version no longer listed stays the newest known.
    manager.processAssetListReply(first.data(), first.size());
    EXPECT_TRUE(manager.versionOfAssetNamed("1.27", "Pack"));
    EXPECT_EQ("1.27", manager.latestVersionForAssetNamed("Pack"));
    // Four from before, two from the reply with 1.27 and 1.2, and one from the last.
    EXPECT_EQ(7u, manager.serverAssetCatalog().size());
}

TEST_F(AssetCatalogueTest, AVersionListedAgainIsCheckedByTheDigestListedNow)
{
    auto listedWith = [](std::string const& digest) {
        std::string listing = element("Pack", "1.0", "Pack.zip", 1000, 1000);
        // Inserts the digest just before the closing brace of the record, as its last key.
        listing.insert(listing.size() - 1, ",\"sha256\":\"" + digest + "\"");
        return reply({listing});
    };
    std::string const wrong = listedWith(std::string(64, 'a'));
    // Given in capitals and expected in lower case below, so digests are brought to one case when
    // read.
    std::string const corrected = listedWith(std::string(64, 'B'));
    manager.processAssetListReply(wrong.data(), wrong.size());
    manager.processAssetListReply(corrected.data(), corrected.size());
    ASSERT_EQ(2u, manager.serverAssetCatalog().size());
    // The record from the first reply has to take the corrected digest too, not only the new one.
    for (JXOAssetPtr const& listing : manager.serverAssetCatalog()) {
        EXPECT_EQ(std::string(64, 'b'), listing->fileSHA256);
    }
    // Looking up a version returns its earliest listing, which is why updating the newest record
    // alone would leave downloads checked against the wrong digest.
    EXPECT_EQ(manager.serverAssetCatalog()[0], manager.versionOfAssetNamed("1.0", "Pack"));
}

TEST_F(AssetCatalogueTest, OnlyHttpsServiceAddressesAreUsed)
{
    // Plain http is accepted for this machine's own addresses alone. The host has to match as a
    // whole: "127.0.0.1.example.com" begins like a loopback address but names another host.
    struct Case {
        char const* base;
        bool accepted;
    } const cases[] = {
        {"https://assets.example.com/valt/api/", true},
        {"http://assets.example.com/valt/api/", false},
        {"http://127.0.0.1:8080/valt/api/", true},
        {"http://localhost:8080/valt/api/", true},
        {"http://[::1]:8080/valt/api/", true},
        {"http://127.0.0.1.example.com/valt/api/", false},
        {"file:///valt/api/", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.accepted, manager.setServerURLPreamble(c.base)) << c.base;
        // The transfer layer applies the same rule, so an address the manager accepts is not
        // refused later when it is used.
        EXPECT_EQ(c.accepted, Services::HttpTransfer::isSecureURL(c.base)) << c.base;
    }
    manager.useStagingServer(true);
    EXPECT_TRUE(Services::HttpTransfer::isSecureURL(manager.serverURLPreamble()));
}

TEST_F(AssetCatalogueTest, SizeRulesDecideWhetherAListedAssetIsAnArchive)
{
    // Only an unpacked size above the download size makes an archive. Equal sizes mean a plain
    // file, and 0 means that no size was given, so the download size is used.
    struct Case {
        int compressed, uncompressed;
        bool archive;
        unsigned expectedUncompressed;
    } const cases[] = {{1000, 0, false, 1000}, {1000, 3000, true, 3000}, {1000, 1000, false, 1000}};
    for (Case const& c : cases) {
        // A new manager for each row, because versions already listed for "A" would influence how
        // the next listing is taken.
        JXOAssetManager fresh(home.path(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
        fresh.setBuildAssetCatalogAfterParsing(true);
        std::string const body = reply({element("A", "1.0", "a.bin", c.compressed, c.uncompressed)});
        fresh.processAssetListReply(body.data(), body.size());
        JXOAssetPtr asset = fresh.assetNamed("A");
        ASSERT_TRUE(asset);
        EXPECT_EQ(c.archive, asset->isArchive) << c.compressed << "/" << c.uncompressed;
        EXPECT_EQ(c.expectedUncompressed, asset->fileSizeUncompressed);
    }
}

TEST_F(AssetCatalogueTest, MalformedRepliesGiveFewerAssetsNeverACrash)
{
    // The count depends on the record's kind, not on its contents. An object is listed even when
    // it is empty or its fields have the wrong type or range; numbers, texts, nulls and arrays in
    // its place are skipped. A "data" that is no array lists nothing.
    struct Case {
        char const* body;
        std::size_t listed;
    } const cases[] = {
        {"", 0},
        {"not json", 0},
        {"[1,2,3]", 0},
        {"{\"result\":[]}", 0},
        {"{\"result\":{\"data\":{}}}", 0},
        {"{\"result\":{\"data\":[1,\"x\",null,[]]}}", 0},
        {"{\"result\":{\"data\":[{}]}}", 1},
        {"{\"result\":{\"data\":[{\"asset\":7,\"assetVersion\":[1],\"fileSize\":-5}]}}", 1},
        {"{\"result\":{\"data\":[{\"asset\":\"A\",\"assetVersion\":\"1e400\",\"assetQuality\":null,\"assetType\":{},"
         "\"deviceModel\":1,\"fileName\":\"a\",\"fileSize\":1e300,\"fileSizeUncompressed\":99999999999}]}}",
         1},
        {"{\"result\":{\"data\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}}", 0},
    };
    for (Case const& c : cases) {
        JXOAssetManager fresh(home.path(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
        fresh.setBuildAssetCatalogAfterParsing(true);
        // Called directly, without a server, so each body is parsed as it stands.
        fresh.processAssetListReply(c.body, std::string(c.body).size());
        EXPECT_EQ(c.listed, fresh.serverAssetCatalog().size()) << c.body;
        for (JXOAssetPtr const& asset : fresh.serverAssetCatalog()) {
            EXPECT_FALSE(asset->isInstalled);
        }
    }
}

TEST_F(AssetCatalogueTest, FileNamesThatLeaveTheHomeFolderAreNeverCatalogued)
{
    manager.setBuildAssetCatalogAfterParsing(true);
    // What counts is where the name leads, not whether it contains "..": "sub/../fine.zip" ends up
    // inside the home folder and is accepted, while the other two lead out of it.
    std::string const body = reply({element("Up", "1.0", "../outside.zip", 10, 10),
                                    element("Abs", "1.0", "/etc/passwd", 10, 10),
                                    element("Fine", "1.0", "sub/../fine.zip", 10, 10)});
    manager.processAssetListReply(body.data(), body.size());
    EXPECT_FALSE(manager.assetNamed("Up"));
    EXPECT_FALSE(manager.assetNamed("Abs"));
    ASSERT_TRUE(manager.assetNamed("Fine"));
    // Such a name is refused even when a file exists at that place.
    EXPECT_FALSE(manager.isAssetFileDownloadedNamed("/etc/passwd"));
    EXPECT_FALSE(manager.removeDownloadedAssetFileNamed("../" + OstraTest::TempDir().path()));
}

TEST_F(AssetCatalogueTest, AFailedListRequestReachesTheDelegate)
{
    LocalServer server;
    // The port belongs to a server that was really started, so the address is well formed and the
    // connection is what fails.
    std::string const base = server.url("/valt/api/");
    server.start();
    server.stop();  // nothing listens there any more
    ASSERT_TRUE(manager.setServerURLPreamble(base));
    EXPECT_FALSE(manager.setServerURLPreamble("file:///valt/api/"));
    ListDelegate delegate;
    // True means that the request was started. Its failure arrives later, through the delegate.
    ASSERT_TRUE(manager.downloadAssetCatalogFromServer(true, &delegate));
    ASSERT_TRUE(pumpUntil([&]() { return delegate.failed == 1; }));
    EXPECT_EQ(0, delegate.finished);
    EXPECT_FALSE(manager.assetCatalogDownloaded());
}

TEST_F(AssetCatalogueTest, TheLocalCatalogueSurvivesASaveAndRestore)
{
    JXOAssetPtr full = manager.addAssetNamed("beta", "beta.zip", AssetTypeOptional, true, true);
    // The values are all different from the defaults, so a field lost on the way through the file
    // would show.
    full->assetVersion = "1.5";
    full->fileSizeCompressed = 12;
    full->fileSizeUncompressed = 34;
    full->isVerified = true;
    JXOAssetPtr bare = manager.addAssetNamed("Alpha", "alpha.bin", AssetTypePremium, false, false);
    bare->userAssetType.clear();
    // Written after the asset was added, so the restored entry is found installed by a new look at
    // the folder.
    home.write("alpha.bin", "data");

    std::string const file = home.file("catalog.plist");
    JXOError error;
    ASSERT_TRUE(manager.saveLocalAssetCatalogStateToFileAtPath(file, &error));
    std::string const text = OstraTest::readWholeFile(file);
    // Beta was added first, so the order in the file comes from sorting and not from insertion.
    EXPECT_LT(text.find("<string>Alpha</string>"), text.find("<string>beta</string>")) << "case-insensitive order";
    // Saving fills in the cleared type on the live asset too, not just in the file.
    EXPECT_EQ("JXO_undefined", bare->userAssetType);

    // A second manager on the same home folder, so whatever it knows comes from the file, or from
    // the folder for the installed state.
    JXOAssetManager restored(home.path(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
    ASSERT_TRUE(restored.restoreLocalAssetCatalogStateFromFileAtPath(file, &error));
    JXOAssetPtr beta = restored.assetNamed("beta");
    ASSERT_TRUE(beta);
    EXPECT_EQ("beta.zip", beta->assetFileName);
    EXPECT_EQ(AssetTypeOptional, beta->deploymentType);
    EXPECT_EQ("1.5", beta->assetVersion);
    EXPECT_TRUE(beta->isArchive);
    EXPECT_TRUE(beta->isCompoundAsset);
    EXPECT_TRUE(beta->isVerified);
    EXPECT_EQ(12u, beta->fileSizeCompressed);
    EXPECT_EQ(34u, beta->fileSizeUncompressed);
    JXOAssetPtr alpha = restored.assetNamed("Alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ("", alpha->assetVersion) << "a record without a version stops after four keys";
    EXPECT_EQ("", alpha->assetLocale);
    EXPECT_TRUE(alpha->isInstalled) << "its file is there";
}

TEST_F(AssetCatalogueTest, RestoreRefusesWhatIsNotACatalogue)
{
    // All refusals carry code 702 and differ in their text. Unreadable data and a root that is no
    // array give the same one. The last row holds an empty array as well, so getting the first
    // text there and not "No assets found" shows that the document type declaration stops the
    // parsing.
    struct Case {
        char const* bytes;
        char const* description;
    } const cases[] = {
        {"", "Asset restore from file failed: nil array"},
        {"<plist><dict/></plist>", "Asset restore from file failed: nil array"},
        {"<plist version=\"1.0\"><array/></plist>", "No assets found in restore file."},
        {"<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY a \"aaaa\">]><plist><array/></plist>",
         "Asset restore from file failed: nil array"},
    };
    for (Case const& c : cases) {
        JXOError error;
        EXPECT_FALSE(manager.restoreLocalAssetCatalogStateFromData(c.bytes, std::string(c.bytes).size(), &error));
        EXPECT_EQ(702, error.code);
        EXPECT_EQ(c.description, error.localizedDescription);
    }
    // Odd records are read leniently; one without a name is kept under the empty name.
    std::string const odd =
        "<plist><array><string>x</string><dict><key>fileName</key><string>n</string></dict>"
        "<dict><key>assetName</key><string>A</string><key>deploymentType</key><string>9</string>"
        "<key>fileSizeCompressed</key><integer>-4</integer><key>isArchive</key><integer>1</integer></dict>"
        "</array></plist>";
    JXOError error;
    ASSERT_TRUE(manager.restoreLocalAssetCatalogStateFromData(odd.data(), odd.size(), &error));
    // Three entries went in. The bare string is skipped, and the two dictionaries are kept.
    ASSERT_EQ(2u, manager.currentLocalAssetCatalog().size());
    ASSERT_TRUE(manager.assetNamed(""));
    EXPECT_EQ("n", manager.assetNamed("")->assetFileName);
    JXOAssetPtr a = manager.assetNamed("A");
    // Values that do not fit become 0: the deployment type "9" given as text and the negative
    // size. The integer 1 is accepted as true for the archive flag.
    EXPECT_EQ(0, a->deploymentType);
    EXPECT_EQ(0u, a->fileSizeCompressed);
    EXPECT_TRUE(a->isArchive);
    EXPECT_FALSE(manager.restoreLocalAssetCatalogStateFromFileAtPath(home.file("missing.plist"), &error));
}

TEST(AssetCatalogueRules, FreeSpaceMustExceedTheAssetAndTheMargin)
{
    uint32_t const MiB = 1024 * 1024;
    // The free space must be larger than the sum, not equal to it. 5 MiB and a margin of 10 MiB
    // make 15 MiB, so exactly that much is refused and one byte more is enough.
    EXPECT_FALSE(JXOAssetManager::isSufficientSpace(15ull * MiB, 5 * MiB, 10 * MiB));
    EXPECT_TRUE(JXOAssetManager::isSufficientSpace(15ull * MiB + 1, 5 * MiB, 10 * MiB));
    // A size near the 32-bit limit must not wrap around to "fits".
    EXPECT_FALSE(JXOAssetManager::isSufficientSpace(5ull * MiB, 0xFFFFFFFFu, 10 * MiB));
}

TEST_F(AssetCatalogueTest, SizeChecksNeedACatalogueSize)
{
    home.write("a.bin", "12345");
    // Adding looks for the file at once, so it has to be written first for the entry to start as
    // installed.
    JXOAssetPtr asset = manager.addAssetNamed("A", "a.bin", AssetTypeRequired, false, false);
    EXPECT_TRUE(asset->isInstalled);
    EXPECT_FALSE(manager.isAssetFileNamedCorrectSizeForAssetNamed("a.bin", "A")) << "size 0 is never correct";
    // The file holds five bytes, so 5 is the matching size and the 6 tried below is not.
    asset->fileSizeCompressed = 5;
    EXPECT_TRUE(manager.isAssetValidNamed("A"));
    // Set by the validity check itself, as a side effect of its success.
    EXPECT_TRUE(asset->isVerified);
    asset->fileSizeCompressed = 6;
    EXPECT_FALSE(manager.isAssetValidNamed("A"));
    EXPECT_TRUE(asset->isVerified) << "the check never clears the flag";
    EXPECT_EQ("Invalid JXOAssetDeploymentType: 9", JXOAsset::deploymentTypeLabel(9));
    // Both numbers are padded to four digits, as in the screen size sent to the service.
    EXPECT_EQ("0320x0048", JXOAssetManager::makeSizeString(320, 48));
}

// The local catalogue's own operations: marking, forgetting with and without
// the file (a folder for a compound asset), defaults from the bundle, and a
// stored installed flag that a missing file does not clear.
TEST_F(AssetCatalogueTest, LocalEntriesAreMarkedForgottenAndImported)
{
    home.write("a.bin", "12345");
    // Writing a file into it creates the folder that stands for the compound asset.
    home.write("Pack/inside.txt", "x");
    JXOAssetPtr a = manager.addAssetNamed("A", "a.bin", AssetTypeRequired, false, false);
    JXOAssetPtr pack = manager.addAssetNamed("Pack", "Pack", AssetTypeOptional, true, true);
    EXPECT_TRUE(a->isInstalled);
    EXPECT_TRUE(pack->isInstalled) << "a compound asset's folder counts as its file";
    // Locale and quality are not arguments of the call: the new entry takes them from the manager.
    EXPECT_EQ("ge", a->assetLocale);
    EXPECT_EQ("HQ", a->assetQuality);
    // Marking changes the flag and leaves the file, so the entry can say "not installed" while
    // a.bin is still there.
    manager.markAssetNamed("A", false);
    EXPECT_FALSE(a->isInstalled);
    std::string const log = OstraTest::captureLog([&]() { manager.markAssetNamed("Nobody", true); });
    EXPECT_NE(std::string::npos, log.find("AssetMgr:MarkAssetDownloaded: Asset Nobody not found")) << log;
    EXPECT_FALSE(manager.isAssetListedInCatalogNamed("Nobody"));

    manager.removeCatalogAssetNamed("A", false);
    EXPECT_FALSE(manager.isAssetListedInCatalogNamed("A"));
    EXPECT_TRUE(std::filesystem::exists(home.file("a.bin"))) << "forgotten, not deleted";
    // The entry was forgotten with the first removal, so it is added again for the second, which
    // takes the file as well.
    manager.addAssetNamed("A", "a.bin", AssetTypeRequired, false, false);
    manager.removeCatalogAssetNamed("A", true);
    EXPECT_FALSE(std::filesystem::exists(home.file("a.bin")));
    // For a compound asset the whole folder goes, with what is inside it.
    manager.removeCatalogAssetNamed("Pack", true);
    EXPECT_FALSE(std::filesystem::exists(home.file("Pack")));
    EXPECT_TRUE(manager.currentLocalAssetCatalog().empty());

    // The pointer still holds the asset after the catalogue has let go of it, so it can be
    // described here.
    std::string const description = pack->description();
    for (char const* line : {"assetName: Pack\n", "deploymentType: AssetTypeOptional\n", "isArchive: YES\n",
                             "isCompoundAsset: YES\n", "isVerified: NO\n", "fileSizeUncompressed: 0\n"}) {
        EXPECT_NE(std::string::npos, description.find(line)) << line;
    }

    OstraTest::TempDir bundle;
    manager.loadAssetCatalogDefaultPlist(bundle.path());
    EXPECT_TRUE(manager.currentLocalAssetCatalog().empty()) << "no defaults file, nothing imported";
    // Two records that show the two ways to be installed: D has a stored flag but no file, E has a
    // file but no flag.
    bundle.write("asset_defaults.plist",
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><array>"
                 "<dict><key>assetName</key><string>D</string><key>fileName</key><string>d.zip</string>"
                 "<key>deploymentType</key><integer>0</integer><key>isInstalled</key><true/></dict>"
                 "<dict><key>assetName</key><string>E</string><key>fileName</key><string>e.bin</string></dict>"
                 "</array></plist>\n");
    home.write("e.bin", "e");
    manager.loadAssetCatalogDefaultPlist(bundle.path());
    ASSERT_TRUE(manager.assetNamed("D"));
    // The stored number 0 stands for the embedded kind.
    EXPECT_EQ(AssetTypeEmbedded, manager.assetNamed("D")->deploymentType);
    EXPECT_TRUE(manager.assetNamed("D")->isInstalled) << "a missing file does not clear a stored flag";
    ASSERT_TRUE(manager.assetNamed("E"));
    EXPECT_TRUE(manager.assetNamed("E")->isInstalled) << "its file is there";
}

// A catalogue service whose answer the test sets, and that counts its list requests.
class ListService {
public:
    ListService()
    {
        mServer.server().Get(R"(/valt/api//listassets/(.*))", [this](httplib::Request const&, httplib::Response& response) {
            // The count, the status and the body share one lock, so each request is counted
            // together with the answer it gets.
            std::lock_guard<std::mutex> lock(mMutex);
            ++mRequests;
            response.status = mStatus;
            response.set_content(mBody, "application/json");
        });
        mServer.start();
    }
    void answer(int status, std::string const& body)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
        mBody = body;
    }
    int requests() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mRequests;
    }
    std::string base() const { return mServer.url("/valt/api/"); }

private:
    mutable std::mutex mMutex;
    int mStatus = 200;
    std::string mBody;
    int mRequests = 0;
    // Declared last and therefore destroyed first, before the mutex and the answer that its
    // handler uses.
    LocalServer mServer;
};

TEST_F(AssetCatalogueTest, AnErrorStatusOrABodyThatIsNoListIsAFailedCheckAndTheNextOneAsksAgain)
{
    std::string const listing = reply({element("Pack", "1.0", "Pack.zip", 10, 10)});
    // The first two rows fail by their status, even with a usable list in the body. The others
    // arrive with status 200 and fail because no complete list can be read from them; the cut-off
    // one is the first half of a good reply.
    struct Case {
        char const* what;
        int status;
        std::string body;
    } const cases[] = {
        {"a server error that carries a list", 500, listing},
        {"a missing page", 404, "<html>not here</html>"},
        {"a page that is no JSON", 200, "<html>down for maintenance</html>"},
        {"JSON without a result", 200, "{\"error\":\"busy\"}"},
        {"a result without data", 200, "{\"result\":{}}"},
        {"data that is no list", 200, "{\"result\":{\"data\":{}}}"},
        {"a cut-off list", 200, listing.substr(0, listing.size() / 2)},
        {"an empty body", 200, ""},
    };
    ListService service;
    for (Case const& c : cases) {
        // A new folder and manager for each row, so an empty catalogue afterwards is due to this
        // answer.
        OstraTest::TempDir folder;
        JXOAssetManager fresh(folder.path(), "tarrowhunt-free", "ge", "HQ", "1.0", "iphone", "0320x0480");
        ASSERT_TRUE(fresh.setServerURLPreamble(service.base()));
        ListDelegate delegate;
        service.answer(c.status, c.body);
        ASSERT_TRUE(fresh.downloadAssetCatalogFromServer(true, &delegate));
        // Waits for either outcome, so a check that wrongly succeeds is reported by the lines
        // below instead of by a timeout.
        ASSERT_TRUE(pumpUntil([&]() { return delegate.failed + delegate.finished > 0; })) << c.what;
        EXPECT_EQ(1, delegate.failed) << c.what;
        EXPECT_EQ(0, delegate.finished) << c.what;
        EXPECT_FALSE(fresh.assetCatalogDownloaded()) << c.what;
        EXPECT_TRUE(fresh.serverAssetCatalog().empty()) << c.what;
        EXPECT_TRUE(fresh.currentLocalAssetCatalog().empty()) << c.what << ": nothing of it is acted on";
        // For an error status the delegate receives that status as the error code, so the caller
        // can tell 500 from 404. For a bad body only the failure itself is checked.
        if (c.status != 200) {
            EXPECT_EQ(kEasyHTTPErrorDomain, delegate.error.domain) << c.what;
            EXPECT_EQ(c.status, delegate.error.code) << c.what;
        }

        // The failed check is asked again, and a good answer counts.
        service.answer(200, listing);
        // The same delegate is used again. Its failure count stays, and the finish count now goes
        // from 0 to 1.
        ASSERT_TRUE(fresh.downloadAssetCatalogFromServer(true, &delegate));
        ASSERT_TRUE(pumpUntil([&]() { return delegate.finished == 1; })) << c.what;
        EXPECT_TRUE(fresh.assetCatalogDownloaded()) << c.what;
        EXPECT_TRUE(fresh.assetNamed("Pack")) << c.what;
    }
    // Two requests for each of the eight rows, 16 in all: a failed check is not repeated until it
    // is asked for.
    EXPECT_EQ(2 * static_cast<int>(sizeof cases / sizeof cases[0]), service.requests());
}

TEST_F(AssetCatalogueTest, AFailedCheckKeepsWhatTheLastGoodListSaid)
{
    ListService service;
    ASSERT_TRUE(manager.setServerURLPreamble(service.base()));
    ListDelegate delegate;
    service.answer(200, reply({element("Pack", "1.0", "Pack.zip", 10, 10)}));
    ASSERT_TRUE(manager.downloadAssetCatalogFromServer(true, &delegate));
    ASSERT_TRUE(pumpUntil([&]() { return delegate.finished == 1; }));

    // The body is a well-formed list of another asset with a higher version, so only the status
    // can keep it out of the catalogue.
    service.answer(503, reply({element("Other", "9.0", "Other.zip", 10, 10)}));
    ASSERT_TRUE(manager.downloadAssetCatalogFromServer(true, &delegate));
    ASSERT_TRUE(pumpUntil([&]() { return delegate.failed == 1; }));
    ASSERT_EQ(1u, manager.serverAssetCatalog().size());
    EXPECT_EQ("Pack", manager.serverAssetCatalog()[0]->assetName);
    EXPECT_EQ("1.0", manager.latestVersionForAssetNamed("Pack"));
    EXPECT_FALSE(manager.assetNamed("Other"));
    // This reports on the latest check, so it turns false even though the older list is kept.
    EXPECT_FALSE(manager.assetCatalogDownloaded());
}

TEST_F(AssetCatalogueTest, ListedSizesAreReadIn64BitsAndAnUnreadableOneCountsAsMoreThanAnyDeviceHolds)
{
    uint64_t const unreadable = JXOAsset::kUnreadableSize;
    // The rows sit at the limits: 4294967295 and 4294967296 on either side of 32 bits,
    // 18446744073709551615 as the largest 64-bit value, and one more as unreadable. "1000.0" is
    // whole and accepted, 2.5 is not. A number in quotes is text and counts as unreadable, as null
    // does.
    struct Case {
        char const* listed;
        uint64_t size;
    } const cases[] = {
        {"1000", 1000},
        {"4294967295", 4294967295ull},
        {"4294967296", 4294967296ull},
        {"5368709120", 5368709120ull},
        {"18446744073709551615", 18446744073709551615ull},
        {"1000.0", 1000},
        {"0", 0},
        {"-5", unreadable},
        {"2.5", unreadable},
        {"1e300", unreadable},
        {"18446744073709551616", unreadable},
        {"\"1000\"", unreadable},
        {"null", unreadable},
    };
    for (Case const& c : cases) {
        JXOAssetManager fresh(home.path(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
        fresh.setBuildAssetCatalogAfterParsing(true);
        // Put together by hand because `element` takes its sizes as int, while these rows need
        // numbers beyond that range as well as values that are no numbers.
        std::string const body = std::string("{\"result\":{\"data\":[{\"asset\":\"A\",\"assetVersion\":\"1.0\","
                                             "\"assetQuality\":\"HQ\",\"assetType\":\"t\",\"deviceModel\":\"iphone\","
                                             "\"fileName\":\"a.zip\",\"fileSize\":") +
                                 c.listed + ",\"fileSizeUncompressed\":" + c.listed + "}]}}";
        // An unreadable size does not spoil the reply: the record is still listed, with the
        // special size in both fields.
        ASSERT_TRUE(fresh.processAssetListReply(body.data(), body.size())) << c.listed;
        ASSERT_EQ(1u, fresh.serverAssetCatalog().size()) << c.listed;
        EXPECT_EQ(c.size, fresh.serverAssetCatalog()[0]->fileSizeCompressed) << c.listed;
        EXPECT_EQ(c.size, fresh.serverAssetCatalog()[0]->fileSizeUncompressed) << c.listed;
    }

    // A size above 4 GiB survives the local catalogue file.
    JXOAssetPtr big = manager.addAssetNamed("Big", "big.zip", AssetTypeRequired, true, false);
    big->assetVersion = "1.0";
    // 5 GiB here and 6 GiB below. Cut to 32 bits they would come back as 1 GiB and 2 GiB.
    big->fileSizeCompressed = 5368709120ull;
    big->fileSizeUncompressed = 6442450944ull;
    ASSERT_TRUE(manager.saveLocalAssetCatalogStateToFileAtPath(home.file("catalog.plist"), nullptr));
    JXOAssetManager restored(home.path(), "app", "ge", "HQ", "1.0", "iphone", "0320x0480");
    ASSERT_TRUE(restored.restoreLocalAssetCatalogStateFromFileAtPath(home.file("catalog.plist"), nullptr));
    ASSERT_TRUE(restored.assetNamed("Big"));
    EXPECT_EQ(5368709120ull, restored.assetNamed("Big")->fileSizeCompressed);
    EXPECT_EQ(6442450944ull, restored.assetNamed("Big")->fileSizeUncompressed);
    EXPECT_FALSE(JXOAssetManager::isSufficientSpace(UINT64_MAX, unreadable, 10)) << "no sum wraps around";
}

// Sets a file's times to a day before this process started.
void makeOld(std::string const& path)
{
    // 86400 seconds are one day. The two entries are the access and the modification time.
    struct timespec const times[2] = {{std::time(nullptr) - 86400, 0}, {std::time(nullptr) - 86400, 0}};
    // Without following links, so a link given here would have its own times changed and not those
    // of its target.
    ASSERT_EQ(0, ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW)) << path;
}

TEST_F(AssetCatalogueTest, AnEarlierRunsUnfinishedDownloadFilesGoWhenAManagerStartsAndNothingElseDoes)
{
    OstraTest::TempDir folder;
    OstraTest::TempDir outside;
    std::string const valt = folder.path() + "/VALT";
    // The folders must exist, and the files below be in place, before the manager is created, as
    // its constructor does the clearing.
    std::filesystem::create_directories(valt + "/Content/Sounds");
    // A file goes when its name, place and age all fit. A download's or save's temporary lies
    // directly in the home folder and is named with a leading dot, a name and a suffix of eight
    // letters or digits, so ".short" and "Ab3dE6g!" do not match. An unpacking's file may lie
    // deeper under Content and is named ".unzip-", number, "-", number, ".part". Anything that
    // misses one of these stays.
    struct Entry {
        char const* path;
        bool old;
        bool removed;
    } const entries[] = {
        {".Pack.zip.Ab3dE6gH", true, true},                 // a download's temporary
        {".localValtCatalog.plist.0aZ9bY8c", true, true},   // a catalogue save's
        {"Content/Sounds/.unzip-4242-3.part", true, true},  // an unpacking's
        {"Content/.unzip-1-0.part", true, true},
        {".Other.zip.Zz9yY8xX", false, false},              // this run's: still being written
        {"Content/Sounds/.unzip-4242-4.part", false, false},
        {"Content/.Pack.zip.Ab3dE6gH", true, false},        // downloads land in the home folder itself
        {"Pack.zip", true, false},
        {".Pack.zip", true, false},
        {".notes", true, false},
        {".Pack.zip.short", true, false},
        {".Pack.zip.Ab3dE6g!", true, false},
        {"Content/Sounds/.unzip-x-3.part", true, false},
        {"Content/Sounds/unzip-4242-3.part", true, false},
        {"Content/Sounds/line.wav", true, false},
    };
    for (Entry const& entry : entries) {
        std::string const path = folder.write(std::string("VALT/") + entry.path, "partial");
        // The others keep the time of being written just now, which marks them as belonging to
        // this run.
        if (entry.old) {
            makeOld(path);
        }
    }
    // A link inside the folder leads out of it: nothing there is ours.
    makeOld(outside.write(".unzip-7-0.part", "theirs"));
    // Both files outside have matching names and the right age, so they would go if a link to them
    // were followed.
    makeOld(outside.write(".Pack.zip.Ab3dE6gH", "theirs"));
    // A folder link under Content, where the search for unpacking files goes into subfolders.
    ASSERT_EQ(0, ::symlink(outside.path().c_str(), (valt + "/Content/elsewhere").c_str()));
    // A file link whose own name looks like a download's temporary and whose target is old. Both
    // the link and its target have to stay.
    ASSERT_EQ(0, ::symlink((outside.path() + "/.Pack.zip.Ab3dE6gH").c_str(), (valt + "/.Link.zip.Ab3dE6gH").c_str()));

    // Creating the manager is the whole action under test; nothing is called on it.
    JXOAssetManager started(valt, "tarrowhunt-free", "ge", "HQ", "1.0", "iphone", "0320x0480");

    for (Entry const& entry : entries) {
        EXPECT_EQ(!entry.removed, std::filesystem::exists(valt + "/" + entry.path)) << entry.path;
    }
    EXPECT_TRUE(std::filesystem::exists(outside.path() + "/.unzip-7-0.part"));
    EXPECT_TRUE(std::filesystem::exists(outside.path() + "/.Pack.zip.Ab3dE6gH"));
    // Asks about the link itself, since `exists` would follow it and answer for the target.
    EXPECT_TRUE(std::filesystem::is_symlink(valt + "/.Link.zip.Ab3dE6gH"));
}

}  // namespace
