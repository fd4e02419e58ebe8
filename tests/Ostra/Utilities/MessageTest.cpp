#include "Ostra/Utilities/Message.h"

#include "Ostra/Utilities/Logger.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

using Ostra::BroadcastManager;
using Ostra::Logger;
using Ostra::Message;
using Ostra::MessageCategory;
using Ostra::MessageReceiver;
using OstraTest::captureStderr;

namespace {

typedef std::vector<std::string> Journal;

// Writes "name:id" to a shared journal for each message it is given, then runs
// an optional hook whose result is the handled flag.
class Recorder : public MessageReceiver {
public:
    typedef std::function<bool(Message const&)> Hook;

    Recorder(Journal& journal, std::string name, MessageCategory mask, Hook hook = Hook())
        : MessageReceiver(mask), mJournal(journal), mName(std::move(name)), mHook(std::move(hook))
    {
    }

    bool messageRx(Message const& message) override
    {
        mJournal.push_back(mName + ":" + std::to_string(message.mID));
        // The hook may destroy this receiver, so it runs from a copy and nothing
        // of *this is touched after it.
        Hook hook = mHook;
        return hook ? hook(message) : false;
    }

    void setHook(Hook hook) { mHook = std::move(hook); }

private:
    Journal& mJournal;
    std::string mName;
    Hook mHook;
};

void send(MessageCategory category, int id)
{
    BroadcastManager::getInstancePtr()->messageTx(Message(category, id));
}

// How the log prints a receiver's address.
std::string pointerText(MessageReceiver const* receiver)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%p", static_cast<void const*>(receiver));
    return buffer;
}

// Keeps the bus's debug chatter out of the test output unless a test asks for
// it, and restores the process-wide minimum afterwards.
class MessageTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedMinimum = Logger::mMinimalSeverityToLog;
        Logger::mMinimalSeverityToLog = Logger::SV_ERROR;
    }
    void TearDown() override { Logger::mMinimalSeverityToLog = mSavedMinimum; }

    Journal mJournal;

private:
    int mSavedMinimum = 0;
};

TEST_F(MessageTest, NewMessageHasItsCategoryIdAndAnEmptyPayload)
{
    Message message(16, -3);
    EXPECT_EQ(message.mCategory, 16u);
    EXPECT_EQ(message.mID, -3);
    EXPECT_TRUE(message.mProperties.empty());
}

struct DeliveryCase {
    MessageCategory category;
    bool firstHandles;
    Journal expected;
};

TEST_F(MessageTest, DeliversInRegistrationOrderToOverlappingMasksUntilHandled)
{
    DeliveryCase const cases[] = {
        {16, false, {"A:1", "C:1", "D:1"}},
        {16, true, {"A:1"}},
        {1, false, {"B:1", "D:1"}},
        {32, false, {"D:1"}},
        {48, false, {"A:1", "C:1", "D:1"}},
        {0, false, {}},
        {64, false, {}},
    };
    for (DeliveryCase const& c : cases) {
        mJournal.clear();
        // The plain base receiver never handles anything, so it stops nothing.
        MessageReceiver plain(16);
        Recorder a(mJournal, "A", 16, [&c](Message const&) { return c.firstHandles; });
        Recorder b(mJournal, "B", 1);
        Recorder cr(mJournal, "C", 16);
        Recorder d(mJournal, "D", 63);
        send(c.category, 1);
        EXPECT_EQ(mJournal, c.expected) << "category " << c.category << ", A handles " << c.firstHandles;
    }
}

TEST_F(MessageTest, DestroyedReceiverIsNotCalled)
{
    Recorder a(mJournal, "A", 16);
    auto b = std::make_unique<Recorder>(mJournal, "B", 16);
    Recorder c(mJournal, "C", 16);
    b.reset();
    send(16, 1);
    EXPECT_EQ(mJournal, (Journal{"A:1", "C:1"}));
}

TEST_F(MessageTest, LogsRegistrationRemovalAndSends)
{
    Logger::mMinimalSeverityToLog = Logger::SV_VERBOSE;
    // Made once, on first use (which may have been an earlier test's).
    std::string const creation = captureStderr([] { BroadcastManager::getInstancePtr(); });
    EXPECT_TRUE(creation.empty() || creation == "[Ostra] DEBUG:BroadcastManager::BroadcastManager()\n") << creation;
    EXPECT_EQ(captureStderr([] { BroadcastManager::getInstancePtr(); }), "");

    std::unique_ptr<Recorder> a;
    std::string addA = captureStderr([&] { a = std::make_unique<Recorder>(mJournal, "A", 16); });
    // The count before the addition depends on what else is registered.
    std::string::size_type countAt = addA.rfind("count ");
    ASSERT_NE(countAt, std::string::npos) << addA;
    int const before = std::atoi(addA.c_str() + countAt + 6);
    EXPECT_EQ(addA, "[Ostra] DEBUG:BroadcastManager::_addReceiver( " + pointerText(a.get()) + " ) count " +
                        std::to_string(before) + "\n");

    std::unique_ptr<Recorder> b;
    std::string addB = captureStderr([&] { b = std::make_unique<Recorder>(mJournal, "B", 16); });
    EXPECT_EQ(addB, "[Ostra] DEBUG:BroadcastManager::_addReceiver( " + pointerText(b.get()) + " ) count " +
                        std::to_string(before + 1) + "\n");

    EXPECT_EQ(captureStderr([] { send(16, 7); }), "[Ostra] DEBUG:BroadcastManager::messageTx( cat:16, id:7 )...\n");

    std::string const addressA = pointerText(a.get());
    EXPECT_EQ(captureStderr([&] { a.reset(); }),
              "[Ostra] DEBUG:MessageReceiver::~MessageReceiver()\n"
              "[Ostra] DEBUG:BroadcastManager::_removeReceiver( " +
                  addressA + " )...[Ostra] DEBUG:found.  new count " + std::to_string(before + 1) + "\n");
}

TEST_F(MessageTest, RemovingAnUnregisteredReceiverIsLoggedAndIgnored)
{
    Recorder a(mJournal, "A", 16);
    Recorder b(mJournal, "B", 16);
    BroadcastManager* bus = BroadcastManager::getInstancePtr();
    bus->_removeReceiver(&a);

    // At the default minimum of the running game only the fatal line shows.
    std::string out = captureStderr([&] { bus->_removeReceiver(&a); });
    EXPECT_NE(out.find("[Ostra] FATAL:not found!  new count "), std::string::npos) << out;
    EXPECT_EQ(out.find("DEBUG"), std::string::npos) << out;

    // The rest of the list is untouched and the bus goes on working.
    send(16, 1);
    EXPECT_EQ(mJournal, (Journal{"B:1"}));
}

TEST_F(MessageTest, ReceiverConstructedDuringDeliveryWaitsForTheNextMessage)
{
    std::unique_ptr<Recorder> late;
    Recorder a(mJournal, "A", 16, [&](Message const&) {
        if (!late) {
            late = std::make_unique<Recorder>(mJournal, "Late", 16);
        }
        return false;
    });
    Recorder b(mJournal, "B", 16);
    send(16, 1);
    send(16, 2);
    EXPECT_EQ(mJournal, (Journal{"A:1", "B:1", "A:2", "B:2", "Late:2"}));
}

TEST_F(MessageTest, ReceiverDestroyedDuringDeliveryIsNotCalled)
{
    // A destroys C, which is still ahead in the walk.
    std::unique_ptr<Recorder> c;
    Recorder a(mJournal, "A", 16, [&](Message const&) {
        c.reset();
        return false;
    });
    Recorder b(mJournal, "B", 16);
    c = std::make_unique<Recorder>(mJournal, "C", 16);
    send(16, 1);
    EXPECT_EQ(mJournal, (Journal{"A:1", "B:1"}));
}

TEST_F(MessageTest, ReceiverDestroyingAnEarlierOneDoesNotShiftTheWalk)
{
    auto a = std::make_unique<Recorder>(mJournal, "A", 16);
    Recorder b(mJournal, "B", 16, [&](Message const&) {
        a.reset();
        return false;
    });
    Recorder c(mJournal, "C", 16);
    send(16, 1);
    send(16, 2);
    EXPECT_EQ(mJournal, (Journal{"A:1", "B:1", "C:1", "B:2", "C:2"}));
}

TEST_F(MessageTest, ReceiverDestroyingItselfIsNotCalledAgain)
{
    Recorder a(mJournal, "A", 16);
    std::unique_ptr<Recorder> self = std::make_unique<Recorder>(mJournal, "Self", 16);
    self->setHook([&self](Message const&) {
        self.reset();
        return false;
    });
    Recorder c(mJournal, "C", 16);
    send(16, 1);
    send(16, 2);
    EXPECT_EQ(self, nullptr);
    EXPECT_EQ(mJournal, (Journal{"A:1", "Self:1", "C:1", "A:2", "C:2"}));
}

TEST_F(MessageTest, ReplacementAtTheSameAddressDoesNotInheritTheDelivery)
{
    // X lives in storage of our own, so its replacement is sure to take the
    // same address: a walk that remembered only pointers would call it.
    alignas(Recorder) unsigned char storage[sizeof(Recorder)];
    Recorder* x = nullptr;
    Recorder* y = nullptr;
    Recorder a(mJournal, "A", 16, [&](Message const&) {
        if (!y) {
            x->~Recorder();
            y = new (&storage) Recorder(mJournal, "Y", 16);
        }
        return false;
    });
    x = new (&storage) Recorder(mJournal, "X", 16);
    Recorder b(mJournal, "B", 16);

    send(16, 1);
    EXPECT_EQ(static_cast<void*>(y), static_cast<void*>(x));
    send(16, 2);
    y->~Recorder();
    EXPECT_EQ(mJournal, (Journal{"A:1", "B:1", "A:2", "B:2", "Y:2"}));
}

TEST_F(MessageTest, NestedSendsCompleteBeforeTheOuterDeliveryGoesOn)
{
    std::unique_ptr<Recorder> c;
    Recorder a(mJournal, "A", 16, [](Message const& message) {
        if (message.mID == 1) {
            send(16, 2);
        }
        return false;
    });
    // B handles the inner message (which stops only the inner delivery) and,
    // while at it, destroys C, which the outer delivery has not reached yet.
    Recorder b(mJournal, "B", 16, [&](Message const& message) {
        if (message.mID == 2) {
            c.reset();
            return true;
        }
        return false;
    });
    c = std::make_unique<Recorder>(mJournal, "C", 16);
    Recorder d(mJournal, "D", 16);

    send(16, 1);
    EXPECT_EQ(mJournal, (Journal{"A:1", "A:2", "B:2", "B:1", "D:1"}));
}

}  // namespace
