#include "DemoRequestAnswers.h"

#include <utility>

namespace Shell {

DemoRequestAnswers::DemoRequestAnswers(std::function<bool()> connected, Send send)
    : Ostra::MessageReceiver(kCategory), mConnected(std::move(connected)), mSend(std::move(send))
{
    if (!mSend) {
        mSend = [](Ostra::Message const& reply) { Ostra::BroadcastManager::getInstancePtr()->messageTx(reply); };
    }
}

bool DemoRequestAnswers::messageRx(Ostra::Message const& message)
{
    if (message.mCategory != kCategory) {
        return false;
    }
    switch (message.mID) {
    case kAskConnection: {
        Ostra::Message reply(kCategory, kConnectionReply);
        reply.mProperties.setValueForKey("IsConnected", Ostra::Property(mConnected && mConnected() ? 1 : 0));
        mSend(reply);
        return true;
    }
    case kStartDownload:
        mSend(Ostra::Message(kCategory, kDownloadFinished));
        return true;
    default:
        return false;
    }
}

}  // namespace Shell
