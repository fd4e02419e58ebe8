// Screens pick an actor's reactions by group: whether the actor is playing a
// member of a group is what the tests of those reactions ask.
#pragma once

#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"

#include <algorithm>
#include <string>
#include <vector>

namespace ActorTest {

inline bool playsFromGroup(Ostra::SkeletonActor const& actor, char const* group)
{
    unsigned bits = 0;
    if (!actor.getGroupBits(group, bits)) {
        return false;
    }
    std::vector<std::string> const& members = actor.getGroupMembers().at(bits);
    return std::find(members.begin(), members.end(), actor.getCurrentAnimationName()) != members.end();
}

}  // namespace ActorTest
