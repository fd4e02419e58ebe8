/*
 * Maps a kind id to a newly allocated object through one switch, with each constructor given the
 * placement exactly as it came in. The kinds differ here only in class and in whether they take
 * the fluids; an id with no case of its own ends up as a plain InteractiveObject, so the caller
 * gets an object for every int.
 */
#include "game/objects/ObjectFactory.h"

#include "game/objects/AlgaeHider.h"
#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/Floater.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/Grate.h"
#include "game/objects/IcyHot.h"
#include "game/objects/Mirror.h"
#include "game/objects/MirrorStopper.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureBall.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"

namespace Tarrow {
namespace ObjectFactory {

// A new kind needs both its include above and a case here. Without the case nothing fails: the
// object is still made, but as a plain one without its own behaviour.
InteractiveObject* createObject(int kind, Ostra::Vector2 const& position, float angle, Ostra::Vector2 const& scale,
                                Fluids* fluids)
{
    switch (kind) {
        case KIND_ALGAE_HIDER: return new AlgaeHider(position, angle, scale);
        case KIND_BOMB: return new Bomb(position, angle, scale);
        case KIND_COLLECTIBLE: return new Collectible(position, angle, scale);
        case KIND_DOOR: return new Door(position, angle, scale);
        case KIND_FAN: return new Fan(position, angle, scale);
        case KIND_FLOATER: return new Floater(position, angle, scale);
        case KIND_FLUID_CONVERTER: return new FluidConverter(position, angle, scale);
        case KIND_GENERATOR: return new Generator(position, angle, scale);
        // The fluids pointer is handed on unchecked, here and for the spout and the temperature
        // ray, so a null one reaches the constructor as null.
        case KIND_ICY_HOT: return new IcyHot(position, angle, scale, fluids);
        case KIND_PORTAL: return new Portal(position, angle, scale);
        case KIND_SPOUT: return new Spout(position, angle, scale, fluids);
        case KIND_STAR: return new StarSeed(position, angle, scale);
        case KIND_SWITCH: return new Switch(position, angle, scale);
        case KIND_TEMPERATURE_BALL: return new TemperatureBall(position, angle, scale);
        case KIND_TEMPERATURE_RAY: return new TemperatureRay(position, angle, scale, fluids);
        case KIND_WATER_BALLOON: return new WaterBalloon(position, angle, scale);
        case KIND_MIRROR: return new Mirror(position, angle, scale);
        case KIND_MIRROR_STOPPER: return new MirrorStopper(position, angle, scale);
        case KIND_GRATE: return new Grate(position, angle, scale);
        case KIND_PIPE: return new Pipe(position, angle, scale);
        case KIND_PUFFKIN_VACUUM: return new PuffkinVacuum(position, angle, scale);
        default: {
            // Looks up the flags under the fixed KIND_PLAIN, not under `kind`, so an out-of-range
            // id is never used for the lookup.
            ObjectKindInfo const& plain = objectKindInfo(KIND_PLAIN);
            return new InteractiveObject(position, angle, scale, plain.active, plain.interactive);
        }
    }
}

}  // namespace ObjectFactory
}  // namespace Tarrow
