// Ostra::CharacterManager — the process-wide registry of skeleton actors by
// integer id. It owns every actor registered with it and deletes them when
// they are removed or when the program ends (the registry is created on first
// use and destroyed at exit, so remove actors while their GL context lives).
// Game thread only.
#pragma once

#include <map>

namespace Ostra {

class SkeletonActor;

class CharacterManager {
public:
    // The registry, created on first use.
    static CharacterManager* getInstancePtr();

    // A new empty actor under `id`; null when the id is taken.
    SkeletonActor* createSkeletonActorWithID(int id);
    // The actor under `id`, or null.
    SkeletonActor* getSkeletonActorWithID(int id) const;
    // Deletes the actor and forgets the id; false for an unknown id.
    bool removeSkeletonActorWithID(int id);

    // Deletes every registered actor.
    ~CharacterManager();

private:
    CharacterManager() {}
    CharacterManager(CharacterManager const&) = delete;
    CharacterManager& operator=(CharacterManager const&) = delete;

    std::map<int, SkeletonActor*> mActors;
};

}  // namespace Ostra
