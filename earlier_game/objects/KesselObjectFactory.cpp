// One line per object kind: which class a meta-file entry becomes, and how
// two connected objects are joined once their kinds have been checked.
#include "earlier_game/objects/KesselObjectFactory.h"

#include "earlier_game/objects/KesselInteractiveObject.h"
// Kind headers (one line per kind):
#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselFloater.h"
#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/objects/KesselYSwitch.h"

#include "Ostra/Utilities/Logger.h"

namespace Kessel {
namespace ObjectFactory {

namespace {

char const* const kTag = "KSO";

// Ends may be null here, since a failed lookup or a wrong kind leads to the same refusal; a null
// end is logged as "?". The result is false in every case, so a caller can log and leave in one
// return statement.
bool refuse(InteractiveObject* source, InteractiveObject* target, char const* connection, char const* why)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "Objects: %s connection '%s' -> '%s' refused: %s\n",
                          connection, source ? source->getName() : "?", target ? target->getName() : "?",
                          why);
    return false;
}

// A switch's "StartOn" reports while its properties load, so the world
// hears it from before init.
Switch* switchWithReports(World& world, Switch* sw)
{
    // The callback must be in place before the switch is handed back, because loading starts after
    // createObject returns and a report made then would otherwise find no listener.
    sw->mStateCallback = Ostra::makeCallback(&world, &World::_switchStateChangeCallback);
    return sw;
}

}  // namespace

// Picks the class by e.kind and passes on position, angle and scale. Kinds whose constructor also
// takes the fluids get world.mFluids as it stands now, so the world must have set it before the
// first entry is made.
InteractiveObject* createObject(World& world, World::ObjectEntry const& e)
{
    switch (e.kind) {
    // Kinds (one line each):
    case World::OK_SPOUT: return new Spout(e.position, e.angle, e.scale, world.mFluids, Spout::SPOUT_OPEN);
    case World::OK_STAR: return new StarSeed(e.position, e.angle, e.scale);
    case World::OK_BOMB: return new Bomb(e.position, e.angle, e.scale);
    case World::OK_COLLECTIBLE: return new Collectible(e.position, e.angle, e.scale);
    case World::OK_ICY_HOT: return new IcyHot(e.position, e.angle, e.scale, world.mFluids);
    case World::OK_DIRTY_WALL: return new DirtyWall(e.position, e.angle, e.scale, world.mFluids);
    case World::OK_ALGAE_HIDER: return new AlgaeHider(e.position, e.angle, e.scale);
    case World::OK_SWITCH: return switchWithReports(world, new Switch(e.position, e.angle, e.scale));
    case World::OK_FAN: return new Fan(e.position, e.angle, e.scale);
    case World::OK_Y_SWITCH: return new YSwitch(e.position, e.angle, e.scale);
    case World::OK_FLUID_CONVERTER: return new FluidConverter(e.position, e.angle, e.scale);
    case World::OK_FLOATER: return new Floater(e.position, e.angle, e.scale);
    case World::OK_WATER_BALLOON: return new WaterBalloon(e.position, e.angle, e.scale);
    default:
        break;
    }
    // A plain entry reaches this point by design and stays quiet. Another kind arrives here
    // because it has no case above, and is logged with its number before it becomes a plain
    // object.
    if (e.kind != World::OK_PLAIN) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Objects: kind %d of '%s' made as a plain object\n", e.kind,
                              e.name.c_str());
    }
    return new InteractiveObject(e.position, e.angle, e.scale, true, false);
}

// A null end needs no test of its own, because dynamic_cast turns null into null and the refusal
// covers it. The probability is not judged here: addConnectedSpout replaces a negative or
// non-finite one with 0 and still adds the connection, so true does not promise that particles
// will flow.
bool connectSpout(World& world, InteractiveObject* source, InteractiveObject* target, float probability, int port)
{
    (void)world;
    auto* from = dynamic_cast<Spout*>(source);
    auto* to = dynamic_cast<Spout*>(target);
    if (from == nullptr || to == nullptr) {
        return refuse(source, target, "spout", "both ends must be spouts");
    }
    from->addConnectedSpout(to, probability, static_cast<YSwitchPort>(port));
    return true;
}

bool connectObject(World& world, InteractiveObject* source, InteractiveObject* target)
{
    (void)world;
    // The null test comes first, so mObjectType is read from a real object. Both the type tag and
    // the class must say switch. The target may be of any kind and just has to exist.
    auto* sw = source != nullptr && source->mObjectType == OT_SWITCH ? dynamic_cast<Switch*>(source) : nullptr;
    if (sw == nullptr || target == nullptr) {
        return refuse(source, target, "switch", "the source must be a switch");
    }
    sw->connectObject(target);
    return true;
}

bool connectConverter(World& world, InteractiveObject* source, InteractiveObject* target)
{
    auto* spout = dynamic_cast<Spout*>(source);  // y-switches are spouts too
    auto* converter = dynamic_cast<FluidConverter*>(target);
    if (spout == nullptr || converter == nullptr) {
        return refuse(source, target, "converter", "a spout or y-switch must name a fluid converter");
    }
    // A spout holds one converter, so a second connection from the same spout replaces the first.
    // The spout asks the converter for its fluid at each emission or intake, so nothing is copied
    // here.
    spout->mConverter = converter;
    // A converter still loading marks its fluids when it registers.
    converter->markOutputFluids(world.mFluidConvertible);
    return true;
}

// The source is the balloon and the target the spout it hangs on, the reverse of the way the fluid
// runs. Class checks alone decide, so a y-switch passes as the spout.
bool connectBalloon(World& world, InteractiveObject* source, InteractiveObject* target)
{
    (void)world;
    auto* balloon = dynamic_cast<WaterBalloon*>(source);
    auto* spout = dynamic_cast<Spout*>(target);
    if (balloon == nullptr || spout == nullptr) {
        return refuse(source, target, "balloon", "a water balloon must name a spout");
    }
    balloon->attachToSpout(spout);
    return true;
}

bool connectFanDrain(World& world, InteractiveObject* source, InteractiveObject* target)
{
    (void)world;
    auto* fan = source != nullptr && source->mObjectType == OT_FAN ? dynamic_cast<Fan*>(source) : nullptr;
    // The cast tests the class and not the spout type, so a spout of another type than SPOUT_DRAIN
    // is accepted as the fan's drain too.
    auto* drain = dynamic_cast<Spout*>(target);
    if (fan == nullptr || drain == nullptr) {
        return refuse(source, target, "fan", "a fan must name a spout");
    }
    fan->connectDrain(drain);
    return true;
}

}  // namespace ObjectFactory
}  // namespace Kessel
