/*
 * Receives the demo's category 16 requests from the message bus and answers them from the
 * controller, its services and the demo archive. messageRx picks the case by message id, and its
 * return value decides whether other receivers still see the request. Replies leave through mSend,
 * so a caller can catch them instead of broadcasting. Folder listings take a longer path: the
 * requested folder is checked and cut down to a name inside the archive, then the archive's
 * entries are filtered and packed into the reply.
 */
#include "DemoRequestAnswers.h"

#include "GameMessageForwarder.h"
#include "GameViewController.h"
#include "ShellServices.h"

#include "earlier_game/bridge/DeruzEzuvManager.h"

#include "Ostra/IO/ZipArchiveReader.h"
#include "Ostra/Utilities/Logger.h"

#include <set>
#include <utility>

namespace Shell {

namespace {

char const* const kLogTag = "DemoRequestAnswers";
// The first segment of a "dir": the earlier game's content.
std::string const kContent = "Content";

}  // namespace

char const* const DemoRequestAnswers::kTitleText = "KESSEL_TITLE";

DemoRequestAnswers::DemoRequestAnswers(TarrowGameViewController& controller, std::function<bool()> connected,
                                       std::string archivePath, Send send)
    : Ostra::MessageReceiver(kCategory),
      mController(controller),
      mConnected(std::move(connected)),
      mArchivePath(std::move(archivePath)),
      mSend(std::move(send))
{
    // An empty function is replaced here, so the rest of the class can call mSend without checking
    // it.
    if (!mSend) {
        mSend = [](Ostra::Message const& reply) { Ostra::BroadcastManager::getInstancePtr()->messageTx(reply); };
    }
}

// The bool travels as the integer 1 or 0 under `key`, in the same category as the request.
void DemoRequestAnswers::_reply(int id, char const* key, bool value)
{
    Ostra::Message reply(kCategory, id);
    reply.mProperties.setValueForKey(key, Ostra::Property(value ? 1 : 0));
    mSend(reply);
}

// Returning true consumes the message; false leaves it to the other receivers, even when a reply
// has already been sent.
bool DemoRequestAnswers::messageRx(Ostra::Message const& message)
{
    if (message.mCategory != kCategory) {
        return false;
    }
    Ostra::PropertyList const& p = message.mProperties;
    switch (message.mID) {
    case kListFolder:
        return _listFolder(p);
    case kAskConnection:
        // The test before the call matters: calling an empty std::function throws. Without a
        // function the answer is 0.
        _reply(kConnectionReply, "IsConnected", mConnected && mConnected());
        return true;
    case kStartDownload:
        mSend(Ostra::Message(kCategory, kDownloadFinished));
        return true;

    // Answered as the newer game's forwarder answers the same questions, and,
    // like those, left to the other receivers as well.
    case kAskShortMessageSheet:
        _reply(kShortMessageSheetReply, "isAvailable", mController.twitterAvailable);
        return false;
    case kAskSocialNetwork:
        _reply(kSocialNetworkReply, "isAvailable", mController.services()->facebookAvailable());
        return false;
    case kAskLogin:
        _reply(kLoginReply, "isLoggedIn", mController.services()->isFacebookLoggedIn());
        // Consumed, unlike the two availability questions above.
        return true;

    case kShareOnShortMessageSheet:
        // The outcome is only logged; the demo gets no reply and the message is passed on either
        // way.
        if (!shareOnShortMessageSheet(mController, p)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                                  "share not presented: no short-message sheet here, or no message\n");
        }
        return false;
    case kPostToSocialNetwork:
        // Asking for the screen image does not stop the post; it goes ahead without the image.
        if (p.intForKey("capture_screen", 0) != 0) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                                  "post without the screen image: the feed dialog takes a picture address only\n");
        }
        if (!openSocialFeed(mController, p, kTitleText)) {
            Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_DEBUG,
                                  "nothing posted: nobody is logged in to the social network, or no message\n");
        }
        return false;

    default:
        return false;
    }
}

bool DemoRequestAnswers::_listFolder(Ostra::PropertyList const& request)
{
    // A request that lacks either key is consumed without a reply. A folder that is refused below
    // does get one, with an empty list.
    if (!request.keyExists("extension") || !request.keyExists("dir")) {
        return true;
    }
    std::string const dir = request["dir"].asString();
    std::vector<std::string> names;
    std::string relative;
    if (!contentTreeFolder(dir, relative)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_ERROR, "ERROR - %s is outside the earlier game's content\n",
                              dir.c_str());
    } else {
        // Drops "Content" and the slash after it, 8 characters: "Content/Levels/caverns" becomes
        // "Levels/caverns". Plain "Content" has no slash to skip and is handled first, as the
        // root.
        std::string const folder = relative == kContent ? std::string() : relative.substr(kContent.size() + 1);
        names = listArchiveFolder(mArchivePath, Kessel::DeruzEzuvManager::kArchiveBasePath, folder,
                                  request["extension"].asString());
    }
    Ostra::Message reply(kCategory, kFolderListing);
    reply.mProperties = fileListReply(names);
    mSend(reply);
    return true;
}

std::vector<std::string> DemoRequestAnswers::listArchiveFolder(std::string const& archivePath,
                                                               std::string const& basePath,
                                                               std::string const& folder, std::string const& extension)
{
    // The closing slash keeps "Levels" from also matching entries of a folder such as "Levels2".
    // The root gets an empty prefix, which every entry matches.
    std::string const inFolder = folder.empty() ? std::string() : folder + "/";
    // The archive source finds a content path as an entry of that name and
    // then as one under its base path.
    std::string const prefixes[] = {inFolder, basePath + inFolder};
    // A set, because a sub-folder turns up once for each entry below it and the same name may
    // exist under both prefixes. It also supplies the sorted order.
    std::set<std::string> names;
    Ostra::ZipArchiveReader const archive(archivePath);
    for (std::string const& entry : archive.getFilenames()) {
        for (std::string const& prefix : prefixes) {
            // An entry no longer than the prefix is skipped, which drops the folder's own entry,
            // such as "Levels/".
            if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) {
                continue;
            }
            std::string const rest = entry.substr(prefix.size());
            size_t const slash = rest.find('/');
            // For entry "Levels/caverns/a.xml" and prefix "Levels/", the rest is "caverns/a.xml"
            // and the name "caverns", a sub-folder. Without a slash, npos makes substr take the
            // whole rest, a file directly in the folder.
            std::string const name = rest.substr(0, slash);
            if (name.empty() || name[0] == '.') {
                continue;
            }
            size_t const dot = name.rfind('.');
            bool const isFolder = slash != std::string::npos;
            // Files are judged by the text after their last dot, compared case-sensitively, so
            // `extension` comes without a dot: "one.two.xml" matches "xml". The name is returned
            // with its extension.
            if (isFolder ? dot == std::string::npos : (dot != std::string::npos && name.substr(dot + 1) == extension)) {
                names.insert(name);
            }
        }
    }
    return std::vector<std::string>(names.begin(), names.end());
}

}  // namespace Shell
