// Kessel::GameState — decides when a level of the earlier game is won or lost.
//
// The world owns one goal state for the life of the level. It hands over the
// level's goal spouts (drains that must receive a fluid) and its bobbers (the
// secondary goals), feeds the events (particles reaching a goal spout, bobbers
// filling or dying, switches, y-switches, explosions, spout activity, balloon
// pops) and calls update() last in every fixed step. The play screen reads
// isGameWon, isGameOver, mLossReason and the secondary-goal counts.
//
// An optional requirement string ("bobbers:2 nodig:1 ...") adds conditions;
// when one that counts is present the requirements alone decide the win, and
// their failure ends the level besides the ordinary loss rules.
//
// Everything the rules read of the world and its objects comes through a
// LevelView handed to the constructor; without a view the level looks empty
// (no fluids held, nothing producible, unnamed objects). The goal spout's two
// feedback sounds come from the engine's sound manager (groups 20 and 21).
//
// Ownership: owns nothing it points at (world, view, spouts, bobbers). Not
// copyable. Failures: nothing is reported; unknown requirement keys and
// tokens without a value are ignored. Main thread only.
#pragma once

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Sound/SoundEffectInstance.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Kessel {

class World;
class Fluids;
class Spout;
class StarSeed;
class Switch;
class WaterBalloon;
class InteractiveObject;

// Sent by a goal spout when particles enter it; the receiver may change count
// (the spout then emits that many particles of the fluid again; none for 0).
struct GoalParticleParameters {
    Spout* spout;
    int fluidType;
    int count;
};

// Sent by a bobber when its state changes.
struct StarChangeParameters {
    StarSeed* bobber;
    bool filled;
    bool dead;
};

// Forwarded by the world for a water balloon's report (reason 0..8).
struct BalloonChangeParameters {
    WaterBalloon* balloon;
    int reason;
};

class GameState {
public:
    // One goal spout.
    struct Goal {
        Spout* spout;
        float amount;          // particles received
        float amountRequired;  // 20
        float amountMax;       // 30 (hero's preset) or 20 (second character's)
        bool poisoned;         // a wrong fluid reached it
    };

    // One bobber.
    struct SecondaryGoal {
        StarSeed* seed;
        bool succeeded;  // filled
        bool failed;     // died
        int fluid;       // its allowed fluid (KesselConstants::FluidType)
        bool isBaby;
        int type;        // normal bobber: its fluid (0-4); 5 mega, 6 baby, 7 teleport
    };

    enum StatePreset : int {
        SP_NONE = 0,
        SP_MUDLIN = 1,        // the hero's preset: water, goals of 20 to 30
        SP_GRUMBO = 2,        // the second character's: contaminated water, goals of 20
        SP_BOBBERS_ONLY = 3,  // no goal spout: the bobbers decide
    };

    enum LossReason : int {
        LR_NONE = 0,
        LR_NO_SUPPLY = 1,        // no required fluid can reach the goal any more
        LR_REQUIREMENTS = 2,     // the extra requirements failed
        LR_WRONG_FLUID_BASE = 3, // + fluid type: a wrong fluid reached a goal (mud and lava both 7)
    };

    // What a bobber tells the rules about itself.
    struct BobberInfo {
        int allowedFluid = 1;  // "AllowedFluid"
        int starType = 0;      // 0 normal, 1 mega, 2 baby, 3 teleport
        int layoutFlags = 3;   // bit 0 standard layout, bit 1 alternate layout
    };

    // The world and its objects as the rules see them. The world implements
    // it over its members; tests implement it with plain values.
    class LevelView {
    public:
        virtual ~LevelView() = default;
        // The world's fluids; null while none are held (the rules then wait).
        virtual Fluids* worldFluids() = 0;
        // The fluid ever had particles and its set holds a live one now.
        virtual bool fluidHasLiveParticles(int fluid) = 0;
        // World::hasOrCanProduce.
        virtual bool hasOrCanProduce(int fluid) = 0;
        virtual bool hasIcyHots() = 0;  // mIcyHots not empty
        virtual bool hasCoal() = 0;     // mCoalDots not empty
        virtual bool fluidConvertible(int fluid) = 0;  // mFluidConvertible[fluid]
        virtual bool fluidFromSource(int fluid) = 0;   // mFluidFromSource[fluid]
        // Some object of type 1 (a spout) has a first fluid type between 0 and 4.
        virtual bool anySpoutHasQueuedFluid() = 0;
        virtual int cutCount() = 0;        // mCutCount
        virtual bool algaeBurned() = 0;    // mAlgaeBurned
        virtual bool alternateLayout() = 0;  // mAlternateLayout
        virtual BobberInfo bobberInfo(StarSeed* bobber) = 0;
        // Node names of the objects (empty for null).
        virtual std::string spoutName(Spout* spout) = 0;
        virtual std::string switchName(Switch* sw) = 0;
        virtual std::string balloonName(WaterBalloon* balloon) = 0;
    };

    // The rules of `world`, reading it through `view` (not owned; may be null).
    explicit GameState(World* world, LevelView* view = nullptr);
    GameState(GameState const&) = delete;
    GameState& operator=(GameState const&) = delete;

    // Undecided again: win timer, counts, loss reason and the four flags cleared;
    // requirements, name lists, balloon pops, sound timers and mSecondaryOnly stay.
    void reset();
    // Goals and bobber sets for `preset` (see the source for each preset's rules).
    void init(StatePreset preset, std::vector<Spout*> goalSpouts, std::vector<StarSeed*> bobbers);
    // "Mudlin" preset 1, "Grumbo" preset 2, anything else preset 1.
    void init(std::string presetName, std::vector<Spout*> goalSpouts, std::vector<StarSeed*> bobbers);
    // Parses "key:value" tokens separated by blanks.
    void setAdditionalRequirements(std::string& requirements);

    // One world step: decides won and lost, runs the win timer and the sounds.
    void update(float dt);
    void audioUpdate(float dt, int goalIndex);

    bool isGameWon();
    // Sets mLossReason 2 when the requirements failed.
    bool isGameOver();
    // Sum over the goals of (amount - amountRequired), truncated after each addition.
    int getGoalOverflow();
    int getNumSecondaryGoals();  // active set size, at most 3
    int getNumSecondaryGoalsOfType(int type);     // -1 any; at most 12 (alternate) or 3 (standard)
    int getNumSecondaryGoalSuccesses(int type);   // at most 12
    int getNumSecondaryGoalFailures(int type);    // at most 12

    // Event receivers (bound as member callbacks by the world, or called by it).
    void _addParticleCallback(void* data);  // GoalParticleParameters*
    void _starChangeCallback(void* data);   // StarChangeParameters*
    void _switchChangeCallback(void* data); // record starting with the Switch*
    void _ySwitchFlipped(void* data);
    void _notifyExplosion(Ostra::Vector2 const& position, InteractiveObject* source);
    void _notifySpoutActivity(Spout* spout);
    void _notifyBalloonCallback(void* data);  // BalloonChangeParameters*
    void _gotSE(void* data);                  // Ostra::SoundInstanceLoadedParameters*

    bool _hasRequirements();
    bool _requirementsWon();
    bool _requirementsFailed();

    std::vector<int> mRequiredFluids;
    std::vector<int> mIgnoredFluids;
    std::vector<Goal> mGoals;
    std::vector<SecondaryGoal> mSecondaryGoals;
    std::vector<SecondaryGoal> mAltSecondaryGoals;
    World* mWorld;
    Fluids* mFluids;
    bool mWon = false;
    bool mLost = false;
    bool mSecondaryWon = false;
    bool mSecondaryLost = false;
    int mLossReason = 0;
    bool mSecondaryOnly = false;
    StatePreset mPreset = SP_NONE;
    float mDripSoundTimer = 0.0f;
    float mFillSoundTimer = 0.0f;
    int mPendingParticles = 0;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mDripSound;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mFillSound;
    bool mWaitForWin = true;
    float mWinTimer = 0.0f;
    float mWinWait = -1.0f;
    int mBobbersRequired = -1;
    int mBobbersSaved = 0;
    std::vector<std::string> mNoSpouts;
    std::set<std::string> mActiveSpouts;
    std::vector<std::string> mNoSwitches;
    std::set<std::string> mUsedSwitches;
    int mExplosionsRequired = -1;
    int mBombExplosions = 0;
    int mMixingExplosions = 0;
    bool mOnlyBombs = false;
    bool mOnlyMixing = false;
    bool mIgnoreMixing = false;
    bool mIgnoreBombs = false;
    bool mNoDig = false;
    bool mNoAlgaeOoze = false;
    int mYSwitchMax = -1;
    int mYSwitchFlips = 0;
    std::set<int> mLoseFluids;
    std::vector<std::string> mNoFingerPop;
    std::vector<std::string> mNoPop;
    std::map<std::string, int> mBalloonPops;  // balloon name -> pop reason

private:
    std::vector<SecondaryGoal>& _activeSet();
    bool _fluidCanArrive(int fluid);
    bool _loseFluidsGone();
    void _requestSound(int group, bool play);

    LevelView* mView;
    // Sound answers come through it, so one that arrives after the rules (and
    // their world) are gone is dropped.
    Ostra::Lifeline<GameState> mLifeline{this};
};

}  // namespace Kessel
