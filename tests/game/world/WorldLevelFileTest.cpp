// The level object file: every kind by its "Type", names, locations, links
// and level properties, and the entries and whole files that are malformed:
// skipped or empty, never a crash, and the level still completes once.
#include "LevelLoadTestSupport.h"

#include "game/objects/Fan.h"
#include "game/objects/Generator.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/Switch.h"
#include "game/objects/WaterBalloon.h"
#include "game/progress/GameSettings.h"

#include <string>
#include <vector>

namespace {

using LevelTest::LevelFixture;
using LevelTest::objects;
using namespace Tarrow;

// An object element; `extra` goes inside its Properties.
std::string object(std::string const& name, std::string const& type, std::string const& extra = "",
                   std::string const& location = "")
{
    // An empty name leaves the attribute out altogether, so the loader meets an unnamed element
    // and not one with name="". An empty type likewise writes no Type property.
    std::string text = name.empty() ? "<Object>" : "<Object name=\"" + name + "\">";
    // The location elements stand beside Properties, as children of the Object, while `extra` is
    // added inside Properties after the Type.
    text += location + "<Properties>";
    if (!type.empty()) {
        text += "<Property name=\"Type\" value=\"" + type + "\"/>";
    }
    return text + extra + "</Properties></Object>";
}

std::string property(std::string const& name, std::string const& value)
{
    // The name and value go in unescaped, so a quote, an ampersand or an angle bracket in either
    // would change the XML around it.
    return "<Property name=\"" + name + "\" value=\"" + value + "\"/>";
}

class WorldObjectFileTest : public LevelFixture {};

TEST_F(WorldObjectFileTest, TypeNamesMakeTheirKinds)
{
    struct Case {
        char const* type;
        int kind;
    };
    // The row number becomes the object's name, so the order matters below. "SPOUT" and "Spout"
    // show that letter case is ignored, and "stars" that the whole word must match: it falls back
    // to a plain object and does not become a star.
    std::vector<Case> const cases = {
        {"algaehider", KIND_ALGAE_HIDER}, {"", KIND_PLAIN},
        {"bomb", KIND_BOMB},              {"door", KIND_DOOR},
        {"fan", KIND_FAN},                {"floater", KIND_FLOATER},
        {"fluidconverter", KIND_FLUID_CONVERTER},
        {"generator", KIND_GENERATOR},    {"icyhot", KIND_ICY_HOT},
        {"portal", KIND_PORTAL},          {"spout", KIND_SPOUT},
        {"SPOUT", KIND_SPOUT},            {"Spout", KIND_SPOUT},
        {"star", KIND_STAR},              {"stars", KIND_PLAIN},
        {"switch", KIND_SWITCH},          {"temperatureball", KIND_TEMPERATURE_BALL},
        {"temperatureray", KIND_TEMPERATURE_RAY},
        {"waterballoon", KIND_WATER_BALLOON},
        {"mirror", KIND_MIRROR},          {"mirror_stopper", KIND_MIRROR_STOPPER},
        {"grate", KIND_GRATE},            {"pipe", KIND_PIPE},
        {"puffkinvacuum", KIND_PUFFKIN_VACUUM},
    };
    std::string body;
    for (size_t i = 0; i < cases.size(); ++i) {
        body += object("o" + std::to_string(i), cases[i].type);
    }
    loadText(objects(body));
    ASSERT_EQ(done.calls, 1);
    for (size_t i = 0; i < cases.size(); ++i) {
        InteractiveObject* o = named("o" + std::to_string(i));
        ASSERT_NE(o, nullptr) << cases[i].type;
        EXPECT_EQ(o->mType, cases[i].kind) << cases[i].type;
        // Both sides are booleans: the class name must be "InteractiveObject" exactly when the
        // kind is plain. A kind that lacks a class name of its own fails here, and so does a plain
        // object that has one.
        EXPECT_EQ(std::string(objectKindInfo(o->mType).className) == "InteractiveObject",
                  cases[i].kind == KIND_PLAIN)
            << cases[i].type;
    }
    // Only a fan keeps its base vacuum callbacks unset: it reports through its own.
    auto* fan = namedAs<Fan>("o4");
    // "o4" is the fan because its row is the fifth in the table. A row added above it would make
    // this lookup return another kind.
    ASSERT_NE(fan, nullptr);
    EXPECT_NE(fan->mFanCallback.get(), nullptr);
    EXPECT_EQ(fan->mVacuumSwitchedCallback.get(), nullptr);
    EXPECT_NE(named("o0")->mVacuumSwitchedCallback.get(), nullptr);
}

TEST_F(WorldObjectFileTest, NamesLocationsAndLevelProperties)
{
    // Five elements go in: a collectible, an unnamed object, one with both kinds of location, one
    // with a grid cell only, and one whose name has 60 characters.
    loadText(objects(object("", "collectible") + object("", "") +
                     object("loc", "", "",
                            "<GridLocation value=\"3,4\"/><AbsoluteLocation value=\"1.5 -2\"/>") +
                     object("grid", "", "", "<GridLocation value=\"0x3,04\"/>") +
                     object(std::string(60, 'n'), "")));
    ASSERT_EQ(done.calls, 1);
    // The collectible is hidden outside its three levels and takes no number.
    EXPECT_EQ(names(), (std::vector<std::string>{"0", "loc", "grid", std::string(47, 'n')}));
    // The object has both a cell and an absolute location, and the absolute one wins: it stands at
    // (1.5, -2) and not at cell (3, 4).
    EXPECT_FLOAT_EQ(named("loc")->getWorldPosition().X, 1.5f);
    EXPECT_FLOAT_EQ(named("loc")->getWorldPosition().Y, -2.0f);
    // The cell was written "0x3,04", so the hexadecimal prefix and the leading zero must both be
    // read, giving column 3 and row 4.
    Ostra::Vector2 const cell = world->mGrid->getCellPos(GridCell(3, 4));
    EXPECT_FLOAT_EQ(named("grid")->getWorldPosition().X, cell.X);
    EXPECT_FLOAT_EQ(named("grid")->getWorldPosition().Y, cell.Y);
    EXPECT_EQ(world->getWorldlocationTag(), "");
    EXPECT_FALSE(world->mBonusLevel);

    // In a level that holds one, the collectible is made.
    GameSettings::currentLevelPackIndex = 0;
    // Pack 0 with level 3 is a place that holds a collectible. It is now made and takes number 0,
    // which moves the unnamed object after it from "0" to "1".
    GameSettings::currentLevelIndex = 3;
    loadText(objects(object("", "collectible") + object("", "")), "collect.xml");
    EXPECT_EQ(names(), (std::vector<std::string>{"0", "1"}));
}

TEST_F(WorldObjectFileTest, LinksFollowNumberedKeysUntilTheFirstGap)
{
    std::string const spout = property("Filename", "/Tarrow/Objects/spout.hs");
    // The switch has keys 0 and 2 but no 1, so reading stops after "a" and "b" is never linked.
    // "ConnectedObject1x" must not pass for key 1. Several links name objects that come later in
    // the file, such as "drain" to "out" and "gen", so links can only be resolved once all the
    // objects exist.
    loadText(objects(object("sw", "switch",
                            property("ConnectedObject0", "a") + property("ConnectedObject2", "b") +
                                property("ConnectedObject1x", "b")) +
                     object("a", "") + object("b", "") +
                     object("drain", "spout",
                            spout + property("SpoutType", "linkeddrain") + property("ConnectedGenerator0", "gen") +
                                property("ConnectedGenerator1", "nobody") + property("ConnectedGenerator2", "a") +
                                property("ConnectedSpout0", "out") + property("ConnectedSpoutProbability0", "nan")) +
                     object("out", "spout", spout) + object("gen", "generator") +
                     object("fan", "fan", property("ConnectedSpout", "drain")) +
                     object("balloon", "waterballoon", property("ConnectedSpout", "gen"))));
    ASSERT_EQ(done.calls, 1);
    auto* sw = namedAs<Switch>("sw");
    ASSERT_NE(sw, nullptr);
    EXPECT_EQ(sw->mConnectedObjects, (std::set<InteractiveObject*>{named("a")}));
    auto* drain = namedAs<Spout>("drain");
    ASSERT_NE(drain, nullptr);
    // A link to no object and a link to an object of another kind are both skipped.
    EXPECT_EQ(drain->mGenerators, std::vector<Generator*>{namedAs<Generator>("gen")});
    // The probability given for this link is "nan", and the link itself is still made.
    EXPECT_EQ(drain->mConnectedSpouts, std::vector<Spout*>{namedAs<Spout>("out")});
    EXPECT_EQ(namedAs<Fan>("fan")->mDrain, drain);
    // The balloon names a generator where a spout is wanted, so the pointer stays null and is not
    // cast to the wrong class.
    EXPECT_EQ(namedAs<WaterBalloon>("balloon")->mAttachedSpout, nullptr);
}

TEST_F(WorldObjectFileTest, BonusLevelTakesItsGoalBalloonAndVacuum)
{
    // These Properties sit directly under the root and so belong to the level. Of the two
    // balloons, b1 comes first in the file and becomes the goal. A portal is present too, yet no
    // hero actor is made in a bonus level.
    loadText(objects("<Properties>" + property("BonusLevel", "1") + property("LevelTag", "cave") +
                     "</Properties>" + object("v", "puffkinvacuum") + object("b1", "waterballoon") +
                     object("b2", "waterballoon") + object("p", "portal")));
    ASSERT_EQ(done.calls, 1);
    EXPECT_TRUE(world->mBonusLevel);
    EXPECT_EQ(world->getWorldlocationTag(), "cave");
    EXPECT_EQ(world->mGoalBalloon, namedAs<WaterBalloon>("b1"));
    EXPECT_EQ(world->mPuffkinVacuum, namedAs<PuffkinVacuum>("v"));
    EXPECT_EQ(world->mHeroActor, nullptr);
}

TEST_F(WorldObjectFileTest, MalformedEntriesAreSkipped)
{
    std::string body;
    body += object("badgrid", "", "", "<GridLocation value=\"x,y\"/>");
    // One bad number discards the whole location: the object ends at (0, 0), not at (0, 3).
    body += object("badabs", "", "", "<AbsoluteLocation value=\"nan 3\"/>");
    // 1e30 is a finite number, so the position is kept and clamped to the level limit, while the
    // infinite angle is dropped and reads as 0.
    body += object("far", "", property("Angle", "inf"), "<AbsoluteLocation value=\"1e30 -1e30\"/>");
    // Both numbers are too large for a 32-bit integer. No position is checked for this object,
    // only that the level loads and runs with it.
    body += object("hugecell", "", "", "<GridLocation value=\"99999999999,-99999999999\"/>");
    // Three regions follow and one is kept. This one has no brCell and the next has an unreadable
    // tlCell. The last reaches the largest 32-bit integer, where adding one to a corner would
    // overflow.
    body += "<Region tlCell=\"1,1\"/>";
    body += "<Region tlCell=\"a\" brCell=\"2,2\"/>";
    body += "<Region tlCell=\"0,0\" brCell=\"2147483647,2147483647\"><Properties>" +
            property("InitialVelocity", "1e38 nan") + "</Properties></Region>";
    // An unknown element and loose text come just before a real object, which must still be read.
    // Its own file does not exist, so it is made but marked dead.
    body += "<Unknown/>text<Object name=\"missingfile\"><Properties>" + property("Filename", "/nowhere.hs") +
            "</Properties></Object>";
    loadText(objects(body));
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(world->mRegions.size(), 1u);
    EXPECT_EQ(named("badgrid")->getWorldPosition(), Ostra::Vector2(0.0f, 0.0f));
    EXPECT_EQ(named("badabs")->getWorldPosition(), Ostra::Vector2(0.0f, 0.0f));
    EXPECT_FLOAT_EQ(named("far")->getWorldPosition().X, World::kMaxLevelCoordinate);
    EXPECT_FLOAT_EQ(named("far")->getLocalAngle(), 0.0f);
    EXPECT_TRUE(named("missingfile")->mDead);
    // The level runs.
    for (int i = 0; i < 5; ++i) {
        // The updates also remove the dead object: the lookup by name finds it before the loop and
        // returns null after it.
        world->update(TC::PhysicsUpdateRate);
    }
    EXPECT_EQ(named("missingfile"), nullptr);
}

TEST_F(WorldObjectFileTest, ObjectCountIsCapped)
{
    std::string body;
    // Three elements more than the limit are written. A bare element without name or Properties
    // still counts as an object, and the surplus is dropped without failing the load.
    for (size_t i = 0; i < World::kMaxLevelObjects + 3; ++i) {
        body += "<Object/>";
    }
    loadText(objects(body));
    ASSERT_EQ(done.calls, 1);
    EXPECT_EQ(world->mObjects.size(), World::kMaxLevelObjects);
}

TEST_F(WorldObjectFileTest, MalformedFilesGiveALevelWithoutObjects)
{
    struct Case {
        char const* what;
        std::string text;
    };
    // The binary text starts with a null byte, so its length is given: 3 bytes and the 9 of
    // "<Objects>" make 12. Without it the string would end at once and repeat the empty case. The
    // text with an entity declaration gives no objects at all, rather than one named "eeee".
    std::vector<Case> const cases = {
        {"not XML", "<Objects><Object name=\"a\">"},
        {"other root", "<Level><Object name=\"a\"/></Level>"},
        {"empty", ""},
        {"binary", std::string("\0\xff\x01<Objects>", 12)},
        {"entities", "<!DOCTYPE x [<!ENTITY e \"eeee\">]><Objects><Object name=\"&e;\"/></Objects>"},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        // The counter is cleared for each file, so a call left from the file before cannot stand
        // in for a missing one.
        done.calls = 0;
        loadText(cases[i].text, "bad" + std::to_string(i) + ".xml");
        EXPECT_EQ(done.calls, 1) << cases[i].what;
        EXPECT_TRUE(world->mObjects.empty()) << cases[i].what;
        EXPECT_TRUE(world->mRegions.empty()) << cases[i].what;
        // The effect particles show that the rest of the level is still set up when its object
        // file gives nothing.
        EXPECT_NE(world->mEffectParticles, nullptr) << cases[i].what;
    }
    done.calls = 0;
    // No text is written for this path, so it covers a file that is absent rather than unreadable.
    load("/Tarrow/Test/missing.xml");
    EXPECT_EQ(done.calls, 1);
    EXPECT_TRUE(world->mObjects.empty());
}

}  // namespace
