/*
 * Checks the counted handle SharedPtr, then the callbacks that are passed around in it. Test
 * objects report their construction and destruction to a Tally outside them, which can still be
 * read once they are gone. Scopes and reassignments drop handles at known points, and the tests
 * compare use counts and tallies before and after. The callback tests join the two parts, since a
 * MemberCallback is held and deleted through a handle of its base type.
 */
#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using Ostra::Callback;
using Ostra::MemberCallback;
using Ostra::SharedPtr;
using Ostra::static_pointer_cast;

// Counts constructions and, separately, which destructor ran, so a test can tell
// "deleted once, through the right type" from "leaked" or "sliced".
struct Tally {
    // Goes up on construction and down on destruction, so 0 at the end means no leak, while a
    // negative value would mean a second delete.
    int alive = 0;
    int baseDestroyed = 0;
    int derivedDestroyed = 0;
};

class Base {
public:
    explicit Base(Tally& tally) : mTally(tally) { ++mTally.alive; }
    virtual ~Base()
    {
        --mTally.alive;
        ++mTally.baseDestroyed;
    }
    // A reference, so the Tally must be declared before the handles and outlive them.
    Tally& mTally;
};

class Derived : public Base {
public:
    explicit Derived(Tally& tally) : Base(tally) {}
    // ~Base runs after this, so destroying a Derived properly adds one to both destroyed counts.
    ~Derived() override { ++mTally.derivedDestroyed; }
    int mExtra[8] = {};  // a different size, so a wrong delete also upsets ASan
};

// No virtual destructor: handles of it must carry exactly this type.
struct Plain {
    explicit Plain(Tally& tally) : mTally(tally) { ++mTally.alive; }
    ~Plain()
    {
        --mTally.alive;
        // Plain has no base class; it borrows this counter for its own destructor.
        ++mTally.baseDestroyed;
    }
    Tally& mTally;
};

TEST(SharedPtr, EmptyHandlesCarryNoCount)
{
    SharedPtr<int> byDefault;
    SharedPtr<int> fromNull(nullptr);
    EXPECT_EQ(byDefault.get(), nullptr);
    EXPECT_EQ(fromNull.get(), nullptr);
    // A count of 0 marks a handle without an object; one that holds an object has at least 1,
    // itself.
    EXPECT_EQ(byDefault.useCount(), 0);

    SharedPtr<int> copy(byDefault);
    EXPECT_EQ(copy.get(), nullptr);
    EXPECT_EQ(copy.useCount(), 0);

    SharedPtr<Base> base;
    // Casting an empty handle gives another empty one and starts no count.
    SharedPtr<Derived> cast = static_pointer_cast<Derived>(base);
    EXPECT_EQ(cast.get(), nullptr);
    EXPECT_EQ(cast.useCount(), 0);
}

TEST(SharedPtr, CopiesCountAndTheLastReleaseDeletesOnce)
{
    Tally tally;
    {
        SharedPtr<Plain> first(new Plain(tally));
        EXPECT_EQ(first.useCount(), 1);
        {
            SharedPtr<Plain> second(first);
            SharedPtr<Plain> third(second);
            EXPECT_EQ(first.useCount(), 3);
            EXPECT_EQ(third.get(), first.get());
        }
        // The inner scope has dropped second and third, taking the count from 3 back to 1 without
        // deleting the object.
        EXPECT_EQ(first.useCount(), 1);
        EXPECT_EQ(tally.alive, 1);
        EXPECT_EQ((*first).mTally.alive, 1);
        EXPECT_EQ(first->mTally.alive, 1);
    }
    EXPECT_EQ(tally.alive, 0);
    EXPECT_EQ(tally.baseDestroyed, 1);
}

TEST(SharedPtr, AssigningTheSameObjectChangesNoCount)
{
    Tally tally;
    SharedPtr<Plain> a(new Plain(tally));
    SharedPtr<Plain> b(a);
    ASSERT_EQ(a.useCount(), 2);

    // Assigning through the alias makes this a self-assignment. A handle must not release its
    // object here and then go on using it.
    SharedPtr<Plain>& alias = a;
    a = alias;
    EXPECT_EQ(a.useCount(), 2);
    a = b;
    EXPECT_EQ(a.useCount(), 2);
    EXPECT_EQ(tally.alive, 1);

    SharedPtr<Plain> empty1;
    SharedPtr<Plain> empty2;
    // Two empty handles also count as holding the same object, null, so nothing is released or
    // counted.
    empty1 = empty2;
    EXPECT_EQ(empty1.get(), nullptr);
    EXPECT_EQ(empty1.useCount(), 0);
}

TEST(SharedPtr, AssignmentReleasesTheOldObjectAndSharesTheNew)
{
    Tally tallyOld;
    Tally tallyNew;
    SharedPtr<Plain> target(new Plain(tallyOld));
    SharedPtr<Plain> source(new Plain(tallyNew));

    target = source;
    EXPECT_EQ(tallyOld.alive, 0);  // that was its last use
    EXPECT_EQ(tallyOld.baseDestroyed, 1);
    EXPECT_EQ(target.get(), source.get());
    EXPECT_EQ(source.useCount(), 2);

    // An old object with other users survives the reassignment.
    SharedPtr<Plain> keeper(target);
    // tallyOld is back at 0 after the first delete, so it can serve a second object.
    SharedPtr<Plain> other(new Plain(tallyOld));
    // The object counted by tallyNew had three users: source, target and keeper. Target leaves it,
    // so two remain.
    target = other;
    EXPECT_EQ(tallyNew.alive, 1);
    EXPECT_EQ(keeper.useCount(), 2);  // keeper and source
}

TEST(SharedPtr, AssigningEmptyToTheLastUseDeletesTheObject)
{
    Tally tally;
    SharedPtr<Plain> handle(new Plain(tally));
    // Assigning an empty handle is how these tests let go of an object before the end of a scope.
    handle = SharedPtr<Plain>();
    EXPECT_EQ(tally.alive, 0);
    EXPECT_EQ(tally.baseDestroyed, 1);
    EXPECT_EQ(handle.get(), nullptr);
    EXPECT_EQ(handle.useCount(), 0);
}

TEST(SharedPtr, DeletesThroughTheVirtualDestructorOfTheHeldType)
{
    Tally tally;
    {
        // The handle knows only Base, so ~Derived runs only because Base's destructor is virtual.
        SharedPtr<Base> base(new Derived(tally));
    }
    EXPECT_EQ(tally.alive, 0);
    EXPECT_EQ(tally.derivedDestroyed, 1);
    EXPECT_EQ(tally.baseDestroyed, 1);
}

TEST(SharedPtr, StaticPointerCastSharesTheCount)
{
    // Whichever handle drops the last use deletes, through its own type; with a
    // virtual destructor both orders end in ~Derived.
    for (bool dropDerivedFirst : {true, false}) {
        Tally tally;
        {
            SharedPtr<Derived> derived(new Derived(tally));
            SharedPtr<Base> base = static_pointer_cast<Base>(derived);
            EXPECT_EQ(derived.useCount(), 2);
            // The cast changes the pointer's type but shares the count, so derived and base keep
            // the same object alive.
            EXPECT_EQ(base.get(), static_cast<Base*>(derived.get()));

            SharedPtr<Derived> back = static_pointer_cast<Derived>(base);
            EXPECT_EQ(back.get(), derived.get());
            EXPECT_EQ(base.useCount(), 3);

            // Back from three users to two, so the branch below leaves exactly one handle, of the
            // type under test, to do the delete.
            back = SharedPtr<Derived>();
            if (dropDerivedFirst) {
                derived = SharedPtr<Derived>();
            } else {
                base = SharedPtr<Base>();
            }
            EXPECT_EQ(tally.alive, 1) << "dropDerivedFirst " << dropDerivedFirst;
        }
        EXPECT_EQ(tally.alive, 0) << "dropDerivedFirst " << dropDerivedFirst;
        EXPECT_EQ(tally.derivedDestroyed, 1) << "dropDerivedFirst " << dropDerivedFirst;
    }
}

TEST(SharedPtrDeathTest, DereferencingAnEmptyHandleAsserts)
{
    SharedPtr<Plain> empty;
    // The pattern is matched against the assertion's output, so rewording the check or moving the
    // header breaks this test.
    EXPECT_DEATH((void)empty->mTally, "mResource != 0, file Ostra/include/Containers/SharedPtr");
}

// ---- Callback and MemberCallback ----

int gFreeCalls = 0;
// A plain function has no object to record into, so it leaves its call count and last argument in
// globals. Tests that use them set gFreeCalls to zero first.
void* gFreeData = nullptr;

void freeFunction(void* data)
{
    ++gFreeCalls;
    gFreeData = data;
}

TEST(Callback, InvokesItsFunctionWithTheData)
{
    gFreeCalls = 0;
    int record = 5;
    SharedPtr<Callback> cb = Ostra::makeCallback(&freeFunction);
    cb->invoke(&record);
    EXPECT_EQ(gFreeCalls, 1);
    EXPECT_EQ(gFreeData, &record);

    Callback direct(&freeFunction);
    direct.invoke(nullptr);
    EXPECT_EQ(gFreeCalls, 2);
    EXPECT_EQ(gFreeData, nullptr);
}

TEST(Callback, WithoutAFunctionDoesNothing)
{
    gFreeCalls = 0;
    Callback none(nullptr);
    // The data is not null, so it is the missing function alone that makes this call do nothing.
    none.invoke(&gFreeCalls);
    EXPECT_EQ(gFreeCalls, 0);
}

class Listener {
public:
    virtual ~Listener() {}
    // The data arrives untyped; callers must pass the address of an int.
    virtual void onEvent(void* data) { received.push_back(*static_cast<int*>(data)); }
    std::vector<int> received;
};

class LoudListener : public Listener {
public:
    // Ten times the value shows which version ran: 4 is recorded as 40 here, but as 4 by Listener.
    void onEvent(void* data) override { received.push_back(*static_cast<int*>(data) * 10); }
};

TEST(MemberCallback, CallsTheMethodOnTheObjectVirtually)
{
    LoudListener listener;
    int record = 4;

    // The usual construction: a typed handle converted to SharedPtr<Callback>.
    SharedPtr<MemberCallback<Listener>> typed(new MemberCallback<Listener>(&listener, &Listener::onEvent));
    SharedPtr<Callback> cb = static_pointer_cast<Callback>(typed);
    EXPECT_EQ(typed.useCount(), 2);
    // Leaves cb as the only owner, so the callback must work, and later be deleted, through the
    // base type alone.
    typed = SharedPtr<MemberCallback<Listener>>();
    cb->invoke(&record);
    EXPECT_EQ(listener.received, (std::vector<int>{40}));  // LoudListener's override ran

    SharedPtr<Callback> viaHelper = Ostra::makeCallback<Listener>(&listener, &Listener::onEvent);
    record = 1;
    viaHelper->invoke(&record);
    EXPECT_EQ(listener.received, (std::vector<int>{40, 10}));
    // Both handles delete a MemberCallback through SharedPtr<Callback>; ASan checks the size.
}

TEST(MemberCallback, NullObjectOrMethodDoesNothing)
{
    Listener listener;
    int record = 1;
    // The object and the method are left out one at a time, since either one missing must stop the
    // call.
    MemberCallback<Listener> noObject(nullptr, &Listener::onEvent);
    MemberCallback<Listener> noMethod(&listener, nullptr);
    noObject.invoke(&record);
    noMethod.invoke(&record);
    EXPECT_TRUE(listener.received.empty());
}

}  // namespace
