// A level holding one object of every kind, each from its shipped
// definition file: every one loads as its own class (none dropped, none made
// plain), nothing is reported missing, and a minute of play leaves every
// position finite.
#include "LevelLoadTestSupport.h"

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
#include "game/world/Fluids.h"

#include "LogCapture.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

// Each row is used twice: everyKindLevel() writes it into the level text, and the test then looks
// the loaded object up by the same name and checks it against the rest of the row. Names therefore
// have to be unique.
struct KindCase {
    char const* name;
    char const* type;  // the level file's "Type"
    char const* file;  // under /Tarrow/Objects/
    int kind;
    // A std::function, so that rows testing for different classes can share one field type.
    std::function<bool(InteractiveObject*)> isItsClass;
    // Pasted unescaped after Type and Filename inside the Properties element, so it must be
    // complete, well-formed property elements. An empty string adds nothing.
    char const* extra;  // more properties, as XML
};

// Builds the class check of a row. The dynamic_cast catches an object that carries the right mType
// but was made as another class; a null pointer gives false, and a class derived from K would pass
// too.
template <class K>
std::function<bool(InteractiveObject*)> classIs()
{
    return [](InteractiveObject* o) { return dynamic_cast<K*>(o) != nullptr; };
}

// Nothing is escaped, so neither argument may hold a quote, an ampersand or an angle bracket. The
// test also searches the definition files for this exact text, so a change of spacing or attribute
// order here breaks that search as well as the level.
std::string property(char const* name, char const* value)
{
    return std::string("<Property name=\"") + name + "\" value=\"" + value + "\"/>";
}

// The position of a row decides its cell in the level. The three settings that link or complete an
// object are added by kind in everyKindLevel().
std::vector<KindCase> everyKind()
{
    return {
        {"algae", "algaehider", "algae_hider.hs", KIND_ALGAE_HIDER, classIs<AlgaeHider>(), ""},
        {"bomb", "bomb", "bomb.hs", KIND_BOMB, classIs<Bomb>(), ""},
        {"find", "collectible", "collectible.hs", KIND_COLLECTIBLE, classIs<Collectible>(), ""},
        {"door", "door", "lone_door.hs", KIND_DOOR, classIs<Door>(), ""},
        {"fan", "fan", "fan.hs", KIND_FAN, classIs<Fan>(), ""},
        {"floater", "floater", "floater.hs", KIND_FLOATER, classIs<Floater>(), ""},
        {"converter", "fluidconverter", "fluid_converter.hs", KIND_FLUID_CONVERTER, classIs<FluidConverter>(), ""},
        {"generator", "generator", "generator.hs", KIND_GENERATOR, classIs<Generator>(), ""},
        {"icicle", "icyhot", "icicle.hs", KIND_ICY_HOT, classIs<IcyHot>(), ""},
        {"portal", "portal", "portal.hs", KIND_PORTAL, classIs<Portal>(), ""},
        {"spout", "spout", "spout.hs", KIND_SPOUT, classIs<Spout>(), ""},
        {"star", "star", "star_seed.hs", KIND_STAR, classIs<StarSeed>(), ""},
        {"switch", "switch", "switch.hs", KIND_SWITCH, classIs<Switch>(), ""},
        {"ball", "temperatureball", "temperature_ball.hs", KIND_TEMPERATURE_BALL, classIs<TemperatureBall>(), ""},
        {"ray", "temperatureray", "temperature_ray.hs", KIND_TEMPERATURE_RAY, classIs<TemperatureRay>(), ""},
        {"balloon", "waterballoon", "water_balloon.hs", KIND_WATER_BALLOON, classIs<WaterBalloon>(), ""},
        {"mirror", "mirror", "mirror.hs", KIND_MIRROR, classIs<Mirror>(), ""},
        {"stopper", "mirror_stopper", "mirror_stopper.hs", KIND_MIRROR_STOPPER, classIs<MirrorStopper>(), ""},
        {"grate", "grate", "grate.hs", KIND_GRATE, classIs<Grate>(), ""},
        {"pipe", "pipe", "pipe.hs", KIND_PIPE, classIs<Pipe>(), ""},
        {"vacuum", "puffkinvacuum", "puffkin_vacuum.hs", KIND_PUFFKIN_VACUUM, classIs<PuffkinVacuum>(), ""},
    };
}

// One object of every kind on a lattice over the sample cavern (64 x 48 cells).
std::string everyKindLevel()
{
    std::string body;
    std::vector<KindCase> const cases = everyKind();
    for (size_t i = 0; i < cases.size(); ++i) {
        KindCase const& c = cases[i];
        // Seven objects to a row, 8 cells apart, rows 12 apart. The spout, at index 10, lands on x
        // = 6 + 8 * 3 = 30 and y = 12 + 12 * 1 = 24. The 21 kinds fill the rows at y = 12, 24 and
        // 36; a 22nd would get y = 48, just past the last of the 48 rows of cells.
        int const x = 6 + 8 * int(i % 7);
        int const y = 12 + 12 * int(i / 7);
        std::string extra = c.extra;
        if (c.kind == KIND_PIPE) {
            extra += property("PathPoints", "0 0, 6 -2");
        } else if (c.kind == KIND_COLLECTIBLE) {
            extra += property("CollectibleID", "lantern");
        } else if (c.kind == KIND_GENERATOR) {
            // No row of the table has this name, yet the test expects an object called so
            // afterwards: loading the level has to supply it.
            extra += property("ConnectedDoor0", "PORTAL_DOOR_0");
        } else if (c.kind == KIND_SPOUT) {
            // This is the name of the generator's own row in the table, so renaming that row would
            // leave the spout pointing at nothing.
            extra += property("ConnectedGenerator0", "generator");
        }
        // The std::string around the path lives until the whole expression ends, so its c_str()
        // stays valid while property() copies it.
        body += "<Object name=\"" + std::string(c.name) + "\"><GridLocation value=\"" + std::to_string(x) + "," +
                std::to_string(y) + "\"/><Properties>" + property("Type", c.type) +
                property("Filename", (std::string("/Tarrow/Objects/") + c.file).c_str()) + extra +
                "</Properties></Object>";
    }
    return objects(body);
}

// NaN and both infinities fail, and one bad coordinate is enough.
bool finite(Ostra::Vector2 const& v) { return std::isfinite(v.X) && std::isfinite(v.Y); }

class WorldEveryKindTest : public LevelFixture {};

TEST_F(WorldEveryKindTest, EveryKindLoadsFromItsShippedFileAndPlaysAMinute)
{
    // One of the levels whose finds are shown.
    GameSettings::currentLevelPackIndex = 0;
    GameSettings::currentLevelIndex = 3;
    // The capture spans loading and play, so the search at the end covers messages from both. A
    // failed ASSERT inside leaves only the lambda, and the log is still checked after it.
    std::string const log = OstraTest::captureLog(
        [&] {
            loadText(everyKindLevel(), "every_kind.xml");
            ASSERT_EQ(done.calls, 1);
            for (KindCase const& c : everyKind()) {
                SCOPED_TRACE(c.name);
                InteractiveObject* object = named(c.name);
                // An ASSERT, since the checks below dereference the pointer.
                ASSERT_NE(object, nullptr);
                EXPECT_EQ(object->mType, c.kind);
                EXPECT_TRUE(c.isItsClass(object));
                EXPECT_TRUE(object->isLoaded());
                // The definition file names its own kind, so the editor places it as that kind.
                std::ifstream file(std::string(OSTRA_SOURCE_DIR) + "/Content/Tarrow/Objects/" + c.file);
                // The extra parentheses keep this from being parsed as a function declaration. A
                // file that can't be opened reads as empty text, so the search below fails for it
                // too.
                std::string const text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
                EXPECT_NE(text.find(property("Type", c.type)), std::string::npos);
            }
            EXPECT_NE(named("PORTAL_DOOR_0"), nullptr);

            // A minute of play at the fixed step.
            stepUntil([] { return false; }, 60 * 60);
            // Walks the world's own list rather than the table, so objects without a row, such as
            // PORTAL_DOOR_0, are checked too.
            for (InteractiveObject* object : world->mObjects) {
                ASSERT_NE(object, nullptr);
                EXPECT_TRUE(finite(object->getWorldPosition())) << object->getName();
                for (auto const& shape : object->mWorldShapes) {
                    for (Ostra::Vector2 const& p : shape) {
                        EXPECT_TRUE(finite(p)) << object->getName();
                    }
                }
            }
            for (Fluid const& fluid : world->mFluids->mFluids) {
                // The bound is inclusive. Slots of dead particles can lie between live ones, hence
                // the mAlive test before a position counts.
                for (int i = 0; i <= fluid.particles->getLastIndexToVisit(); ++i) {
                    Ostra::FluidParticle const& p = fluid.particles->mParticles[size_t(i)];
                    if (p.mAlive) {
                        ASSERT_TRUE(finite(p.mPosition)) << i;
                    }
                }
            }
        },
        Ostra::Logger::SV_WARN);
    EXPECT_EQ(log.find("missing content"), std::string::npos) << log;
}

}  // namespace
