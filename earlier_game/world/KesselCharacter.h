// The characters who live in the rooms at the end of the water's way.
//
// A character is an Ostra::SkeletonActor kept by Ostra::CharacterManager
// under a fixed id, so that the level, the results popup and the level
// select share one actor and load its files once. The world (World::
// _createRoomCharacter, KesselCharacter.cpp) places it in a level's room and
// plays its idle; the play screen plays its win and loss reactions by group
// name. The manager owns the actor; the world only points at it.
//
// Main thread only.
#pragma once

#include <string>

namespace Ostra {
class SkeletonActor;
}

namespace Kessel {

// Where a character's actor comes from.
struct RoomCharacterKind {
    int id;                       // its id in Ostra::CharacterManager
    char const* skeletonName;     // name given to the loaded skeleton
    char const* skeletonFile;     // content path of the skeleton
    char const* descriptionFile;  // content path of the actor description (animations, groups)
};

// The hero: id 0, "MUDLIN".
extern RoomCharacterKind const kMudlinCharacter;
// The second character: id 1, "GRUMBO".
extern RoomCharacterKind const kGrumboCharacter;

// The armature animation whose first marker is the second character's bite.
inline constexpr char const* kGrumboChompAnimation = "win_eat";

// The actor registered under kind.id; when there is none it is created and
// its skeleton and description are requested (they may arrive later; the
// actor is usable meanwhile and places itself when they do). Never null.
Ostra::SkeletonActor* roomCharacterActor(RoomCharacterKind const& kind);

}  // namespace Kessel
