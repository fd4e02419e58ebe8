// The world's answers to what its objects report: sounds, effect particles,
// terrain changes, blasts, list bookkeeping, one achievement and the reports
// the goal rules need. Each handler is set as a kind's report callback when
// the object has loaded (_registerLoadedObject) and receives that kind's
// report record, valid during the call.
//
// Records come from our own objects, but what they carry (fluid numbers,
// fan indices, cells) follows downloaded content: every index is checked
// before it picks a sound slot or a grid cell. A missing particle set,
// character, game state or play-screen callback skips the part needing it.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"
#include "earlier_game/world/KesselWorldEffects.h"

#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/objects/KesselBomb.h"
#include "earlier_game/objects/KesselCollectible.h"
#include "earlier_game/objects/KesselFan.h"
#include "earlier_game/objects/KesselFluidConverter.h"
#include "earlier_game/objects/KesselIcyHot.h"
#include "earlier_game/objects/KesselInteractiveObject.h"
#include "earlier_game/objects/KesselSpout.h"
#include "earlier_game/objects/KesselSwitch.h"
#include "earlier_game/objects/KesselWaterBalloon.h"
#include "earlier_game/objects/KesselYSwitch.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"

#include "Ostra/Animation/AnimationTypes.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;
using Ostra::Vector2;
namespace FX = WorldEffects;

namespace {

char const* const kTag = "KSW";
constexpr float kPi = 3.14159265f;
constexpr float kDegrees = kPi / 180.0f;

// The handlers use this pointer unchecked, so the sound manager has to exist before the first
// report arrives.
Ostra::SoundManager* sounds()
{
    return Ostra::SoundManager::getInstancePtr();
}

// A spin of base..base + spread - 1 degrees, in radians, with a random sign.
float spinRadians(int base, int spread)
{
    // spinRadians(30, 30) gives 30..59 degrees, about 0.52..1.03 radians, either way round. The
    // spread must not be 0, since it is the divisor of the remainder.
    return static_cast<float>(base + effectRand() % spread) * kDegrees * FX::randomSign();
}

// Removes every copy of the pointer and does nothing if there is none. The pointer is compared but
// never followed, and the object is not deleted.
template <class T>
void eraseFrom(std::vector<T*>& list, T* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Size class of a count of particles: small, medium, large.
int sizeClass(int count)
{
    // The limits belong to the lower class: 10 is small, 11 and 25 are medium, 26 is large. The
    // balloon handler uses the result as a sound variant and to choose how far the burst reaches.
    return count <= 10 ? 0 : (count <= 25 ? 1 : 2);
}

// Callers use this before indexing with a number taken from a report; an index of -1, which a
// spout report uses for no fluid, fails here.
bool valid(std::vector<float> const& list, int index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size();
}

}  // namespace

// ---- spouts ----------------------------------------------------------------------------------

void World::_spawnSpoutPuff(Vector2 const& position)
{
    // Particles get their motion from the gap between position and previous position, so taking
    // the drift off the previous point makes the puff move by +drift. A missing or full particle
    // set is dealt with inside spawn.
    Vector2 const drift(FX::range(-0.1f, 0.1f), FX::range(-0.1f, 0.1f));
    float const size = FX::range(0.75f, 1.25f);
    FX::spawn(mEffectParticles, 1.0f, position, position - drift, static_cast<float>(effectRand() % 360),
              Vector2(size, size), FX::range(0.75f, 1.25f), spinRadians(30, 30), 30, true);
}

void World::_spoutStateChangeCallback(void* data)
{
    auto* r = static_cast<SpoutStateNotice*>(data);
    // While objects are still loading the report is dropped whole: no sound, no puff, and no word
    // to the game state.
    if (r == nullptr || mPendingLoads > 0) {
        return;
    }
    if (r->state == 1) {
        if (r->fluid != -1 && !r->mute) {
            if (valid(mSpoutSoundVolumes, r->fluid)) {
                // A volume above 0 means this fluid's pour loop is already going, so the opening
                // sound is played only from silence. The sound group follows the fluid number:
                // fluid 2 plays group 82.
                if (!(mSpoutSoundVolumes[r->fluid] > 0.0f) && !r->playing) {
                    sounds()->playSoundFromGroup(80 + r->fluid, 1.0f, 1.0f);
                }
                // The step keeps this fluid's pour loop going while the timer runs.
                mSpoutSoundVolumes[r->fluid] = 0.5f;
            } else {
                Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "spout report with fluid %d: no sound slot\n",
                                      r->fluid);
            }
        }
        _spawnSpoutPuff(r->position);
        if (r->converter != nullptr) {
            _spawnConverterParticle(r->converter->getWorldPosition(), r->converter->currentFluid().first);
        }
        // Steam is left out, so a vacuum spout that switches to steam does not start the toggle
        // timer.
        if (r->hasVacuum && !r->mute && r->fluid != FT_STEAM) {
            mSpoutToggleTimer = 0.25f;
        }
    }
    // Outside the state test on purpose of reach: the game state hears of each change that gets
    // this far, closing and muted spouts included.
    if (mGameState != nullptr) {
        mGameState->_notifySpoutActivity(r->spout);
    }
}

// ---- bobbers -----------------------------------------------------------------------------------

void World::_starSeedStateChangeCallback(void* data)
{
    auto* r = static_cast<StarSeedReport*>(data);
    if (r == nullptr || r->bobber == nullptr) {
        return;
    }
    // The switch below makes the effects special to an event and may change puffs and puffSpeed.
    // The code after it is shared: it draws the ring of puffs, plays the sound and does the
    // bookkeeping for a bobber that is finished.
    StarSeed* const bobber = r->bobber;
    int const event = r->code;
    int puffs = 3;
    float puffSpeed = 0.5f;

    auto floatingStar = [this](Vector2 const& at, Vector2 const& previous, int texture, float size, float life,
                               float spin, float apex) {
        int const i = FX::spawn(mEffectParticles, 1.0f, at, previous, static_cast<float>(effectRand() % 360),
                                Vector2(size, size), life, spin, texture, false);
        // spawn gives a particle that shows at full size from birth, so the star's own course is
        // set afterwards: it grows from nothing until the apex, then shrinks to nothing. An index
        // of 0 or more also proves that mEffectParticles is not null.
        if (i >= 0) {
            Ostra::Particle& p = mEffectParticles->mParticles[i];
            p.mStartSize = Vector2::Zero;
            p.mApexStart = apex;
            p.mApexEnd = apex;
            p.mEndSize = Vector2::Zero;
            p.mFadeOutTime = 0.0f;
        }
    };

    switch (event) {
        case 4: {  // the special bobber's star blast, away from `angle`
            // The stars leave on the side opposite to the reported angle, spread evenly about that
            // line. With an angle of 0 and a spread of 60 degrees they fly between 150 and 210
            // degrees.
            float const back = r->angle + kPi;
            float const spread = QUORREL_STARBLAST_ANGLE * kDegrees;
            for (int i = 0; i < static_cast<int>(QUORREL_STARBLAST_AMOUNT); ++i) {
                float const a = back + FX::range(-0.5f, 0.5f) * spread;
                Vector2 const dir(std::cos(a), std::sin(a));
                Vector2 const at = r->position + dir * QUORREL_STARBLAST_STARTRADIUS;
                int const texture = 57 + effectRand() % 2;
                float speed = FX::range(QUORREL_STARBLAST_MINVELOCITY, QUORREL_STARBLAST_MAXVELOCITY);
                if (texture == 58) {
                    speed *= QUORREL_STARBLAST_YELLOW_BOOST;
                }
                // The previous point lies one speed step nearer the bobber, so the star flies
                // outwards along dir.
                floatingStar(at, at - dir * speed, texture,
                             FX::range(QUORREL_STARBLAST_MINSIZE, QUORREL_STARBLAST_MAXSIZE), QUORREL_STARBLAST_LIFETIME,
                             FX::range(-QUORREL_STARBLAST_MAXROT, QUORREL_STARBLAST_MAXROT), QUORREL_STARBLAST_APEX);
            }
            break;
        }
        case 5: {  // one star drawn toward the target
            float const a = FX::range(0.0f, 2.0f * kPi);
            // The distance is drawn evenly between 0 and the radius, not evenly over the disc, so
            // stars gather towards the middle.
            Vector2 const at = r->position + Vector2(std::cos(a), std::sin(a)) *
                                                 FX::range(0.0f, QUORREL_SINGLESTAR_SPAWNRADIUS);
            // The previous point lies behind the star as seen from the target, so it sets off
            // towards position2. The step grows with the distance: at a ratio of 0.1, a target 5
            // units away gives 0.5.
            floatingStar(at, at - (r->position2 - at) * QUORREL_SINGLESTAR_SPEEDRATIO, 57, QUORREL_SINGLESTAR_SIZE,
                         QUORREL_SINGLESTAR_LIFETIME, 0.0f, QUORREL_SINGLESTAR_APEX);
            break;
        }
        case 6: {  // a still warning star
            float const a = FX::range(0.0f, 2.0f * kPi);
            Vector2 const at = r->position + Vector2(std::cos(a), std::sin(a)) *
                                                 FX::range(0.0f, QUORREL_WARNINGSTAR_SPAWNRADIUS);
            // Equal current and previous points mean no starting motion, and without gravity the
            // star stays put.
            floatingStar(at, at, 57 + effectRand() % 2, QUORREL_WARNINGSTAR_SIZE, QUORREL_WARNINGSTAR_LIFETIME, 0.0f,
                         QUORREL_WARNINGSTAR_APEX);
            break;
        }
        case 7:
            floatingStar(r->position, r->position, 58, QUORREL_SINGLESTAR_SIZE, 0.3f, 0.0f, 0.03f);
            break;
        case 8:  // a shower of stars
            // The set may fill up before 400 stars are in; spawn then returns -1 and the remaining
            // ones are left out. Each star peaks after a tenth of its life, for example 0.5 into a
            // life of 5.
            for (int i = 0; i < 400; ++i) {
                float const a = FX::range(0.0f, 2.0f * kPi);
                float const life = FX::range(0.5f, 5.0f);
                Vector2 const dir(std::cos(a), std::sin(a));
                floatingStar(r->position, r->position - dir * FX::range(0.05f, 0.75f), 57 + effectRand() % 2,
                             FX::range(1.0f, 4.0f), life, FX::range(-2.0f * kPi, 2.0f * kPi), life * 0.1f);
            }
            break;
        case 9:
            makeQuorrelPoof(r->position, r->size);
            break;
        case 10:
            puffs = 10;
            puffSpeed = 0.8f;
            break;
        case 11: {
            float const side = FX::range(3.0f, 4.0f);
            int const puff = FX::spawn(mEffectParticles, 1.0f, r->position, r->position, 0.0f, Vector2(side, side),
                                       FX::range(1.15f, 1.25f), 0.0f, 28, false);
            if (puff >= 0) {
                Ostra::Particle& p = mEffectParticles->mParticles[puff];
                // The cloud swells to two and a half times its size: one of 3.5 ends at 8.75.
                p.mEndSize = p.mSize * 2.5f;
                p.mFadeOutTime = 0.25f;
            }
            for (int i = 0; i < 5; ++i) {
                float const size = FX::range(1.0f, 2.0f);
                // The upward part is never negative, so the bits start level or rising and gravity
                // then pulls them down.
                Vector2 const throwUp(FX::range(-0.1f, 0.1f), FX::range(0.0f, 0.25f));
                FX::spawn(mEffectParticles, 1.0f, r->position, r->position - throwUp, 0.0f, Vector2(size, size),
                          FX::range(0.5f, 0.6f), 0.0f, 29, true);
            }
            // This event has made its own cloud, so the shared ring of puffs is turned off.
            puffs = 0;
            break;
        }
        case 12:
        case 13: {
            if (mBombCallback.get()) {
                // The callback gets the address of a local, which is gone after the call; a
                // receiver that needs the value later must copy it.
                bool exploded = true;
                mBombCallback->invoke(&exploded);
            }
            std::vector<int> materials = mDiggableMaterials;
            // A longer list than the one in _bombStateChangeCallback, which leaves out 5, so a
            // change to one list does not carry over to the other.
            materials.insert(materials.end(), {2, 3, 4, 5, 6});
            _clearMaterialInCapsule(r->position, r->position, r->radius, materials, true, true, false, true);
            _doKillRadius(r->position, r->radius, 2.0f * r->radius, bobber);
            if (mGameState != nullptr) {
                // No Bomb object stands behind this blast, so the game state gets null and has to
                // cope with that.
                mGameState->_notifyExplosion(r->position, nullptr);
            }
            _applyBombForce(r->position, r->radius, r->power);
            break;
        }
        default:
            // A radius of 0 or less clears nothing, so a teleporting bobber without a clearing
            // radius skips all of this.
            if (bobber->mStarType == StarSeed::STAR_TELEPORT && r->radius > 0.0f) {
                std::vector<int> materials = mDiggableMaterials;
                if (r->cutsRock) {
                    materials.insert(materials.end(), {2, 3, 4});
                }
                if (event == 3) {
                    // Event 3 clears the whole stretch between the two positions. The other events
                    // that come here clear a round patch at the next waypoint, ahead of the
                    // bobber's arrival.
                    _clearMaterialInCapsule(r->position, r->position2, r->radius, materials, false, true, true);
                    _doKillRadius(r->position, r->radius, r->radius, bobber);
                } else if (!bobber->mWaypoints.empty()) {
                    // The index wraps round: of 3 waypoints, index 2 leads to 0. A negative index
                    // counts as 0 and so leads to 1. The test for an empty list above keeps the
                    // remainder from dividing by zero.
                    size_t const next = (static_cast<size_t>(std::max(0, bobber->mWaypointIndex)) + 1) %
                                        bobber->mWaypoints.size();
                    Vector2 const at = bobber->mWaypoints[next].position;
                    _clearMaterialInCapsule(at, at, r->radius, materials, false, true, false);
                }
            }
            break;
    }

    // Without feedback the handler ends here, which skips the list removals and the death count
    // further down as well as the puffs and sounds.
    if (!r->feedback) {
        return;
    }
    for (int i = 0; i < puffs; ++i) {
        // Spaces the puffs evenly round a circle: 3 of them leave at 0, 120 and 240 degrees. With
        // puffs at 0 the loop does not run, so nothing is divided by zero.
        float const a = 2.0f * kPi * static_cast<float>(i) / static_cast<float>(puffs);
        FX::spawn(mEffectParticles, 1.0f, r->position, r->position - Vector2(std::cos(a), std::sin(a)) * puffSpeed,
                  static_cast<float>(effectRand() % 360), Vector2(2.5f, 2.5f), 0.6f, 0.0f, 30, false);
    }
    int const type = bobber->mStarType;
    bool const plain = type == StarSeed::STAR_NORMAL || type == StarSeed::STAR_TELEPORT;
    if (event == 10) {
        if (plain) {
            sounds()->playSoundFromGroup(10, 1.0f, 1.0f);
        } else if (type == StarSeed::STAR_MEGA) {
            // A mega bobber uses the same sound group as a plain one, at a lower pitch.
            sounds()->playSoundFromGroup(10, 1.0f, 0.625f);
        } else if (type == StarSeed::STAR_BABY) {
            sounds()->playSoundFromGroup(14, 1.0f, FX::range(0.75f, 1.25f));
        }
        // Takes the bobber out of these two lists only. It stays in mStarSeeds until _forgetObject
        // removes it there.
        eraseFrom(mPoisonBobbers, bobber);
        eraseFrom(mPlatinumBobbers, bobber);
    } else if (event == 11) {
        if (plain) {
            sounds()->playSoundFromGroup(11, 1.0f, 1.0f);
        } else if (type == StarSeed::STAR_MEGA) {
            sounds()->playSoundSpecific(11, effectRand() % 2 == 0 ? 0 : 3, 1.0f, 0.625f);
        } else if (type == StarSeed::STAR_BABY) {
            sounds()->playSoundFromGroup(11, 1.0f, 1.6f);
        }
        // Counts a death of any star type, and runs for event 11 alone; event 10 also ends a
        // bobber's time in the lists but is not counted.
        _countRubberBobberDeath();
        eraseFrom(mPoisonBobbers, bobber);
        eraseFrom(mPlatinumBobbers, bobber);
    } else if (plain) {
        // The remaining events share one sound per type; a baby bobber stays silent here.
        sounds()->playSoundFromGroup(12, 1.0f, 1.0f);
    } else if (type == StarSeed::STAR_MEGA) {
        sounds()->playSoundFromGroup(288, 1.0f, r->pitch);
    }
}

void World::_countRubberBobberDeath()
{
    namespace PD = DB::PlayerData;
    // The column name comes from the program's own table, and the event name is bound to the
    // question mark, so both queries below can share this condition and its argument.
    std::string const where = std::string(PD::kNames[PD::EventName]) + "=?";
    Ostra::SqlArgs const args{"RubberBobbersKilled"};
    // Only a counter that really moved can reach the mark, so the fiftieth
    // death reports once however often the counter is read afterwards.
    if (!Ostra::DatabaseManager::incrementValue(DB::kSaveDatabaseKey, PD::TABLE, PD::kNames[PD::EventValue], where,
                                                args)) {
        return;
    }
    int const count =
        Ostra::DatabaseManager::sumColAsInt(DB::kSaveDatabaseKey, PD::kNames[PD::EventValue], PD::TABLE, where, args);
    // Tests for equality, not for having passed the mark: with a mark of 50, going from 49 to 50
    // reports and going on to 51 does not.
    if (count == RUBBERBOBBERDEATH_ACHIEVEMENT) {
        Ostra::AchievementManager::getInstancePtr()->reportAchievement("ACH_UGLYBOBBERLING", 100.0f, true);
        ++mRubberBobberAchievementReports;
    }
}

// ---- bombs -------------------------------------------------------------------------------------

void World::_bombStateChangeCallback(void* data)
{
    auto* r = static_cast<Bomb::BombReport*>(data);
    if (r == nullptr || r->bomb == nullptr) {
        return;
    }
    Bomb* const bomb = r->bomb;
    bool const won = mGameState != nullptr && mGameState->isGameWon();
    if (r->state == Bomb::BOMB_STATE_ARMED) {
        // From arming to explosion the bomb is listed in mBombs. The explosion below or
        // _forgetObject takes it out again.
        mBombs.push_back(bomb);
        // The start animation is held back while an explosion animation is running, so arming
        // another bomb does not cut that one short, and it is not played once the game is won.
        if (mCharacter != nullptr && !won && !mCharacter->isCurrentAnimationMemberOfGroup("BombExplodesStart") &&
            !mCharacter->isCurrentAnimationMemberOfGroup("BombExplodesReaction")) {
            mCharacter->playAnimationFromGroup("BombStart", Ostra::APM_ONCE, 0, false);
        }
        return;
    }
    // Only arming and exploding matter here; a report of another state ends at this point.
    if (r->state != Bomb::BOMB_STATE_EXPLODING) {
        return;
    }
    if (mBombCallback.get()) {
        bool exploded = true;
        mBombCallback->invoke(&exploded);
    }
    if (!won && mCharacter != nullptr) {
        mCharacter->playAnimationFromGroup("BombExplodes", Ostra::APM_ONCE, 0, false);
    }
    // The bomb leaves the list before its blast is worked out at the end, so it no longer counts
    // as armed when the blast reaches other bombs.
    eraseFrom(mBombs, bomb);
    for (int i = 0; i < 5; ++i) {
        // The five flashes are scattered up to 5 units each way. They start 2 to 6 across and
        // swell to 18 to 20, so they soon merge into one large burst.
        Vector2 const at = r->position + Vector2(FX::range(-5.0f, 5.0f), FX::range(-5.0f, 5.0f));
        float const size = FX::range(2.0f, 6.0f);
        int const flash = FX::spawn(mEffectParticles, 0.1f, at, at, static_cast<float>(effectRand() % 360),
                                    Vector2(size, size), 0.5f, 0.0f, 32, false);
        if (flash >= 0) {
            float const end = FX::range(18.0f, 20.0f);
            mEffectParticles->mParticles[flash].mEndSize = Vector2(end, end);
            mEffectParticles->mParticles[flash].mFadeOutTime = FX::range(0.15f, 0.5f);
        }
    }
    std::vector<int> materials = mDiggableMaterials;
    materials.insert(materials.end(), {2, 3, 4, 6});
    // The terrain is cleared first, then the force is applied, then the game state is told, and
    // last comes the kill radius; the first three use the reported position, the last the bomb's
    // own.
    _clearMaterialInCapsule(r->position, r->position, r->radius, materials, false, true, true);
    _applyBombForce(r->position, r->radius, r->power);
    if (mGameState != nullptr) {
        mGameState->_notifyExplosion(r->position, bomb);
    }
    // Other bombs go off as far again beyond the blast: a bomb's extra reach is its own blast radius.
    _doKillRadius(bomb->getWorldPosition(), r->radius, r->radius + bomb->mBlastRadius, bomb);
}

// ---- switches, y-switches, fans -----------------------------------------------------------------

void World::_switchStateChangeCallback(void* data)
{
    auto* r = static_cast<Switch::SwitchReport*>(data);
    if (r == nullptr || r->sw == nullptr) {
        return;
    }
    Switch* const sw = r->sw;
    if (r->code == Switch::REPORT_ON) {
        if (mSwitchSound.get()) {
            // One sound serves all switches, so a sound that is already playing is left alone. A
            // paused sound is resumed and carries on from where it was.
            int const state = mSwitchSound->getState();
            if (state == Ostra::SoundEffectInstance::STATE_STOPPED) {
                mSwitchSound->play(1.0f);
            } else if (state == Ostra::SoundEffectInstance::STATE_PAUSED) {
                mSwitchSound->resume();
            }
        }
        // A switch is listed once even if it reports on twice, so the list holds distinct switches
        // and is empty exactly when none of them is on.
        if (std::find(mSwitches.begin(), mSwitches.end(), sw) == mSwitches.end()) {
            mSwitches.push_back(sw);
        }
        if (sw->mSwitchType == Switch::SWITCH_FLIP) {
            // Assigning a fresh record restarts the flip animation, even if the switch still has
            // an entry from an earlier flip.
            mSwitchAnims[sw] = SwitchAnimInfo{};
        }
    } else if (r->code == Switch::REPORT_OFF) {
        eraseFrom(mSwitches, sw);
        // The sound stops with the last switch: of two that are on, the first to go off leaves it
        // running. It is paused, not stopped, so the next switch can resume it.
        if (mSwitches.empty() && mSwitchSound.get() &&
            mSwitchSound->getState() == Ostra::SoundEffectInstance::STATE_PLAYING) {
            mSwitchSound->pause();
        }
    }
    // The record is passed on untouched, whatever its code, after the list and the sound have been
    // brought up to date.
    if (mGameState != nullptr) {
        mGameState->_switchChangeCallback(data);
    }
}

void World::_ySwitchStateChangeCallback(void* data)
{
    auto* r = static_cast<YSwitchNotice*>(data);
    if (r == nullptr || mPendingLoads > 0) {
        return;
    }
    if (r->state == 1 || r->state == 2) {
        // Keeps the longer of the two times: with 0.5 left, a new shake of 0.2 changes nothing, so
        // a short one cannot cut a long one off.
        mYSwitchSoundTimer = std::max(mYSwitchSoundTimer, r->shake);
    }
    if (r->state == 0 && r->converter != nullptr) {
        _spawnConverterParticle(r->converter->getWorldPosition(), r->converter->currentFluid().first);
    }
    if (r->state == 1) {
        _spawnSpoutPuff(r->position);
    }
}

// Has no test for pending loads, unlike the state handler above, so a flip reported while objects
// are loading still reaches the game state.
void World::_ySwitchSwitchedCallback(void* data)
{
    if (mGameState != nullptr) {
        mGameState->_ySwitchFlipped(data);
    }
}

void World::_fanCallback(void* data)
{
    auto* r = static_cast<Fan::FanReport*>(data);
    if (r == nullptr) {
        return;
    }
    // The kind picks an entry in two parallel lists. mFanSoundStates counts the running fans of
    // that kind, and mFanSoundVolumes holds where its fade stands, with -1 for idle.
    int const i = r->kind;
    if (i < 0 || static_cast<size_t>(i) >= mFanSoundStates.size() || !valid(mFanSoundVolumes, i)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "fan report with sound index %d: ignored\n", i);
        return;
    }
    if (r->on) {
        // Without its sound the entry stays idle: nothing would be faded in.
        if (mFanSoundVolumes[i] == -1.0f && static_cast<size_t>(i) < mFanSounds.size() && mFanSounds[i].get()) {
            // Done only from idle, so a second fan of the same kind does not restart the fade. The
            // sound begins at volume 0 and is brought up elsewhere while the entry is above 0.
            mFanSounds[i]->setVolume(0.0f);
            mFanSoundVolumes[i] = FAN_ACTIVATE_LENGTH;
        }
        // Counted even when the sound is missing, so that the later report of switching off brings
        // the count back to 0 and not below.
        mFanSoundStates[i] += 1;
    } else {
        mFanSoundStates[i] -= 1;
        // The fade entry is touched only when the last fan of this kind goes off: two on and one
        // off leave a count of 1 and the sound as it was.
        if (mFanSoundStates[i] == 0) {
            mFanSoundVolumes[i] = 0.0f;
        }
    }
}

void World::_fanParticleCallback(void* data)
{
    auto* r = static_cast<Fan::FanActivityReport*>(data);
    if (r == nullptr || r->object == nullptr || !r->object->hasVacuumShape()) {
        return;
    }
    InteractiveObject* const fan = r->object;
    std::vector<std::vector<Vector2>> const& shapes = fan->mWorldShapes;
    int const vacuum = fan->mVacuumShape;
    // The code below takes two points from the first shape as the fan's edge and at least four
    // from the vacuum shape. The frame time must be above 0 because the particle's life is a
    // multiple of it.
    if (shapes.empty() || shapes[0].size() < 2 || vacuum < 0 || static_cast<size_t>(vacuum) >= shapes.size() ||
        shapes[static_cast<size_t>(vacuum)].size() < 4 || !(mLastFrameDt > 0.0f)) {
        return;
    }
    std::vector<Vector2> const& arc = shapes[static_cast<size_t>(vacuum)];
    // The largest value is 10000 * 0.0000999 = 0.999, so r1 stays below 1 and the segment chosen
    // from it below stays inside the arc.
    float const r1 = static_cast<float>(effectRand() % 10001) * 0.0000999f;
    float const r2 = static_cast<float>(effectRand() % 10001) * 0.0001f;
    Vector2 const e0 = shapes[0][0];
    Vector2 const e1 = shapes[0][1];
    Vector2 edge = e1 - e0;
    float const length = std::sqrt(edge.X * edge.X + edge.Y * edge.Y);
    if (length > 0.0f) {
        edge = edge * (1.0f / length);
    }
    // A random point on the edge, moved one unit along its left-hand normal: for an edge pointing
    // along +X that is one unit up.
    Vector2 const mouth = e0 + (e1 - e0) * r1 + Vector2(-edge.Y, edge.X);
    // The same r1 picks the place on the edge and on the arc, so the two ends of a path lie at
    // matching fractions. For an arc of 13 points k runs from 2 to 2 + 9 = 11, and k + 1 ends at
    // the last point, 12.
    size_t const k = 2 + static_cast<size_t>(r1 * static_cast<float>(arc.size() - 3));
    Vector2 const a = arc[std::min(k, arc.size() - 2)];
    Vector2 const b = arc[std::min(k + 1, arc.size() - 1)];
    Vector2 const inner = a + (b - a) * r2;

    // A force of 10 gives w = 0 and one of 100 gives 1. The share of the path covered per step
    // grows from 0.05 to 0.12 with it: a force of 55 gives 0.05 + 0.07 * 0.5 = 0.085. A small
    // random part of at most 0.001 is added.
    float const w = (fan->mVacuumForce - 10.0f) / 90.0f;
    float share = w > 0.0f ? 0.05f + 0.07f * std::min(w, 1.0f) : 0.05f;
    share += static_cast<float>(effectRand() % 10001) * 1e-7f;
    float const size = 0.45f + static_cast<float>(effectRand() % 10001) * 0.00002f;
    // At a share of 0.1 the path would take 10 steps, and the life is 18.5 frames' worth of time.
    // A stronger fan has a larger share and so shorter-lived ribbons.
    float const life = 1.85f * mLastFrameDt / share;
    // Nine reports in ten end here, after the draws above, so each report that gets this far uses
    // up the same random numbers. Testing earlier would change the sequence the other effects see.
    if (effectRand() % 10 != 0) {
        return;
    }
    Ostra::RibbonParticleSet<10>* set = r->kind == 1 ? mFanRibbons : mRibbons;
    if (set == nullptr) {
        return;
    }
    // Kind 1 runs from the arc to the mouth and goes into mFanRibbons; other kinds run outwards
    // from the mouth and go into mRibbons. World::draw paints the two sets at different depths.
    Vector2 const start = r->kind == 1 ? inner : mouth;
    Vector2 const end = r->kind == 1 ? mouth : inner;
    int index = -1;
    // Setting the previous point back by one share of the path gives the ribbon its speed towards
    // the end point.
    if (!set->addParticle(1.0f, start, start - (end - start) * share, 0.0f, Vector2(size, size), Vector2::Zero,
                          Vector2::Zero, life, 0.0f, 30, index) ||
        index < 0) {
        return;
    }
    auto& ribbon = set->mParticles[static_cast<size_t>(index)];
    ribbon.mFadeOutTime = life * (0.5f + static_cast<float>(effectRand() % 10001) * 0.00001f);
    if (r->kind == 1) {
        // Shortened after the fade time was taken from the full life, so the fade fills at least
        // 0.5 / 0.625, or 80 percent, of what is left.
        ribbon.mLifetime = life * 0.625f;
    } else {
        // Ribbons from the two halves of the mouth curl opposite ways (postUpdate reads the turn direction).
        ribbon.mCounter = r1 >= 0.5f ? 0 : 2;
    }
}

// ---- collectibles, icy-hots, dirty walls ----------------------------------------------------------

void World::_collectibleCollected(void* data)
{
    auto* r = static_cast<Collectible::CollectibleReport*>(data);
    if (r == nullptr || r->collectible == nullptr) {
        return;
    }
    Collectible* const item = r->collectible;
    mCollectBurstDelay = 2;
    // The place is copied now, so the delayed burst does not need the item to exist any more.
    mCollectBurstPos = item->getWorldPosition();
    if (mCollectibleCallback.get()) {
        // The record lives on the stack and is gone after the call, so the receiver must copy what
        // it wants to keep.
        CollectibleCollectedParameters p{item->mCollectibleID, item->isGhost(), mCollectBurstPos,
                                         item->getSpriteWorldSizeAt(0), item->mGrumboMode};
        mCollectibleCallback->invoke(&p);
    }
}

void World::_icyHotStateChangeCallback(void* data)
{
    auto* r = static_cast<IcyHot::IcyHotReport*>(data);
    if (r == nullptr || r->code != 1 || mTopParticles == nullptr) {
        return;
    }
    Vector2 const at(r->position.X + FX::range(-0.5f, 0.5f), r->position.Y);
    float const size = FX::range(3.0f, 4.0f);
    float const life = FX::range(0.65f, 0.75f);
    // The previous point lies slightly above the starting point, so the wisp sinks at first. It
    // goes into mTopParticles, which are drawn in front of the objects.
    int const wisp = FX::spawn(mTopParticles, 1.0f, at, at + Vector2(0.0f, FX::range(0.02f, 0.04f)),
                               static_cast<float>(effectRand() % 360), Vector2(size, size), life, spinRadians(90, 90),
                               46 + effectRand() % 3, false);
    if (wisp >= 0) {
        mTopParticles->mParticles[wisp].mFadeOutTime = 1.5f * life;
    }
}

void World::_dirtyWallStateChangeCallback(void* data)
{
    auto* r = static_cast<DirtyWall::DirtReport*>(data);
    if (r == nullptr || mTopParticles == nullptr) {
        return;
    }
    // A random point in the wall's unrotated rectangle, measured from its middle; it is then
    // turned by the wall's angle. With an area of 4 x 2, the point (2, 0) on a wall turned 90
    // degrees lands at (0, 2) from the middle.
    Vector2 const local(FX::range(-0.5f, 0.5f) * r->area.X, FX::range(-0.5f, 0.5f) * r->area.Y);
    float const c = std::cos(r->angle);
    float const s = std::sin(r->angle);
    Vector2 const at = r->position + Vector2(c * local.X - s * local.Y, s * local.X + c * local.Y);
    float const side = FX::range(1.25f, 2.5f);
    Vector2 const size(side, side);
    float const life = FX::range(1.0f, 2.0f);
    int const flake = FX::spawn(mTopParticles, 1.0f, at, at, 0.0f, size, life, 0.0f, 59, false);
    if (flake >= 0) {
        // The times follow from the life. A flake living 2 units grows from nothing until 0.5,
        // holds its size until 1.75, then heads for double size, with a fade-out time of 0.5.
        Ostra::Particle& p = mTopParticles->mParticles[flake];
        p.mEndSize = size * 2.0f;
        p.mStartSize = Vector2::Zero;
        p.mApexStart = life * 0.25f;
        p.mEaseStart = true;
        p.mApexEnd = life * 0.875f;
        p.mFadeOutTime = life * 0.25f;
    }
}

// ---- balloons ----------------------------------------------------------------------------------------

void World::_waterBalloonCallback(void* data)
{
    auto* r = static_cast<WaterBalloonReport*>(data);
    if (r == nullptr || r->balloon == nullptr) {
        return;
    }
    WaterBalloon* const balloon = r->balloon;
    if (WaterBalloon::isPopReason(r->reason)) {
        int steam = 0;
        int mud = 0;
        for (WaterBalloon::WaterBalloonStoredParticle const& p : r->particles) {
            steam += p.fluidType == FT_STEAM ? 1 : 0;
            mud += p.fluidType == FT_MUD ? 1 : 0;
        }
        int const all = static_cast<int>(r->particles.size());
        // Mud counts among the others, so it also brings in the liquid sound below, with its own
        // extra sound on top.
        int const others = all - steam;
        // The variable is reused, and its last value sets the reach of the burst: the liquid's
        // class if there is liquid, else the steam's, else that of the total. With 26 steam and 4
        // mud particles the total is large, but the last class is small and the reach 0.2.
        int size = sizeClass(all);
        sounds()->playSoundSpecific(203, size, mud > 0 ? 0.25f : 1.0f);
        if (steam > 0) {
            size = sizeClass(steam);
            sounds()->playSoundSpecific(205, size, 1.0f);
        }
        if (others > 0) {
            size = sizeClass(others);
            sounds()->playSoundSpecific(204, size, mud > 0 ? 0.5f : 1.0f);
            if (mud > 0) {
                sounds()->playSoundFromGroup(82, 1.0f, 1.0f);
            }
        }
        // Read before pop is called, so the burst appears where the balloon was.
        Vector2 const at = balloon->getWorldPosition();
        float const reach = size == 2 ? 0.4f : 0.2f;
        for (int i = 0; i < 10; ++i) {
            // About one bit in five is a cloud puff at a quarter of the size drawn, 0.5 to 0.75;
            // the others are 2 to 3 across.
            bool const puff = effectRand() % 5 == 0;
            int const texture = puff ? 30 : 54 + effectRand() % 2;
            float s = FX::range(2.0f, 3.0f);
            if (puff) {
                s *= 0.25f;
            }
            Vector2 const motion(FX::range(-reach, reach), FX::range(-reach, reach));
            int const burst = FX::spawn(mEffectParticles, 1.0f, at, at - motion, static_cast<float>(effectRand() % 360),
                                        Vector2(s, s), FX::range(0.75f, 1.0f), spinRadians(30, 30), texture, true);
            if (burst >= 0) {
                mEffectParticles->mParticles[burst].mEndSize = Vector2(s, s) * 0.5f;
            }
        }
        // The stored particles have been counted by now and the balloon is popped into mFluids
        // before the game state hears of it, so the game state sees the result and not the moment
        // before.
        balloon->pop(mFluids);
        if (mGameState != nullptr) {
            BalloonChangeParameters change{balloon, r->reason};
            mGameState->_notifyBalloonCallback(&change);
        }
        return;
    }
    if (r->reason == WaterBalloon::BALLOON_FILLED_ON_SPOUT) {
        bool const steam = r->fluid == FT_STEAM;
        // mBalloonSound points at whichever of the two filling sounds is in use. The old one is
        // paused before the pointer moves on; after that it could no longer be reached through
        // mBalloonSound and would keep playing.
        if (steam && mBalloonFillIsLiquid && mBalloonSound.get()) {
            mBalloonSound->pause();
            mBalloonSound = mBalloonSteamSound;
            mBalloonFillIsLiquid = false;
        } else if (!steam && !mBalloonFillIsLiquid && mBalloonSound.get()) {
            mBalloonSound->pause();
            mBalloonSound = mBalloonLiquidSound;
            mBalloonFillIsLiquid = true;
        }
        // Renewed by each filling report, so the time starts afresh for as long as the reports
        // keep coming.
        mBalloonSoundTimer = 0.75f;
        if (mBalloonSound.get()) {
            float const fill = balloon->getCapacityInterpVal();
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "interp %f\n", static_cast<double>(fill));
            // The pitch rises with the filling: an empty balloon gives 1, a half-full one 1.5.
            mBalloonSound->setPitch(1.0f + fill);
        }
        // Only about half the reports make a puff, which keeps a steady stream of them from
        // flooding the particle set.
        if (effectRand() % 2 == 0 && balloon->mSpout != nullptr) {
            _spawnSpoutPuff(balloon->mSpout->getWorldPosition());
        }
    } else if (r->reason == WaterBalloon::BALLOON_DETACHED) {
        sounds()->playSoundFromGroup(200, 1.0f, 1.0f);
    }
}

// ---- algae ---------------------------------------------------------------------------------------

void World::_algaeHiderCallback(void* data)
{
    auto* r = static_cast<AlgaeHider::AlgaeReport*>(data);
    if (r == nullptr || mMaterialGrid == nullptr || mGrid == nullptr) {
        return;
    }
    auto piece = [this](Vector2 const& at, int texture, float low, float high, bool spin) {
        float const size = FX::range(low, high);
        FX::spawn(mEffectParticles, 1.0f, at, at - Vector2(FX::range(-0.1f, 0.1f), FX::range(0.0f, 0.2f)),
                  static_cast<float>(effectRand() % 360), Vector2(size, size), FX::range(0.6f, 0.7f),
                  spin ? spinRadians(90, 90) : 0.0f, texture, true);
    };
    auto running = [this](size_t i) {
        // Tests the index and the pointer before asking for the state, so a missing sound counts
        // as not running.
        return i < mAlgaeSounds.size() && mAlgaeSounds[i].get() &&
               mAlgaeSounds[i]->getState() == Ostra::SoundEffectInstance::STATE_PLAYING;
    };

    if (r->code == AlgaeHider::ALGAE_DOT_REMOVED) {
        // The cell comes from a report, so it is checked before any grid is touched.
        if (!_insideGrid(r->cell)) {
            return;
        }
        _removeCell(r->cell);
        // Cells removed as part of a batch go silently and without pieces. For single ones the
        // target climbs by 0.001 per cell while the sound plays, so 100 cells in a row take it
        // from 1 to 1.1; once the sound has stopped it begins at 1 again.
        if (!r->batch && valid(mAlgaeSoundVolumes, 1) && valid(mAlgaeSoundTargets, 1)) {
            mAlgaeSoundVolumes[1] = 0.25f;
            mAlgaeSoundTargets[1] = running(1) ? mAlgaeSoundTargets[1] + 0.001f : 1.0f;
        }
        if (!r->batch) {
            Vector2 const at = mGrid->getCellPos(r->cell);
            piece(at, 23, 2.0f, 4.0f, false);
            piece(at, 25 + effectRand() % 3, 2.0f, 4.0f, true);
        }
        return;
    }
    if (r->code != AlgaeHider::ALGAE_BURNT || r->hider == nullptr) {
        return;
    }
    // Burnt: the cells round the hider's middle turn to rock, the rest of its box empties.
    Ostra::AABB const box = r->hider->mAABB;
    // Half the shorter side, so the round patch of rock fits inside the box: a box of 10 x 6 gives
    // a radius of 3.
    float const radius = 0.5f * std::min(std::fabs(box.Max.X - box.Min.X), std::fabs(box.Max.Y - box.Min.Y));
    Vector2 const centre = box.getCenter();
    GridCell const a = mGrid->getCellForPos(box.Min);
    GridCell const b = mGrid->getCellForPos(box.Max);
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            GridCell const cell{x, y};
            if (!_insideGrid(cell)) {
                continue;
            }
            Vector2 const at = mGrid->getCellPos(cell);
            Vector2 const d = at - centre;
            // Squared lengths are compared, which saves a square root per cell. A cell exactly on
            // the circle turns to rock.
            if (d.X * d.X + d.Y * d.Y > radius * radius) {
                _removeCell(cell);
                continue;
            }
            MaterialInfo& info = mMaterialGrid->get(x, y);
            // The dot has to go along with the material, or _drawGridSprites would go on painting
            // algae over the new rock.
            mAlgaeDots.erase(cell);
            info.material = MT_ROCK;
            _flagCellForRedraw(cell);
            if (valid(mAlgaeSoundVolumes, 2) && valid(mAlgaeSoundTargets, 2)) {
                // Each burnt cell raises the target by 0.05, much faster than the 0.001 used for
                // cleaned cells.
                mAlgaeSoundTargets[2] = running(2) ? mAlgaeSoundTargets[2] + 0.05f : 1.0f;
                mAlgaeSoundVolumes[2] = 1.0f;
            }
            piece(at, 24, 2.0f, 4.0f, false);
            piece(at, 25 + effectRand() % 3, 3.0f, 5.0f, true);
            piece(at, 25 + effectRand() % 3, 3.0f, 5.0f, true);
        }
    }
}

void World::_addAlgaeHiderAlgaeDots(AlgaeHider* hider)
{
    if (hider == nullptr || mGrid == nullptr || mMaterialGrid == nullptr || hider->mAlgaeCount <= 0) {
        return;
    }
    // Every cell the hider takes becomes algae, also the one that fills it:
    // the hider reports each of them when it is cleaned.
    auto offer = [this, hider](GridCell const& cell) {
        // The answer says whether there is room for more, not whether this cell was taken. The
        // cell must lie inside the grid, as the material is fetched without a check; both callers
        // below make sure of that.
        bool const room = hider->addAlgae(cell);
        MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
        info.material = MT_ALGAE;
        info.reactionCounter = 0;
        _addAlgaeDot(cell);
        _flagCellForRedraw(cell);
        return room;
    };
    Ostra::AABB const box = hider->mAABB;
    GridCell const a = mGrid->getCellForPos(box.Min);
    GridCell const b = mGrid->getCellForPos(box.Max);
    // Filling starts at the bottom of the box. With a negative cell height the row numbers grow
    // downwards, so the larger one is the lower: rows 4 and 9 give lower = 9, upper = 4 and a step
    // of -1.
    int const lower = mGrid->cellHeight < 0.0f ? std::max(a.y, b.y) : std::min(a.y, b.y);
    int const upper = mGrid->cellHeight < 0.0f ? std::min(a.y, b.y) : std::max(a.y, b.y);
    int const step = lower <= upper ? 1 : -1;
    // The loop has no end test of its own, because it can run either way; it stops after handling
    // the row equal to upper. A box one row high is therefore still scanned once.
    for (int y = lower;; y += step) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            GridCell const cell{x, y};
            int shape = -1;
            // The order matters: the grid test guards the material lookup after it, and the shape
            // test comes last, for empty cells alone.
            if (!_insideGrid(cell) || mMaterialGrid->get(x, y).material != MT_EMPTY ||
                !hider->contains(mGrid->getCellPos(cell), shape)) {
                continue;
            }
            // The hider is full, so the whole method ends here and the search round the middle is
            // not needed.
            if (!offer(cell)) {
                return;
            }
        }
        if (y == upper) {
            break;
        }
    }
    // Still room: the nearest empty cells round the middle of the box.
    GridCell const middle = mGrid->getCellForPos(box.getCenter());
    // An accepted cell turns into algae and is no longer empty, so the next search has to find
    // another one. The loop ends when the hider is full or when the answer is the middle cell
    // itself, lies outside the grid or is not empty.
    while (static_cast<int>(hider->mAlgaeCells.size()) < hider->mAlgaeCount) {
        GridCell const found = _getClosestGridCell(middle, 20, MT_EMPTY);
        if ((found.x == middle.x && found.y == middle.y) || !_insideGrid(found) ||
            mMaterialGrid->get(found.x, found.y).material != MT_EMPTY) {
            break;
        }
        if (!offer(found)) {
            break;
        }
    }
}

// ---- the second character's food --------------------------------------------------------------------

std::string World::_chooseGrumboFoodName()
{
    namespace Food = DB::FoodInfo;
    std::string const column = Food::kColumns[Food::ObjectName];
    // The first level of the first pack is tied to one fixed food; elsewhere the choice is among
    // the unlocked rows.
    std::string const condition =
        GameSettings::currentLevelPackIndex == 0 && GameSettings::currentLevelIndex == 0
            ? std::string(Food::kColumns[Food::Basename]) + "='food_drumstick'"
            : std::string(Food::kColumns[Food::Unlocked]) + "=1";
    // The rows are counted first, so that one can be picked by number; the early return for none
    // also keeps the remainder below from dividing by zero.
    int const rows = Ostra::DatabaseManager::numResults(DB::kSaveDatabaseKey, column, Food::TABLE, condition);
    if (rows <= 0) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                              "no food row matches \"%s\" (or no food table): the character gets the default food\n",
                              condition.c_str());
        return kDefaultGrumboFood;
    }
    // Drawn from the simulation's random stream, unlike the draws for effects, so adding or
    // removing a draw here shifts all the simulation's later ones. With 5 rows it skips 0 to 4.
    int const skip = simRand() % rows;
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, column, Food::TABLE, condition);
    // Steps over the skipped rows; the next call to next then lands on the chosen one. With skip =
    // 2 it is the third row.
    for (int i = 0; i < skip && it.next(); ++i) {
    }
    // If the table yields fewer rows than were counted, the name stays empty and the default food
    // is used.
    std::string name = it.next() ? it.getStringAtIndex(0) : std::string();
    if (name.empty()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN, "food row %d has no object name: the default food\n",
                              skip);
        name = kDefaultGrumboFood;
    }
    return name;
}

void World::_grumboChompAnimationCallback(void* data)
{
    auto* event = static_cast<Ostra::AnimationEventCallbackParameters*>(data);
    // Only marker 0 of the animation counts as the bite. The pointer to the food is cleared by
    // _forgetObject below, so a second bite finds null and does nothing.
    if (event == nullptr || event->event != Ostra::AET_MARKER || event->markerId != 0 || mGrumboFood == nullptr) {
        return;
    }
    // The food itself, not the first algae hider in the list (a level's own
    // hiders may come before it).
    AlgaeHider* const food = mGrumboFood;
    Vector2 const at = food->getWorldPosition();
    for (int i = 0; i < 5; ++i) {
        float const size = FX::range(0.5f, 1.0f);
        FX::spawn(mEffectParticles, 1.0f, at, at - Vector2(FX::range(-0.1f, 0.1f), FX::range(-0.1f, 0.1f)),
                  static_cast<float>(effectRand() % 360), Vector2(size, size), FX::range(0.9f, 1.1f), 0.0f, 30, true);
    }
    // The order matters: every list, name and parent that holds the food lets go of it while it
    // still exists, and the delete comes last. A holder left out would keep a dangling pointer.
    _forgetObject(food);
    eraseFrom(mObjects, static_cast<InteractiveObject*>(food));
    for (auto it = mObjectNames.begin(); it != mObjectNames.end();) {
        // erase returns the entry after the removed one, so the loop goes on from a valid
        // iterator. All names of the food are removed, not just the first.
        it = it->second == food ? mObjectNames.erase(it) : std::next(it);
    }
    if (food->getParent() != nullptr) {
        food->getParent()->removeChild(food);
    }
    delete food;
}

// ---- bookkeeping ------------------------------------------------------------------------------------

void World::_wireObjectReports(InteractiveObject* object)
{
    // Kinds are checked before each cast; the y-switch reports through its
    // spout slot with a record of its own, so it is matched first.
    if (auto* ySwitch = object->mObjectType == OT_Y_SWITCH ? dynamic_cast<YSwitch*>(object) : nullptr) {
        // A y-switch has two callbacks: one for its state, handled by the world, and one for a
        // finished flip, which goes straight to the game state.
        ySwitch->mStateCallback = Ostra::makeCallback(this, &World::_ySwitchStateChangeCallback);
        ySwitch->mSwitchedCallback = Ostra::makeCallback(this, &World::_ySwitchSwitchedCallback);
    } else if (auto* spout = object->mObjectType == OT_SPOUT ? dynamic_cast<Spout*>(object) : nullptr) {
        spout->mStateCallback = Ostra::makeCallback(this, &World::_spoutStateChangeCallback);
    } else if (auto* bobber = object->mObjectType == OT_BOBBER ? dynamic_cast<StarSeed*>(object) : nullptr) {
        bobber->mStateCallback = Ostra::makeCallback(this, &World::_starSeedStateChangeCallback);
    } else if (auto* bomb = object->mObjectType == OT_BOMB ? dynamic_cast<Bomb*>(object) : nullptr) {
        bomb->mStateCallback = Ostra::makeCallback(this, &World::_bombStateChangeCallback);
    } else if (auto* sw = object->mObjectType == OT_SWITCH ? dynamic_cast<Switch*>(object) : nullptr) {
        sw->mStateCallback = Ostra::makeCallback(this, &World::_switchStateChangeCallback);
    } else if (auto* item = object->mObjectType == OT_COLLECTIBLE ? dynamic_cast<Collectible*>(object) : nullptr) {
        item->mStateCallback = Ostra::makeCallback(this, &World::_collectibleCollected);
    } else if (auto* icy = object->mObjectType == OT_ICY_HOT ? dynamic_cast<IcyHot*>(object) : nullptr) {
        icy->mStateCallback = Ostra::makeCallback(this, &World::_icyHotStateChangeCallback);
    } else if (auto* hider = object->mObjectType == OT_ALGAE_HIDER ? dynamic_cast<AlgaeHider*>(object) : nullptr) {
        hider->mStateCallback = Ostra::makeCallback(this, &World::_algaeHiderCallback);
    } else if (auto* fan = object->mObjectType == OT_FAN ? dynamic_cast<Fan*>(object) : nullptr) {
        fan->mStateCallback = Ostra::makeCallback(this, &World::_fanCallback);
        // The fan's first callback turns its sound on and off; this one asks for a ribbon particle
        // while it blows.
        fan->mActivityCallback = Ostra::makeCallback(this, &World::_fanParticleCallback);
    } else if (auto* balloon =
                   object->mObjectType == OT_WATER_BALLOON ? dynamic_cast<WaterBalloon*>(object) : nullptr) {
        balloon->mCallback = Ostra::makeCallback(this, &World::_waterBalloonCallback);
    } else if (auto* wall = dynamic_cast<DirtyWall*>(object)) {
        // The wall is recognised by its class alone, with no type number checked, so this branch
        // has to stay last, where the cheaper tests have already dealt with the other kinds.
        wall->mStateCallback = Ostra::makeCallback(this, &World::_dirtyWallStateChangeCallback);
    }
}

// Clears the world's side lists and the links held by other objects. It does not delete the object
// or take it out of mObjects and mObjectNames; the caller does that, as
// _grumboChompAnimationCallback shows.
void World::_forgetObject(InteractiveObject* object)
{
    if (object == nullptr) {
        return;
    }
    // The lists hold pointers to derived classes, so each is compared as an InteractiveObject
    // pointer. An object that was never in a list leaves it unchanged.
    mBombs.erase(std::remove(mBombs.begin(), mBombs.end(), object), mBombs.end());
    mSwitches.erase(std::remove(mSwitches.begin(), mSwitches.end(), object), mSwitches.end());
    for (auto it = mSwitchAnims.begin(); it != mSwitchAnims.end();) {
        // The map is keyed by Switch pointers, so each key is converted to the base class before
        // the comparison.
        it = static_cast<InteractiveObject*>(it->first) == object ? mSwitchAnims.erase(it) : std::next(it);
    }
    mPoisonBobbers.erase(std::remove(mPoisonBobbers.begin(), mPoisonBobbers.end(), object), mPoisonBobbers.end());
    mPlatinumBobbers.erase(std::remove(mPlatinumBobbers.begin(), mPlatinumBobbers.end(), object),
                           mPlatinumBobbers.end());
    mStarSeeds.erase(std::remove(mStarSeeds.begin(), mStarSeeds.end(), object), mStarSeeds.end());
    mGoalSpouts.erase(std::remove(mGoalSpouts.begin(), mGoalSpouts.end(), object), mGoalSpouts.end());
    mIcyHots.erase(std::remove(mIcyHots.begin(), mIcyHots.end(), object), mIcyHots.end());
    // Makes later bites of the chomp animation harmless, since that handler returns when the food
    // is null.
    if (mGrumboFood == object) {
        mGrumboFood = nullptr;
    }
    // Switches and fans hold what they drive, their drains and pump tubes.
    for (InteractiveObject* other : mObjects) {
        // Every entry of mObjects is followed here, and the object being forgotten may still be
        // among them, so this has to run before anything is deleted. The type number is tested
        // first to spare most objects the dynamic cast.
        if (other->mObjectType == OT_SWITCH) {
            if (auto* sw = dynamic_cast<Switch*>(other)) {
                sw->forgetObject(object);
            }
        } else if (other->mObjectType == OT_FAN) {
            if (auto* fan = dynamic_cast<Fan*>(other)) {
                fan->forgetObject(object);
            }
        }
    }
}

}  // namespace Kessel
