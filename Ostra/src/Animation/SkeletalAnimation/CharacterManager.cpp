/*
 * Holds the actors of the program in one shared instance, filed under integer ids. The manager
 * creates and deletes them; callers only borrow the pointers, which end with
 * removeSkeletonActorWithID or with the manager itself.
 */
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"

namespace Ostra {

CharacterManager* CharacterManager::getInstancePtr()
{
    static CharacterManager sInstance;
    return &sInstance;
}

CharacterManager::~CharacterManager()
{
    for (auto& entry : mActors) {
        delete entry.second;
    }
    mActors.clear();
}

SkeletonActor* CharacterManager::createSkeletonActorWithID(int id)
{
    // A taken id is refused with null, so the actor already there keeps its place.
    if (mActors.count(id) != 0) {
        return nullptr;
    }
    auto* actor = new SkeletonActor();
    mActors[id] = actor;
    return actor;
}

SkeletonActor* CharacterManager::getSkeletonActorWithID(int id) const
{
    auto it = mActors.find(id);
    return it == mActors.end() ? nullptr : it->second;
}

bool CharacterManager::removeSkeletonActorWithID(int id)
{
    auto it = mActors.find(id);
    if (it == mActors.end()) {
        return false;
    }
    SkeletonActor* actor = it->second;
    // Taken out of the map first, so no entry points to a half-destroyed actor.
    mActors.erase(it);
    delete actor;
    return true;
}

}  // namespace Ostra
