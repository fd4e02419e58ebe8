// Keeping fluid particles and soft bodies out of the ground and out of the
// objects: the level's sides, contact with the cells' collision segments, the
// ground's reactions (ice, coal, algae), particles handed to objects, and soft
// bodies against the cells, the objects and each other.
#include "game/world/World.h"
#include "Ostra/Utilities/Logger.h"

#include "game/objects/InteractiveObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Tarrow {

namespace {

constexpr float kDegreesToRadians = 3.14159265f / 180.0f;
// Soft body points are tested with this same distance in _softBodyAgainstGrid, so a change here
// shifts their contact as well as that of the fluid.
constexpr float kFluidContactRadius = TC::PARTICLE_COLLISION_RADIUS;

// Answers by kind alone. A body of such a kind may still have no point set, so callers also test
// softBodyPoints before they use one.
bool isSoftBodyKind(int kind)
{
    return kind == KIND_FLOATER || kind == KIND_TEMPERATURE_BALL || kind == KIND_WATER_BALLOON;
}

// The cell a linear index names, when the index lies inside the grid.
bool cellOfIndex(int index, int cols, int rows, GridCell& cell)
{
    // Negative indices and an empty grid are refused before the division below, so cols is above
    // zero when it divides. On false the caller's cell is left as it was.
    if (index < 0 || cols <= 0 || index >= cols * rows) {
        return false;
    }
    // Cells are numbered row by row: with 10 columns, index 23 gives column 3, row 2.
    cell = GridCell(index % cols, index / cols);
    return true;
}

// Quarter turn that takes +X to +Y and keeps the length. Applied twice it gives the opposite
// vector, which the algae segments below rely on for their facing.
Ostra::Vector2 perp(Ostra::Vector2 const& n)
{
    return Ostra::Vector2(-n.Y, n.X);
}

}  // namespace

// Tests against the whole line through s0 and s1, not just the stretch between them, and returns
// true when the point was moved. The solid side is to the right of the direction s0 to s1, so
// swapping the ends turns the surface round. Speed is implied by position minus previous, so both
// are rewritten: kt scales the sliding part, kn the part that bounces back.
bool World::_segmentContact(Ostra::Vector2& position, Ostra::Vector2& previous, Ostra::Vector2 const& s0,
                            Ostra::Vector2 const& s1, float radius, float kt, float kn)
{
    Ostra::Vector2 const d = s1 - s0;
    float const length = d.length();
    Ostra::Vector2 n(-d.Y, d.X);
    // A segment of almost no length skips the division, which would otherwise blow up; the normal
    // then stays close to zero.
    if (length > 1e-8f) {
        n = n / length;
    }
    float const distance = n.dot(position - s0);
    // Written as a negated comparison so that a NaN distance also counts as no contact. Distance
    // is signed: a point far behind the surface is negative and still gets pushed out.
    if (!(distance < radius)) {
        return false;
    }
    Ostra::Vector2 const t = perp(n);
    // Taken before position is moved, otherwise the push out of the surface would be counted as
    // speed.
    Ostra::Vector2 const v = position - previous;
    // Drops the present distance and adds the radius, so the point ends exactly one radius in
    // front of the line.
    position = position - n * distance + n * radius;
    // A point already on its way out keeps its motion unchanged; only one moving inwards or along
    // the surface is damped and turned back.
    if (v.dot(n) > 0.0f) {
        previous = position - v;
    } else {
        // With n = (0, 1), v = (1, -2), kt = 1 and kn = 0.2 the new motion is (1, 0.4): the slide
        // is kept whole and a fifth of the fall comes back as a bounce.
        Ostra::Vector2 const motion = t * (v.dot(t) * kt) - n * (v.dot(n) * kn);
        previous = position - motion;
    }
    return true;
}

// Needs mEffectParticles to exist; the caller checks that first. The splash starts up to 3 units
// from the given point on each axis and does not travel, since start and end are the same.
void World::_addExitSplash(Ostra::Vector2 const& at)
{
    float const dx = _rnd(-3.0f, 3.0f);
    float const dy = _rnd(-3.0f, 3.0f);
    float const angle = _rnd(150.0f, 190.0f);
    float const life = _rnd(0.4f, 0.6f);
    Ostra::Vector2 const p = at + Ostra::Vector2(dx, dy);
    int index = -1;
    // index is only meaningful when the effect was really added, so the flag is changed inside the
    // test.
    if (_addEffect(mEffectParticles, 1.0f, p, p, angle, Ostra::Vector2(5.0f, 5.0f), life, 0.0f, 32, &index)) {
        mEffectParticles->mParticles[static_cast<size_t>(index)].mFlag = false;
    }
}

// Takes each live particle through the numbered steps in order, and a step that settles its fate
// ends the turn with continue. Ground contact and reactions are thus reached only by particles
// inside the level, outside algae and not in an open cell. Nothing happens without fluids and both
// grids, while the effect particles are optional.
void World::_resolveParticleCollisions()
{
    if (!mFluids || !mGrid || !mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    for (int fluid = TC::FT_STEAM; fluid <= TC::FT_BLACK_OOZE; ++fluid) {
        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(fluid);
        if (!set || set->mLiveCount == 0) {
            continue;
        }
        // The bound is read again each turn: removals lower it, reactions may add.
        for (int i = 0; i <= set->getLastIndexToVisit(); ++i) {
            Ostra::FluidParticle& particle = set->mParticles[static_cast<size_t>(i)];
            if (!particle.mAlive) {
                continue;
            }
            ParticleDescription const handle{fluid, i};
            // A copy, not a reference: the splash and the algae effect still use this place after
            // the particle has been removed.
            Ostra::Vector2 const p = particle.mPosition;

            // 1. The level's sides.
            bool outside = true;
            bool remove = false;
            Ostra::Vector2 offset;
            // The left and right sides are tested before bottom and top, so a particle past a
            // corner counts as leaving sideways. Each offset points back into the level and shifts
            // the splash inwards from the exit point.
            if (p.X > mLevelBounds.Max.X) {
                if (fluid == TC::FT_WATER) {
                    // Set back before the splash test below, so water leaving sideways cannot pass
                    // the mSpillClock test and splashes only by the one in three chance.
                    mSpillClock = 0.0f;
                }
                remove = true;
                offset = Ostra::Vector2(-3.5f, 1.5f);
            } else if (p.X < mLevelBounds.Min.X) {
                if (fluid == TC::FT_WATER) {
                    mSpillClock = 0.0f;
                }
                remove = true;
                offset = Ostra::Vector2(3.5f, 1.5f);
            } else if (p.Y < mLevelBounds.Min.Y) {
                // Outside bonus levels steam below the bottom is kept; it just gets no further
                // handling while it is out there.
                remove = fluid != TC::FT_STEAM || mBonusLevel;
                offset = Ostra::Vector2(0.0f, 3.5f);
            } else if (p.Y > mLevelBounds.Max.Y) {
                // In a normal level only steam can be lost through the top. Other fluids above it
                // stay alive and may fall back in. Even steam goes only when mRemoveSteamAtTop is
                // set or it has passed mSteamCeiling.
                if (fluid == TC::FT_STEAM || mBonusLevel) {
                    remove = mRemoveSteamAtTop || p.Y > mSteamCeiling;
                }
                offset = Ostra::Vector2(0.0f, -3.5f);
            } else {
                outside = false;
            }
            if (remove) {
                mFluids->removeParticle(handle);
                if ((std::rand() % 3 == 0 || mSpillClock > 1.0f) && mEffectParticles) {
                    _addExitSplash(p + offset);
                }
                continue;
            }
            // Particles that are out but kept stop here, so the cell lookup below is made only for
            // positions within the level bounds.
            if (outside) {
                continue;
            }

            // 2. Algae drinks water and ooze; steam passes.
            GridCell const cell = mGrid->getCellForPos(p);
            MaterialInfo& own = mMaterialGrid->get(cell.x, cell.y);
            if (own.material == TC::MT_ALGAE) {
                // The redraw is flagged before the steam test, so steam passing through also
                // refreshes the algae cell.
                _flagCellForRedraw(cell);
                if (fluid == TC::FT_STEAM) {
                    continue;
                }
                mFluids->removeParticle(handle);
                if (fluid == TC::FT_WATER) {
                    // The sum is an int and is capped before it is narrowed to 8 bits; without the
                    // cap 255 + 1 would wrap to 0 and the feeding would be lost.
                    own.algaeFeedCount = static_cast<uint8_t>(std::min(own.algaeFeedCount + 1, 255));
                    // Enough water turns the closest empty cell into algae. The feeding cell and
                    // the new one both start again from zero, so each has to collect the full
                    // count before it spreads.
                    if (own.algaeFeedCount >= TC::ALGAE_GROW_COUNT) {
                        GridCell const grow =
                            _getClosestGridCell(cell, TC::GRID_NEAREST_SEARCH_MAX_RADIUS, TC::MT_EMPTY);
                        MaterialInfo& target = mMaterialGrid->get(grow.x, grow.y);
                        target.material = TC::MT_ALGAE;
                        own.algaeFeedCount = 0;
                        target.algaeFeedCount = 0;
                        _addAlgaeDot(grow);
                        if (mEffectParticles) {
                            // Braces: x is drawn before y whatever the compiler.
                            Ostra::Vector2 const jitter{_rnd(-0.1f, 0.1f), _rnd(-0.1f, 0.1f)};
                            float const angle = static_cast<float>(std::rand() % 360);
                            float const size = _rnd(0.5f, 1.0f);
                            float const life = _rnd(0.9f, 1.1f);
                            // Between 30 and 59 whole degrees, which is about 0.52 to 1.03
                            // radians, turning either way.
                            float const spin =
                                _randomSign(static_cast<float>(30 + std::rand() % 30) * kDegreesToRadians);
                            _addEffect(mEffectParticles, 1.0f, p, p + jitter, angle, Ostra::Vector2(size, size), life,
                                       spin, 36);
                        }
                    }
                }
                continue;
            }

            // 3. The segment to test against.
            if (own.collisionStatus == CS_OPEN) {
                continue;
            }
            GridCell contact = cell;
            bool haveSegment = false;
            bool placed = false;
            if (own.collisionStatus == CS_SEGMENT) {
                haveSegment = true;
            } else {
                // The particle is inside solid ground, so its trail is searched in index order.
                // The first open spot puts it back there at rest, as old and new position are
                // equal. The first segment cell lends its surface instead. Spots that are also
                // interior are passed over.
                for (int k = 0; k < 4 && !placed && !haveSegment; ++k) {
                    Ostra::Vector2 const q = particle.mTrail[k];
                    GridCell const qc = mGrid->getCellForPos(q);
                    int const status = mMaterialGrid->get(qc.x, qc.y).collisionStatus;
                    if (status == CS_OPEN) {
                        particle.mPosition = q;
                        particle.mOldPosition = q;
                        placed = true;
                    } else if (status == CS_SEGMENT) {
                        contact = qc;
                        haveSegment = true;
                    }
                }
                // None of the four trail spots helped, so the edge cell stored for this interior
                // cell supplies the surface.
                if (!placed && !haveSegment) {
                    GridCell edge;
                    if (cellOfIndex(own.nearestEdgeCell, cols, rows, edge)) {
                        contact = edge;
                        haveSegment = true;
                    } else {
                        Ostra::Vector2 const q = particle.mTrail[3];
                        particle.mPosition = q;
                        // Places it at q and keeps p - q as its motion: with q = 2 and p = 3 on
                        // one axis, the old position becomes 1 and the step is still 1.
                        particle.mOldPosition = q * 2.0f - p;
                        placed = true;
                    }
                }
            }

            // 4.
            if (haveSegment) {
                MaterialInfo const& seg = mMaterialGrid->get(contact.x, contact.y);
                // Sliding is kept in full and a fifth of the impact speed bounces back. The result
                // is not needed: the reactions below run whether or not the particle was within
                // reach of the surface.
                _segmentContact(particle.mPosition, particle.mOldPosition, seg.segmentStart, seg.segmentEnd,
                                kFluidContactRadius, 1.0f, 0.2f);
            }

            // 5.
            _groundReactions(handle, cell, contact);
        }
    }
}

// Picks at most one reaction, in the order ooze, ice, coal, and each of the first two returns even
// when its own conditions fail. A particle on ice is therefore never heated by coal in the same
// call. Expects a handle whose fluid has a particle set and whose index lies inside it.
void World::_groundReactions(ParticleDescription const& handle, GridCell const& ownCell, GridCell const& contactCell)
{
    Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(handle.fluid);
    Ostra::FluidParticle& particle = set->mParticles[static_cast<size_t>(handle.index)];
    if (!particle.mAlive) {
        return;
    }
    MaterialInfo const& own = mMaterialGrid->get(ownCell.x, ownCell.y);
    MaterialInfo const& contact = mMaterialGrid->get(contactCell.x, contactCell.y);
    bool const ownSegment = own.collisionStatus == CS_SEGMENT;
    // Read from mVelocity, which the contact step does not write; that step changes only the two
    // positions.
    float const speed = particle.mVelocity.length();
    int const fluid = handle.fluid;

    if (fluid == TC::FT_BLACK_OOZE) {
        bool const touchesIce = contact.material == TC::MT_ICE || (ownSegment && own.segmentMaterial == TC::MT_ICE);
        if (particleTemperature(particle) > 0.0f && touchesIce) {
            // In a segment cell the ice may be a neighbour, so the closest ice cell is looked up
            // with a search limit of 3. Otherwise the particle's own cell is passed.
            GridCell const ice = ownSegment ? _getClosestGridCell(ownCell, 3, TC::MT_ICE) : ownCell;
            changeMaterialPoolTemperature(ice, TC_HEAT);
            if (TC::OOZE_TURN_INERT_AFTER_REACTION) {
                changePoolTemperature(handle, TC_NEUTRALISE, TC::POOL_H_SCALE_GENEROUS, false);
            } else {
                _killFluidPool(handle, TC::POOL_H_SCALE_GENEROUS);
            }
        }
        return;
    }

    bool const ice = own.material == TC::MT_ICE || (ownSegment && own.segmentMaterial == TC::MT_ICE);
    if (ice) {
        // Only slow particles exchange heat with the ice; a fast one leaves this block unchanged.
        if (speed < TC::VEL_THRESHOLD_COOLING) {
            float& temperature = particleTemperature(particle);
            if (fluid == TC::FT_WATER) {
                // Water cools by one increment per call and freezes its pool only once it reaches
                // minus the threshold. With an increment of 1 and a threshold of 10, for example,
                // it takes ten slow contacts from zero. Steam does not wait and reacts at the
                // first slow contact.
                temperature -= TC::TEMP_INCREMENT;
            }
            if (fluid == TC::FT_STEAM || temperature <= -TC::TEMP_THRESHOLD) {
                // Cleared before the pool changes, so the cooling count starts from zero again,
                // and the reference is not used after the call that may alter the particle.
                temperature = 0.0f;
                changePoolTemperature(handle, TC_COOL, TC::POOL_H_SCALE_STANDARD, true);
            }
        }
        return;
    }
    bool const coal = contact.material == TC::MT_COAL || (ownSegment && own.segmentMaterial == TC::MT_COAL);
    if (coal && speed < TC::VEL_THRESHOLD_HEATING) {
        changePoolTemperature(handle, TC_HEAT, TC::POOL_H_SCALE_STANDARD, true);
    }
}

// Runs in three stages: fluid against objects, soft bodies against the cells, then soft bodies
// against objects and each other. The last stage works on outlines the ground has already
// corrected.
void World::_resolveObjectCollisions()
{
    // 1. Fluid particles against objects.
    if (mFluids) {
        // Particles that objects want gone are gathered here and removed after all objects have
        // been visited. Until then a noted particle can still be handed to another object, and the
        // search before push_back keeps it from being listed twice.
        std::vector<ParticleDescription> noted;
        for (size_t o = 0; o < mObjects.size(); ++o) {
            InteractiveObject* object = mObjects[o];
            if (!object || !object->mFluidsCollide) {
                continue;
            }
            bool const matterRay =
                object->mType == KIND_TEMPERATURE_RAY && mKinds->rayTemperatureType(object) == 2;
            GridCell low;
            GridCell high;
            mFluids->getBoundaryFluidCellsForAABB(object->mBounds, low, high);
            for (int y = low.y; y <= high.y; ++y) {
                for (int x = low.x; x <= high.x; ++x) {
                    GridCell c(x, y);
                    // A copy: an object's reaction may move or remove particles of this cell.
                    std::vector<ParticleDescription> const list = mFluids->getParticleListForFluidCell(c);
                    for (ParticleDescription const& handle : list) {
                        Ostra::FluidParticleSet* set = mFluids->getParticlesForFluid(handle.fluid);
                        // The list was copied before the reactions ran, so a handle in it may have
                        // gone stale; index and mAlive are checked again for each one.
                        if (!set || handle.index < 0 || handle.index >= static_cast<int>(set->mParticles.size())) {
                            continue;
                        }
                        Ostra::FluidParticle& particle = set->mParticles[static_cast<size_t>(handle.index)];
                        if (!particle.mAlive || !object->mBounds.contains(particle.mPosition)) {
                            continue;
                        }
                        if (matterRay) {
                            Ostra::Vector2 motion = particle.mPosition - particle.mOldPosition;
                            // Must come before the halving loop: an infinite motion stays infinite
                            // when halved, so the loop would never end.
                            if (!std::isfinite(motion.X) || !std::isfinite(motion.Y)) {
                                motion = Ostra::Vector2::Zero;
                            }
                            // Slows the particle without changing its direction: a step of 1.0
                            // becomes 0.5, then 0.25. The position stays and the old position
                            // moves closer. This applies to everything within the ray's bounds,
                            // ahead of the exact shape test.
                            while (motion.length() > 0.3f) {
                                motion *= 0.5f;
                            }
                            particle.mOldPosition = particle.mPosition - motion;
                        }
                        int shape = -1;
                        if (object->contains(particle.mPosition, shape)) {
                            bool remove = false;
                            object->particleHasCollided(mFluids, handle, shape, remove);
                            if (remove && std::find(noted.begin(), noted.end(), handle) == noted.end()) {
                                noted.push_back(handle);
                            }
                        }
                    }
                }
            }
        }
        for (size_t k = noted.size(); k-- > 0;) {
            mFluids->removeParticle(noted[k]);
        }
    }

    // 2. Soft bodies against the level and the cells.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* body = mObjects[i];
        if (!body || !isSoftBodyKind(body->mType)) {
            continue;
        }
        Ostra::ParticleSet* points = mKinds->softBodyPoints(body);
        if (!points) {
            continue;
        }
        // A body wholly outside the level has no cells to meet. Water balloons are left alone; the
        // other kinds die past the left or right side, or past any side in a bonus level. Above or
        // below a normal level they live on.
        if (!body->mBounds.intersects(mLevelBounds)) {
            if (body->mType != KIND_WATER_BALLOON) {
                Ostra::Vector2 const at = body->getWorldPosition();
                if (at.X < mLevelBounds.Min.X || at.X > mLevelBounds.Max.X || mBonusLevel) {
                    body->mDead = true;
                }
            }
            continue;
        }
        _softBodyAgainstGrid(body, points);
    }

    // 3. Soft bodies against objects and each other.
    for (size_t i = 0; i < mObjects.size(); ++i) {
        InteractiveObject* body = mObjects[i];
        if (!body || !isSoftBodyKind(body->mType) || !mKinds->softBodyPoints(body)) {
            continue;
        }
        for (size_t j = 0; j < mObjects.size(); ++j) {
            InteractiveObject* other = mObjects[j];
            if (j == i || !other || !mKinds->softBodyCollidesWith(body, other) ||
                !body->mBounds.intersects(other->mBounds)) {
                continue;
            }
            // A soft kind without points has no edges to push, so it is treated like an ordinary
            // object.
            bool const otherSoft = isSoftBodyKind(other->mType) && mKinds->softBodyPoints(other);
            if (!otherSoft) {
                _handleFloaterVsObjectCollision(body, other);
            } else if (j < i) {
                _handleFloaterVsFloaterCollision(body, other);
                _handleFloaterVsFloaterCollision(other, body);
            }
        }
    }
}

// Works in two passes. First the body's points are pushed out of the cells, then cell corners and
// centres that reach into the body push its edges back, which catches ground poking in between two
// points.
void World::_softBodyAgainstGrid(InteractiveObject* body, Ostra::ParticleSet* points)
{
    if (!mGrid || !mMaterialGrid) {
        return;
    }
    int const cols = mMaterialGrid->getWidth();
    int const rows = mMaterialGrid->getHeight();
    // Only noted here and carried out at the very end, since both passes still use the body and
    // its points.
    bool pop = false;
    Ostra::Vector2 const bodyAt = body->getWorldPosition();
    float const w = mGrid->cellWidthAbs * 0.5f;

    for (int k = 0; k <= points->getLastIndexToVisit(); ++k) {
        Ostra::Particle& point = points->mParticles[static_cast<size_t>(k)];
        if (!point.mAlive || !mLevelBounds.contains(point.mPosition)) {
            continue;
        }
        GridCell const cell = mGrid->getCellForPos(point.mPosition);
        MaterialInfo& info = mMaterialGrid->get(cell.x, cell.y);
        // Material and status are copied before the temperature ball is told of the touch, so the
        // choice of branch below rests on the cell as it was found.
        int const material = info.material;
        int const status = info.collisionStatus;
        if (!(status == CS_SEGMENT || status == CS_INTERIOR || material == TC::MT_ALGAE || material == TC::MT_COAL)) {
            continue;
        }
        if (body->mType == KIND_TEMPERATURE_BALL) {
            mKinds->temperatureBallTouchedMaterial(body, cell, material);
        }

        Ostra::Vector2 s0;
        Ostra::Vector2 s1;
        if (material == TC::MT_ALGAE) {
            Ostra::Vector2 const c = mGrid->getCellPos(cell);
            Ostra::Vector2 n;
            // Each bit stands for a direction: 1 is +Y, 2 is +X, 4 is -Y and 8 is -X. Neighbouring
            // bits give a diagonal, so 3 is up and right.
            switch (info.outlineMask) {
                case 1: n = Ostra::Vector2(0.0f, 1.0f); break;
                case 2: n = Ostra::Vector2(1.0f, 0.0f); break;
                case 3: n = Ostra::Vector2(0.7071f, 0.7071f); break;
                case 4: n = Ostra::Vector2(0.0f, -1.0f); break;
                case 6: n = Ostra::Vector2(0.7071f, -0.7071f); break;
                case 8: n = Ostra::Vector2(-1.0f, 0.0f); break;
                case 9: n = Ostra::Vector2(-0.7071f, 0.7071f); break;
                case 12: n = Ostra::Vector2(-0.7071f, -0.7071f); break;
                // Bits 1 and 4 cancel out, as do 2 and 8 in the next case, so the side on which
                // the body lies decides.
                case 5: n = bodyAt.Y > c.Y ? Ostra::Vector2(0.0f, 1.0f) : Ostra::Vector2(0.0f, -1.0f); break;
                case 10: n = bodyAt.X < c.X ? Ostra::Vector2(-1.0f, 0.0f) : Ostra::Vector2(1.0f, 0.0f); break;
                default: {
                    // With three bits set, the opposing pair cancels and the third remains: 7
                    // gives +X, 13 gives -X, 14 gives -Y and 11 keeps the preset +Y. The normal
                    // points at the body unless that would turn it away from this direction.
                    Ostra::Vector2 fixed(0.0f, 1.0f);
                    if (info.outlineMask == 14) {
                        fixed = Ostra::Vector2(0.0f, -1.0f);
                    } else if (info.outlineMask == 13) {
                        fixed = Ostra::Vector2(-1.0f, 0.0f);
                    } else if (info.outlineMask == 7) {
                        fixed = Ostra::Vector2(1.0f, 0.0f);
                    }
                    n = bodyAt - c;
                    n.normalise();
                    if (n.dot(fixed) <= 0.0f) {
                        n = fixed;
                    }
                    break;
                }
            }
            // Puts a surface of length w at distance w from the cell's centre. The order of the
            // ends matters: for n = (0, 1) start is left and end is right, which makes
            // _segmentContact work out the same n. The segment is also stored in the cell.
            Ostra::Vector2 const mid = c + n * w;
            Ostra::Vector2 const half = perp(n) * (w * 0.5f);
            info.segmentStart = mid + half;
            info.segmentEnd = mid - half;
            s0 = info.segmentStart;
            s1 = info.segmentEnd;
        } else if (material == TC::MT_COAL) {
            // A coal cell pops a balloon but does not push single points. Other bodies are held
            // off by its centre in the second pass.
            if (body->mType == KIND_WATER_BALLOON) {
                pop = true;
            }
            continue;
        } else if (status == CS_INTERIOR) {
            // The point is inside solid ground, so the cell it came from decides. From an open
            // cell it simply steps back and stands still; from a segment cell it uses that
            // surface; from deeper inside it uses the stored edge cell.
            GridCell const back = mGrid->getCellForPos(point.mOldPosition);
            MaterialInfo const& backInfo = mMaterialGrid->get(back.x, back.y);
            GridCell edge;
            if (backInfo.collisionStatus == CS_OPEN) {
                point.mPosition = point.mOldPosition;
                continue;
            } else if (backInfo.collisionStatus == CS_SEGMENT) {
                s0 = backInfo.segmentStart;
                s1 = backInfo.segmentEnd;
            } else if (cellOfIndex(backInfo.nearestEdgeCell, cols, rows, edge)) {
                MaterialInfo const& e = mMaterialGrid->get(edge.x, edge.y);
                s0 = e.segmentStart;
                s1 = e.segmentEnd;
            } else {
                Ostra::Vector2 const q = point.mOldPosition;
                // Steps back by one move and keeps the motion: old 4 and new 5 become old 3 and
                // new 4.
                point.mOldPosition = q * 2.0f - point.mPosition;
                point.mPosition = q;
                continue;
            }
        } else {
            s0 = info.segmentStart;
            s1 = info.segmentEnd;
        }
        // Half of the slide and half of the impact speed survive, so bodies are braked by the
        // ground more than fluid is. The shape is refreshed because the second pass asks the
        // body's outline.
        if (_segmentContact(point.mPosition, point.mOldPosition, s0, s1, kFluidContactRadius, 0.5f, 0.5f)) {
            body->_updateGlobalShape(false);
        }
    }

    // Cells reaching into the body push its edges back out.
    Ostra::AABB const box = body->mBounds;
    GridCell const a = mGrid->getCellForPos(Ostra::Vector2(box.Min.X, box.Max.Y));
    GridCell const b = mGrid->getCellForPos(Ostra::Vector2(box.Max.X, box.Min.Y));
    int const pointCount = points->getLastIndexToVisit() + 1;
    for (int y = std::min(a.y, b.y); y <= std::max(a.y, b.y); ++y) {
        for (int x = std::min(a.x, b.x); x <= std::max(a.x, b.x); ++x) {
            MaterialInfo const& info = mMaterialGrid->get(x, y);
            bool const dot = info.material == TC::MT_ALGAE || info.material == TC::MT_COAL;
            if (info.collisionStatus != CS_SEGMENT && !dot) {
                continue;
            }
            Ostra::Vector2 tests[2];
            int testCount = 0;
            // Algae and coal act as a single spot at the cell's centre, other cells through both
            // ends of their segment.
            if (dot) {
                tests[testCount++] = mGrid->getCellPos(GridCell(x, y));
            } else {
                tests[testCount++] = info.segmentStart;
                tests[testCount++] = info.segmentEnd;
            }
            for (int t = 0; t < testCount; ++t) {
                int shape = -1;
                if (!body->contains(tests[t], shape) || pointCount <= 0) {
                    continue;
                }
                Ostra::Vector2 closest;
                Ostra::Vector2 n;
                int edge = 0;
                float s = 0.0f;
                float const depth = body->getClosestPointOnShape(tests[t], shape, closest, n, edge, s);
                Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "penetration: %f  edgeD:%f\n",
                                      static_cast<double>(depth), static_cast<double>(s));
                // The remainder closes the ring: with 8 points, edge 7 joins points 7 and 0. The
                // pointCount test above keeps it from dividing by zero.
                int const e0 = edge % pointCount;
                int const e1 = (edge + 1) % pointCount;
                points->mParticles[static_cast<size_t>(e0)].mPosition -= n * (depth * s);
                points->mParticles[static_cast<size_t>(e1)].mPosition -= n * (depth * (1.0f - s));
                body->_updateGlobalShape(false);
            }
        }
    }

    if (pop) {
        mKinds->popBalloon(body, 7);
    }
}

// Moves only the soft body; the object is told of the contact but not pushed from here. Body
// points inside the object come first, then object corners inside the body, as a corner can enter
// between two points without either being inside.
void World::_handleFloaterVsObjectCollision(InteractiveObject* body, InteractiveObject* object)
{
    Ostra::ParticleSet* points = body ? mKinds->softBodyPoints(body) : nullptr;
    if (!points || !object) {
        return;
    }
    float const dt = TC::PhysicsUpdateRate;
    Ostra::Vector2 const u = object->mVelocity;
    float const f = mKinds->softBodyFriction(body);
    float const e = mKinds->softBodyElasticity(body);
    bool const balloon = body->mType == KIND_WATER_BALLOON;
    bool const momentary = object->mType == KIND_SWITCH && mKinds->switchType(object) == 1;
    // -1 matches no shape index, so objects without a vacuum shape treat every shape as solid.
    int const vacuum = object->_hasVacuumShape() ? object->mVacuumShape : -1;
    auto bounce = [f, e](Ostra::Vector2 const& v, Ostra::Vector2 const& n) {
        Ostra::Vector2 const mirrored = v - n * (2.0f * v.dot(n));
        Ostra::Vector2 const t = perp(n);
        return mirrored * (f * mirrored.dot(t) + e * mirrored.dot(n));
    };

    // 1. Body points inside the object.
    for (int k = 0; k <= points->getLastIndexToVisit(); ++k) {
        Ostra::Particle& point = points->mParticles[static_cast<size_t>(k)];
        int shape = -1;
        if (!point.mAlive || !object->mBounds.contains(point.mPosition) || !object->contains(point.mPosition, shape)) {
            continue;
        }
        if (balloon && object->mPopsBalloons) {
            mKinds->popBalloon(body, 8);
            // Leaves at once, so nothing below touches the points of a popped balloon.
            return;
        }
        if (object->mType == KIND_BOMB) {
            mKinds->setBombToExplode(object, false);
        }
        Ostra::Vector2 c;
        Ostra::Vector2 n;
        object->getClosestPointOnShape(point.mPosition, shape, c, n);
        // The vacuum shape is not solid: while switched on it pulls at the point, and while off it
        // does nothing, with no push and no objectHasCollided call.
        if (shape == vacuum) {
            if (object->mVacuumOn) {
                object->applyVacuumForce(&point);
            }
        } else {
            object->objectHasCollided(shape, body);
            // Motion here is a distance per step, so the object's velocity is multiplied by the
            // step time before it is subtracted.
            Ostra::Vector2 const v = (point.mPosition - point.mOldPosition) - u * dt;
            point.mPosition = c;
            point.mOldPosition = c - bounce(v, n);
        }
        body->_updateGlobalShape(false);
        if (momentary) {
            mKinds->triggerMomentary(object, c);
        }
    }

    // 2. Object corners inside the body.
    int const pointCount = points->getLastIndexToVisit() + 1;
    for (size_t s = 0; s < object->mWorldShapes.size(); ++s) {
        if (static_cast<int>(s) == vacuum) {
            continue;
        }
        // A copy, so the loop keeps walking the same corners whatever the calls below do to the
        // object's shapes.
        std::vector<Ostra::Vector2> const polygon = object->mWorldShapes[s];
        for (size_t qi = 0; qi < polygon.size(); ++qi) {
            Ostra::Vector2 const q = polygon[qi];
            int bodyShape = -1;
            if (!body->mBounds.contains(q) || !body->contains(q, bodyShape)) {
                continue;
            }
            if (balloon && object->mPopsBalloons) {
                mKinds->popBalloon(body, 8);
                return;
            }
            if (object->mType == KIND_BOMB) {
                mKinds->setBombToExplode(object, false);
            }
            Ostra::Vector2 const g = object->getShapePointNormal(static_cast<unsigned>(s), static_cast<unsigned>(qi));
            // Looks for the nearest body edge that faces against the corner's own normal, so the
            // corner is not sent out through an edge on the wrong side. Edges 10000 or more away
            // are never taken, and chosen stays -1 when none fits.
            float best = 10000.0f;
            int chosen = -1;
            Ostra::Vector2 chosenPoint;
            Ostra::Vector2 chosenNormal;
            size_t const edges = body->mWorldShapes[static_cast<size_t>(bodyShape)].size();
            for (size_t j = 0; j < edges; ++j) {
                Ostra::Vector2 point;
                Ostra::Vector2 normal;
                float t = 0.0f;
                float const distance = body->getClosestPointOnEdge(q, bodyShape, static_cast<int>(j), point, normal, t);
                if (normal.dot(g) < 0.0f && distance < best) {
                    best = distance;
                    chosen = static_cast<int>(j);
                    chosenPoint = point;
                    chosenNormal = normal;
                }
            }
            // A ray of type 2 does not push the body's edges, but the balloon and bomb checks
            // above have already run.
            if (chosen < 0 || pointCount <= 0 ||
                (object->mType == KIND_TEMPERATURE_RAY && mKinds->rayTemperatureType(object) == 2)) {
                continue;
            }
            Ostra::Particle& a = points->mParticles[static_cast<size_t>(chosen % pointCount)];
            Ostra::Particle& b = points->mParticles[static_cast<size_t>((chosen + 1) % pointCount)];
            // Both ends move by the full depth, so the edge shifts without turning.
            a.mPosition -= chosenNormal * best;
            b.mPosition -= chosenNormal * best;
            Ostra::Vector2 const mean =
                ((a.mPosition - a.mOldPosition) + (b.mPosition - b.mOldPosition)) * 0.5f - u * dt;
            Ostra::Vector2 const m = bounce(mean, chosenNormal);
            // Both ends receive the same motion, taken from their mean, so this contact adds no
            // spin to the edge.
            a.mOldPosition = a.mPosition - m;
            b.mOldPosition = b.mPosition - m;
            body->_updateGlobalShape(false);
            if (momentary) {
                mKinds->triggerMomentary(object, chosenPoint);
            }
        }
    }
}

// Handles one direction only, a's points against b's edges, with a's friction and elasticity; the
// caller swaps the two for the other direction. A mass of zero marks a point that must not move.
void World::_handleFloaterVsFloaterCollision(InteractiveObject* a, InteractiveObject* b)
{
    Ostra::ParticleSet* pa = a ? mKinds->softBodyPoints(a) : nullptr;
    Ostra::ParticleSet* pb = b ? mKinds->softBodyPoints(b) : nullptr;
    if (!pa || !pb) {
        return;
    }
    float const fa = mKinds->softBodyFriction(a);
    float const ea = mKinds->softBodyElasticity(a);
    int const countB = pb->getLastIndexToVisit() + 1;
    if (countB <= 0) {
        return;
    }
    for (int k = 0; k <= pa->getLastIndexToVisit(); ++k) {
        Ostra::Particle& p = pa->mParticles[static_cast<size_t>(k)];
        int shape = -1;
        if (!p.mAlive || !b->mBounds.contains(p.mPosition) || !b->contains(p.mPosition, shape)) {
            continue;
        }
        b->objectHasCollided(shape, a);
        Ostra::Vector2 c;
        Ostra::Vector2 n;
        int edge = 0;
        float s = 0.0f;
        float const d = b->getClosestPointOnShape(p.mPosition, shape, c, n, edge, s);
        Ostra::Particle& b0 = pb->mParticles[static_cast<size_t>(edge % countB)];
        Ostra::Particle& b1 = pb->mParticles[static_cast<size_t>((edge + 1) % countB)];
        float const ma = p.mMass;
        // One fixed end is enough to make the whole edge count as immovable.
        float const me = (b0.mMass != 0.0f && b1.mMass != 0.0f) ? b0.mMass + b1.mMass : 0.0f;

        float pointShare = 0.0f;
        float edgeShare = 0.0f;
        if (ma == 0.0f) {
            // The movable side takes the whole depth plus 0.001, which puts the point just past
            // the surface instead of on it.
            edgeShare = d + 0.001f;
        } else if (me == 0.0f) {
            pointShare = d + 0.001f;
        } else {
            // The lighter side moves further: with d = 0.3, ma = 1 and me = 2 the point moves 0.2
            // and the edge 0.1.
            pointShare = d * me / (me + ma);
            edgeShare = d * ma / (me + ma);
        }
        p.mPosition += n * pointShare;
        // The weights (1 - s) and s add up to one. A fixed end drops its part, which matters when
        // the point is fixed too and edgeShare is not zero.
        if (b0.mMass != 0.0f) {
            b0.mPosition -= n * ((1.0f - s) * edgeShare);
        }
        if (b1.mMass != 0.0f) {
            b1.mPosition -= n * (s * edgeShare);
        }

        // Measured after the push, so the separation just made counts as part of the relative
        // motion.
        Ostra::Vector2 const w = (p.mPosition - p.mOldPosition) -
                                 ((b0.mPosition - b0.mOldPosition) + (b1.mPosition - b1.mOldPosition)) * 0.5f;
        // Bodies already moving apart get no impulse; only approaching or nearly resting contacts
        // go on.
        if (w.dot(n) <= 0.0001f) {
            float const inverse = (ma != 0.0f ? 1.0f / ma : 0.0f) + (me != 0.0f ? 1.0f / me : 0.0f);
            // Two immovable sides: nothing to share the impulse.
            if (inverse <= 0.0f) {
                continue;
            }
            Ostra::Vector2 const t = perp(n);
            // w.dot(n) is negative on approach, so jn comes out positive: -0.2 with ea = 0.5 and
            // inverse = 1.5 gives 0.2.
            float const jn = -(1.0f + ea) * w.dot(n) / inverse;
            float const jt = fa * w.dot(t) / inverse;
            if (ma != 0.0f) {
                // Speed is changed through the old position: moving it back against n makes the
                // next step go further out along n, and moving it along t takes away some of the
                // slide. The edge gets the opposite signs.
                p.mOldPosition += t * jt - n * jn;
            }
            if (me != 0.0f) {
                b0.mOldPosition += n * jn - t * jt;
                b1.mOldPosition += n * jn - t * jt;
            }
        }
    }
}

}  // namespace Tarrow
