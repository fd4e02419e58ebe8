// Feeds arbitrary bytes to SkeletonActor as an actor description; the
// skeleton, animation, curve, sprite and emitter files it may name exist in a
// fixed set. The actor is placed in every scene, in a named scene and by bits,
// plays each of its animations and groups, steps through them, runs for a few
// frames (finishing animations so events and next-group chains run), draws
// into a batch that is never flushed, and is deleted.
#include "MemoryFileSource.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Platform/AudioKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

MemoryFileSource* sSource = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    Platform::AudioSystem::setDefaultOutput(Platform::AudioOutput::Manual);
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/></ImageList>";
    sSource->files["/F/s.xml"] =
        "<Sprite><Animation name=\"open\" playbackMode=\"loop\" fps=\"8\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"a\"/></Animation>"
        "<Animation name=\"shut\" playbackMode=\"once\" fps=\"8\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"a\"/></Animation></Sprite>";
    sSource->files["/F/skeleton.xml"] =
        "<Skeleton name=\"hero\" animations=\"/F/anims.xml\"><Bone name=\"root\">"
        "<Sprite name=\"body\" relativePath=\"/F/s.xml\" localLayer=\"0\"/>"
        "<Bone name=\"hand\" localPos=\"5 0\"/></Bone></Skeleton>";
    sSource->files["/F/anims.xml"] =
        "<Animations>"
        "<Animation name=\"idle\" fps=\"10\"><NodeAnimationTrack node=\"root\" angleRelCurvePath=\"/F/c.xml\"/>"
        "</Animation>"
        "<Animation name=\"walk\" fps=\"10\"><NodeAnimationTrack node=\"hand\" posXRelCurvePath=\"/F/c.xml\"/>"
        "</Animation></Animations>";
    sSource->files["/F/c.xml"] =
        "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"0.5\" value=\"1\"/></Keys>"
        "</Curve>";
    sSource->files["/F/e.xml"] =
        "<Emitter maxParticles=\"16\"><Textures><Texture path=\"/F/dot.png\"/></Textures>"
        "<Gravity force=\"0 -3\"/><Particles><ParticlesPerSecond min=\"30\"/><LifeTime min=\"0.5\"/>"
        "<Speed min=\"1\"/></Particles></Emitter>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    Ostra::CurveManager::resetForTests();
    sSource->startRun("/F/actor.xml", data, size);
    std::srand(1);

    auto* actor = new Ostra::SkeletonActor();
    actor->init(Ostra::Vector2(3, 4), "", Ostra::Vector2(1, 1), true);  // pending until the description
    actor->loadSkeletonWithAnimationDescriptions("hero", "/F/skeleton.xml", "/F/actor.xml");
    actor->init(Ostra::Vector2(3, 4), "forest", Ostra::Vector2(2, 2), false);
    actor->init(Ostra::Vector2(3, 4), 3u, Ostra::Vector2(1, 1), true);
    std::vector<std::string> const names = actor->getActorAnimationNames();
    for (size_t i = 0; i < names.size() && i < 8; ++i) {
        actor->playAnimation(names[i], Ostra::SkeletonActor::AnimationSoundState(i % 3), 0.1f,
                             i % 2 ? Ostra::APM_LOOP : Ostra::APM_ONCE, int(i % 3) - 1, i % 2 == 0);
        actor->update(0.3f);
    }
    for (char const* group : {"calm", "busy", "none", "nobody"}) {
        actor->playAnimationFromGroup(group, Ostra::APM_ONCE, 0, true);
        actor->isCurrentAnimationMemberOfGroup(group);
    }
    actor->playNextAnimation(true, Ostra::APM_ONCE, false);
    actor->playNextAnimation(false, Ostra::APM_ONCE, true);
    for (int step = 0; step < 8; ++step) {
        actor->update(0.2f);
    }
    actor->setColor(Ostra::Color(10, 20, 30, 40));
    actor->setAngle(0.5f);
    Ostra::SpriteBatch batch;
    batch.start();
    actor->draw(&batch, true);
    actor->drawProps(&batch);
    delete actor;
    sSource->endRun();
    return 0;
}
