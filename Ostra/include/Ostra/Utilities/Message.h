// Ostra::Message, Ostra::MessageReceiver and Ostra::BroadcastManager — the
// process-wide, synchronous message bus.
//
// Any object derived from MessageReceiver registers itself with the singleton
// BroadcastManager when it is constructed and unregisters when it is destroyed.
// BroadcastManager::messageTx hands a Message to the registered receivers whose
// category mask overlaps the message's category, in registration order, until
// one of them returns true from messageRx. Delivery happens inside the call;
// nothing is queued and the sender does not learn whether anyone handled it.
//
// The broadcaster does not own its receivers; each receiver's lifetime is its
// owner's business. Main thread only, nothing is locked: send messages from the
// thread that constructs and destroys receivers.
//
// Changes to the list during a delivery (a messageRx that constructs or destroys
// receivers, or sends a message of its own) are safe, and follow one rule:
//   a delivery reaches only the receivers that were registered when it started
//   and are still registered when their turn comes.
// So a receiver constructed during a delivery first hears the next message; a
// receiver destroyed during a delivery (even the one being called, and even if
// a new receiver is then constructed at the same address) is never called
// again. A nested messageTx runs its own complete delivery under the same rule
// before the outer one carries on; handling it does not stop the outer one.
#pragma once

#include "Ostra/Utilities/PropertyList.h"

#include <cstdint>
#include <vector>

namespace Ostra {

// A bit mask of message kinds. Every message of the program goes out as 16 and
// ordinary receivers listen to 16; forwarders to the platform side listen to 63
// (the six low bits) and so see everything.
typedef uint32_t MessageCategory;

class Message {
public:
    // A message with an empty payload; senders (or subclass constructors) fill it.
    Message(MessageCategory category, int id);
    virtual ~Message();

    MessageCategory mCategory;  // which receivers may see it
    int mID;                    // its meaning; the numbering is the sender's
    PropertyList mProperties;   // the payload
};

class MessageReceiver {
public:
    // Registers this receiver at the end of the broadcaster's list (creating the
    // broadcaster on first use).
    explicit MessageReceiver(MessageCategory mask);
    // Unregisters; from here on no delivery, running or future, calls it.
    virtual ~MessageReceiver();

    // A registration belongs to one object: copies would share it.
    MessageReceiver(MessageReceiver const&) = delete;
    MessageReceiver& operator=(MessageReceiver const&) = delete;

    // Called for each message whose category overlaps mCategoryMask. Return
    // true to mark it handled and stop its delivery. The base returns false.
    virtual bool messageRx(Message const& message);

    MessageCategory mCategoryMask;  // the categories this receiver wants
};

class BroadcastManager {
public:
    // The singleton, created with an empty list on first use and never destroyed
    // (receivers with static storage may still unregister at exit).
    static BroadcastManager* getInstancePtr();

    // Delivers `message` synchronously as described at the top of this file.
    void messageTx(Message const& message);

    // Called by MessageReceiver's constructor: appends `receiver` to the list.
    void _addReceiver(MessageReceiver* receiver);
    // Called by MessageReceiver's destructor: removes `receiver`, keeping the
    // order of the rest. An unregistered receiver is logged (fatal severity)
    // and otherwise ignored.
    void _removeReceiver(MessageReceiver* receiver);

    BroadcastManager(BroadcastManager const&) = delete;
    BroadcastManager& operator=(BroadcastManager const&) = delete;

private:
    // Each registration gets a serial number that is never reused, so a
    // delivery can tell a receiver it snapshotted from a later one that
    // happens to live at the same address. Serials rise along the list.
    struct Registration {
        MessageReceiver* receiver;
        uint64_t serial;
    };

    BroadcastManager();

    bool _isRegistered(Registration const& registration) const;

    std::vector<Registration> mReceivers;  // registration order, non-owning
    uint64_t mNextSerial;
};

}  // namespace Ostra
