// Ostra::Bone — a plain scene-graph node (type 2) of a skeleton's bone tree.
// Its children are its child bones and the sprites hung on it. The skeleton
// owns its bones and tells each which skeleton it belongs to. Engine thread only.
#pragma once

#include "Ostra/SceneGraph/Node.h"

#include <string>

namespace Ostra {

class Skeleton;

class Bone : public Node {
public:
    static int const kNodeType = 2;

    // Not yet in a skeleton.
    Bone(std::string const& name, int type = kNodeType) : Node(name, type), mSkeleton(nullptr) {}
    ~Bone() override {}

    void setSkeleton(Skeleton* skeleton) { mSkeleton = skeleton; }
    Skeleton* getSkeleton() const { return mSkeleton; }

private:
    Skeleton* mSkeleton;  // not owned
};

}  // namespace Ostra
