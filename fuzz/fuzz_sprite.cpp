// Feeds arbitrary bytes to Sprite::loadFromXML as a sprite file over a fixed
// image list, then plays every animation it made in every mode, advances it
// with a few steps (negative speed included) and draws it into a batch that
// is never flushed (no GL exists here).
#include "MemoryFileSource.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

int sLoaded = 0;
void countLoaded(void*) { ++sLoaded; }
void ignoreEvent(void*) {}

MemoryFileSource* sSource = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\" offset=\"1 2\"/><Image name=\"b\" rect=\"16 0 32 8\"/></ImageList>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    sSource->startRun("/F/sprite.xml", data, size);

    sLoaded = 0;
    {
        Ostra::Sprite sprite("fuzz", Ostra::Vector2(3, 4), 0.3f, Ostra::Vector2(2, -1), 0);
        sprite.animationEventCallback = Ostra::makeCallback(ignoreEvent);
        sprite.loadFromXML("/F/sprite.xml", Ostra::makeCallback(countLoaded));
        OSTRA_ASSERT(sLoaded == 1);
        OSTRA_ASSERT(sprite.getPendingLoads() == 0);

        Ostra::SpriteBatch batch;
        batch.start();
        auto const animations = sprite.getAnimations();
        for (auto const& entry : animations) {
            for (int mode = 0; mode < 3; ++mode) {
                sprite.playAnimation(entry.first, 0.01f, Ostra::SpriteAnimation::PlaybackMode(mode), 1);
                entry.second->addMarkerEvent(0.05f, mode);
                for (float dt : {0.016f, 0.5f, 7.0f, -0.3f}) {
                    entry.second->setSpeed(dt < 0 ? -1.0f : 1.0f);
                    sprite.update(dt < 0 ? -dt : dt);
                    sprite.flipped = !sprite.flipped;
                    sprite.draw(&batch);
                }
            }
        }
        sprite.getCurrentSize();
    }
    sSource->endRun();
    return 0;
}
