// Feeds arbitrary bytes to a fixed skeleton as its animation file, then plays,
// cross-fades (also into itself) and advances every animation it made.
// Curves come from curve files the input may name; only a fixed one exists.
#include "MemoryFileSource.h"
#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/CurveManager.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Created once by LLVMFuzzerInitialize and reused for each input; the fixed files stay registered
// while startRun supplies the changing one.
MemoryFileSource* sSource = nullptr;

// Nested bones give an animation file a parent and a child to target, under the names root and
// arm.
char const* const kSkeleton =
    "<Skeleton name=\"fz\"><Bone name=\"root\"><Bone name=\"arm\">"
    "<Sprite name=\"hand\" relativePath=\"/F/hand.xml\" localLayer=\"1\"/></Bone></Bone></Skeleton>";

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/></ImageList>";
    sSource->files["/F/hand.xml"] =
        "<Sprite><Animation name=\"open\" playbackMode=\"loop\" fps=\"8\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"a\" repeat=\"3\"/></Animation>"
        "<Animation name=\"shut\" playbackMode=\"pinpong\" fps=\"4\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"a\"/></Animation></Sprite>";
    sSource->files["/F/c.xml"] =
        "<Curve type=\"linear\"><PostLoop value=\"Cycle\"/><Keys><Key position=\"0\" value=\"0\"/>"
        "<Key position=\"1\" value=\"7\"/></Keys></Curve>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // Cached textures and curves would otherwise carry over from the previous input, and a crash
    // could then not be reproduced from its input alone.
    Ostra::TextureManager::resetForTests();
    Ostra::CurveManager::resetForTests();
    sSource->startRun("/F/anims.xml", data, size);

    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(kSkeleton, std::string(kSkeleton).size(), "Skeleton", document);
    Ostra::Skeleton* skeleton = Ostra::Skeleton::createFromXmlNode(root);
    // The tree is freed as soon as the skeleton is built, so the skeleton must not keep pointers
    // into it.
    xmlFreeDoc(document);
    // This path has to match the one given to startRun, because that is how the input reaches the
    // loader.
    skeleton->loadAnimationsFromXml("/F/anims.xml");

    Ostra::AnimationManager& manager = skeleton->getAnimationManager();
    // Names are copied first, so the loop below doesn't walk the manager's container while playing
    // animations from it.
    std::vector<std::string> names;
    for (auto const& entry : manager.getAnimations()) {
        names.push_back(entry.first);
    }
    // The cap of 8 bounds the time spent on an input that defines many animations.
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        Ostra::Animation* animation = manager.getAnimation(names[i]);
        animation->addMarker(0.1f, int(i));
        // The index varies the arguments: i = 5 gives playback mode 2 and a last argument of 1,
        // which ranges from -1 to 1.
        manager.playAnimation(names[i], 0.05f, Ostra::AnimationPlaybackMode(i % 3), int(i % 3) - 1);
        skeleton->update(0.3f);
        manager.crossFade(names[i], 0.2f, 0.25f, Ostra::APM_LOOP, 1);
        skeleton->update(0.1f);
        // Only 0.1 s has passed since the previous cross-fade, less than either time given to it.
        // The modulo wraps to the first name, so a lone animation fades into itself again.
        manager.crossFade(names[(i + 1) % names.size()], 0.0f, 0.2f, Ostra::APM_PINGPONG, 2);
        for (int step = 0; step < 6; ++step) {
            skeleton->update(0.17f);
        }
        skeleton->setScreenSpace(i % 2 == 0);
    }
    Ostra::SpriteBatch batch;
    batch.start();
    skeleton->draw(&batch);
    delete skeleton;
    sSource->endRun();
    return 0;
}
