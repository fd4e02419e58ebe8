// What the World asks of particular kinds of object, answered by the kinds'
// own classes. Every call checks the object's class first (an object of
// another class, or null, gets the neutral answer), so lists and callers
// that mix kinds stay safe.
#include "game/world/World.h"

#include "game/objects/Bomb.h"
#include "game/objects/Collectible.h"
#include "game/objects/Floater.h"
#include "game/objects/IcyHot.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Pipe.h"
#include "game/objects/Portal.h"
#include "game/objects/PuffkinVacuum.h"
#include "game/objects/Spout.h"
#include "game/objects/StarSeed.h"
#include "game/objects/Switch.h"
#include "game/objects/TemperatureBall.h"
#include "game/objects/TemperatureRay.h"
#include "game/objects/WaterBalloon.h"

#include <algorithm>

namespace Tarrow {

namespace {

// The cast is checked at run time, so objects of classes derived from K pass as well. Callers
// below test one result for both cases: null stands for no object and for an object of another
// class.
template <class K>
K* as(InteractiveObject* object)
{
    return object ? dynamic_cast<K*>(object) : nullptr;
}

class LevelObjectKinds : public World::ObjectKinds {
public:
    // These upcasts need the complete class definitions, which is why this file includes every
    // kind's header. A null pointer stays null through them.
    InteractiveObject* objectOf(Bomb* b) override { return b; }
    InteractiveObject* objectOf(IcyHot* i) override { return i; }
    InteractiveObject* objectOf(Switch* s) override { return s; }
    InteractiveObject* objectOf(Portal* p) override { return p; }
    InteractiveObject* objectOf(StarSeed* s) override { return s; }
    InteractiveObject* objectOf(WaterBalloon* b) override { return b; }
    InteractiveObject* objectOf(PuffkinVacuum* v) override { return v; }

    int collectibleExposedState(InteractiveObject* o) override
    {
        Collectible* c = as<Collectible>(o);
        // The neutral 0 is also a state that setCollectibleExposed accepts, so the answer alone
        // does not tell an unexposed collectible from an object of another class.
        return c ? c->mExposedState : 0;
    }
    void setCollectibleExposed(InteractiveObject* o, int state) override
    {
        if (Collectible* c = as<Collectible>(o)) {
            // The clamp comes before the cast, so only 0, 1 or 2 reaches the enum: a state of 5
            // becomes 2 and -1 becomes 0.
            c->setExposed(static_cast<Collectible::ExposedState>(std::min(std::max(state, 0), 2)));
        }
    }

    std::vector<InteractiveObject*> switchConnectedObjects(Switch* sw) override
    {
        if (!sw) {
            return {};
        }
        // The result is a new vector, so a caller may go on iterating it while the switch's own
        // list changes. The pointers in it are still the same objects and pass no ownership.
        return std::vector<InteractiveObject*>(sw->mConnectedObjects.begin(), sw->mConnectedObjects.end());
    }
    int switchType(InteractiveObject* o) override
    {
        Switch* s = as<Switch>(o);
        return s ? s->mSwitchType : 0;
    }
    void triggerMomentary(InteractiveObject* o, Ostra::Vector2 const& at) override
    {
        if (Switch* s = as<Switch>(o)) {
            s->triggerMomentary(at);
        }
    }

    float bombBlastRadius(InteractiveObject* o) override
    {
        Bomb* b = as<Bomb>(o);
        return b ? b->mBlastRadius : 0.0f;
    }
    // The World passes true from explosions (armed at once, without the
    // flash) and false from contacts (the flash first): Bomb's `immediately`.
    void setBombToExplode(InteractiveObject* o, bool immediately) override
    {
        if (Bomb* b = as<Bomb>(o)) {
            b->setToExplode(immediately);
        }
    }

    void killStar(InteractiveObject* o) override
    {
        if (StarSeed* s = as<StarSeed>(o)) {
            s->killMe();
        }
    }
    void popBalloon(InteractiveObject* o, int reason) override
    {
        if (WaterBalloon* b = as<WaterBalloon>(o)) {
            // The caller hands over the enumerator's number, and it is passed on unchanged,
            // without the clamping that the collectible state gets.
            b->doPop(static_cast<WaterBalloon::WaterBalloonCallbackReason>(reason));
        }
    }
    bool pipeEndPosition(InteractiveObject* o, int end, Ostra::Vector2& position) override
    {
        Pipe* p = as<Pipe>(o);
        // The null test must stay first, since the path is read through p. On false, position
        // keeps whatever the caller had in it, so the result has to be checked before it is used.
        if (!p || p->mPathPoints.empty() || (end != 0 && end != 1)) {
            return false;
        }
        // End 0 is the first path point and end 1 the last, so a path of a single point gives the
        // same position for both ends.
        position = p->transformPoint(end == 0 ? p->mPathPoints.front() : p->mPathPoints.back());
        return true;
    }
    void explodePipe(InteractiveObject* o, int end) override
    {
        Ostra::Vector2 at;
        if (pipeEndPosition(o, end, at)) {
            // The unchecked cast is sound here because pipeEndPosition returns true only after its
            // own dynamic cast to Pipe has succeeded on the same object.
            static_cast<Pipe*>(o)->explode(at);
        }
    }

    int rayTemperatureType(InteractiveObject* o) override
    {
        TemperatureRay* r = as<TemperatureRay>(o);
        // No ray gives -1 here, while rayBeamType below answers 0 for the same case; callers must
        // not test the two alike.
        return r ? static_cast<int>(r->mTemperatureType) : -1;
    }
    int rayBeamType(InteractiveObject* o) override
    {
        TemperatureRay* r = as<TemperatureRay>(o);
        return r ? r->mBeamType : 0;
    }
    bool temperatureBallIsCold(InteractiveObject* o) override
    {
        TemperatureBall* b = as<TemperatureBall>(o);
        return b && b->mIsCold;
    }
    void temperatureBallTouchedMaterial(InteractiveObject* o, GridCell const& cell, int material) override
    {
        if (TemperatureBall* b = as<TemperatureBall>(o)) {
            b->hasCollidedWithMaterial(cell, static_cast<TC::MaterialType>(material));
        }
    }

    int spoutFluidTemperature(InteractiveObject* o) override
    {
        Spout* s = as<Spout>(o);
        return s ? s->mFluidTemperature : 0;
    }
    bool spoutIsTouch(InteractiveObject* o) override
    {
        Spout* s = as<Spout>(o);
        return s && s->mSpoutType == Spout::TOUCH_SPOUT;
    }
    int spoutNextFluid(InteractiveObject* o) override
    {
        Spout* s = as<Spout>(o);
        return s ? s->getNextFluid() : -1;
    }
    bool spoutIsEndlessOpen(InteractiveObject* o) override
    {
        Spout* s = as<Spout>(o);
        // Both conditions count: an open spout with a finite supply answers false, and so does an
        // infinite spout of another type.
        return s && s->mSpoutType == Spout::OPEN_SPOUT && s->mInfinite;
    }

    Ostra::ParticleSet* softBodyPoints(InteractiveObject* o) override
    {
        Floater* f = as<Floater>(o);
        // This is the floater's own set, not a copy, so changes made through the pointer act on
        // the body, and the pointer must not be kept longer than the floater.
        return f ? f->mPointMasses : nullptr;
    }
    float softBodyFriction(InteractiveObject* o) override
    {
        Floater* f = as<Floater>(o);
        // Unlike most neutral answers here, the fallbacks for friction and elasticity are not
        // zero, so an object that is no floater still yields usable contact values.
        return f ? f->mCollisionFrictionWorld : 0.5f;
    }
    float softBodyElasticity(InteractiveObject* o) override
    {
        Floater* f = as<Floater>(o);
        return f ? f->mCollisionElasticityWorld : 0.2f;
    }
    bool softBodyCollidesWith(InteractiveObject* body, InteractiveObject* other) override
    {
        Floater* f = as<Floater>(body);
        // The question is put to the first argument only, by its own rule; swapping the two asks a
        // different object and may give another answer. A null other is turned away before the
        // call.
        return f && other && f->shouldCollideWithInteractiveObject(other);
    }
};

}  // namespace

World::ObjectKinds* World::createDefaultObjectKinds()
{
    // The object has no fields of its own, so all its answers come from the objects passed in. It
    // is allocated here and no owner is recorded, so the pointer's receiver has to see to its
    // deletion.
    return new LevelObjectKinds();
}

}  // namespace Tarrow
