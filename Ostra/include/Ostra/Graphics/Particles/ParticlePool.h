// Ostra::ParticlePool<P> — the slot rules shared by every particle set: a
// fixed number of particle records, a free list, a live count and the highest
// index a loop has to visit.
//
// - Adding takes the most recently freed slot (at first: 0, 1, 2, ...). A full
//   pool logs "No more free particles!!!\n" (INFO, tag "Ostra") and hands out
//   index -1.
// - Removing a live slot makes it the next one handed out. When it was the
//   highest index (and not 0), the highest index falls to the largest live
//   index below it, or to 0; slot 0 is never examined, so the highest index is
//   an upper bound that may point at a dead slot.
// - Loops run from 0 up to and including getLastIndexToVisit() and skip dead
//   slots.
//
// The protected helpers are the steps the sets take alike (ageing, the Verlet
// step, fades, the turned drawing offset, the post-update call); the ones that
// read angle, offset or colour need a P derived from Particle.
//
// The pool never allocates after initParticles(): the slot vector and the free
// list are sized there and reused. Slot indices passed in are not checked. The fields are public because game code walks
// and edits the particles directly. No virtual functions; game thread only.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/VerletIntegrator.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Utilities/Logger.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Ostra {

template <typename P>
class ParticlePool {
public:
    // Puts n free slots in front of the existing ones and lists 0 .. n-1 after
    // the free slots already listed; capacity becomes n. Meant for a pool
    // constructed with no slots (0 .. n-1 are then handed out in ascending order).
    void initParticles(unsigned int n)
    {
        int count = static_cast<int>(n);
        mParticles.insert(mParticles.begin(), n, P());
        // The free list is a stack whose back is handed out next, so what is
        // handed out last goes to the bottom, highest index lowest.
        std::vector<int> added;
        added.reserve(n);
        for (int i = count - 1; i >= 0; --i) {
            added.push_back(i);
        }
        mFreeList.insert(mFreeList.begin(), added.begin(), added.end());
        mFreeList.reserve(mParticles.size());
        mCapacity = count;
    }

    // Frees live slot `index` (an index of the pool); does nothing for a dead slot.
    void removeParticle(int index)
    {
        if (!mParticles[index].mAlive) {
            return;
        }
        mParticles[index].mAlive = false;
        --mLiveCount;
        mFreeList.push_back(index);
        if (index != 0 && index == mHighestIndex) {
            int highest = 0;
            for (int j = index - 1; j >= 1; --j) {
                if (mParticles[j].mAlive) {
                    highest = j;
                    break;
                }
            }
            mHighestIndex = highest;
        }
    }

    // The last index a loop over the pool visits: the highest index (-1:
    // nothing to visit). A pool whose highest index starts at 0 visits slot 0
    // even before the first add, so it needs at least one slot.
    int getLastIndexToVisit() const { return mHighestIndex; }

    // Free slots; the back is handed out next.
    int getFreeCount() const { return static_cast<int>(mFreeList.size()); }

    std::vector<P> mParticles;   // the slots, index = particle index
    std::vector<int> mFreeList;  // free slot indices, a stack: the back is the next handed out
    int mHighestIndex;           // upper bound of the indices in use
    int mLiveCount;              // particles alive
    int mCapacity;               // slots in the pool

protected:
    // n free slots; `emptyHighestIndex` is the highest index before the first add.
    ParticlePool(unsigned int n, int emptyHighestIndex)
        : mHighestIndex(emptyHighestIndex), mLiveCount(0), mCapacity(0)
    {
        initParticles(n);
    }

    ~ParticlePool() {}

    // Takes the next free slot, marks it alive and flagged, counts it and
    // raises the highest index; the caller fills the rest. A full pool: the log
    // line, index -1 and null.
    P* _claimSlot(int& index)
    {
        if (mFreeList.empty()) {
            Logger::printf("Ostra", Logger::SV_INFO, "No more free particles!!!\n");
            index = -1;
            return nullptr;
        }
        int i = mFreeList.back();
        mFreeList.pop_back();
        P& particle = mParticles[i];
        particle.mAlive = true;
        particle.mFlag = true;
        ++mLiveCount;
        if (i > mHighestIndex) {
            mHighestIndex = i;
        }
        index = i;
        return &particle;
    }

    // Ages live slot `index` by dt when its lifetime is above 0; when the life
    // runs out the slot is freed and the answer is false.
    bool _age(int index, float dt)
    {
        P& particle = mParticles[index];
        if (particle.mLifetime > 0.0f) {
            particle.mLifetime -= dt;
            if (particle.mLifetime <= 0.0f) {
                removeParticle(index);
                return false;
            }
        }
        return true;
    }

    // One Verlet step with force x inverse mass as the acceleration; the force is cleared.
    static void _integrate(VerletIntegrator const& integrator, P& particle, float dt)
    {
        Vector2 const acceleration = particle.mForce * particle.mInvMass;
        integrator.integrateParticle(particle.mPosition, particle.mOldPosition, particle.mVelocity, acceleration, dt);
        particle.mForce = Vector2::Zero;
    }

    // num / den read as a phase: 0 when the quotient is not above 0 (also for
    // 0 / 0), otherwise at most 1. A zero denominator is settled by the sign of
    // the numerator, as the infinite quotient would be, without dividing by zero.
    static float _phase(float num, float den)
    {
        float t = den == 0.0f ? (num > 0.0f ? 1.0f : 0.0f) : num / den;
        return t > 0.0f ? std::min(t, 1.0f) : 0.0f;
    }

    // The particle's drawing offset turned by its angle (degrees, counter-clockwise).
    static Vector2 _turnedOffset(P const& particle)
    {
        float radians = particle.mAngle * 0.017453292f;
        float c = std::cos(radians);
        float s = std::sin(radians);
        Vector2 const& o = particle.mOffset;
        return Vector2(o.X * c - o.Y * s, o.X * s + o.Y * c);
    }

    // `color` x f per channel, truncated and clamped to 0..255 (NaN gives 0).
    static Color _scaledColor(Color const& color, float f)
    {
        auto channel = [f](uint8_t c) {
            float scaled = f * static_cast<float>(c);
            if (!(scaled > 0.0f)) {
                return 0;
            }
            return scaled >= 255.0f ? 255 : static_cast<int>(scaled);
        };
        return Color(channel(color.R), channel(color.G), channel(color.B), channel(color.A));
    }

    // Hands the post-update callback, when set, a pointer to a Set* holding `set`.
    template <typename Set>
    static void _notifyPostUpdate(SharedPtr<Callback> const& callback, Set* set)
    {
        if (callback.get()) {
            callback->invoke(&set);
        }
    }
};

}  // namespace Ostra
