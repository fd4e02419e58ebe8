// Feeds arbitrary bytes to Skeleton::loadSkeletonWithCallback as a skeleton
// file; the sprite, atlas and animation files it may name exist in a fixed
// set. The skeleton it makes (if any) is animated, flipped, tinted and drawn
// into a batch that is never flushed, then deleted.
#include "MemoryFileSource.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Loads a skeleton from the input and, if one arrives, plays, updates, draws and deletes it. The
// skeleton comes back only through the callback, which stores it in the file-level pointer for the
// test to pick up. That pointer is cleared before each load, and the texture and curve managers
// are reset, so an input does not start with what an earlier one left there.
MemoryFileSource* sSource = nullptr;
Ostra::Skeleton* sSkeleton = nullptr;

// The argument is the address of a skeleton pointer, so it must not be null itself, though the
// pointer it leads to may be. A null skeleton and a callback that never runs look the same to the
// test.
void onLoaded(void* data) { sSkeleton = *static_cast<Ostra::Skeleton**>(data); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/></ImageList>";
    sSource->files["/F/s.xml"] =
        "<Sprite><Animation name=\"open\" playbackMode=\"loop\" fps=\"8\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"a\"/></Animation></Sprite>";
    // The names tie the files together: the test plays "move", and its sprite track starts "open",
    // which s.xml defines. All five curve paths share c.xml, a line from 0 to 3, so position 0.5
    // gives 1.5.
    sSource->files["/F/anims.xml"] =
        "<Animations><Animation name=\"move\" fps=\"10\" forceFPS=\"true\">"
        "<NodeAnimationTrack node=\"a\" angleRelCurvePath=\"/F/c.xml\" posXRelCurvePath=\"/F/c.xml\" "
        "posYRelCurvePath=\"/F/c.xml\" scaleXRelCurvePath=\"/F/c.xml\" scaleYRelCurvePath=\"/F/c.xml\"/>"
        "<SpriteAnimationTrack sprite=\"s\"><SpriteAnimationEvent time=\"0\" animationName=\"open\" "
        "loops=\"true\"/></SpriteAnimationTrack></Animation></Animations>";
    sSource->files["/F/c.xml"] =
        "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"1\" value=\"3\"/></Keys>"
        "</Curve>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    Ostra::CurveManager::resetForTests();
    sSource->startRun("/F/skeleton.xml", data, size);

    sSkeleton = nullptr;
    Ostra::Skeleton::loadSkeletonWithCallback("/F/skeleton.xml", Ostra::makeCallback(onLoaded),
                                              Ostra::Vector2(1, 2), 0.5f, Ostra::Vector2(2, 2), "fuzz");
    // No callback may still be waiting once the call returns; a leftover entry would carry over
    // into the next input.
    OSTRA_ASSERT(Ostra::Skeleton::mCallbackMap.empty());
    if (sSkeleton != nullptr) {
        Ostra::AnimationManager& manager = sSkeleton->getAnimationManager();
        // Whether the skeleton has this animation depends on the input, so it is asked for before
        // playing.
        if (manager.hasAnimation("move")) {
            manager.playAnimation("move", Ostra::APM_LOOP, -1);
        }
        sSkeleton->setScreenSpace(true);
        sSkeleton->setColor(Ostra::Color(10, 20, 30, 40));
        sSkeleton->setLayer(2);
        // Four steps of 0.3 add up to 1.2, more than the span of the curve's keys, 0 to 1.
        for (int step = 0; step < 4; ++step) {
            sSkeleton->update(0.3f);
        }
        Ostra::SpriteBatch batch;
        batch.start();
        sSkeleton->draw(&batch);
        for (auto const& entry : sSkeleton->getBones()) {
            entry.second->getWorldPosition();
        }
        // The test owns the skeleton it was handed, and deletes it while the run's files are still
        // in place, before endRun.
        delete sSkeleton;
        sSkeleton = nullptr;
    }
    sSource->endRun();
    return 0;
}
