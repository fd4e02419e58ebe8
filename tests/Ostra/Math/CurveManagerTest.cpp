/*
 * Checks how CurveManager loads curves from XML files and binary collections, caches them by name,
 * shares them between requests and releases them. The fixture gives each test freshly reset
 * managers and a temporary directory; a test writes files there, asks the manager for them and
 * compares what a Recorder saw in the callbacks. The built-in file source answers inside the call,
 * while tests about overlapping requests register a DeferredFileSource and decide with pump when a
 * read is answered. Collections are assembled with CollectionBytes, so each malformed variant can
 * be spelled out field by field, and a malformed one must leave no curve behind.
 */
#include "Ostra/Math/CurveManager.h"

#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "CurveCollectionBytes.h"
#include "DeferredFileSource.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Ostra;
using namespace OstraTest;

namespace {

// Rises from 0 to 10 over positions 0 to 1, so evaluate(0.5) gives 5, a value the default curve,
// which evaluates to 0, cannot produce.
char const* const kRampXml =
    "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"10\"/></Keys></Curve>";

// Keeps what the callbacks deliver, in the order of arrival. The callbacks it hands out are bound
// to this object, so it has to outlive any request that is still waiting for an answer.
struct Recorder {
    std::vector<std::string> curvePaths;
    // Plain pointers, for comparing identity only: they do not keep a curve alive.
    std::vector<Curve*> curves;
    std::vector<std::pair<std::string, bool>> collections;

    void onCurve(void* data)
    {
        // The data arrives untyped, so the cast is right only for callbacks given to getCurve;
        // collection requests pass a different structure and need onCollection.
        auto* params = static_cast<CurveLoadedCallbackParameters*>(data);
        curvePaths.push_back(params->path);
        curves.push_back(params->curve.get());
    }
    void onCollection(void* data)
    {
        auto* params = static_cast<CurveCollectionLoadedCallbackParameters*>(data);
        collections.push_back(std::make_pair(params->path, params->loaded));
    }
    SharedPtr<Callback> curve() { return makeCallback(this, &Recorder::onCurve); }
    SharedPtr<Callback> collection() { return makeCallback(this, &Recorder::onCollection); }
};

// Version 1: a linear ramp "ramp", a Hermite step "step" and a tweened curve
// "eased" with its older appendix (durations, 32-bit types).
CollectionBytes versionOne()
{
    CollectionBytes b;
    // The count must agree with the records that follow: too few or too many makes the whole
    // collection unreadable.
    b.u32(CurveManager::kMagicV1).u32(3);
    b.name("ramp").u32(Curve::Kind_Linear).u32(2).key(0, 0).key(1, 10).tail(CurveLoopType_Constant,
                                                                           CurveLoopType_Cycle, 1);
    // Version 1 stores the kind as 32 bits. The step flag sits on the first key, so its value 1
    // holds until position 2, where the second key takes over with 3.
    b.name("step").u32(Curve::Kind_Hermite).u32(2).key(0, 1, 0, 0, CurveContinuity_Step).key(2, 3).tail(0, 0, 2);
    b.name("eased").u32(Curve::Kind_TweenedLinear).u32(2).key(0, 0).key(1, 10).tail(0, 0, 1);
    // Two floats per key. The first pair describes the stretch from key 0 to key 1: a change of 10
    // over a length of 1.
    b.f32(10).f32(1).f32(0).f32(1);        // durations
    b.u32(Tweens::QuadraticEaseIn).u32(99);  // types; 99 reads as linear
    return b;
}

// Version 2 with flags 5 (8-bit codes, positions and values only): ranges id 0,
// 1 and 3; "a" picks values by selector 2 (id 1), "b" by selector 3 (id 2, not
// defined: 0..0).
CollectionBytes versionTwoRanged()
{
    CollectionBytes b;
    b.u32(CurveManager::kMagicV2).u32(0).u32(2).u32(CCF_8BIT | CCF_POSITION_AND_VALUE);
    // Each record is an id byte followed by the low and high end of its range. The bounds differ
    // widely, so decoding with the wrong record gives a visibly different number.
    b.u32(3);
    b.u8(0).f32(-100).f32(-50);
    b.u8(1).f32(0).f32(255);
    b.u8(3).f32(0).f32(2);
    // Kind, selector, key count, then one position byte and one value byte per key. Positions
    // decode through id 3, so 255 becomes 2; values go through id 1, so 10 stays 10 and 128 stays
    // 128.
    b.name("a").u8(Curve::Kind_Linear).u8(2).u32(2).u8(0).u8(10).u8(255).u8(128);
    b.name("b").u8(Curve::Kind_TweenedLinear).u8(3).u32(2).u8(0).u8(7).u8(255).u8(9);
    // In this layout the tweened appendix is just one type byte per key, with no durations.
    b.u8(Tweens::CubicEaseOut).u8(0);
    return b;
}

// Sets up both managers afresh around each test, with mDir as the place where the file manager
// looks for files. Both are reached through static functions, so without the resets curves and
// paths would leak from one test into the next.
class CurveManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        FileManager::resetForTests();
        FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        CurveManager::resetForTests();
        mManager = CurveManager::getManager();
    }

    // Undoes SetUp in reverse order. mDir is still alive here, since members are destroyed only
    // after TearDown.
    void TearDown() override
    {
        CurveManager::resetForTests();
        FileManager::resetForTests();
    }

    // `name` as the engine asks for it ("/x.bin"); TempDir wants it relative.
    void write(std::string const& name, std::string const& bytes)
    {
        // A failed assertion leaves only this helper, not the calling test.
        ASSERT_EQ(name[0], '/');
        mDir.write(name.substr(1), bytes);
    }

    // Loads a collection and returns the flag its callback reported. The Recorder is local, so the
    // answer has to come before the call returns: use this only while the built-in source serves
    // the reads, not with a deferred source registered.
    bool loadCollection(std::string const& name)
    {
        Recorder r;
        mManager->loadCurveCollection(name, r.collection());
        EXPECT_EQ(r.collections.size(), 1u);
        // The expectation above does not stop the function, so an unanswered request is caught
        // here before back() is called on an empty vector.
        return !r.collections.empty() && r.collections.back().second;
    }

    TempDir mDir;
    CurveManager* mManager = nullptr;
};

}  // namespace

TEST_F(CurveManagerTest, CurveFileIsReadOnceThenServedFromTheCache)
{
    write("/Curves/ramp.xml", kRampXml);
    Recorder r;
    SharedPtr<Curve> first;
    // The manager fills the caller's pointer as well as calling the callback, and both must name
    // the same curve.
    mManager->getCurve(&first, "/Curves/ramp.xml", r.curve());
    ASSERT_EQ(r.curvePaths.size(), 1u);  // the built-in source answers inside the call
    EXPECT_EQ(r.curvePaths[0], "/Curves/ramp.xml");
    EXPECT_EQ(r.curves[0], first.get());
    EXPECT_FLOAT_EQ(first->evaluate(0.5f), 5.0f);

    SharedPtr<Curve> second;
    mManager->getCurve(&second, "/Curves/ramp.xml", r.curve());
    // An answer from the cache still fires the callback.
    ASSERT_EQ(r.curvePaths.size(), 2u);
    EXPECT_EQ(second.get(), first.get());

    SharedPtr<Curve> third;
    // A request may come without a callback; the target is filled all the same.
    mManager->getCurve(&third, "/Curves/ramp.xml", SharedPtr<Callback>());
    EXPECT_EQ(third.get(), first.get());
    // An exact count also shows that neither the manager nor the finished requests keep a further
    // reference.
    EXPECT_EQ(first.useCount(), 4);  // three holders and the cache
}

TEST_F(CurveManagerTest, RequestsWhileAReadIsUnderWayShareIt)
{
    write("/ramp.xml", kRampXml);
    DeferredFileSource deferred(mDir.path());
    // From here the reads go to this source, which holds them back until it is pumped.
    FileManager::getInstancePtr()->addFileHandler(0, &deferred);

    Recorder r;
    SharedPtr<Curve> a;
    SharedPtr<Curve> b;
    mManager->getCurve(&a, "/ramp.xml", r.curve());
    mManager->getCurve(&b, "/ramp.xml", r.curve());
    // While the read is pending both targets already hold the default curve, so callers can
    // evaluate them at once and get 0.
    EXPECT_EQ(a.get(), mManager->getDefaultCurve().get());
    EXPECT_EQ(a->evaluate(0.5f), 0.0f);
    EXPECT_TRUE(r.curvePaths.empty());
    // The second request joined the read started by the first one.
    EXPECT_EQ(deferred.reads.size(), 1u);

    // One answer completes both requests, in the order they were made, with one shared curve.
    deferred.pump();
    ASSERT_EQ(r.curves.size(), 2u);
    EXPECT_NE(a.get(), mManager->getDefaultCurve().get());
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(r.curves[0], a.get());
    EXPECT_EQ(r.curves[1], a.get());
    // The file manager was given the address of a local object, so it is taken out again before
    // that object goes away.
    FileManager::getInstancePtr()->removeFileHandler(&deferred);
}

TEST_F(CurveManagerTest, MissingFileLeavesTheDefaultAndIsTriedAgain)
{
    DeferredFileSource deferred(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &deferred);
    Recorder r;
    SharedPtr<Curve> target;
    // Keeps the expected error output out of the test log.
    captureStderr([&] {
        mManager->getCurve(&target, "/nowhere.xml", r.curve());
        deferred.pump();
    });
    EXPECT_EQ(target.get(), mManager->getDefaultCurve().get());
    // A failed read does not call the callback at all, unlike a file that is read but holds no
    // curve.
    EXPECT_TRUE(r.curvePaths.empty());

    // Once the file exists, the next request reads it (the failure left nothing pending).
    write("/nowhere.xml", kRampXml);
    mManager->getCurve(&target, "/nowhere.xml", r.curve());
    deferred.pump();
    // One read that failed and one that succeeded, so the failure was not remembered as an answer.
    EXPECT_EQ(deferred.reads.size(), 2u);
    ASSERT_EQ(r.curvePaths.size(), 1u);
    EXPECT_FLOAT_EQ(target->evaluate(1.0f), 10.0f);
    FileManager::getInstancePtr()->removeFileHandler(&deferred);
}

TEST_F(CurveManagerTest, FileThatIsNoCurveAnswersWithTheDefault)
{
    write("/not-a-curve.xml", "<Widgets/>");
    write("/not-xml.xml", "\x01\x02 garbage");
    // Entities could swell a downloaded file without bound: a file declaring any is refused.
    write("/entities.xml",
          "<?xml version=\"1.0\"?><!DOCTYPE Curve [<!ENTITY v \"10\">]><Curve type=\"linear\"><Keys>"
          "<Key position=\"0\" value=\"&v;\"/><Key position=\"1\" value=\"&v;\"/></Keys></Curve>");
    // The built-in source answers these at once, so no pumping is needed.
    for (char const* name : {"/not-a-curve.xml", "/not-xml.xml", "/entities.xml"}) {
        Recorder r;
        SharedPtr<Curve> target;
        captureStderr([&] { mManager->getCurve(&target, name, r.curve()); });
        // The read itself succeeded, so the callback does fire, with the default curve.
        ASSERT_EQ(r.curves.size(), 1u) << name;
        EXPECT_EQ(r.curves[0], mManager->getDefaultCurve().get());
        // Had the entity been expanded, the third file would evaluate to 10 here.
        EXPECT_EQ(target->evaluate(3.0f), 0.0f);
    }
}

TEST_F(CurveManagerTest, VersionOneCollection)
{
    write("/c1.bin", versionOne().bytes);
    ASSERT_TRUE(loadCollection("/c1.bin"));

    SharedPtr<Curve> ramp = mManager->findCachedCurve("ramp");
    ASSERT_TRUE(ramp.get());
    EXPECT_EQ(ramp->getKind(), Curve::Kind_Linear);
    // Position 1.5 lies past the last key; cycling brings it back to 0.5 and so to 5, while a
    // constant post-loop would stay at 10.
    EXPECT_FLOAT_EQ(ramp->evaluate(1.5f), 5.0f);  // post-loop Cycle came from the file

    SharedPtr<Curve> step = mManager->findCachedCurve("step");
    ASSERT_TRUE(step.get());
    // Still the first key's value just before the second key, with no blending between them.
    EXPECT_FLOAT_EQ(step->evaluate(1.9f), 1.0f);
    EXPECT_FLOAT_EQ(step->evaluate(2.0f), 3.0f);

    SharedPtr<Curve> eased = mManager->findCachedCurve("eased");
    ASSERT_TRUE(eased.get());
    // The cast is unchecked and relies on the record having been written as Kind_TweenedLinear.
    auto* tweened = static_cast<TweenedLinearCurve*>(eased.get());
    EXPECT_EQ(tweened->getEasing(0), &Tweens::quadraticEaseIn);
    EXPECT_EQ(tweened->getEasing(1), &Tweens::linearTween);
    // Quadratic ease-in at the halfway point covers 0.5 * 0.5 = 0.25 of the change of 10, so 2.5
    // where a linear curve gives 5.
    EXPECT_FLOAT_EQ(eased->evaluate(0.5f), 2.5f);
}

TEST_F(CurveManagerTest, VersionTwoUncompressedAndSharedRanges)
{
    CollectionBytes plain;
    // Flags 0 mean full 24-byte keys. The second word is 0 in the other collections and an odd
    // pattern here, and both load.
    plain.u32(CurveManager::kMagicV2).u32(0xDEADBEEF).u32(1).u32(0);
    // Version 2 stores the kind in one byte, and without compression no selector follows it.
    plain.name("t").u8(Curve::Kind_TweenedLinear).u32(2).key(0, 0).key(4, 8).tail(0, 0, 4);
    // The uncompressed appendix starts with its own count, then has two floats per key and one
    // type byte per key.
    plain.u32(2).f32(8).f32(4).f32(0).f32(1).u8(Tweens::QuadraticEaseOut).u8(0);
    write("/plain.bin", plain.bytes);
    ASSERT_TRUE(loadCollection("/plain.bin"));
    // Quadratic ease-out at the halfway point covers 1 - 0.5 * 0.5 = 0.75 of the change of 8,
    // which is 6.
    EXPECT_FLOAT_EQ(mManager->findCachedCurve("t")->evaluate(2.0f), 6.0f);

    // 16-bit full keys over the shared ranges: values 10..20, positions 0..1.
    CollectionBytes shared;
    shared.u32(CurveManager::kMagicV2).u32(0).u32(1).u32(CCF_16BIT);
    // With full compressed keys the shared ranges follow the flags directly: value low and high,
    // then position low and high. There is no range table and no selector per curve.
    shared.f32(10).f32(20).f32(0).f32(1);
    shared.name("h").u8(Curve::Kind_Hermite);
    // Position, value and both tangents take 16 bits each, and the continuity one byte.
    shared.u32(2).u16(0).u16(0).u16(0).u16(0).u8(CurveContinuity_Step);
    shared.u16(65535).u16(65535).u16(0).u16(0).u8(0);
    write("/shared.bin", shared.bytes);
    ASSERT_TRUE(loadCollection("/shared.bin"));
    SharedPtr<Curve> h = mManager->findCachedCurve("h");
    ASSERT_EQ(h->getKeyCount(), 2u);
    EXPECT_FLOAT_EQ(h->getKey(1).position, 1.0f);
    // Tangents decode through the value range too, so a raw 0 becomes 10, the low end, and not 0.
    EXPECT_FLOAT_EQ(h->getKey(0).tangentIn, 10.0f);
    EXPECT_FLOAT_EQ(h->evaluate(0.5f), 10.0f);  // step key
    EXPECT_FLOAT_EQ(h->evaluate(1.0f), 20.0f);
}

TEST_F(CurveManagerTest, VersionTwoRangeTablePicksRangesBySelector)
{
    write("/ranged.bin", versionTwoRanged().bytes);
    ASSERT_TRUE(loadCollection("/ranged.bin"));

    SharedPtr<Curve> a = mManager->findCachedCurve("a");
    ASSERT_EQ(a->getKeyCount(), 2u);
    EXPECT_FLOAT_EQ(a->getKey(0).position, 0.0f);
    EXPECT_FLOAT_EQ(a->getKey(0).value, 10.0f);        // id 1: 0..255
    EXPECT_FLOAT_EQ(a->getKey(1).position, 2.0f);      // id 3: 0..2
    EXPECT_FLOAT_EQ(a->getKey(1).value, 128.0f);
    // This layout stores neither tangents nor loop rules, so they take defaults: 0 here and
    // Constant below.
    EXPECT_EQ(a->getKey(1).tangentIn, 0.0f);
    EXPECT_EQ(a->getPreLoop(), CurveLoopType_Constant);
    EXPECT_EQ(a->getPostLoop(), CurveLoopType_Constant);

    SharedPtr<Curve> b = mManager->findCachedCurve("b");
    // A range of 0..0 turns any code into 0, so the stored 9 disappears, yet the curve still
    // loads.
    EXPECT_FLOAT_EQ(b->getKey(1).value, 0.0f);  // id 2 undefined: 0..0
    EXPECT_EQ(static_cast<TweenedLinearCurve*>(b.get())->getEasing(0), &Tweens::cubicEaseOut);
}

TEST_F(CurveManagerTest, RepeatedRangeIdLoadsNothing)
{
    CollectionBytes b;
    b.u32(CurveManager::kMagicV2).u32(0).u32(1).u32(CCF_POSITION_AND_VALUE);
    // Id 3 appears twice with different upper ends. The curve that follows has no keys to decode,
    // so the refusal comes from the table alone.
    b.u32(2).u8(3).f32(0).f32(1).u8(3).f32(0).f32(2);
    b.name("x").u8(Curve::Kind_Linear).u8(1).u32(0);
    write("/dup.bin", b.bytes);
    std::string const err = captureStderr([&] { EXPECT_FALSE(loadCollection("/dup.bin")); });
    // The message names the repeated id, so whoever built the file can find the record.
    EXPECT_NE(err.find("ERROR: Two compression records have the same id: [3]"), std::string::npos);
    EXPECT_FALSE(mManager->findCachedCurve("x").get());
}

TEST_F(CurveManagerTest, CollectionCurveSatisfiesAFileRequestWithoutARead)
{
    CollectionBytes b;
    b.u32(CurveManager::kMagicV1).u32(1);
    // The record's name is spelled like a file path. The cache is keyed by that name, whichever
    // way a curve got in.
    b.name("/Curves/fade.xml").u32(Curve::Kind_Linear).u32(2).key(0, 1).key(1, 0).tail(0, 0, 1);
    write("/c.bin", b.bytes);
    ASSERT_TRUE(loadCollection("/c.bin"));

    // Registered only after the collection has loaded, because loadCollection needs an immediate
    // answer.
    DeferredFileSource deferred(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &deferred);
    Recorder r;
    SharedPtr<Curve> target;
    mManager->getCurve(&target, "/Curves/fade.xml", r.curve());
    EXPECT_TRUE(deferred.reads.empty());
    ASSERT_EQ(r.curves.size(), 1u);
    // The collection's curve falls from 1 to 0, so 0.25 gives 0.75. No file of that name was
    // written, so the value can come only from the collection.
    EXPECT_FLOAT_EQ(target->evaluate(0.25f), 0.75f);
    FileManager::getInstancePtr()->removeFileHandler(&deferred);
}

TEST_F(CurveManagerTest, AFileRequestAnsweredFromACollectionKeepsTheCurveAfterTheUnload)
{
    CollectionBytes b;
    b.u32(CurveManager::kMagicV1).u32(1);
    b.name("/Curves/fade.xml").u32(Curve::Kind_Linear).u32(2).key(0, 1).key(1, 0).tail(0, 0, 1);
    write("/c.bin", b.bytes);
    // The file holds a different curve under the same name: at 0.25 it would give 2.5, the
    // collection's gives 0.75.
    write("/Curves/fade.xml", kRampXml);

    // The file is asked for first and answered only after the collection is in.
    DeferredFileSource deferred(mDir.path());
    FileManager::getInstancePtr()->addFileHandler(0, &deferred);
    Recorder r;
    SharedPtr<Curve> target;
    mManager->getCurve(&target, "/Curves/fade.xml", r.curve());
    // The pending read stays with the deferred source, while the collection load below goes to the
    // built-in one and completes at once.
    FileManager::getInstancePtr()->removeFileHandler(&deferred);
    ASSERT_TRUE(loadCollection("/c.bin"));
    // Now the file's answer arrives and finds a curve of that name already in the cache.
    deferred.pumpAll();

    ASSERT_EQ(r.curves.size(), 1u);
    EXPECT_FLOAT_EQ(target->evaluate(0.25f), 0.75f);  // the collection's curve, not the file's
    mManager->unloadCurveCollection("/c.bin");
    // Answering the file request made the curve more than the collection's own, so the unload must
    // leave it cached.
    EXPECT_EQ(mManager->findCachedCurve("/Curves/fade.xml").get(), target.get());
}

TEST_F(CurveManagerTest, UnreadableOrUnknownCollectionsAnswerNotLoaded)
{
    write("/magic.bin", CollectionBytes().u32(0x12345678).u32(0).bytes);
    // Two bytes, too short to hold even the 32-bit magic.
    write("/short.bin", "\x54\xEC");
    for (char const* name : {"/missing.bin", "/magic.bin", "/short.bin"}) {
        // A missing collection still answers its callback, with loaded false, whereas a missing
        // curve file stays silent.
        captureStderr([&] { EXPECT_FALSE(loadCollection(name)) << name; });
    }
}

// Both versions are cut at each length from the bare magic up to one byte short of complete, and
// also extended by one byte. The reader must use up the data exactly; a rest at the end is refused
// just like a shortage.
TEST_F(CurveManagerTest, EveryTruncationOrExtensionOfACollectionLoadsNothing)
{
    for (CollectionBytes const& whole : {versionOne(), versionTwoRanged()}) {
        for (size_t cut = 4; cut <= whole.bytes.size() + 1; ++cut) {
            // The full length is the valid collection, which other tests load.
            if (cut == whole.bytes.size()) {
                continue;
            }
            // substr stops at the end of the string, so the longest pass gets the complete
            // collection and the extra byte is added below.
            std::string bytes = whole.bytes.substr(0, cut);
            if (cut > whole.bytes.size()) {
                bytes += '\0';  // one byte after the last curve
            }
            write("/cut.bin", bytes);
            captureStderr([&] { EXPECT_FALSE(loadCollection("/cut.bin")) << cut; });
            // These are the first curves of the two collections, complete in many of the cuts.
            // Finding one would mean that curves enter the cache before the whole file has been
            // checked.
            EXPECT_FALSE(mManager->findCachedCurve("ramp").get()) << cut;
            EXPECT_FALSE(mManager->findCachedCurve("a").get()) << cut;
        }
    }
}

TEST_F(CurveManagerTest, MalformedRecordsLoadNothing)
{
    // Takes the count separately from the records, so a row can claim more curves than it holds.
    auto v1 = [](CollectionBytes const& curves, uint32_t count) {
        CollectionBytes b;
        b.u32(CurveManager::kMagicV1).u32(count).raw(curves.bytes);
        return b.bytes;
    };
    // A valid record placed ahead of the broken one in the version 1 rows: its curve must not be
    // cached when a later record fails.
    CollectionBytes good;
    good.name("ok").u32(Curve::Kind_Linear).u32(1).key(0, 1).tail(0, 0, 1);

    struct Case {
        char const* what;
        std::string bytes;
    };
    // The large numbers aim at size arithmetic. A key count of 0x0AAAAAAB times 24 bytes is 2^32 +
    // 8, which shrinks to 8 in 32 bits and would seem to fit. A name length of 0xFFFFFFF0 wraps in
    // the same way once an offset is added to it. Selectors 1 to 3 exist, so 0 and 4 test both
    // sides of that range.
    std::vector<Case> const cases = {
        {"kind 4", v1(CollectionBytes(good).name("k").u32(4).u32(0).tail(0, 0, 1), 2)},
        {"name without zero byte", v1(CollectionBytes(good).u32(2).raw("nm").u32(2).u32(0).tail(0, 0, 1), 2)},
        {"empty name field", v1(CollectionBytes(good).u32(0).u32(2).u32(0).tail(0, 0, 1), 2)},
        {"name length past the end", v1(CollectionBytes(good).u32(0xFFFFFFF0u).raw("x"), 2)},
        {"key count past the end", v1(CollectionBytes(good).name("n").u32(2).u32(0x0AAAAAABu).key(0, 0), 2)},
        {"more curves than present", v1(good, 0xFFFFFFFFu)},
        {"tweened appendix missing", v1(CollectionBytes(good).name("t").u32(3).u32(1).key(0, 0).tail(0, 0, 1), 2)},
        {"selector 0",
         CollectionBytes().u32(CurveManager::kMagicV2).u32(0).u32(1).u32(CCF_POSITION_AND_VALUE).u32(0)
             .name("s").u8(2).u8(0).u32(0).bytes},
        {"selector 4",
         CollectionBytes().u32(CurveManager::kMagicV2).u32(0).u32(1).u32(CCF_POSITION_AND_VALUE).u32(0)
             .name("s").u8(2).u8(4).u32(0).bytes},
        {"range count past the end",
         CollectionBytes().u32(CurveManager::kMagicV2).u32(0).u32(0).u32(CCF_POSITION_AND_VALUE).u32(0x40000000u)
             .bytes},
        {"flags naming no layout",
         CollectionBytes().u32(CurveManager::kMagicV2).u32(0).u32(1).u32(8).name("f").u8(2).u32(0).bytes},
    };
    for (Case const& c : cases) {
        // Adds the row's description to any failure below, including one raised inside
        // loadCollection.
        SCOPED_TRACE(c.what);
        write("/bad.bin", c.bytes);
        captureStderr([&] { EXPECT_FALSE(loadCollection("/bad.bin")); });
        EXPECT_FALSE(mManager->findCachedCurve("ok").get());
    }
    // The same records, well formed, do load.
    write("/good.bin", v1(good, 1));
    // Shows that the rows above fail because of their broken part and not because of the record
    // they share.
    EXPECT_TRUE(loadCollection("/good.bin"));
}

TEST_F(CurveManagerTest, UnloadingRemovesExactlyThatCollectionsCurves)
{
    CollectionBytes a;
    a.u32(CurveManager::kMagicV1).u32(2);
    // Both collections define this name, with value 1 here and 3 in the other, so the value tells
    // which one is cached.
    a.name("shared").u32(Curve::Kind_Linear).u32(1).key(0, 1).tail(0, 0, 1);
    a.name("onlyA").u32(Curve::Kind_Linear).u32(1).key(0, 2).tail(0, 0, 1);
    CollectionBytes b;
    b.u32(CurveManager::kMagicV1).u32(2);
    b.name("shared").u32(Curve::Kind_Linear).u32(1).key(0, 3).tail(0, 0, 1);
    b.name("onlyB").u32(Curve::Kind_Linear).u32(1).key(0, 4).tail(0, 0, 1);
    write("/a.bin", a.bytes);
    write("/b.bin", b.bytes);
    write("/file.xml", kRampXml);

    ASSERT_TRUE(loadCollection("/a.bin"));
    // Loaded second, so its curve takes over the shared name; the order matters for the checks
    // after the first unload.
    ASSERT_TRUE(loadCollection("/b.bin"));
    SharedPtr<Curve> held = mManager->findCachedCurve("onlyA");
    SharedPtr<Curve> fromFile;
    mManager->getCurve(&fromFile, "/file.xml", SharedPtr<Callback>());

    mManager->unloadCurveCollection("/a.bin");
    // Unloading drops the cache entry only, while the pointer taken earlier keeps its own
    // reference.
    EXPECT_FALSE(mManager->findCachedCurve("onlyA").get());
    EXPECT_FLOAT_EQ(held->evaluate(0.0f), 2.0f);  // the holder keeps it alive
    EXPECT_FLOAT_EQ(mManager->findCachedCurve("shared")->evaluate(0.0f), 3.0f);  // B's replaced A's
    EXPECT_TRUE(mManager->findCachedCurve("onlyB").get());

    mManager->unloadCurveCollection("/a.bin");  // no longer loaded: nothing happens
    EXPECT_TRUE(mManager->findCachedCurve("onlyB").get());

    mManager->unloadCurveCollection("/b.bin");
    EXPECT_FALSE(mManager->findCachedCurve("onlyB").get());
    EXPECT_FALSE(mManager->findCachedCurve("shared").get());
    // The curve came from a file request and belongs to no collection, so neither unload may touch
    // it.
    EXPECT_TRUE(mManager->findCachedCurve("/file.xml").get());  // file curves stay
    EXPECT_TRUE(mManager->getCollections().empty());
}

TEST_F(CurveManagerTest, SampleCollectionMatchesItsCurveFiles)
{
    // Makes the sample files of the source tree reachable in addition to the temporary directory.
    FileManager::getInstancePtr()->mDefaultHandler->addBasePath(std::string(OSTRA_SOURCE_DIR) + "/Content", 0);
    ASSERT_TRUE(loadCollection("/Tarrow/Curves/SampleCurves.bin"));
    for (char const* name : {"FadeIn", "NoticeSlide", "StarPulse", "HopArc"}) {
        SCOPED_TRACE(name);
        SharedPtr<Curve> packed = mManager->findCachedCurve(name);
        SharedPtr<Curve> fromFile;
        // The collection uses bare names and this request a full path, so the cache cannot answer
        // it with the packed curve and the XML file really is read.
        mManager->getCurve(&fromFile, std::string("/Tarrow/Curves/") + name + ".xml", SharedPtr<Callback>());
        ASSERT_TRUE(packed.get());
        // A file that could not be read would leave the default curve here, and the comparison
        // would then say nothing about the file.
        ASSERT_NE(fromFile.get(), mManager->getDefaultCurve().get());
        EXPECT_EQ(packed->getKind(), fromFile->getKind());
        // Starts below 0 so that behaviour ahead of position 0 is compared too. The rounding that
        // builds up in x does no harm, as both curves get the same x.
        for (float x = -0.5f; x < 4.0f; x += 0.05f) {
            // Exact equality on purpose: both forms must hold the same numbers, not merely close
            // ones.
            EXPECT_EQ(packed->evaluate(x), fromFile->evaluate(x)) << x;
        }
    }
}

namespace {

// Same shape as kRampXml with a chosen end value, so evaluate(0.5) is top / 2 and tells which text
// a curve came from.
std::string rampTo(int top)
{
    return "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"" +
           std::to_string(top) + "\"/></Keys></Curve>";
}

// Hands the text to the manager as if it were the file's contents; nothing is written to disk, so
// the two can be made to differ.
void parseAheadText(std::string const& name, std::string const& text)
{
    CurveManager::parseAhead(name, reinterpret_cast<unsigned char const*>(text.data()), text.size());
}

}  // namespace

TEST_F(CurveManagerTest, ACurveParsedAheadServesOnlyTheBytesItWasParsedFrom)
{
    // What the file holds when it is requested against what was parsed ahead:
    // the request always shows the file it read.
    struct Case {
        char const* what;
        int aheadTop;
        int fileTop;
    } const cases[] = {
        {"unchanged file", 10, 10},
        {"file changed since (a download, an edited level)", 10, 30},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rows use the same path, so without this the second row would be answered from the
        // first one's cached curve.
        CurveManager::resetForTests();
        write("/Curves/ahead.xml", rampTo(c.fileTop));
        parseAheadText("/Curves/ahead.xml", rampTo(c.aheadTop));
        ASSERT_TRUE(CurveManager::holdsParsedAhead("/Curves/ahead.xml"));

        Recorder r;
        SharedPtr<Curve> first;
        mManager->getCurve(&first, "/Curves/ahead.xml", r.curve());
        ASSERT_EQ(r.curves.size(), 1u);
        // In the changed row the file gives 15 and the text parsed ahead would give 5.
        EXPECT_FLOAT_EQ(first->evaluate(0.5f), c.fileTop / 2.0f);
        // The request uses up the entry whether or not its bytes matched the file, so it cannot
        // serve a later request.
        EXPECT_FALSE(CurveManager::holdsParsedAhead("/Curves/ahead.xml"));

        // A second user of the file shares the first one's curve.
        SharedPtr<Curve> second;
        mManager->getCurve(&second, "/Curves/ahead.xml", r.curve());
        EXPECT_EQ(second.get(), first.get());
    }
}

TEST_F(CurveManagerTest, ACurveParsedAheadIsNeverServedWithoutItsFile)
{
    // No file of this name is written, so the parsed curve is all there is.
    parseAheadText("/Curves/gone.xml", kRampXml);
    Recorder r;
    SharedPtr<Curve> curve;
    mManager->getCurve(&curve, "/Curves/gone.xml", r.curve());
    EXPECT_EQ(curve.get(), mManager->getDefaultCurve().get());
    // Treated like any missing file: no callback, the default curve in the target, and nothing
    // added to the cache.
    EXPECT_TRUE(r.curves.empty());
    EXPECT_TRUE(mManager->findCachedCurve("/Curves/gone.xml").get() == nullptr);
}

TEST_F(CurveManagerTest, DroppingWhatWasParsedAheadReleasesItAndReadsStillWork)
{
    write("/Curves/ramp.xml", kRampXml);
    parseAheadText("/Curves/ramp.xml", kRampXml);
    parseAheadText("/Curves/other.xml", rampTo(4));
    // Drops the entries of both paths at once; it takes no name.
    CurveManager::dropParsedAhead();
    EXPECT_FALSE(CurveManager::holdsParsedAhead("/Curves/ramp.xml"));
    EXPECT_FALSE(CurveManager::holdsParsedAhead("/Curves/other.xml"));

    SharedPtr<Curve> curve;
    mManager->getCurve(&curve, "/Curves/ramp.xml", SharedPtr<Callback>());
    // With the parsed copy gone, the request parses the file itself and still gets its curve.
    EXPECT_FLOAT_EQ(curve->evaluate(0.5f), 5.0f);
}
