// The special bobbers: intro sequences, the mega bobber's shockwave, the
// teleporting bobber's waypoint walk and animation hooks, their foreground
// drawing, and the two drawing helpers drawMasked and drawShockwave.
#include "earlier_game/objects/KesselBobberEffects.h"

#include "earlier_game/objects/KesselBobber.h"
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Sound/SoundEffectInstance.h"

#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Ostra::Color;
using Ostra::Vector2;

namespace Kessel {

namespace {

float const kPi = 3.14159265f;
float const kTwoPi = 6.2831853f;
// Slots passed to _sprite and _playOn. Slot 1 is the glow and is written as a plain 1 where it is
// used.
int const kBodySprite = 2;
int const kOverSprite = 3;
// Seconds of the light intros by kind, and of the mega bobber's run drop-in.
float const kMegaAppear = 1.0f;
float const kTeleportAppear = 0.5f;
float const kBabyAppear = 0.175f;
float const kMegaDropIn = 0.75f;
// The teleporting bobber's platinum-run spiral and the pause after its burst.
float const kSpiralLength = 8.0f;
float const kRunSettle = 0.5f;
// The teleporting bobber's shockwave intro runs while mIntroTimer is at most this.
float const kShockwaveIntroLength = 2.5f;
int const kShockwaveReports = 40;
int const kMegaSoundGroup = 286;
int const kBabySoundGroup = 281;
int const kSparkleSoundGroup = 14;
int const kWindupSoundGroup = 287;
int const kVanishSoundGroup = 283;
// Compared with event->event in _starSeedAnimationCallback, where marker events also carry the id
// given in _hookTeleportAnimations.
int const kMarkerEvent = 32;
int const kFinishedEvent = 4;

float clamp01(float v) { return std::max(0.0f, std::min(1.0f, v)); }

// Maps the share u of a leg, 0 to 1, to the share of the distance covered. Each curve starts at 0
// and ends at 1, so legs join without a jump. At u = 0.5 EASE_IN gives about 0.29, EASE_OUT about
// 0.71 and EASE_BOTH 0.5. An unlisted value moves evenly.
float eased(int ease, float u)
{
    switch (ease) {
        case InteractiveObject::EASE_IN:
            return 1.0f - std::cos(u * kPi * 0.5f);
        case InteractiveObject::EASE_OUT:
            return std::sin(u * kPi * 0.5f);
        case InteractiveObject::EASE_BOTH:
            return 0.5f - 0.5f * std::cos(u * kPi);
        default:
            return u;
    }
}

Vector2 rotate(Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// The current frame of `sprite` as drawn: centre, angle, size and atlas rectangle.
bool projectFrame(Ostra::Sprite* sprite, Vector2 const& position, Vector2& centre, float& angle, Vector2& size,
                  Ostra::Rect& uv)
{
    // Returns false, with the outputs untouched, when there is no animation or it has no frames,
    // so callers must test the result before using them.
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = sprite->getCurrentAnimation();
    if (animation.get() == nullptr || animation->getFrames().empty()) {
        return false;
    }
    Vector2 scale = sprite->getWorldScale();
    // The mirroring is done on a local copy, so the sprite keeps the sign of its own scale.
    scale.Y = -scale.Y;
    animation->projectCurrentFrame(position, sprite->getWorldAngle(), scale, centre, angle, size, uv,
                                   sprite->flipped);
    return true;
}

// Needs a sprite whose animation has at least one frame: neither is tested here, so projectFrame
// must have returned true first, as in drawMasked. The frame number is clamped into the list, and
// a frame without a texture gives NO_TEXTURE.
GLuint frameTexture(Ostra::Sprite* sprite)
{
    Ostra::SharedPtr<Ostra::SpriteAnimation> animation = sprite->getCurrentAnimation();
    auto const& frames = animation->getFrames();
    size_t const index = size_t(std::max(0, std::min(animation->getCurrentFrame(), int(frames.size()) - 1)));
    return frames[index].texture.get() != nullptr ? frames[index].texture->getName() : Ostra::NO_TEXTURE;
}

// Interleaved vertex read directly by the gl*Pointer calls with sizeof(MaskedVert) as stride. The
// colour is read as four unsigned bytes, so Color has to keep that layout.
struct MaskedVert {
    Vector2 position;
    Vector2 frameUV;
    Vector2 maskUV;
    Color colour;
};

}  // namespace

// --- Drawing helpers -----------------------------------------------------------------------

void drawMasked(Ostra::Sprite* sprite, Ostra::SharedPtr<Ostra::Texture> mask, Ostra::Rect const& rect,
                Color const& colour)
{
    Vector2 centre;
    float angle = 0.0f;
    Vector2 size;
    Ostra::Rect uv;
    if (sprite == nullptr || !projectFrame(sprite, sprite->getWorldPosition(), centre, angle, size, uv)) {
        return;
    }
    GLuint const frameName = frameTexture(sprite);
    if (frameName == Ostra::NO_TEXTURE) {
        return;
    }
    bool const hasMask = mask.get() != nullptr && mask->isLoaded();
    // One repetition of the mask ends at the texture's largest used coordinate, so rect units are
    // scaled by it.
    Vector2 const maskRange = hasMask ? mask->getMaxUV() : Vector2(1.0f, 1.0f);

    // Corners of the turned quad with their frame coordinates. This game's frames
    // are stored bottom row first (its world has y up), so a frame's last rows
    // are the top of the picture as seen; the mask runs from the seen top (v =
    // rect.y) down to the seen bottom, so that a rising offset fills from below.
    Vector2 const half = size * 0.5f;
    auto corner = [&](float sx, float sy, float fu, float fv) {
        // The mask's v runs against the frame's. With rect.y 0.25 and height 0.5, the corner with
        // fv = 1 gets 0.25 and the one with fv = 0 gets 0.75, before scaling by maskRange.
        Vector2 const maskUV((rect.upperLeft.X + fu * rect.size.X) * maskRange.X,
                             (rect.upperLeft.Y + (1.0f - fv) * rect.size.Y) * maskRange.Y);
        return MaskedVert{centre + rotate(Vector2(sx * half.X, sy * half.Y), angle),
                          Vector2(uv.upperLeft.X + fu * uv.size.X, uv.upperLeft.Y + fv * uv.size.Y), maskUV, colour};
    };
    MaskedVert const a = corner(-1.0f, 1.0f, 0.0f, 0.0f);
    MaskedVert const b = corner(-1.0f, -1.0f, 0.0f, 1.0f);
    MaskedVert const c = corner(1.0f, 1.0f, 1.0f, 0.0f);
    MaskedVert const d = corner(1.0f, -1.0f, 1.0f, 1.0f);
    // The first and last vertices are doubled, so the strip holds two empty triangles (a, a, b and
    // c, d, d) around the two that fill the quad, a, b, c and b, c, d.
    MaskedVert const strip[6] = {a, a, b, c, d, d};

    // A copy rather than a reference, since the calls below change the live state and the old
    // blending and active unit are needed at the end.
    Ostra::GraphicsGL::State const saved = *Ostra::GraphicsGL::getState();
    GLsizei const stride = sizeof(MaskedVert);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(frameName);
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    Ostra::GraphicsGL::enableVertexClientState();
    glVertexPointer(2, GL_FLOAT, stride, &strip[0].position);
    Ostra::GraphicsGL::enableColorClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, stride, &strip[0].colour);
    Ostra::GraphicsGL::enableTextureClientState();
    glTexCoordPointer(2, GL_FLOAT, stride, &strip[0].frameUV);
    if (hasMask) {
        // Unit 1: colour = mask x mask alpha + previous x (1 - mask alpha); alpha = previous.
        Ostra::GraphicsGL::setActiveTexture(1);
        Ostra::GraphicsGL::setTextureEnabled(true);
        Ostra::GraphicsGL::bindTexture(mask->getName());
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_ADD);  // restored to modulate below
        // Worked through for one channel: a mask colour of 1.0 with mask alpha 0.5 over a frame
        // colour of 0.2 gives 1.0 x 0.5 + 0.2 x 0.5 = 0.6. The alpha of unit 0 passes through
        // unchanged, so the mask cannot widen the shape.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_INTERPOLATE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC2_RGB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, GL_SRC_ALPHA);
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GL_PREVIOUS);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GL_SRC_ALPHA);
        Ostra::GraphicsGL::enableTextureClientState();
        glTexCoordPointer(2, GL_FLOAT, stride, &strip[0].maskUV);
        Ostra::GraphicsGL::setActiveTexture(0);
    }
    // The pointers set above lead into the local array strip, so the draw has to happen before
    // this function returns.
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 6);
    // Unit 1 is put back to modulate and switched off, otherwise later drawing with one texture
    // would still be mixed with the mask.
    if (hasMask) {
        Ostra::GraphicsGL::setActiveTexture(1);
        Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
        Ostra::GraphicsGL::disableTextureClientState();
        Ostra::GraphicsGL::setTextureEnabled(false);
        Ostra::GraphicsGL::setActiveTexture(0);
    }
    Ostra::GraphicsGL::setAlphaBlending(saved.blendEnabled, saved.blendSrc, saved.blendDst);
    Ostra::GraphicsGL::setActiveTexture(saved.activeTexture);
}

// Fills the two lists with one outer and one inner vertex per step. With maxRadius 100, thickness
// 4 and no wave, progress 0.5 gives radii 52 and 48. At progress 1 both edges reach or pass
// maxRadius and are limited to it, so the ring closes to zero width; adding thickness and
// waveAmplitude to the span makes this hold even in a wave's trough.
void buildShockwaveStrip(Vector2 centre, float progress, Color colour, float maxRadius, float thickness, int segments,
                         bool fadeInner, float waveAmplitude, int waveCount, float waveSpeed,
                         std::vector<Vector2>& positions, std::vector<Color>& colours)
{
    // Fewer than three steps enclose no area, and zero would divide by zero in the loop.
    segments = std::max(3, segments);
    positions.clear();
    colours.clear();
    float const radius = (maxRadius + thickness + waveAmplitude) * progress;
    float const phase = progress * waveSpeed;
    Color const inner = fadeInner ? Color(0, 0, 0, 0) : colour;
    // A negative radius would put the inner edge on the opposite side of the centre. Held at 0, it
    // makes the young ring a filled disc.
    auto limit = [maxRadius](float r) { return r > 0.0f ? std::min(r, maxRadius) : 0.0f; };
    // Runs one step past the last segment so that the final pair falls on the first and closes the
    // ring. The waves meet there too, because waveCount is a whole number.
    for (int k = 0; k <= segments; ++k) {
        float const turn = float(k) / float(segments);
        // Both edges take the same wave, so the ring keeps its thickness between the limits.
        float const wave = waveAmplitude * std::cos(phase + float(waveCount) * kTwoPi * turn);
        float const outerRadius = limit(radius + wave);
        float const innerRadius = limit(radius - thickness + wave);
        Vector2 const direction(std::cos(kTwoPi * turn), std::sin(kTwoPi * turn));
        positions.push_back(centre + direction * outerRadius);
        colours.push_back(colour);
        positions.push_back(centre + direction * innerRadius);
        colours.push_back(inner);
    }
}

// Blending is left as the caller set it, which lets _drawTeleportShockwaveIntro draw the same ring
// with a logic operation.
void drawShockwave(Vector2 centre, float progress, Color colour, float maxRadius, float thickness, int segments,
                   bool fadeInner, float waveAmplitude, int waveCount, float waveSpeed)
{
    std::vector<Vector2> positions;
    std::vector<Color> colours;
    buildShockwaveStrip(centre, progress, colour, maxRadius, thickness, segments, fadeInner, waveAmplitude, waveCount,
                        waveSpeed, positions, colours);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(false);
    Ostra::GraphicsGL::disableTextureClientState();
    Ostra::GraphicsGL::enableVertexClientState();
    // The vertex and colour pointers refer to the local vectors, which must stay unchanged until
    // glDrawArrays has read them.
    glVertexPointer(2, GL_FLOAT, sizeof(Vector2), positions.data());
    Ostra::GraphicsGL::enableColorClientState();
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(Color), colours.data());
    glDrawArrays(GL_TRIANGLE_STRIP, 0, GLsizei(positions.size()));
}

// --- Intros --------------------------------------------------------------------------------

void StarSeed::triggerPlatinumLightIntro(float pitch)
{
    if (mState != BOBBER_HIDDEN) {
        return;
    }
    switch (mStarType) {
        case STAR_MEGA:
            mState = BOBBER_MEGA_LIGHT_INTRO;
            _playSound(kMegaSoundGroup, 1.0f, 0.5f);
            break;
        case STAR_BABY:
            mState = BOBBER_BABY_LIGHT_INTRO;
            _playSoundSpecific(kBabySoundGroup, 1, 0.5f, pitch);
            _playSound(kMegaSoundGroup, 0.5f, 1.5f);
            _playSound(kSparkleSoundGroup, 0.2f, 1.0f);
            break;
        case STAR_TELEPORT:
            mState = BOBBER_TELEPORT_LIGHT_INTRO;
            _playSound(kMegaSoundGroup, 1.0f, 1.0f);
            break;
        // Kinds without a light intro stay hidden, with their state timer untouched.
        default:
            return;
    }
    // _updateIntro measures the intro by this timer, so it must start from zero together with the
    // new state.
    mStateTimer = 0.0f;
}

// The offset is added to the bobber's world position. The poof goes out as a report; nothing is
// drawn here.
void StarSeed::_makePoof(Vector2 const& offset, float size)
{
    _report(REPORT_POOF, getWorldPosition() + offset, false, mCutRadius, false, size, 0.0f, mMoveStart, 1.0f);
}

// Makes the poof of an intro at most once, guarded by mPoofDone, with a size chosen by state. The
// mega bobber's run intro is not listed because _updateIntro makes its poof on landing.
void StarSeed::_introPoof()
{
    if (mStarType == STAR_NORMAL || mPoofDone) {
        return;
    }
    float size = 0.0f;
    switch (mState) {
        case BOBBER_MEGA_LIGHT_INTRO:
            size = 2.0f;
            break;
        case BOBBER_BABY_LIGHT_INTRO:
        case BOBBER_BABY_RUN_INTRO:
            size = 0.5f;
            break;
        case BOBBER_TELEPORT_LIGHT_INTRO:
            size = 1.0f;
            break;
        // Returns without setting mPoofDone, so a call made before the intro has begun does not
        // use up the poof.
        default:
            return;
    }
    _makePoof(Vector2(0.0f, 0.0f), size);
    mPoofDone = true;
}

// Advances whichever intro is active. The teleporting bobber's run intro keeps its own clock in
// mIntroTimer and returns early; the others take their progress from mStateTimer, turn it into a
// remainder f that falls from 1 to 0, and set alpha and scale from it.
void StarSeed::_updateIntro(float dt)
{
    // The state at entry is kept because mState may become BOBBER_IDLE below, and the closing step
    // must still apply the final alpha and scale of the intro that just ended.
    int const state = mState;
    float const t = mStateTimer;
    Vector2 const at = getWorldPosition();

    if (state == BOBBER_TELEPORT_RUN_INTRO) {
        mIntroTimer += dt;
        // mOnceFlag separates the two phases: 0 while the spiral plays, 1 after the burst.
        // drawForeground picks its picture by the same flag.
        if (mOnceFlag == 0) {
            if (mIntroTimer > kSpiralLength) {
                mOnceFlag = 1;
                // The clock restarts at the burst because _drawTeleportShockwaveIntro counts from
                // here. It is not reset when the bobber turns idle half a second later, so the
                // shockwave plays on without a break.
                mIntroTimer = 0.0f;
                _report(REPORT_RUN_BURST, at, false, mCutRadius, false, 0.0f, 0.0f, at, 1.0f);
            }
        } else if (mIntroTimer > kRunSettle) {
            mState = BOBBER_IDLE;
            // The bob restarts at phase 0 and the foreground sprites are placed at the curve's
            // height for that phase. Without a curve the height is 0.
            mBobPhase = 0.0f;
            float const bob = mBobCurve.get() != nullptr ? mBobCurve->evaluate(0.0f) : 0.0f;
            Vector2 const place(mBodyPosition.X, mBodyPosition.Y + 2.0f * bob);
            for (SpriteInfo& info : mForegroundSprites) {
                info.sprite->setLocalPosition(place);
            }
        }
        return;
    }

    // Any value above kShockwaveIntroLength works: it keeps drawForeground from showing the
    // teleport shockwave after these intros.
    mIntroTimer = 3.5f;
    // The light intro blasts on its first step, guarded by mOnceFlag, whereas the run intro blasts
    // when the drop ends.
    if (state == BOBBER_MEGA_LIGHT_INTRO && mOnceFlag == 0) {
        mOnceFlag = 1;
        _report(REPORT_MEGA_BLAST, at, false, mBlastRadius, mCutsRock, 0.0f, 0.0f, at, 1.0f);
    }
    float f = 0.0f;
    if (state == BOBBER_MEGA_RUN_INTRO) {
        // Landing: f stays 0, so the code below sets full size and full alpha in this same step,
        // while the timer set here starts the ring and its reports.
        if (t > kMegaDropIn) {
            _report(REPORT_MEGA_BLAST, at, false, mBlastRadius, mCutsRock, 0.0f, 0.0f, at, 1.0f);
            _makePoof(Vector2(0.0f, 0.0f), 2.0f);
            mShockwaveTimer = KesselConstants::MEGABOBBER_SHOCKWAVE_TIME;
            mState = BOBBER_IDLE;
        } else {
            f = 1.0f - t / kMegaDropIn;
        }
    } else {
        float const length =
            mStarType == STAR_MEGA ? kMegaAppear : (mStarType == STAR_TELEPORT ? kTeleportAppear : kBabyAppear);
        if (t > length) {
            mState = BOBBER_IDLE;
        } else {
            f = 1.0f - t / length;
        }
    }

    float const g = clamp01(f);
    // Halfway through, f = 0.5 gives int(127.5) = 127 and so alpha 128. At f = 0 the alpha is 255.
    int const alpha = 255 - int(255.0f * g);
    mTint = Color(255, 255, 255, alpha);
    for (SpriteInfo& info : mForegroundSprites) {
        // The foreground sprites have their colour channels scaled along with alpha, while mTint
        // stays white and changes in alpha alone.
        info.sprite->colour = Color(alpha, alpha, alpha, alpha);
    }
    if (state == BOBBER_MEGA_RUN_INTRO) {
        _scaleBody(1.0f + 2.0f * f);  // drops in from three times its size
    } else {
        _scaleBody(1.0f - f);  // grows from nothing
        if (Ostra::Sprite* glow = _sprite(1)) {
            glow->setLocalScale(mGlowScale * (1.0f - f));
        }
    }
}

// Counts the shockwave down and reports random points on its circle. The timer runs even without a
// callback, because drawForeground draws the ring from it.
void StarSeed::_updateShockwave(float dt)
{
    if (mShockwaveTimer <= 0.0f) {
        return;
    }
    mShockwaveTimer -= dt;
    if (mStateCallback.get() == nullptr) {
        return;
    }
    // The cube makes the wave start slowly and then rush outward: halfway through, the radius is
    // 100 x 0.125 = 12.5. drawForeground uses the same cube and a radius of 100, so change both
    // together or the reports will leave the visible ring.
    float const grown = 1.0f - mShockwaveTimer / KesselConstants::MEGABOBBER_SHOCKWAVE_TIME;
    float const radius = 100.0f * grown * grown * grown;
    Vector2 const at = getWorldPosition();
    for (int k = 0; k < kShockwaveReports; ++k) {
        // Picks one of 10001 steps from 0 to a full turn.
        float const a = float(effectRand() % 10001) * 0.00062831852f;
        _report(REPORT_SHOCKWAVE, at + Vector2(std::cos(a), std::sin(a)) * radius, false, mCutRadius, false, 0.0f,
                0.0f, Vector2(0.0f, 0.0f), 1.0f);
    }
}

// --- Teleporting ---------------------------------------------------------------------------

Vector2 StarSeed::getPreviousTeleportPos()
{
    int const n = int(mWaypoints.size());
    if (n == 0) {
        return getWorldPosition();
    }
    int const i = std::max(0, std::min(mWaypointIndex, n - 1));
    return mWaypoints[size_t((i + n - 1) % n)].position;
}

// Walks the loop of waypoints with one countdown. T starts at the current waypoint's moveTime +
// waitTime: above waitTime the bobber is travelling to it, below that it waits there, and at 0 it
// goes on to the next. A moveTime of 0 or less marks a waypoint reached by a jump, so the checks
// on coming choose how the wait ends.
void StarSeed::_updateTeleportingBobber(float dt)
{
    int const n = int(mWaypoints.size());
    if (n > 0) {
        mWaypointIndex = std::max(0, std::min(mWaypointIndex, n - 1));
        int const i = mWaypointIndex;
        int const next = (i + 1) % n;
        // Copies, so the step keeps working with the values it began with while reports are sent.
        TeleportWaypoint const current = mWaypoints[size_t(i)];
        TeleportWaypoint const coming = mWaypoints[size_t(next)];
        // A reference: the changes to T below are changes to mWaypointTimer itself.
        float& T = mWaypointTimer;
        T -= dt;

        // Arriving at once.
        if (T <= 0.0f && coming.moveTime <= 0.0f) {
            Vector2 const at = getWorldPosition();
            _report(REPORT_TELEPORT_ARRIVED, at, false, mCutRadius, coming.cutsRock, 0.0f, 0.0f, at, 1.0f);
            _playOn(kBodySprite, "appear");
            _playOn(kOverSprite, "appear");
        }

        // Vanishing: the cut around the bobber grows in steps of at least a quarter unit.
        if (coming.moveTime <= 0.0f && T > 0.0f) {
            // The cut opens over the last 0.3 seconds, or the whole stay if that is shorter. With
            // w = 0.3 and T = 0.15 it has reached half of mCutRadius. T is above 0 here, so the
            // division is reached only with a positive w.
            float const w = std::min(0.3f, current.waitTime + current.moveTime);
            if (T < w) {
                float const r = mCutRadius * (1.0f - T / w);
                if (r - mLastCutRadius >= 0.25f) {
                    mLastCutRadius = r;
                    Vector2 const at = getWorldPosition();
                    _report(mState, at, false, r, coming.cutsRock, 0.0f, 0.0f, at, 1.0f);
                }
            }
            if (Ostra::Sprite* over = _sprite(kOverSprite)) {
                Ostra::SharedPtr<Ostra::SpriteAnimation> disappear = over->getAnimation("disappear");
                Ostra::SharedPtr<Ostra::SpriteAnimation> playing = over->getCurrentAnimation();
                // Without this test the animation would restart on each step of the countdown. It
                // begins once the time left fits its duration, so that it ends about when the
                // bobber jumps.
                bool const already = playing.get() != nullptr && playing->getName() == "disappear";
                if (disappear.get() != nullptr && T <= disappear->getDuration() && !already) {
                    _playOn(kBodySprite, "disappear");
                    _playOn(kOverSprite, "disappear");
                    if (Ostra::Sprite* glow = _sprite(1)) {
                        // The glow stays hidden until _starSeedAnimationCallback sees "appear"
                        // finish.
                        glow->visible = false;
                    }
                }
            }
        }

        // Moving along the leg to the current waypoint.
        if (current.moveTime > 0.0f) {
            // Taken before the move below, so the reports of this step can carry both the old and
            // the new position.
            mMoveStart = getWorldPosition();
            mFramePosition = mMoveStart;
            // With waitTime 1 and moveTime 2, T = 3 gives p = 1 at the leg's start, T = 2 gives
            // 0.5, and from T = 1 down p is held at 0, which keeps the bobber on the waypoint.
            float p = std::min(1.0f, (T - current.waitTime) / current.moveTime);
            if (!(p > 0.0f)) {
                p = 0.0f;
            }
            float const u = 1.0f - p;
            Vector2 const from = getPreviousTeleportPos();
            setLocalPosition(from + (current.position - from) * eased(current.moveEase, u));
            Vector2 const at = getWorldPosition();
            if (T > current.waitTime) {
                // One burst per leg, aimed along the line from the previous waypoint. The flag is
                // cleared when the next leg begins.
                if (current.burst && !mBurstDone) {
                    mBurstDone = true;
                    float const angle =
                        std::atan2(current.position.Y - from.Y, current.position.X - from.X);
                    _report(REPORT_BURST, at, false, mCutRadius, current.cutsRock, 0.0f, angle, mMoveStart, 1.0f);
                }
                // Trail reports come at sixty a second whatever the step length: a step of 1/30
                // second sends two, and fractions carry over to later steps.
                mTrailAccumulator += dt * 60.0f;
                while (mTrailAccumulator >= 1.0f) {
                    _report(REPORT_TRAIL, at, false, mCutRadius, current.cutsRock, 0.0f, 0.0f, mFramePosition, 1.0f);
                    mTrailAccumulator -= 1.0f;
                }
            } else {
                mBurstDone = true;
            }
            // The move report is still sent in the step that reaches the waypoint, then stops for
            // the rest of the wait.
            if (!mArrived) {
                _report(REPORT_MOVE, at, false, mCutRadius, current.cutsRock, 0.0f, 0.0f, mMoveStart, 1.0f);
                mArrived = u >= 1.0f;
            }
        }

        // Preparing the next leg.
        if (coming.moveTime <= 0.0f) {
            float const w2 = std::min(2.5f, current.waitTime);
            if (w2 > 0.0f && T < w2) {
                // Once per leg, in the last second before a jump. The loop is stopped by the
                // vanish marker in _starSeedAnimationCallback.
                if (!mVanishSoundDone && T < 1.0f) {
                    mVanishSoundDone = true;
                    if (mLoopSound.get() != nullptr) {
                        mLoopSound->play(1.0f);
                    }
                }
                // About sixty spiral points per leg, however long the wait; a late
                // step (T below 0) ends the spiral instead of running on.
                float const left = 1.0f - T / w2;
                // mSpiralLevel falls from 1 in steps of 1/60 until it meets q. Halfway through,
                // left = 0.5 gives q = 0.875, so about eight points are out; the remaining fifty
                // or so crowd into the second half.
                float const q = clamp01(1.0f - left * left * left);
                while (mSpiralLevel > q) {
                    _report(REPORT_SPIRAL, coming.position, false, mCutRadius, current.cutsRock, 0.0f, 0.0f,
                            coming.position, 1.0f);
                    mSpiralLevel -= 0.016666668f;
                }
            }
        } else if (coming.burst) {
            float const w3 = std::min(2.0f, current.waitTime);
            if (w3 > 0.0f && T < w3) {
                if (!mWindupSoundDone) {
                    mWindupSoundDone = true;
                    _playSound(kWindupSoundGroup, 1.0f, 1.0f);
                }
                float const v = 1.0f - T / w3;
                mBobPhase += v * dt * 8.0f;
                // Points away from the coming waypoint, so the bobber draws back before it
                // launches. Two waypoints in the same place leave it near zero instead of dividing
                // by zero.
                Vector2 d = current.position - coming.position;
                float const length = std::sqrt(d.X * d.X + d.Y * d.Y);
                if (length > 1e-8f) {
                    d = d * (1.0f / length);
                }
                // The pull-back rises from 0 to one unit at v = 0.75, since 0.75 x 4.18879 is half
                // a turn, then falls back to 0 at v = 1. Both parts give 1 where they meet, and
                // the leg starts from the waypoint itself.
                Vector2 const offset = v <= 0.75f ? d * (0.5f - 0.5f * std::cos(v * 4.18879f))
                                                  : d * std::cos((v - 0.75f) * kTwoPi);
                // Waits for the arrival, so the offset does not overwrite a move still in
                // progress.
                if (mArrived || current.moveTime <= 0.0f) {
                    setLocalPosition(current.position + offset);
                }
            }
        }

        // On to the next waypoint.
        if (T <= 0.0f) {
            if (coming.moveTime <= 0.0f) {
                _makePoof(Vector2(0.0f, 1.5f), 0.5f);
            }
            mWaypointIndex = next;
            TeleportWaypoint const& reached = mWaypoints[size_t(next)];
            // Added rather than assigned, so that an overshoot shortens the next leg: T = -0.02
            // with a total of 3 starts at 2.98.
            T += reached.waitTime + reached.moveTime;
            mLastCutRadius = 0.0f;
            if (reached.moveTime <= 0.0f) {
                setLocalPosition(reached.position);
            }
            mArrived = false;
            // Read after a possible jump, so it holds the new place. The flags around it must be
            // reset for each leg, or its burst, spiral and sounds would not come again.
            mMoveStart = getWorldPosition();
            mBurstDone = false;
            mSpiralLevel = 1.0f;
            mVanishSoundDone = false;
            mWindupSoundDone = false;
        }
    }
    // Lets the shockwave intro run out, with or without waypoints, and stops counting once
    // drawForeground no longer uses the time.
    if (mIntroTimer <= kShockwaveIntroLength) {
        mIntroTimer += dt;
    }
}

// Marks the body sprite's animations with ids that _starSeedAnimationCallback tells apart: 0 in
// "appear", 1 in "disappear". Either animation may be missing; without a body sprite no callback
// is set.
void StarSeed::_hookTeleportAnimations()
{
    Ostra::Sprite* body = _sprite(kBodySprite);
    if (body == nullptr) {
        return;
    }
    Ostra::SharedPtr<Ostra::SpriteAnimation> appear = body->getAnimation("appear");
    if (appear.get() != nullptr) {
        appear->addMarkerEvent(0.125f, 0);
    }
    Ostra::SharedPtr<Ostra::SpriteAnimation> disappear = body->getAnimation("disappear");
    if (disappear.get() != nullptr) {
        disappear->addMarkerEvent(0.115f, 1);
    }
    body->animationEventCallback = mBobberLifeline.makeCallback(&StarSeed::_starSeedAnimationCallback);
}

// Answers the body sprite's animation events. The pointer is cast without a type check, so this
// may be registered only where SpriteAnimationEventCallbackParameters are passed.
void StarSeed::_starSeedAnimationCallback(void* data)
{
    auto* event = static_cast<Ostra::SpriteAnimationEventCallbackParameters*>(data);
    if (event == nullptr) {
        return;
    }
    if (event->event == kMarkerEvent && event->markerId == 1) {
        _makePoof(Vector2(0.0f, 0.0f), 0.5f);
        _playSound(kVanishSoundGroup, 1.0f, 1.0f);
        if (mLoopSound.get() != nullptr) {
            mLoopSound->stop();
        }
    } else if (event->event == kMarkerEvent && event->markerId == 0) {
        _makePoof(Vector2(0.0f, 0.0f), 1.0f);
    } else if (event->event == kFinishedEvent && event->animation.get() != nullptr &&
               event->animation->getName() == "appear") {
        // Once "appear" ends, the over sprite goes on with its idle animation and the glow hidden
        // before the jump returns.
        _playOn(kBodySprite, "BOBBER_EMPTY");
        _playOn(kOverSprite, "IDLE");
        if (Ostra::Sprite* glow = _sprite(1)) {
            glow->visible = true;
        }
    }
}

// --- Foreground drawing --------------------------------------------------------------------

void StarSeed::drawForeground(Ostra::SpriteBatch* batch, bool, float)
{
    if (!mVisible || mStarType == STAR_NORMAL || mStarType == STAR_BABY) {
        return;
    }
    // True while the teleport shockwave is still spreading around a bobber that is already idle,
    // roughly from 0.5 to 2.5 on mIntroTimer.
    bool const introOver =
        mStarType == STAR_TELEPORT && mState == BOBBER_IDLE && mIntroTimer <= kShockwaveIntroLength;
    if (introOver) {
        _drawTeleportShockwaveIntro(batch);
    }
    if (mShockwaveTimer > 0.0f) {
        float const grown = 1.0f - mShockwaveTimer / KesselConstants::MEGABOBBER_SHOCKWAVE_TIME;
        // drawShockwave bypasses the batch, so the queued sprites must go out first to stay
        // beneath the ring, and the batch is started again afterwards.
        batch->flush();
        drawShockwave(getWorldPosition(), grown * grown * grown, Color::White, 100.0f, 4.0f, 32, true, 0.0f, 10,
                      7.5f);
        batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    }
    if (mState == BOBBER_TELEPORT_RUN_INTRO) {
        if (mOnceFlag != 0) {
            _drawTeleportShockwaveIntro(batch);
        } else {
            _drawTeleportSpiralIntro(batch);
        }
    }
    if (introOver) {
        _drawBody(batch);
    }
}

void StarSeed::_drawTeleportShockwaveIntro(Ostra::SpriteBatch* batch)
{
    float const t = mIntroTimer;
    if (t <= 0.5f && mWorld != nullptr) {
        Ostra::AABB const& level = mWorld->mBounds;
        // The white sheet over the level is solid until t = 0.25 and then thins: at t = 0.375 a is
        // 0.75.
        float const a = 1.0f - clamp01(2.0f * (t - 0.25f));
        batch->drawQuadColored(0, (level.Min + level.Max) * 0.5f, 0.0f, level.Max - level.Min, Color(a, a, a, a));
        float s = 1.0f;
        float b = 1.0f;
        // The outline swells to 1.5 times its size by t = 0.25, then shrinks and darkens. Both
        // branches give s = 1.5 and b = 1 at that moment, so there is no jump.
        if (t < 0.25f) {
            s = 1.0f + 0.5f * (1.0f - std::cos(kTwoPi * t));
        } else {
            s = 1.5f - 0.5f * std::sin(kPi * (t - 0.25f));
            b = 1.0f - std::sin(kPi * (t - 0.25f));
        }
        Ostra::Sprite* body = _sprite(kBodySprite);
        Vector2 centre;
        float angle = 0.0f;
        Vector2 size;
        Ostra::Rect uv;
        if (body != nullptr && projectFrame(body, body->getWorldPosition(), centre, angle, size, uv)) {
            batch->drawQuad(body->getLayer(), mTeleportOutlineTexture, centre, angle, size * s,
                            Color(b, b, b, 1.0f), Ostra::VCBM_ADD);
        }
    }
    batch->flush();
    // XOR with white inverts the colours already on screen under the ring. The flush before it
    // keeps queued sprites out of the operation, and it must be off again before the batch
    // resumes.
    glEnable(GL_COLOR_LOGIC_OP);
    glLogicOp(GL_XOR);
    // Reaches 1 at t = 2.5, which is kShockwaveIntroLength, so changing either means changing
    // both. The ring stays around mStartPosition even while the bobber walks on.
    float const grown = 0.4f * t;
    drawShockwave(mStartPosition, grown * grown * grown, Color::White, 125.0f, 50.0f, 64, false, 7.0f, 10, 50.0f);
    glDisable(GL_COLOR_LOGIC_OP);
    batch->start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
}

void StarSeed::_drawTeleportSpiralIntro(Ostra::SpriteBatch* batch)
{
    float const t = mIntroTimer;
    Vector2 const c = mStartPosition;
    Ostra::SpriteBatch::BatchMode const mode = batch->getBatchMode();
    if (mWorld != nullptr) {
        Ostra::AABB const& level = mWorld->mBounds;
        // The level darkens over two seconds to half black and stays there: t = 1 gives 0.25, t =
        // 2 gives 0.5.
        float const alpha = t * 0.5f > 1.0f ? 0.5f : t / 4.0f;
        batch->drawQuadColored(0, (level.Min + level.Max) * 0.5f, 0.0f, level.Max - level.Min,
                               Color(0.0f, 0.0f, 0.0f, alpha));
    }
    // Queued quads are drawn at the flush, under the matrix and blending then in force. That is
    // why a flush comes before each change of either in this method.
    batch->flush();
    batch->start(mode);
    glPushMatrix();
    glTranslatef(0.0f, 0.0f, 0.1f);
    batch->flush();
    batch->start(mode);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);

    // r1 grows from 0 to 170 at t = 8, the end of kSpiralLength. r2 is the same curve 0.2 seconds
    // earlier and places the tails of the stars.
    float const r1 = 170.0f * std::sin(t * kPi / 16.0f);
    float const r2 = 170.0f * std::sin((t - 0.2f) * kPi / 16.0f);
    for (int i = 0; i < 15; ++i) {
        // Ring i closes in from 100 + 5 x i and is shown between 100 and 0. Ring 0 is visible at
        // once and reaches the centre near t = 3.2; ring 14 appears when r1 reaches 70 and arrives
        // at t = 8.
        float const r = 100.0f + 5.0f * float(i) - r1;
        if (r < 0.0f || r > 100.0f) {
            continue;
        }
        // Later rings hold fewer stars: 24 in ring 0, 22 in ring 1, 5 in ring 13.
        int const n = int(24.0f - float(i) * 1.4285715f);
        if (n < 1) {
            continue;
        }
        float const rr2 = 100.0f + 5.0f * float(i) - r2;
        float a1 = 5.0f * r - 30.0f * t;
        float a2 = 5.0f * rr2 - 30.0f * (t - 0.2f);
        // Odd rings turn the other way. Head and tail angles are both negated, so the tail still
        // follows its star.
        if (i % 2 == 1) {
            a1 = -a1;
            a2 = -a2;
        }
        for (int j = 0; j < n; ++j) {
            float const step = 360.0f * float(j) / float(n);
            float const A1 = (a1 + step) * kPi / 180.0f;
            float const A2 = (a2 + step) * kPi / 180.0f;
            Vector2 const p1 = c + Vector2(std::cos(A1), std::sin(A1)) * r;
            Vector2 p2 = c + Vector2(std::cos(A2), std::sin(A2)) * rr2;
            Vector2 const gap = p2 - p1;
            float const length = std::sqrt(gap.X * gap.X + gap.Y * gap.Y);
            // Tails are cut to six units, measured from the star. The test also keeps a zero
            // length out of the division.
            if (length > 6.0f) {
                p2 = p1 + gap * (6.0f / length);
            }
            batch->drawTeardropColored(0, p1, p2, 0.4f, Color(1.0f, 1.0f, 1.0f, 0.25f), Ostra::VCBM_ADD, true);
            float const spin = (i + j) % 2 == 1 ? r / 4.0f : -r / 4.0f;
            batch->drawQuad(1, mStarTexture, p1, spin, Vector2(2.25f, 2.25f), Color::White, Ostra::VCBM_MODULATE);
        }
    }
    batch->flush();
    batch->start(mode);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glTranslatef(0.0f, 0.0f, 0.1f);

    // Stays at or below 0 until ring 0 has reached the centre, then rises to 1 at the end. With r1
    // = 135, u and k are 0.5 and s is 0.6; before that phase s rests at 0.2.
    float const u = (r1 - 100.0f) / 70.0f;
    float const k = 0.5f - 0.5f * std::cos(kPi * std::max(u, 0.0f));
    float const s = 0.2f + 0.8f * k;
    if (Ostra::Sprite* body = _sprite(kBodySprite)) {
        Vector2 const w = body->getWorldPosition();
        Vector2 centre;
        float angle = 0.0f;
        Vector2 size;
        Ostra::Rect uv;
        // The same s sets place and size, so the outline grows while it slides from the start
        // position to where the body really is.
        if (projectFrame(body, c + (w - c) * s, centre, angle, size, uv)) {
            batch->drawQuad(body->getLayer(), mTeleportOutlineTexture, centre, angle, size * s, Color::White,
                            Ostra::VCBM_ADD);
        }
    }
    // Must come before glPopMatrix, or the outline would be drawn without the depth offset.
    batch->flush();
    batch->start(mode);
    glPopMatrix();
}

}  // namespace Kessel
