// The voice-pack manager over packs of a content-tree folder (no network):
// when a catalogue answer fetches, leaves alone or replaces a pack, what a
// refused or stopped download leaves behind, and that an installed pack's
// files are found before the bundle's. The test plays the shell's part for
// the download notifications, as DownloadGlue does.
#include "VoiceAssetManager.h"

#include "services/AssetDownload.h"
#include "services/Digest.h"
#include "services/MainThreadQueue.h"
#include "services/NotificationCenter.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Utilities/Logger.h"
#include "Platform/FileWriter.h"

#include "TestSupport.h"
#include "ZipFixtures.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Shell::VoiceAssetManager;

namespace {

char const* const kService = "https://assets.tarrow.example/valt/api/";
char const* const kLine = "/Tarrow/Audio/Voice/Localized/line.ogg";

typedef std::map<std::string, std::string> Entries;

// One pack's voice files, as the packs carry them.
Entries voices(Entries const& files)
{
    Entries entries;
    for (auto const& file : files) {
        entries["Content/Tarrow/Audio/Voice/Localized/" + file.first] = file.second;
    }
    return entries;
}

struct Listed {
    std::string name;
    std::string version;
    std::string bytes;       // the pack file in the folder
    long long sizeDelta = 0;  // added to the listed size
    std::string digestOf;    // the listed digest is of these bytes when set
};

class ContentRead {
public:
    bool found = false;
    std::string bytes;
    void onRead(void* data)
    {
        auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        found = params->buffer != nullptr;
        bytes.assign(params->buffer ? params->buffer : "", params->buffer ? params->length : 0);
        delete[] params->buffer;
    }
};

std::string readContent(std::string const& path)
{
    ContentRead answer;
    Ostra::FileManager::getInstancePtr()->readFile(path, Ostra::makeCallback(&answer, &ContentRead::onRead),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
    return answer.found ? answer.bytes : "(not found)";
}

// Every entry below `folder` with what a file holds, links as links, sorted.
std::vector<std::string> treeOf(std::string const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::recursive_directory_iterator(folder)) {
        std::string const name = fs::relative(entry.path(), folder).string();
        names.push_back(entry.is_regular_file() ? name + "=" + OstraTest::readWholeFile(entry.path().string()) : name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class VoiceAssetManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::FileManager::resetForTests();
        Services::MainThreadQueue::resetForTests();
        Services::NotificationCenter::resetForTests();
        mValt = mDir.path() + "/Library/VALT";
        mPacks = mDir.path() + "/packs";
        fs::create_directories(mValt);
        fs::create_directories(mPacks);
        // The bundle has a file of the same name: the pack's must win.
        mDir.write(std::string("bundle") + kLine, "bundle line");
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "/bundle", 1);

        mToken = Services::NotificationCenter::addObserver("", [this](Services::Notification const& n) {
            if (n.name.compare(0, 8, "Download") != 0) {
                return;
            }
            mNotices.push_back(n.name);
            if (!mManager) {
                return;
            }
            // What the shell does with a voice pack's notices.
            if (n.name == DownloadSucceededNotification) {
                mManager->finishDownload();
                mManager->saveVALTAssetCatalogToDisk(mValt);
            } else if (n.name == DownloadFailedNotification || n.name == DownloadCancelledNotification) {
                mManager->finishDownload();
                mManager->deleteZipFile();
            } else if (n.name == DownloadProgressUpdateNotification && mStopOnProgress) {
                mManager->stopAllDownloads();
            }
        });
    }

    void TearDown() override
    {
        Services::NotificationCenter::removeObserver(mToken);
        mManager.reset();
        Services::MainThreadQueue::resetForTests();
        Services::NotificationCenter::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    void makeManager()
    {
        mManager.reset();
        mManager.reset(new VoiceAssetManager(mValt, kService));
        mManager->setLocalSource(mPacks);
    }

    // Writes the packs and the catalogue listing them.
    void publish(std::vector<Listed> const& packs)
    {
        std::string elements;
        for (Listed const& pack : packs) {
            mDir.write("packs/" + pack.name + ".zip", pack.bytes);
            std::string const digestOf = pack.digestOf.empty() ? pack.bytes : pack.digestOf;
            std::string const size = std::to_string(static_cast<long long>(pack.bytes.size()) + pack.sizeDelta);
            elements += std::string(elements.empty() ? "" : ",") + "{\"asset\":\"" + pack.name +
                        "\",\"assetVersion\":\"" + pack.version +
                        "\",\"assetQuality\":\"HQ\",\"assetType\":\"vo\",\"deviceModel\":\"iphone\",\"fileName\":\"" +
                        pack.name + ".zip\",\"fileSize\":" + size + ",\"fileSizeUncompressed\":" + size +
                        ",\"language\":\"ge\",\"screenSize\":\"0320x0480\",\"sha256\":\"" +
                        Services::sha256Hex(digestOf.data(), digestOf.size()) + "\"}";
        }
        mDir.write("packs/catalog.json", "{\"result\":{\"data\":[" + elements + "]}}");
    }

    Listed pack(std::string const& name, std::string const& version, Entries const& files)
    {
        Listed listed;
        listed.name = name;
        listed.version = version;
        listed.bytes = zipBytesOf(mDir.path(), voices(files));
        return listed;
    }

    // One catalogue answer for the pack `name`, and whatever it started.
    void answer(std::string const& name)
    {
        mManager->setCurrentAssetName(name);
        mManager->requestVALTAssetCatalog();
        Services::MainThreadQueue::pump();
    }

    std::string voiceFile(std::string const& file) const
    {
        std::string const path = mValt + "/Localized_VO/Content/Tarrow/Audio/Voice/Localized/" + file;
        return fs::exists(path) ? OstraTest::readWholeFile(path) : "(none)";
    }

    std::vector<std::string> homeEntries() const
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::recursive_directory_iterator(mValt + "/Localized_VO")) {
            names.push_back(fs::relative(entry.path(), mValt + "/Localized_VO").string());
        }
        return names;
    }

    OstraTest::TempDir mDir;
    std::string mValt;
    std::string mPacks;
    std::unique_ptr<VoiceAssetManager> mManager;
    std::vector<std::string> mNotices;
    bool mStopOnProgress = false;
    int mToken = 0;
    int mSeverity = 0;
};

TEST_F(VoiceAssetManagerTest, APackFromTheContentTreeIsInstalledAndFoundBeforeTheBundle)
{
    publish({pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}}),
             pack("LocalizedVO-fr", "1", {{"line.ogg", "fr line"}})});
    makeManager();
    EXPECT_EQ("bundle line", readContent(kLine));

    // A first run builds its catalogue from the answer, so one answer fetches.
    answer("LocalizedVO-de");
    EXPECT_EQ((std::vector<std::string>{DownloadStartedNotification, DownloadProgressUpdateNotification,
                                        DownloadSucceededNotification}),
              mNotices);
    EXPECT_EQ("de line", voiceFile("line.ogg"));
    EXPECT_EQ("de line", readContent(kLine));
    EXPECT_FALSE(fs::exists(mValt + "/Localized_VO/LocalizedVO-de.zip")) << "the archive goes once unpacked";
    EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));
    EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-fr"));
    EXPECT_EQ("", mManager->currentAssetName());
    EXPECT_EQ(0, mManager->numBytesForDownload());

    // The saved catalogue is what a later start knows.
    makeManager();
    EXPECT_FALSE(mManager->buildLocalAssetCatalog());
    EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));

    // After a success the name is gone, so deleting the zip touches nothing.
    mManager->deleteZipFile();
    mManager->stopAllDownloads();
    EXPECT_EQ("de line", voiceFile("line.ogg"));
    EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));
}

TEST_F(VoiceAssetManagerTest, ANewLanguageIsListedByOneAnswerAndReplacesTheOldByTheNext)
{
    Listed const de = pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}, {"de_only.ogg", "de"}});
    publish({de});
    makeManager();
    answer("LocalizedVO-de");
    ASSERT_EQ("de line", voiceFile("line.ogg"));
    // A later start restores its catalogue, which does not know the French pack.
    makeManager();
    publish({de, pack("LocalizedVO-fr", "1", {{"line.ogg", "fr line"}})});
    mNotices.clear();

    answer("LocalizedVO-fr");
    EXPECT_TRUE(mNotices.empty()) << "the first answer only lists";
    ASSERT_TRUE(mManager->assetManager()->assetNamed("LocalizedVO-fr"));
    EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-fr"));
    EXPECT_EQ("de line", voiceFile("line.ogg")) << "nothing is deleted before a download";

    answer("LocalizedVO-fr");
    EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
    EXPECT_EQ("fr line", voiceFile("line.ogg"));
    EXPECT_EQ("(none)", voiceFile("de_only.ogg")) << "the previous language's files are gone";
    EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-fr"));
    EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-de"));
}

TEST_F(VoiceAssetManagerTest, AnInstalledPackIsFetchedAgainOnlyWhenANewerVersionIsListed)
{
    publish({pack("LocalizedVO-de", "1", {{"line.ogg", "de v1"}, {"old_only.ogg", "old"}})});
    makeManager();
    answer("LocalizedVO-de");
    ASSERT_EQ("de v1", voiceFile("line.ogg"));
    // A file of ours in the folder shows whether anything was deleted.
    mDir.write("Library/VALT/Localized_VO/Content/Tarrow/Audio/Voice/Localized/marker.ogg", "marker");

    mNotices.clear();
    answer("LocalizedVO-de");
    EXPECT_TRUE(mNotices.empty()) << "installed and current: nothing fetched";
    EXPECT_EQ("marker", voiceFile("marker.ogg")) << "installed and current: nothing deleted";
    // Nothing is under way: the stop at the program's end keeps the pack.
    mManager->stopAllDownloads();
    EXPECT_EQ("marker", voiceFile("marker.ogg"));
    EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));

    // The catalogue still lists the old version beside the new one, and the
    // archive served is the new one's: its size and digest are what the
    // download is checked against and what the saved catalogue keeps.
    Listed const old = pack("LocalizedVO-de", "1", {{"line.ogg", "de v1"}, {"old_only.ogg", "old"}});
    Listed const newer = pack("LocalizedVO-de", "1.1", {{"line.ogg", "de v2"}});
    publish({newer, old});
    mDir.write("packs/LocalizedVO-de.zip", newer.bytes);
    answer("LocalizedVO-de");
    EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
    EXPECT_EQ("de v2", voiceFile("line.ogg"));
    EXPECT_EQ("(none)", voiceFile("old_only.ogg")) << "the outdated files went before the new ones came";
    EXPECT_EQ("(none)", voiceFile("marker.ogg"));
    auto const saved = mManager->assetManager()->assetNamed("LocalizedVO-de");
    EXPECT_EQ("1.1", saved->assetVersion);
    EXPECT_EQ(newer.bytes.size(), saved->fileSizeCompressed);
    EXPECT_EQ(Services::sha256Hex(newer.bytes.data(), newer.bytes.size()), saved->fileSHA256);

    mNotices.clear();
    answer("LocalizedVO-de");
    EXPECT_TRUE(mNotices.empty()) << "the new version is current";
}

// The program's end stops every download. A stop with no download under way
// takes nothing away, whatever the catalogue said of the pack wanted, or if
// it never answered (the service out of reach).
TEST_F(VoiceAssetManagerTest, AStopWithNoDownloadUnderWayKeepsTheInstalledPack)
{
    struct Case {
        char const* what;
        std::function<void()> before;  // the next start's catalogue, up to the stop
    };
    Case const cases[] = {
        {"asked, never answered",
         [this] {
             mManager->setCurrentAssetName("LocalizedVO-de");
             mManager->requestVALTAssetCatalog();
         }},
        {"answered without the pack",
         [this] {
             publish({pack("LocalizedVO-fr", "1", {{"line.ogg", "fr line"}})});
             answer("LocalizedVO-de");
         }},
        {"a new language listed, recorded only", [this] {
             publish({pack("LocalizedVO-fr", "1", {{"line.ogg", "fr line"}})});
             answer("LocalizedVO-fr");
         }},
        {"installed and current", [this] { answer("LocalizedVO-de"); }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mValt);
        fs::create_directories(mValt);
        publish({pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}})});
        makeManager();
        answer("LocalizedVO-de");
        ASSERT_EQ("de line", voiceFile("line.ogg"));

        makeManager();  // the next start
        mNotices.clear();
        c.before();
        mManager->stopAllDownloads();
        Services::MainThreadQueue::pump();
        EXPECT_TRUE(mNotices.empty()) << "nothing was fetched";
        EXPECT_EQ("de line", voiceFile("line.ogg"));
        EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));
    }
}

// A run killed while a pack unpacked left a part of its voices and its
// archive, and no catalogue that marks it installed: the next start removes
// both, so the language is not mapped to a few voices, and the next answer
// fetches the pack whole. Whether the run had saved a catalogue before (a
// language switch saves one) or never had one, it goes the same way; an
// installed pack stays as it is.
TEST_F(VoiceAssetManagerTest, APackAKillCutShortIsRemovedAtTheNextStartAndFetchedWhole)
{
    Listed const de = pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}, {"two.ogg", "de two"}});
    struct Case {
        char const* what;
        bool savedCatalogue;
    } const cases[] = {{"first pack, no catalogue saved yet", false},
                       {"an outdated pack being replaced, its catalogue saved", true}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        mManager.reset();
        fs::remove_all(mValt);
        fs::create_directories(mValt);
        publish({de});
        if (c.savedCatalogue) {
            makeManager();
            answer("LocalizedVO-de");
            ASSERT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));
            // What an answer that finds a newer version does before its download.
            mManager->deletePreviousLanguageVO();
            ASSERT_TRUE(fs::exists(mValt + "/VOLocalValtCatalog.plist"));
        }
        mManager.reset();
        // The kill: one of the pack's voices unpacked, its archive beside them.
        mDir.write("Library/VALT/Localized_VO/Content/Tarrow/Audio/Voice/Localized/line.ogg", "de line");
        mDir.write("Library/VALT/Localized_VO/LocalizedVO-de.zip", de.bytes);

        makeManager();
        EXPECT_EQ("(none)", voiceFile("line.ogg"));
        EXPECT_FALSE(fs::exists(mValt + "/Localized_VO/LocalizedVO-de.zip"));
        EXPECT_EQ("bundle line", readContent(kLine));
        EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-de"));

        mNotices.clear();
        answer("LocalizedVO-de");
        ASSERT_FALSE(mNotices.empty()) << "the next answer fetches the pack";
        EXPECT_EQ(DownloadSucceededNotification, mNotices.back());
        EXPECT_EQ("de line", voiceFile("line.ogg"));
        EXPECT_EQ("de two", voiceFile("two.ogg"));
        EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));

        makeManager();
        EXPECT_EQ("de two", voiceFile("two.ogg")) << "an installed pack is kept at start";
        EXPECT_TRUE(mManager->isPackInstalled("LocalizedVO-de"));
    }
}

TEST_F(VoiceAssetManagerTest, ARefusedOrStoppedDownloadLeavesNoArchiveAndNoVoices)
{
    enum Stop { Never, BeforeTheCopy, DuringTheCopy };
    struct Case {
        char const* what;
        std::function<void(Listed&)> spoil;
        Stop stop;
        char const* lastNotice;  // "" when none
    };
    std::string const otherBytes = "other bytes";
    std::string const scratch = mDir.path();
    Case const cases[] = {
        {"listed size differs", [](Listed& p) { p.sizeDelta = 1; }, Never, DownloadFailedNotification},
        {"listed digest differs", [&](Listed& p) { p.digestOf = otherBytes; }, Never, DownloadFailedNotification},
        {"not a zip", [](Listed& p) { p.bytes = "not a zip at all"; }, Never, DownloadFailedNotification},
        {"an entry leaves the folder",
         [&](Listed& p) { p.bytes = zipBytesOf(scratch, {{"../../escaped.ogg", "x"}, {"Tarrow/a.ogg", "a"}}); }, Never,
         DownloadFailedNotification},
        {"stopped before the copy", [](Listed&) {}, BeforeTheCopy, ""},
        {"stopped during the copy", [](Listed&) {}, DuringTheCopy, DownloadCancelledNotification},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mValt);
        fs::create_directories(mValt);
        Listed de = pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}});
        Listed fr = pack("LocalizedVO-fr", "1", {{"line.ogg", "fr line"}});
        publish({de, fr});
        makeManager();
        answer("LocalizedVO-de");
        ASSERT_EQ("de line", voiceFile("line.ogg"));

        // The spoiled listing is of a version not listed before: the sizes a
        // version was first listed with are the ones it keeps.
        fr.version = "2";
        c.spoil(fr);
        publish({de, fr});
        mNotices.clear();
        mStopOnProgress = c.stop == DuringTheCopy;
        if (c.stop == BeforeTheCopy) {
            // The answer queues the copy; the stop comes before it runs.
            answer("");
            mManager->setCurrentAssetName("LocalizedVO-fr");
            mManager->assetManagerServerListDidFinishLoading();
            mManager->stopAllDownloads();
            Services::MainThreadQueue::pump();
        } else {
            answer("LocalizedVO-fr");
        }
        mStopOnProgress = false;

        EXPECT_EQ(c.lastNotice, mNotices.empty() ? std::string() : mNotices.back());
        EXPECT_EQ(std::vector<std::string>(), homeEntries()) << "no archive, no temporary, no Content";
        EXPECT_FALSE(fs::exists(mValt + "/escaped.ogg"));
        EXPECT_FALSE(fs::exists(mDir.path() + "/Library/escaped.ogg"));
        EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-fr"));
        EXPECT_FALSE(mManager->isPackInstalled("LocalizedVO-de"));
        EXPECT_EQ("bundle line", readContent(kLine));
    }
}

// A link planted at the voice folder or at VALT inside the user's folder:
// no pack is fetched, unpacked or removed where it points, and an earlier
// tree there (someone's own files) stays whole.
TEST_F(VoiceAssetManagerTest, ALinkedVoiceFolderIsRefusedAndWhereItPointsStaysWhole)
{
    struct RootReset {
        ~RootReset() { Platform::setTrustedWriteRoot(""); }
    } reset;
    Platform::setTrustedWriteRoot(mDir.path() + "/Library");
    struct Case {
        char const* link;       // below the user's folder
        char const* keptBelow;  // the precious file, below the link's target
    } const cases[] = {
        {"VALT/Localized_VO", "Content/keep/file"},
        {"VALT", "Localized_VO/Content/keep/file"},
    };
    publish({pack("LocalizedVO-de", "1", {{"line.ogg", "de line"}})});
    for (Case const& c : cases) {
        SCOPED_TRACE(c.link);
        OstraTest::TempDir outside;
        std::string const kept = outside.write(c.keptBelow, "precious");
        std::vector<std::string> const before = treeOf(outside.path());
        std::string const link = mDir.path() + "/Library/" + c.link;
        fs::remove_all(mValt);
        fs::create_directories(fs::path(link).parent_path());
        fs::create_symlink(outside.path(), link);

        makeManager();
        EXPECT_EQ(nullptr, mManager->assetManager());
        answer("LocalizedVO-de");
        answer("LocalizedVO-de");
        mManager->deletePreviousLanguageVO();
        mManager->stopAllDownloads();
        mManager.reset();

        EXPECT_EQ("precious", OstraTest::readWholeFile(kept));
        EXPECT_EQ(before, treeOf(outside.path()));
        fs::remove(link);
    }
}

TEST_F(VoiceAssetManagerTest, WithoutACatalogueInTheContentTreeNothingHappens)
{
    makeManager();
    answer("LocalizedVO-de");
    EXPECT_TRUE(mNotices.empty());
    EXPECT_EQ(std::vector<std::string>(), homeEntries());
    EXPECT_EQ("bundle line", readContent(kLine));
}

}  // namespace
