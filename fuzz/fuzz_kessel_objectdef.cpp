// Feeds arbitrary bytes to one of the earlier game's level objects as its
// definition file (".hs"), with level properties that switch on a path motor
// or a pin, a vacuum and timers, then steps it, drags it, switches its motor,
// asks every shape query, pushes a fluid particle against each polygon and
// draws it into a batch that is never flushed (no GL exists here). The load
// must answer exactly once, whatever the bytes are.

#include "MemoryFileSource.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/world/KesselFluids.h"

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Assert.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

using Kessel::InteractiveObject;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Vector2;

// Set back to zero for each input, so the asserts count the answers of one load only.
int sLoaded = 0;
bool sLoadedOk = false;
// Keeps the reported result so that it can be compared with the object's own state after init.
void countLoaded(void* data)
{
    ++sLoaded;
    sLoadedOk = static_cast<InteractiveObject::LoadedCallbackParameters*>(data)->loaded;
}

MemoryFileSource* sSource = nullptr;
// Shared by all inputs, so a particle added during a run must be removed in that run.
std::unique_ptr<Kessel::Fluids> sFluids;

// Derives the properties from the input's last byte, which also stays part of the definition file.
// For example, 11 (binary 01011) gives GearIndex 0, a closed path without ping-pong, and a vacuum.
PropertyList levelProperties(uint8_t const* data, size_t size)
{
    PropertyList list;
    // Empty input counts as 0, which selects neither path nor pin and gives GearIndex -1.
    uint8_t const pick = size > 0 ? data[size - 1] : 0;
    list.setValueForKey("Draggable", Property(1));
    list.setValueForKey("Timer0", Property("1 0.02"));
    list.setValueForKey("Timer1", Property("0 0"));
    // The remainder less one keeps the index between -1 and 3, so a negative index is tried too.
    list.setValueForKey("GearIndex", Property(int(pick % 5) - 1));
    if (pick & 1) {
        list.setValueForKey("PathPos0", Property("0 0"));
        // Equal to PathPos0 on purpose of coverage: the first stretch of the path has zero length.
        list.setValueForKey("PathPos1", Property("0 0"));
        list.setValueForKey("PathPos2", Property("3 1"));
        // Bit 1 is read here as the closed flag; it selects the pin only when bit 0 is clear, so
        // path and pin never occur together.
        list.setValueForKey("PathIsClosed", Property(int(pick >> 1) & 1));
        list.setValueForKey("MotorPingPong", Property(int(pick >> 2) & 1));
        list.setValueForKey("MotorWaitTime1", Property("0.01"));
        list.setValueForKey("MotorOn", Property(1));
    } else if (pick & 2) {
        list.setValueForKey("PinOffset", Property("0 2"));
        list.setValueForKey("GravityScale", Property("1"));
    }
    if (pick & 8) {
        // Bits 3 and 4 are tested independently, so a vacuum can join a path, a pin or neither.
        list.setValueForKey("VacuumOn", Property(1));
        list.setValueForKey("VacuumCenterOffsetB", Property("0 1"));
    }
    if (pick & 16) {
        list.setValueForKey("IgnoreVacuum", Property(1));
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    quietFuzzing();
    sSource = new MemoryFileSource();
    sSource->files["/F/atlas.xml"] =
        "<ImageList imgSize=\"64 64\" file=\"/F/atlas.png\" textureBasePath=\"/F/\">"
        "<Image name=\"a\" rect=\"0 0 16 16\"/></ImageList>";
    sSource->files["/F/sprite.xml"] =
        "<Sprite><Animation name=\"test\" fps=\"4\" textureBasePath=\"/F/\" atlas=\"/F/atlas.xml\">"
        "<Frame name=\"a\"/></Animation></Sprite>";
    Ostra::AABB bounds;
    // Clearing comes first so that the two corners alone determine the box.
    bounds.clear();
    bounds.expandToInclude(Vector2(-100, -100));
    bounds.expandToInclude(Vector2(100, 100));
    sFluids.reset(new Kessel::Fluids(8, bounds));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::TextureManager::resetForTests();
    sSource->startRun("/F/object.hs", data, size);

    sLoaded = 0;
    {
        // The inner scope destroys the object before endRun is called.
        InteractiveObject object(Vector2(1, 2), 0.25f, Vector2(1, 1), true, false);
        object.init("/F/object.hs", levelProperties(data, size), Ostra::makeCallback(countLoaded));
        // No update has run yet, so the answer has to arrive within init itself.
        OSTRA_ASSERT(sLoaded == 1);
        // The callback, isLoaded and mLoadFailed must agree: a failed load reports false, leaves
        // isLoaded false and sets mLoadFailed.
        OSTRA_ASSERT(object.isLoaded() == sLoadedOk && object.mLoadFailed == !sLoadedOk);
        // The loops below take shape indices from mWorldShapes, so both lists must stay equal in
        // length.
        OSTRA_ASSERT(object.mWorldShapes.size() == object.mLocalShapes.size());
        // Abandoning a load that has already answered must not invoke the callback a second time.
        object.abandonLoad();
        OSTRA_ASSERT(sLoaded == 1);

        object.handleTouchDown(Vector2(1, 2));
        // Each move passes the new position and then the previous one, so consecutive calls have
        // to chain.
        object.handleTouchMoved(Vector2(1.5f, 2), Vector2(1, 2));
        object.handleTouchMoved(Vector2(4, -3), Vector2(1.5f, 2));
        for (int i = 0; i < 8; ++i) {
            // Step 3 passes zero elapsed time, which exercises any calculation that divides by it.
            object.update(i == 3 ? 0.0f : 1.0f / 60.0f);
            // Off after steps 0, 3 and 6 and on after the others, so a change is first seen by the
            // following update.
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
        object.rayIntersect(Vector2(-50, -50), Vector2(50, 50), distance, point);
        // The limits of 64 shapes and 64 edges keep a huge definition from stalling the run.
        for (size_t s = 0; s < object.mWorldShapes.size() && s < 64; ++s) {
            for (size_t k = 0; k < object.mWorldShapes[s].size() && k < 64; ++k) {
                object.getClosestPointOnEdge(Vector2(3, 3), int(s), int(k), point, normal, t);
            }
            int const index = sFluids->addParticle(1, 1.0f, Vector2(1, 2), Vector2(0.5f, 2), 0.0f, 0.0f);
            // A negative index means no particle was added, so there is no handle to use.
            if (index >= 0) {
                bool remove = false;
                object.particleHasCollided(sFluids.get(), sFluids->handle(1, index), int(s), remove);
                // Removed whatever the collision reported in its flag, which leaves room for the
                // next shape's particle.
                sFluids->removeParticle(sFluids->handle(1, index));
            }
        }
        Ostra::BaseParticle particle{};
        particle.mPosition = Vector2(2, 2);
        object.applyVacuumForce(&particle);
        object.getSpriteWorldSizeAt(0);
        // Nothing checks how many sprites the input defined, so either index may be past the end.
        object.getSpriteWorldSizeAt(1);
        object.intersects(&object);

        Ostra::SpriteBatch batch;
        batch.start();
        object.drawBackground(&batch, true, 0.1f);
        object.draw(&batch, true, 0.1f);
        object.drawForeground(&batch, true, 0.1f);
        object.draw(&batch);
        object.stopSounds();
    }

    sSource->endRun();
    return 0;
}
