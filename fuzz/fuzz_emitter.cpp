// Feeds arbitrary bytes to ParticleEmitter::loadFromXML as an emitter file.
// The emitter it makes is placed under a scaled, turned parent node, switched
// on and run for a few frames (with an extra zone of many ring particles and
// a texture, so emission happens whatever the file said), drawn into a batch
// that is never flushed, and deleted.
#include "MemoryFileSource.h"
#include "Ostra/Graphics/Particles/ParticleEmitter.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

MemoryFileSource* sSource = nullptr;

void onLoaded(void*) {}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    sSource->startRun("/F/emitter.xml", data, size);
    std::srand(1);

    Ostra::Node parent("parent", 0);
    parent.setLocalScale(Ostra::Vector2(2.0f, -1.5f));
    parent.setLocalAngle(0.7f);
    auto* emitter = new Ostra::ParticleEmitter(0);
    parent.addChild(emitter);
    emitter->loadFromXML("/F/emitter.xml", Ostra::makeCallback(onLoaded));
    for (int round = 0; round < 2; ++round) {
        for (int step = 0; step < 5; ++step) {
            emitter->update(0.25f);
        }
        // Second round: whatever the file said, emit for sure.
        emitter->mActive = true;
        emitter->mGravityFactor = -emitter->mGravityFactor;
        emitter->mUseScreenSpeed = !emitter->mUseScreenSpeed;
        if (emitter->mTextures.empty()) {
            emitter->mTextures.push_back(Ostra::TextureManager::getManager()->getTexture(
                "/F/dot.png", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, true));
        }
        if (emitter->getInterval() == 0.0f) {
            emitter->setParticlesPerSecond(40.0f, 40.0f);
        }
        emitter->getParticleSet().initParticles(8);
    }
    Ostra::SpriteBatch batch;
    batch.start();
    emitter->draw(&batch);
    delete emitter;
    sSource->endRun();
    return 0;
}
