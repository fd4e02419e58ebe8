// Tarrow::GameState — the goal rules of one level: when it is won, when it is
// lost, and why.
//
// Two goal modes. Portal mode (ordinary levels): the goals are the level's
// portals and the level is won when every portal is complete; star seeds are
// secondary goals, counted for the score. It is lost when none of the fluids
// the portals accept can still be had, or when a generator has been broken.
// Portals whose doors no generator feeds accept nothing: such a level is lost
// at once and never won, though those doors are on from their first step.
// Balloon mode (bonus levels): the goal is one water balloon; the level is won
// when the villain's balloon vacuum reaches it and lost when it pops or stays
// out of view for more than two seconds.
//
// On top of portal mode a level may carry extra requirements, a short keyword
// text ("bobbers:2 nospout:spout_a,spout_b"); when it names any, they replace
// the plain won test and add their own failure test (setAdditionalRequirements).
//
// The play screen asks isGameOver() first and then isGameWon() every frame.
// The two never answer true together: a level whose last portal completes in
// the step its fluids run out is won, a lost level is never won afterwards,
// and failed requirements are never reported as met.
//
// What the rules read of the world and of the objects (portals complete,
// accepted fluids, generators broken, spouts still delivering, object names)
// comes through a LevelView that the world hands to the constructor; fluid
// counts are read straight from the level's Tarrow::Fluids. Without a view the
// level looks empty: no fluids, nothing producible, no portal complete.
//
// Ownership: the world owns the GameState; the GameState owns nothing it
// points at (world, view, fluids, objects). Not copyable.
// Failure: nothing is reported or logged; a notice without its record, an
// unknown keyword, or a star, switch or balloon the rules do not know changes
// nothing but what the rules say.
// Main (game) thread only.
#pragma once

#include "game/world/TC.h"

#include "Ostra/Math/Vector2.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Tarrow {

class World;
class Fluids;
class InteractiveObject;
class Portal;
class StarSeed;
class Spout;
class WaterBalloon;
class PuffkinVacuum;

// A star seed's goal report: a full star sends (true, false), a dead one (false, true).
struct StarChangeParameters {
    StarSeed* star;
    bool full;
    bool dead;
};

class GameState {
public:
    // Why a level was lost (mLoseReason).
    enum LoseReason : int {
        LR_NONE = 0,
        LR_NO_FLUID = 1,           // no accepted fluid is present or can still be produced
        LR_GENERATOR_GOO = 2,      // a generator was broken by goo (kill direction 0)
        LR_GENERATOR_HEAT = 3,     // ... by heat (kill direction above 0)
        LR_GENERATOR_COLD = 4,     // ... by cold (kill direction below 0)
        LR_REQUIREMENTS = 5,       // the extra requirements failed
        LR_BALLOON_POPPED = 6,     // the goal balloon popped
        LR_BALLOON_OFF_SCREEN = 7, // the goal balloon stayed out of view too long
    };

    enum GoalMode : int {
        GM_PORTALS = 0,
        GM_BALLOON = 1,
    };

    // The water balloon's callback reason of a pop by a finger. Reasons 0, 1,
    // 2, 6, 7, 8 and 9 are pops; 3 and 4 (fluid added) and 5 (detached) are not.
    static constexpr int kPopByFinger = 0;

    // One goal of portal mode.
    struct Goal {
        Portal* portal;
    };

    // One star seed of the level.
    struct SecondaryGoal {
        StarSeed* star;
        bool done;    // the star became full
        bool failed;  // the star died
        int type;     // the star's allowed fluid (TC::FluidType)
    };

    // A switch's change report: the switch and 0 (on or pressed) or 1 (off).
    struct SwitchChangeParameters {
        InteractiveObject* switchObject;
        int change;
    };

    // A water balloon's report: the balloon, its callback reason and the fluids concerned.
    struct BalloonCallbackParameters {
        WaterBalloon* balloon;
        int reason;
        std::vector<TC::FluidType> fluids;
    };

    // What the level holds that can still yield fluid, gathered by the world
    // from its members and objects (each array is indexed by TC::FluidType).
    struct FluidSupply {
        Fluids* fluids = nullptr;                          // the world's fluids; null before the image is read
        bool touchSpoutFluids[TC::NUM_FLUID_TYPES] = {};    // a touch spout delivers f
        bool endlessSpoutFluids[TC::NUM_FLUID_TYPES] = {};  // an endless open spout delivers f
        bool converterFluids[TC::NUM_FLUID_TYPES] = {};     // a converter linked to a spout can deliver f
        bool spoutNextFluids[TC::NUM_FLUID_TYPES] = {};     // some spout's next fluid is f
        bool queuedFluids[TC::NUM_FLUID_TYPES] = {};        // a generator's next fluid or a balloon's content
        int heatingElements = 0;                           // heat sources of the level
        int coolingElements = 0;                           // cold sources of the level
        bool frozenWater = false;                          // some ice cell holds frozen water
    };

    // The world and objects as the rules see them. The world implements it
    // over its members and its objects; tests implement it with plain values.
    class LevelView {
    public:
        virtual ~LevelView() = default;
        // The world's fluids (null while no level image has been read).
        virtual Fluids* worldFluids() = 0;
        // A snapshot of everything that can still yield fluid.
        virtual FluidSupply fluidSupply() = 0;
        // The first generator of the object list (in order) that is broken;
        // false when none is. `killDirection` receives its kill direction.
        virtual bool firstBrokenGenerator(int& killDirection) = 0;
        // Whether a portal is still counting deliveries already made: its
        // doors' lights catch up over time, and door and portal turn on an
        // update after them; a goal portal doing so keeps the level open. A
        // view whose portals complete at once keeps the default.
        virtual bool isPortalCounting(Portal* /*portal*/) { return false; }
        // A portal's state: complete (all its doors on), the fluids it accepts, its overflow.
        virtual bool isPortalComplete(Portal* portal) = 0;
        virtual std::vector<int> portalAcceptableFluids(Portal* portal) = 0;
        virtual int portalOverflow(Portal* portal) = 0;
        // The fluid a star seed takes (TC::FluidType).
        virtual int starAllowedFluid(StarSeed* star) = 0;
        // The objects as their base class (null stays null), and an object's name.
        virtual InteractiveObject* objectOf(Spout* spout) = 0;
        virtual InteractiveObject* objectOf(WaterBalloon* balloon) = 0;
        virtual std::string objectName(InteractiveObject* object) = 0;
        // Shrinks the balloon over `duration` seconds to `targetScale` of its size.
        virtual void scaleDownBalloon(WaterBalloon* balloon, float duration, float targetScale) = 0;
    };

    // The rules of `world`, reading it through `view` (not owned; null: an
    // empty level). mFluids starts as the view's world fluids.
    explicit GameState(World* world, LevelView* view = nullptr);

    GameState(GameState const&) = delete;
    GameState& operator=(GameState const&) = delete;

    // Undecided again: win timer, star and explosion counts, lose reason, won
    // and lost cleared. Goals, sets, lists, requirements and balloon state stay.
    void reset();
    // Portal mode with these goals and secondary goals (null entries are
    // skipped); takes the world's fluids while mFluids is null.
    void init(std::vector<Portal*> portals, std::vector<StarSeed*> stars);
    // Balloon mode with this goal balloon; undecided.
    void init(WaterBalloon* balloon);
    // Reads the requirement keywords of `text`; unknown keywords, and keywords
    // that need a value but have none, are ignored.
    void setAdditionalRequirements(std::string const& text);

    // The goal and lose rules, once per fixed step of `dt` seconds.
    void update(float dt);

    // True when the level is won and not over.
    bool isGameWon();
    // True when the level is lost; failed requirements set mLoseReason to 5.
    bool isGameOver();

    // The sum of the goal portals' overflows; 0 without goals.
    int getGoalOverflow();
    // Secondary goals of fluid `type` (all with -1): how many, how many done,
    // how many failed; each clamped to 0..3.
    int getNumSecondaryGoalsOfType(int type) const;
    int getNumSecondaryGoalSuccesses(int type) const;
    int getNumSecondaryGoalFailures(int type) const;

    // --- Notices ------------------------------------------------------------

    // A star seed's goal report (StarChangeParameters*).
    void _starChangeCallback(void* data);
    // A switch's change report (SwitchChangeParameters*); on and off both count.
    void _switchChangeCallback(void* data);
    // An explosion: `source` is the bomb, or null for a mixing explosion.
    void _notifyExplosion(Ostra::Vector2 const& position, InteractiveObject* source);
    // A spout passed a particle or changed state (only once the level has loaded).
    void _notifySpoutActivity(Spout* spout);
    // A water balloon's report (BalloonCallbackParameters*); only pops are recorded.
    void _notifyBalloonCallback(void* data);
    // Whether the goal balloon is inside the camera view (every frame of a bonus level).
    void _notifyPuffkinScreenStatus(WaterBalloon* balloon, bool onScreen);
    // The balloon vacuum touched `object`: the goal balloon wins the level.
    void _notifyBalloonVacuumImpact(PuffkinVacuum* vacuum, InteractiveObject* object);
    // The add-particle hook of the spout paired with a goal spout; leaves the record alone.
    void _addParticleCallback(void* data);

    // --- The world's fluid queries, over a supply snapshot --------------------

    // Fluid f is in `fluids`: its used flag is set and it has live particles.
    static bool isFluidPresent(Fluids const* fluids, int f);
    // Fluid f is present, or delivered, or can be converted or released.
    static bool hasOrCanProduce(int f, FluidSupply const& supply);
    // Some spout still delivers f (any fluid for -1).
    static bool hasSpoutFluidType(int f, FluidSupply const& supply);
    // Fluid f is present, producible, or can be made by heat, cold or a converter.
    static bool canStillHave(int f, Fluids const* fluids, FluidSupply const& supply);

    // --- State, read by the play screen and the tests ---------------------------

    std::set<TC::FluidType> mAcceptedFluids;
    std::vector<Goal> mGoals;
    std::vector<SecondaryGoal> mSecondaryGoals;
    World* mWorld;                      // not owned
    Fluids* mFluids;                    // not owned
    WaterBalloon* mGoalBalloon;         // compared only; used by the vacuum impact
    bool mWon;
    bool mLost;
    int mLoseReason;                    // LoseReason
    int mGoalMode;                      // GoalMode
    bool mWaitForWin;                   // "waitforwin"
    float mWinTimer;                    // seconds since mWon, grown while at most mWinWait
    float mWinWait;                     // "winwait"
    int mRequiredStars;                 // "bobbers"; -1 none
    int mFullStarCount;                 // full reports of stars while mRequiredStars >= 0
    std::vector<std::string> mNoSpouts;     // "nospout"
    std::set<std::string> mActiveSpouts;
    std::vector<std::string> mNoSwitches;   // "noswitch"
    std::set<std::string> mUsedSwitches;
    int mRequiredExplosions;            // "explosions"; -1 none
    int mBombExplosions;
    int mMixingExplosions;
    bool mOnlyBombs;                    // "onlybombs"
    bool mOnlyMixing;                   // "onlymixing"
    bool mIgnoreMixing;                 // "ignoremixing"
    bool mIgnoreBombs;                  // "ignorebombs"
    std::set<TC::FluidType> mLoseFluids;    // "losefluid"
    std::vector<std::string> mNoFingerPop;  // "nofingerpop"
    std::vector<std::string> mNoPop;        // "nopop"
    std::map<std::string, int> mBalloonPops;  // balloon name -> pop reason
    bool mBalloonOnScreen;
    float mOffScreenTime;
    float mOffScreenLimit;
    bool mBalloonPopped;

private:
    bool _hasRequirements() const;
    bool _requirementsWon() const;
    bool _requirementsFailed() const;

    void _updateBalloonMode(float dt);
    void _updatePortalMode();
    int _countSecondaryGoals(int type, int which) const;
    static bool _isPopReason(int reason);

    LevelView* mView;  // not owned; may be null
};

}  // namespace Tarrow
