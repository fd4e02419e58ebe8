// Feeds arbitrary bytes to the cutscene player as a script, lets it load one
// section per update, plays it for a few frames (cues, camera moves,
// transitions, element animations) and asks it to draw; no GL exists here, so
// render buffers are refused and the draw calls reach no driver. Whatever the
// bytes are, the player must neither crash nor leak.

#include "MemoryFileSource.h"
#include "game/screens/CutscenePuppetShow.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"

#include <cstddef>
#include <cstdint>

namespace {

MemoryFileSource* sSource = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(320, 480);
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/></ImageList>";
    sSource->files["/F/sprite.xml"] =
        "<Sprite><Animation name=\"IDLE\" fps=\"4\" textureBasePath=\"/F/\" atlas=\"/F/atlas.xml\">"
        "<Frame name=\"a\"/></Animation></Sprite>";
    sSource->files["/F/curve.xml"] =
        "<Curve type=\"linear\"><Keys><Key position=\"0\" value=\"0\"/><Key position=\"2\" value=\"50\"/></Keys>"
        "</Curve>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    Ostra::CurveManager::resetForTests();
    sSource->startRun("/F/show.ps", data, size);
    {
        Tarrow::ParallaxPuppetShow show;
        show.init("/F/show.ps");
        show.start();
        for (int frame = 0; frame < 40; ++frame) {
            show.update(frame % 7 == 0 ? 0.0f : 0.25f);
            if (frame % 10 == 9) {
                show.draw();
            }
        }
        show.pause();
        show.resume();
    }
    sSource->endRun();
    return 0;
}
