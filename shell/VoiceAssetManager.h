// Shell::VoiceAssetManager — the voice packs: one catalogue client
// ("tarrowhunt-vo") over VALT/Localized_VO that asks for the catalogue,
// fetches the current language's pack when it is missing or outdated, keeps
// the local catalogue of what is installed (VALT/VOLocalValtCatalog.plist),
// deletes the previous language's voices before a new pack comes in and
// cleans up after a stopped or failed download.
//
// A pack's voice files end up in VALT/Localized_VO/Content, which the file
// manager's standard handler searches before the bundle (added here, at
// creation), so once the shell maps the language's voice folder to
// "Localized" the sound manager finds the pack's files in place of the
// built-in ones.
//
// A pack goes: not listed -> listed in the local catalogue (a catalogue answer
// that finds no entry of that name only records it) -> downloading (a later
// answer, the previous language's Content deleted first) -> installed
// (saveVALTAssetCatalogToDisk) -> outdated when a newer version is listed.
// An answer that finds the pack installed and current changes nothing. Only
// a download under way (from its kick-off, which took the previous voices
// away, to its end) is cleaned up by a stop (the program's end stops them
// all): a pack that no download replaced stays whether or not the catalogue
// ever answered.
//
// Two sources, one flow, one pack format: an archive whose files sit under
// "Content/" (e.g. "Content/Tarrow/Audio/VO/Localized/x.wav"), unpacked into
// the home folder. With a service, the list and the pack come from it (the
// client's download checks size and SHA-256 and unpacks). Without one
// (setLocalSource), the list is the content tree's "catalog.json" (the
// service's list reply, read by the same client) and the pack is the file it
// names beside it: copied into the home folder through the same size and
// SHA-256 check as a download (Services::CheckedCopy) and unpacked by the
// project's zip extractor, inside that folder only. Both answer on a later pump and post the same five
// download notifications, with "isVoiceOverAsset" = "YES" in their user info;
// the shell (DownloadGlue) turns them into the download notice and calls
// finishDownload / saveVALTAssetCatalogToDisk / deleteZipFile.
//
// Ownership: owns its client (cancelled and waited for on destruction) and
// nothing else. Main thread only: list answers and copies arrive through
// Services::MainThreadQueue::pump().
#pragma once

#include "services/AssetManager.h"

#include <atomic>
#include <memory>
#include <string>

namespace Shell {

class VoiceAssetManager : public JXOAssetManagerDelegateProtocol {
public:
    static char const* const kVoiceFolder;      // "Localized_VO", inside VALT
    static char const* const kContentFolder;    // "Content", inside the voice folder
    static char const* const kAssetPrefix;      // "LocalizedVO-", then the language's ISO code
    static char const* const kCatalogFile;      // "VOLocalValtCatalog.plist", inside VALT
    static char const* const kVoiceAssetKey;    // "isVoiceOverAsset"
    static char const* const kLocalListFile;    // "catalog.json", inside the local source

    // The client over `valtPath`/Localized_VO (made when missing; when it
    // cannot be, or it or VALT is a link inside the user's folder, logged,
    // and the object has no client: every call does nothing), talking to
    // `serviceURL`. Adds the pack folder to the file
    // search and restores the saved local catalogue. What an earlier run left
    // of an install it did not finish (a Content folder that no installed
    // entry vouches for, a pack's archive) is removed, so the next answer
    // fetches that pack whole.
    VoiceAssetManager(std::string const& valtPath, std::string const& serviceURL);
    ~VoiceAssetManager() override;
    VoiceAssetManager(VoiceAssetManager const&) = delete;
    VoiceAssetManager& operator=(VoiceAssetManager const&) = delete;

    // Makes `folder` (of the content tree; empty: none) the source of the
    // list and the packs instead of the service. It needs no network.
    void setLocalSource(std::string const& folder) { mLocalSource = folder; }
    std::string const& localSource() const { return mLocalSource; }

    void setCurrentAssetName(std::string const& name) { mCurrentAssetName = name; }
    std::string const& currentAssetName() const { return mCurrentAssetName; }
    // Stored only.
    void setReachabilityStatus(int status) { mReachabilityStatus = status; }

    // Over Wi-Fi (or from the local source): asks for the catalogue, whose
    // answer arrives at assetManagerServerListDidFinishLoading.
    void requestVALTAssetCatalog();
    void assetManagerServerListDidFinishLoading() override;
    // Logged only: the next ask for the pack asks for the list again.
    void assetManagerServerListDidFailWithError(JXOError const& error) override;

    // With a current name: numBytesForDownload = its listed compressed size.
    void reAssignNumOfBytes();
    void suspendDownloadQueue();
    void resumeDownloadQueue();
    // With a current name: removes its zip from the voice folder, then
    // deletePreviousLanguageVO. Without one: nothing.
    void deleteZipFile();
    // Stops the client's downloads (and a pending copy),
    // then, when a download was under way, deleteZipFile.
    void stopAllDownloads();
    // A download's end, whichever way it went.
    void finishDownload()
    {
        mNumBytesForDownload = 0;
        mDownloadUnderWay = false;
    }
    // Marks the current pack installed in its listed version, forgets the
    // current name and saves the local catalogue into `folder`.
    void saveVALTAssetCatalogToDisk(std::string const& folder);
    // Removes the voice folder's Content (the installed pack; a link on its
    // way from the user's folder is refused and logged, never followed),
    // marks every installed entry not installed and saves the local catalogue.
    void deletePreviousLanguageVO();

    // Whether the local catalogue holds `name` as installed.
    bool isPackInstalled(std::string const& name) const;

    int numBytesForDownload() const { return mNumBytesForDownload; }
    JXOAssetManager* assetManager() { return mAssetManager.get(); }
    JXOAssetManager const* assetManager() const { return mAssetManager.get(); }
    bool shouldRequestVALTCatalog() const { return mShouldRequestVALTCatalog.load(); }
    void setShouldRequestVALTCatalog(bool value) { mShouldRequestVALTCatalog.store(value); }
    bool buildLocalAssetCatalog() const { return mBuildLocalAssetCatalog.load(); }
    std::string const& localCatalogSavePath() const { return mLocalCatalogSavePath; }
    std::string const& homePath() const { return mHome; }
    std::string contentPath() const;

private:
    void _download(JXOAssetPtr const& listed, std::string const& version);
    void _readLocalList();
    void _copyLocalPack(unsigned request, JXOAssetPtr listed, Ostra::PropertyList info);
    void _saveLocalCatalog(std::string const& path);
    void _removeLeftArchives();
    void _removeUnfinishedPack();

    std::string mValt;
    std::string mHome;
    std::unique_ptr<JXOAssetManager> mAssetManager;
    std::string mCurrentAssetName;
    std::string mLocalCatalogSavePath;
    std::string mLocalSource;
    std::atomic<bool> mShouldRequestVALTCatalog;
    std::atomic<bool> mBuildLocalAssetCatalog;
    int mReachabilityStatus;
    int mNumBytesForDownload;
    unsigned mLocalRequest;        // counts local lists and copies; a stop moves it on
    bool mDownloadUnderWay = false;  // from a download's kick-off to finishDownload
    std::shared_ptr<bool> mAlive;  // queued local work holds it weakly
};

}  // namespace Shell
