// The World's neutral answers for kinds of object that the base class cannot
// represent. Each answer stands for "not that kind": no typed object behind a
// list entry, nothing exposed, no blast, no soft body. The kind classes
// complete these (by kind id and a cast to their class) as they arrive; until
// then the World runs every rule that the base class can serve.
#include "game/world/World.h"

#include "game/objects/InteractiveObject.h"

namespace Tarrow {

namespace {

class DefaultObjectKinds : public World::ObjectKinds {
public:
    // Hook: each kind returns its object here once its class exists.
    InteractiveObject* objectOf(Bomb*) override { return nullptr; }
    InteractiveObject* objectOf(IcyHot*) override { return nullptr; }
    InteractiveObject* objectOf(Switch*) override { return nullptr; }
    InteractiveObject* objectOf(Portal*) override { return nullptr; }
    InteractiveObject* objectOf(StarSeed*) override { return nullptr; }
    InteractiveObject* objectOf(WaterBalloon*) override { return nullptr; }
    InteractiveObject* objectOf(PuffkinVacuum*) override { return nullptr; }

    int collectibleExposedState(InteractiveObject*) override { return 0; }
    void setCollectibleExposed(InteractiveObject*, int) override {}

    std::vector<InteractiveObject*> switchConnectedObjects(Switch*) override { return {}; }
    int switchType(InteractiveObject*) override { return 0; }
    void triggerMomentary(InteractiveObject*, Ostra::Vector2 const&) override {}

    float bombBlastRadius(InteractiveObject*) override { return 0.0f; }
    void setBombToExplode(InteractiveObject*, bool) override {}

    void killStar(InteractiveObject*) override {}
    void popBalloon(InteractiveObject*, int) override {}
    bool pipeEndPosition(InteractiveObject*, int, Ostra::Vector2&) override { return false; }
    void explodePipe(InteractiveObject*, int) override {}

    int rayTemperatureType(InteractiveObject*) override { return -1; }
    int rayBeamType(InteractiveObject*) override { return 0; }
    bool temperatureBallIsCold(InteractiveObject*) override { return false; }
    void temperatureBallTouchedMaterial(InteractiveObject*, GridCell const&, int) override {}

    int spoutFluidTemperature(InteractiveObject*) override { return 0; }
    bool spoutIsTouch(InteractiveObject*) override { return false; }
    int spoutNextFluid(InteractiveObject*) override { return -1; }
    bool spoutIsEndlessOpen(InteractiveObject*) override { return false; }

    Ostra::ParticleSet* softBodyPoints(InteractiveObject*) override { return nullptr; }
    float softBodyFriction(InteractiveObject*) override { return 0.5f; }
    float softBodyElasticity(InteractiveObject*) override { return 0.2f; }
    bool softBodyCollidesWith(InteractiveObject*, InteractiveObject*) override { return false; }
};

}  // namespace

World::ObjectKinds* World::createDefaultObjectKinds()
{
    return new DefaultObjectKinds();
}

}  // namespace Tarrow
