// Shell::DemoRequestAnswers — what the shell answers to the earlier game's
// requests about its high-resolution download while the demo runs (the
// newer game's message forwarder does not exist then).
//
//   27 (is there a connection?)  -> 28 {"IsConnected": 1 or 0}
//   39 (download the set)        -> 42 (finished): no sharper set exists on
//                                   any service of ours, so there is nothing
//                                   to fetch and the notice closes at once.
//
// The connection answer is the one for the downloadable-content service:
// without a configured service the content comes from the local tree, which
// is always there; with one, the network's reachability decides. Without a
// connection the notice takes its failure path (the error sound) and stays.
//
// Every other message is left to the other receivers. Main thread only.
#pragma once

#include "Ostra/Utilities/Message.h"

#include <functional>

namespace Shell {

class DemoRequestAnswers : public Ostra::MessageReceiver {
public:
    static constexpr Ostra::MessageCategory kCategory = 16;
    enum : int { kAskConnection = 27, kConnectionReply = 28, kStartDownload = 39, kDownloadFinished = 42 };

    using Send = std::function<void(Ostra::Message const&)>;

    // `connected` is asked on every request 27; the replies go out through
    // `send` (default: broadcast on the message bus).
    explicit DemoRequestAnswers(std::function<bool()> connected, Send send = Send());

    bool messageRx(Ostra::Message const& message) override;

private:
    std::function<bool()> mConnected;
    Send mSend;
};

}  // namespace Shell
