// Feeds arbitrary bytes to a level object as its definition file (".hs"),
// with instance properties that switch on the path motor, the pin, timers,
// pumps and touch sprites, then runs it for a few steps, drags it, switches
// its motor, asks every shape query and draws it into a batch that is never
// flushed (no GL exists here). The same bytes also go through the
// default-property query. Every load must answer exactly once, whatever the
// bytes are.

#include "MemoryFileSource.h"
#include "game/objects/InteractiveObject.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::InteractiveObject;

// Takes one object through a whole life for each input: init with the input bytes as its
// definition, a drag across motor switches and time steps, shape queries, drawing and destruction,
// then a separate default-property load of the same path. The callbacks are plain functions, so
// their answers come back through these file-level counters. Each counter is zeroed before its
// load and must be exactly 1 as soon as the call returns, so an answer that is missing by then, or
// given twice, fails the assertion.
int sLoaded = 0;
int sDefaults = 0;
void countLoaded(void*) { ++sLoaded; }
void countDefaults(void*) { ++sDefaults; }

MemoryFileSource* sSource = nullptr;

// The last input byte steers the choice yet stays part of the definition text. Bit 0 picks the
// path motor; only without it does bit 1 pick the pin, so 7 gives a closed, ping-pong path and no
// pin, 5 an open ping-pong one, 2 the pin, and 0 or an empty input neither.
PropertyList instanceProperties(uint8_t const* data, size_t size)
{
    PropertyList list;
    uint8_t const pick = size > 0 ? data[size - 1] : 0;
    list.setValueForKey("Draggable", Property(1));
    // The index lists are fixed before the definition is read, so they can name entries it does
    // not have; -3 is negative whatever it holds.
    list.setValueForKey("TouchSprites", Property("0 1 7 -3"));
    list.setValueForKey("PumpIndices", Property("0 1 99"));
    list.setValueForKey("PumpIsBG1", Property(1));
    list.setValueForKey("Timer0", Property("1 0.02"));
    list.setValueForKey("Timer1", Property("0 0"));
    if (pick & 1) {
        list.setValueForKey("PathPos0", Property("0 0"));
        // Repeats the first point on purpose of a zero-length first segment, which has no
        // direction to normalise; the second segment has a real length.
        list.setValueForKey("PathPos1", Property("0 0"));
        list.setValueForKey("PathPos2", Property("3 1"));
        list.setValueForKey("PathIsClosed", Property(int(pick >> 1) & 1));
        list.setValueForKey("MotorPingPong", Property(int(pick >> 2) & 1));
        list.setValueForKey("MotorWaitTime1", Property("0.01"));
        list.setValueForKey("MotorOn", Property(1));
    } else if (pick & 2) {
        list.setValueForKey("PinOffset", Property("0 2"));
        list.setValueForKey("GravityScale", Property("1"));
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    // The image names a and b are the ones the IDLE and TOUCHED frames in sprite.xml ask for, so
    // both have to change together.
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/><Image name=\"b\" rect=\"16 0 32 8\"/></ImageList>";
    sSource->files["/F/sprite.xml"] =
        "<Sprite><Animation name=\"IDLE\" fps=\"4\" textureBasePath=\"/F/\" atlas=\"/F/atlas.xml\">"
        "<Frame name=\"a\"/></Animation><Animation name=\"TOUCHED\" fps=\"4\" textureBasePath=\"/F/\" "
        "atlas=\"/F/atlas.xml\"><Frame name=\"b\"/></Animation></Sprite>";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    sSource->startRun("/F/object.hs", data, size);

    sLoaded = 0;
    {
        // The enclosing block destroys the object before the default-property load and before
        // endRun.
        InteractiveObject object(Vector2(1, 2), 0.25f, Vector2(1, 1), true, false);
        object.init("/F/object.hs", instanceProperties(data, size), Ostra::makeCallback(countLoaded));
        OSTRA_ASSERT(sLoaded == 1);
        // Exactly one of the two must be true. Both outcomes go on to the calls below, so those
        // also run on an object whose definition was refused.
        OSTRA_ASSERT(object.isLoaded() != object.hasFailedToLoad());
        OSTRA_ASSERT(object.mWorldShapes.size() == object.mLocalShapes.size());

        // The finger lands on the position given to the constructor. Each move then passes the new
        // point followed by the previous one, so the points must chain: (1, 2), (1.5, 2), (4, -3).
        object.handleTouchDown(Vector2(1, 2));
        object.handleTouchMoved(Vector2(1.5f, 2), Vector2(1, 2));
        object.handleTouchMoved(Vector2(4, -3), Vector2(1.5f, 2));
        for (int i = 0; i < 8; ++i) {
            // Step 3 passes no elapsed time, which would expose a division by it. The finger is
            // still down throughout, and the motor goes off after steps 0, 3 and 6 and on after
            // the others.
            object.update(i == 3 ? 0.0f : 1.0f / 60.0f);
            object.setMotorOn(i % 3 != 0);
        }
        object.handleTouchUp(Vector2(4, -3));

        Vector2 point;
        Vector2 normal;
        float distance = 0.0f;
        float t = 0.0f;
        int shape = 0;
        object.contains(Vector2(1, 2), shape);
        object.getClosestPoint(Vector2(0, 0), point, normal);
        object.rayIntersect(Vector2(-50, -50), Vector2(50, 50), distance, point, normal, true);
        // The sizes depend on the input, so the caps hold the work to 64 * 64 = 4096 pairs of
        // queries at most.
        for (size_t s = 0; s < object.mWorldShapes.size() && s < 64; ++s) {
            for (size_t k = 0; k < object.mWorldShapes[s].size() && k < 64; ++k) {
                object.getShapePointNormal(unsigned(s), unsigned(k));
                object.getClosestPointOnEdge(Vector2(3, 3), int(s), int(k), point, normal, t);
            }
        }
        object.getSpriteWorldSizeAt(0);
        object.getSpriteWorldSizeAt(1);
        object.updateShapes();

        Ostra::SpriteBatch batch;
        batch.start();
        for (int layer = 0; layer < 3; ++layer) {
            auto const drawLayer = InteractiveObject::DrawLayer(layer);
            object.drawBackground(&batch, drawLayer, layer == 2, 0.1f);
            object.draw(&batch, drawLayer, layer == 2, 0.1f);
        }
        object.debugDrawAABB(&batch, Ostra::Color::Red, 0.1f);
        object.stopSounds();
    }

    sDefaults = 0;
    // Has to come before endRun, since it reads the same path that startRun set up.
    InteractiveObject::getDefaultProperties("/F/object.hs", Ostra::makeCallback(countDefaults));
    OSTRA_ASSERT(sDefaults == 1);

    sSource->endRun();
    return 0;
}

