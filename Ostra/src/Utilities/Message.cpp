#include "Ostra/Utilities/Message.h"

#include "Ostra/Utilities/Logger.h"

#include <algorithm>

namespace Ostra {

Message::Message(MessageCategory category, int id) : mCategory(category), mID(id) {}

Message::~Message() {}

MessageReceiver::MessageReceiver(MessageCategory mask) : mCategoryMask(mask)
{
    BroadcastManager::getInstancePtr()->_addReceiver(this);
}

MessageReceiver::~MessageReceiver()
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "MessageReceiver::~MessageReceiver()\n");
    BroadcastManager::getInstancePtr()->_removeReceiver(this);
}

bool MessageReceiver::messageRx(Message const&)
{
    return false;
}

BroadcastManager::BroadcastManager() : mNextSerial(1)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "BroadcastManager::BroadcastManager()\n");
}

BroadcastManager* BroadcastManager::getInstancePtr()
{
    // Deliberately leaked: receivers destroyed during static destruction still
    // need somewhere to unregister from.
    static BroadcastManager* const sInstance = new BroadcastManager();
    return sInstance;
}

void BroadcastManager::_addReceiver(MessageReceiver* receiver)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "BroadcastManager::_addReceiver( %p ) count %d\n",
                   static_cast<void*>(receiver), static_cast<int>(mReceivers.size()));
    mReceivers.push_back(Registration{receiver, mNextSerial++});
}

void BroadcastManager::_removeReceiver(MessageReceiver* receiver)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "BroadcastManager::_removeReceiver( %p )...",
                   static_cast<void*>(receiver));
    auto it = std::find_if(mReceivers.begin(), mReceivers.end(),
                           [receiver](Registration const& r) { return r.receiver == receiver; });
    if (it == mReceivers.end()) {
        Logger::printf("Ostra", Logger::SV_FATAL, "not found!  new count %d\n",
                       static_cast<int>(mReceivers.size()));
        return;
    }
    mReceivers.erase(it);
    Logger::printf("Ostra", Logger::SV_DEBUG, "found.  new count %d\n", static_cast<int>(mReceivers.size()));
}

bool BroadcastManager::_isRegistered(Registration const& registration) const
{
    // Serials rise along the list (appends only, removals keep order).
    auto it = std::lower_bound(
        mReceivers.begin(), mReceivers.end(), registration.serial,
        [](Registration const& r, uint64_t serial) { return r.serial < serial; });
    return it != mReceivers.end() && it->serial == registration.serial &&
           it->receiver == registration.receiver;
}

void BroadcastManager::messageTx(Message const& message)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "BroadcastManager::messageTx( cat:%d, id:%d )...\n",
                   static_cast<int>(message.mCategory), message.mID);

    // Walk a snapshot: a messageRx may construct or destroy receivers (itself
    // included) or send messages of its own, any of which changes mReceivers.
    // A snapshotted receiver is touched only after checking it is still
    // registered under the same serial.
    std::vector<Registration> const snapshot = mReceivers;
    for (Registration const& registration : snapshot) {
        if (!_isRegistered(registration)) {
            continue;
        }
        MessageReceiver* receiver = registration.receiver;
        if ((receiver->mCategoryMask & message.mCategory) == 0) {
            continue;
        }
        if (receiver->messageRx(message)) {
            return;
        }
    }
}

}  // namespace Ostra
