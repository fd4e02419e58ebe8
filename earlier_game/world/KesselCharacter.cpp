// The room's character in a level: the second character and its food on his
// own levels, the hero on every other level with a room. Both are made at the
// end of the meta read; the bite is hooked once the files are in, and the
// hook is taken off when the level goes (the actor lives on in the character
// manager for the next level and the results popup).
#include "earlier_game/world/KesselCharacter.h"

#include "earlier_game/objects/KesselAlgaeHider.h"
#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/world/KesselConstants.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Animation/AnimationManager.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/Skeleton.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace {

char const* const kTag = "KSW";
char const* const kFoodNodeName = "GRUMBO_FOOD";
char const* const kGoalPresetGrumbo = "Grumbo";
char const* const kRoomScene = "GeneralLevel";
// The hero greets the player differently in the very first level of all.
char const* const kFirstLevelScene = "FirstLevel";
// Skeleton units to world units: the character's picture pixels.
Ostra::Vector2 const kGrumboScale(0.104f, 0.104f);
Ostra::Vector2 const kMudlinScale(0.1f, 0.1f);

}  // namespace

RoomCharacterKind const kMudlinCharacter{0, "MUDLIN", "/Skeletons/Armature_51.skeleton", "/Animations/Mudlin.xml"};
RoomCharacterKind const kGrumboCharacter{1, "GRUMBO", "/Skeletons/grumboNew.skeleton", "/Animations/GrumboNew.xml"};

Ostra::SkeletonActor* roomCharacterActor(RoomCharacterKind const& kind)
{
    Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
    if (Ostra::SkeletonActor* actor = characters->getSkeletonActorWithID(kind.id)) {
        return actor;
    }
    Ostra::SkeletonActor* actor = characters->createSkeletonActorWithID(kind.id);
    actor->loadSkeletonWithAnimationDescriptions(kind.skeletonName, kind.skeletonFile, kind.descriptionFile);
    return actor;
}

void World::_createRoomCharacter()
{
    if (mLevelGoalPreset != kGoalPresetGrumbo) {
        _createHero();
        return;
    }
    // The food belongs to every level of the second character. Without a
    // room (a bonus level, or no marker) it is still made, offset from the
    // room point (-1, -1), near the middle of the level; only the character
    // needs the room.
    auto* food = new AlgaeHider(mMarkerPoint + KesselConstants::GRUMBO_FOOD_OFFSET, 0.0f, cellScale());
    food->mWorld = this;
    food->setName(kFoodNodeName);
    mObjects.push_back(food);
    mObjectNames[kFoodNodeName] = food;
    mGrumboFood = food;
    ++mPendingLoads;
    food->init("/Objects/" + _chooseGrumboFoodName() + ".hs", Ostra::PropertyList(),
               Ostra::makeCallback(this, &World::interactiveObjectLoaded));

    if (!hasRoom() || mTiltEnabled) {
        return;
    }
    _placeRoomCharacter(kGrumboCharacter, mMarkerPoint + KesselConstants::GRUMBO_OFFSET, kRoomScene, kGrumboScale);
}

void World::_createHero()
{
    // A bonus level's room was taken away by the meta read; a level without
    // the marker has none at all.
    if (!hasRoom() || mTiltEnabled) {
        return;
    }
    bool const veryFirstLevel = GameSettings::currentLevelPackIndex == 0 && GameSettings::currentLevelIndex == 0;
    _placeRoomCharacter(kMudlinCharacter, mMarkerPoint + KesselConstants::MUDLIN_OFFSET,
                        veryFirstLevel ? kFirstLevelScene : kRoomScene, kMudlinScale);
}

void World::_placeRoomCharacter(RoomCharacterKind const& kind, Ostra::Vector2 const& position, char const* scene,
                                Ostra::Vector2 const& scale)
{
    mCharacter = roomCharacterActor(kind);
    mCharacterId = kind.id;
    mCharacter->init(position, scene, scale, false);
    mCharacter->setColor(Ostra::Color::White);
    mCharacterReady = false;
    _finishRoomCharacter();
}

bool World::_roomCharacterRegistered() const
{
    return mCharacter != nullptr &&
           Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(mCharacterId) == mCharacter;
}

void World::_finishRoomCharacter()
{
    if (mCharacter != nullptr && !_roomCharacterRegistered()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "the room's character was unloaded under the level\n");
        mCharacter = nullptr;
        mChompAnimation = nullptr;
        return;
    }
    if (mCharacter == nullptr || mCharacterReady || mCharacter->getSkeleton() == nullptr ||
        !mCharacter->isDescriptionLoaded()) {
        return;
    }
    mCharacterReady = true;
    Ostra::AnimationManager& animations = mCharacter->getSkeleton()->getAnimationManager();
    // Only the second character has food to eat.
    if (mCharacterId == kGrumboCharacter.id) {
        if (animations.hasAnimation(kGrumboChompAnimation)) {
            mChompAnimation = animations.getAnimation(kGrumboChompAnimation);
            mChompAnimation->setCallback(Ostra::makeCallback(this, &World::_grumboChompAnimationCallback));
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_WARN,
                                  "the character has no '%s' animation: its food is never eaten\n",
                                  kGrumboChompAnimation);
        }
    }
    mCharacter->playAnimationFromGroup("Idle", Ostra::SkeletonActor::SOUND_ALL, Ostra::APM_ONCE, 0, false);
}

void World::_releaseRoomCharacter()
{
    // The hook is taken off only while the animation is still the one hooked:
    // a reloaded skeleton has new animations and no hook of ours.
    if (mChompAnimation != nullptr && _roomCharacterRegistered() && mCharacter->getSkeleton() != nullptr) {
        Ostra::AnimationManager& animations = mCharacter->getSkeleton()->getAnimationManager();
        if (animations.hasAnimation(kGrumboChompAnimation) &&
            animations.getAnimation(kGrumboChompAnimation) == mChompAnimation) {
            mChompAnimation->setCallback(Ostra::SharedPtr<Ostra::Callback>());
        }
    }
    mChompAnimation = nullptr;
    mCharacter = nullptr;
    mCharacterReady = false;
    mCharacterId = -1;
}

}  // namespace Kessel
