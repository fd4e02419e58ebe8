// Shell::DemoRequestAnswers — what the shell answers to the earlier game's
// requests while the demo runs (the newer game's message forwarder does not
// exist then). Category 16, the earlier game's numbers:
//
//   3 {"extension", "dir"}  -> 4 {"count", "0".."n-1"}: the level browser's
//                              folder listing (below)
//   27 (a connection?)      -> 28 {"IsConnected": 1 or 0}
//   39 (download the set)   -> 42 (finished): no sharper set exists on any
//                              service of ours, so there is nothing to fetch
//                              and the notice closes at once.
//   50 (short-message sheet?) -> 51 {"isAvailable"}, not consumed
//   56 {"message", "capture_screen"}: the short-message share, not consumed
//   57 (social network?)    -> 58 {"isAvailable"}, not consumed
//   61 (logged in?)         -> 60 {"isLoggedIn"}
//   63 {"message", "capture_screen"}: the social-network post, not consumed
//
// The connection answer is the one for the downloadable-content service:
// without a configured service the content comes from the local tree, which
// is always there; with one, the network's reachability decides. Without a
// connection the notice takes its failure path (the error sound) and stays.
//
// Sharing goes where the newer game's requests of the same meaning go, through
// the same functions (GameMessageForwarder.h): availability from the
// controller's short-message sheet flag and the services' social network; the
// share presents the sheet with the frame captured; the post opens the
// social network's feed dialog, which names its picture by address, so the
// frame the earlier game asks to capture is not attached (logged at debug
// level). A share or post that cannot happen is logged at debug level too.
//
// Listing: "dir" names a folder of the earlier game's content as
// "/Content/<folder>" (the level browser asks for "/Content/Levels/..."). The
// content is the demo archive the bridge mounts, whose source serves a
// content path from the entry of that name or from the entry under the base
// path ("Content/"); the listing is the union of both places. Its names are
// the files ending in "." + "extension" and the sub-folders whose names hold
// no dot, hidden ones left out, one entry per name, sorted. A "dir" outside
// the content (not under "Content", "..", a backslash) lists nothing (logged);
// a missing archive or folder lists nothing.
//
// Every other message is left to the other receivers. Main thread only; the
// controller owns this object and outlives it.
#pragma once

#include "Ostra/Utilities/Message.h"

#include <functional>
#include <string>
#include <vector>

namespace Shell {

class TarrowGameViewController;

class DemoRequestAnswers : public Ostra::MessageReceiver {
public:
    static constexpr Ostra::MessageCategory kCategory = 16;
    enum : int {
        kListFolder = 3,
        kFolderListing = 4,
        kAskConnection = 27,
        kConnectionReply = 28,
        kStartDownload = 39,
        kDownloadFinished = 42,
        kAskShortMessageSheet = 50,
        kShortMessageSheetReply = 51,
        kShareOnShortMessageSheet = 56,
        kAskSocialNetwork = 57,
        kSocialNetworkReply = 58,
        kLoginReply = 60,
        kAskLogin = 61,
        kPostToSocialNetwork = 63,
    };
    // The earlier game's title, the name of its posts.
    static char const* const kTitleText;

    using Send = std::function<void(Ostra::Message const&)>;

    // `connected` is asked on every request 27; `archivePath` is the demo
    // archive the bridge mounts (read on every listing request); the replies
    // go out through `send` (default: broadcast on the message bus).
    DemoRequestAnswers(TarrowGameViewController& controller, std::function<bool()> connected,
                       std::string archivePath, Send send = Send());

    bool messageRx(Ostra::Message const& message) override;

    // The names of content folder `folder` ("Levels/caverns"; "" the content
    // root) as the archive at `archivePath` serves it with `basePath`
    // ("Content/"), by the rules at the top of this file.
    static std::vector<std::string> listArchiveFolder(std::string const& archivePath, std::string const& basePath,
                                                      std::string const& folder, std::string const& extension);

private:
    bool _listFolder(Ostra::PropertyList const& request);
    void _reply(int id, char const* key, bool value);

    TarrowGameViewController& mController;
    std::function<bool()> mConnected;
    std::string mArchivePath;
    Send mSend;
};

}  // namespace Shell
