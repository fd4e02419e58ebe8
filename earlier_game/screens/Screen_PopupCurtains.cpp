// The results popup's curtains and their slides, its particles, its drawing
// (with the offscreen pass for the hero's shadow and the spotlight), finger
// and tilt input, and the result posts handed to the social service.
#include "earlier_game/screens/Screen_Popup.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/progress/KesselSaveDatabaseNames.h"
#include "earlier_game/screens/Screen_MenuOverlay.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Particles/ParticleSet.h"
#include "Ostra/Graphics/QuadHelper.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PlatformManager.h"

#include <GLES/gl.h>

#include <cmath>
#include <cstdlib>

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
float const kPi = 3.14159265f;
// This is the capacity of each of the two particle sets. One burst of 20 dust puffs fits well
// inside it, and addParticle drops whatever finds no free slot.
unsigned const kParticleCapacity = 50;
float const kMagicDamping = 0.07f;
int const kCurtainSound = 120;
int const kGrumboCloseSound = 240;
int const kGrumboOpenSound = 241;
int const kGrumboShutSound = 242;

// U(a, b): one rand() call, 10001 steps.
float uniform(float a, float b) { return a + (b - a) * float(std::rand() % 10001) / 10000.0f; }

// Degrees per second, either way round.
float spin()
{
    // The size is 180 to 359 whole degrees turned into radians, so about 3.14 to 6.27. A second
    // rand() call picks the sign.
    float const s = float(180 + std::rand() % 180) * kPi / 180.0f;
    return std::rand() % 2 == 0 ? -s : s;
}

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

Ostra::SoundManager* sound() { return Ostra::SoundManager::getInstancePtr(); }

void playGroup(int group)
{
    // Without a sound manager the call is silently skipped, so the slides work the same with no
    // audio.
    if (sound()) {
        sound()->playSoundFromGroup(group, 1.0f, 1.0f);
    }
}

// Adds one particle and gives it its end size and fade-out length; a full set
// takes nothing.
void addParticle(Ostra::ParticleSet* set, Ostra::Vector2 const& position, Ostra::Vector2 const& previous,
                 Ostra::Vector2 const& size, float lifetime, int textureIndex, Ostra::Vector2 const& endSize,
                 float fadeOut)
{
    if (!set) {
        return;
    }
    // The set reports the slot it used through index. A value still negative after the call means
    // nothing was added, and mParticles must not be indexed with it.
    int index = -1;
    float const angle = float(std::rand() % 360);
    float const omega = spin();
    set->addParticle(1.0f, position, previous, angle, size, Ostra::Vector2(), Ostra::Vector2(), lifetime, omega,
                     textureIndex, index);
    if (index < 0) {
        return;
    }
    // The end size and fade-out length are not arguments of ParticleSet::addParticle, so they are
    // written into the slot afterwards.
    Ostra::Particle& p = set->mParticles[size_t(index)];
    p.mEndSize = endSize;
    p.mFadeOutTime = fadeOut;
}

std::vector<std::string> particleTexturePaths()
{
    std::vector<std::string> paths;
    for (int n = 1; n <= 3; ++n) {
        paths.push_back("/Textures/PARTICLE_BIG_STEAM_" + std::to_string(n) + ".png");
    }
    for (int n = 1; n <= 7; ++n) {
        paths.push_back("/Textures/particles_dust_cloud_" + std::to_string(n) + ".png");
    }
    for (int n = 1; n <= 3; ++n) {
        paths.push_back("/Textures/particles_dust_pebble_A" + std::to_string(n) + ".png");
        paths.push_back("/Textures/particles_dust_pebble_B" + std::to_string(n) + ".png");
    }
    paths.push_back("/Textures/QD_stage_glow.png");
    paths.push_back("/Textures/QD_stage_sparkle.png");
    paths.push_back("/Textures/magic_star_yellow.png");
    paths.push_back("/Textures/magic_star_green.png");
    paths.push_back("/Textures/magic_puff.png");
    return paths;
}

}  // namespace

void Screen_Popup::_setupRenderTextureBuffer()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    float const scale = platform ? platform->mScaleFactor : 1.0f;
    // The target has half the screen's pixel size in each direction, and never less than 1. For a
    // width of 480 at scale 2 this gives 960 / 2 = 480, while a width of 1 at scale 1 gives 1 / 2
    // = 0, raised to 1.
    unsigned const width = unsigned(std::max(1, int(scale * float(int(screen.X))) / 2));
    unsigned const height = unsigned(std::max(1, int(scale * float(int(screen.Y))) / 2));
    // The old target is dropped first, so each early return below leaves the pointer empty. draw
    // and _drawRenderTexturePass test for that and leave the effect out.
    mRenderTexture = Ostra::SharedPtr<Ostra::RenderTexture2D>();
    // Without a current GL context (a popup made before the window) there is
    // nothing to ask yet; the extension list is read once and kept, so it
    // must not be read before GL exists.
    if (glGetString(GL_VERSION) == nullptr) {
        return;
    }
    Ostra::GraphicsGL::Extensions const* extensions = Ostra::GraphicsGL::getExtensions();
    // Without framebuffer objects (or without GL) the shadow and spotlight pass is skipped.
    if (!extensions || !extensions->framebufferObject) {
        return;
    }
    Ostra::TextureSettings settings;
    // draw stretches the half-size picture over the whole screen, so linear filtering smooths it,
    // and clamping keeps one edge from bleeding into the opposite one.
    settings.minFilter = GL_LINEAR;
    settings.magFilter = GL_LINEAR;
    settings.wrapU = GL_CLAMP_TO_EDGE;
    settings.wrapV = GL_CLAMP_TO_EDGE;
    // The format needs an alpha channel: in the normal look draw blends the picture by its alpha,
    // and cleared areas must stay transparent.
    mRenderTexture = Ostra::SharedPtr<Ostra::RenderTexture2D>(
        new Ostra::RenderTexture2D(width, height, settings, Ostra::RenderTexture2D::BF_RGBA8888));
}

// Textures and framebuffers die with their GL context, so the offscreen target is built anew for
// the new one.
void Screen_Popup::recreateGraphicsContext() { _setupRenderTextureBuffer(); }

// Builds what the chosen look needs, then starts the closing slide. mMode, mIsBonusLevel and
// mCurtainDuration must already hold their final values, because geometry, cloth and slide speed
// are all derived from them here.
void Screen_Popup::_setUpCurtains()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    float const W = screen.X;
    float const H = screen.Y;
    // The sets are owned raw pointers, so a repeated call frees the earlier pair before replacing
    // it.
    delete mAmbientParticles;
    delete mMagicParticles;
    mAmbientParticles = new Ostra::ParticleSet(kParticleCapacity);
    mMagicParticles = new Ostra::ParticleSet(kParticleCapacity);
    mMagicParticles->mIntegrator.mDamping = kMagicDamping;
    // Clearing before refilling keeps every texture at the index the spawners expect.
    mParticleTextures.clear();
    for (std::string const& path : particleTexturePaths()) {
        mParticleTextures.push_back(texture(path));
    }

    if (mMode == MODE_QUORREL) {
        // The first curtain travels from beyond the right edge to 0.415 W. The second has the same
        // start and end, so only its spacing changes, from 0.1 to 1. _transitionEnter does not set
        // these positions for this look, so they have to be set here.
        mCurtainSlides[0] = CurtainSlide{Ostra::Vector2(1.25f * W, 0.0f), Ostra::Vector2(0.415f * W, 0.0f), 0, 0.0f,
                                         0.1f, 1.0f};
        mCurtainSlides[1] = CurtainSlide{Ostra::Vector2(-0.25f * W, 0.0f), Ostra::Vector2(-0.25f * W, 0.0f), 0, 0.0f,
                                         0.1f, 1.0f};
        // The last argument repeats the spacingStart of the slide, so the cloth begins with the
        // spacing that the first slide step continues from.
        mCurtains[0].init(0.85f * W, 0.83f * H, 5, 12, mCurtainSlides[0].start, 0.52f, 0.1f);
        mCurtains[1].init(0.85f * W, 0.83f * H, 5, 12, mCurtainSlides[1].start, 0.5f, 0.1f);
        for (ShowerCurtain& curtain : mCurtains) {
            curtain.mDamping = 0.85f;
            // Gravity is multiplied by the vertical resolution factor so that the cloth falls
            // alike on screens of different height.
            curtain.mGravity = 700.0f * Ostra::ScreenCoord::sResConvert.Y;
            curtain.mTextureRepeat = 5.0f;
        }
    } else if (mMode == MODE_NORMAL) {
        // The cloth is 1.4 W wide. With W = 1000 it starts at 1200, fully off the right side, and
        // ends at -200, covering -200 to 1200 with a margin of 200 on both sides.
        mCurtainSlides[0] = CurtainSlide{Ostra::Vector2(1.2f * W, 0.0f), Ostra::Vector2(-0.2f * W, 0.0f), 0, 0.0f,
                                         0.2f, 1.0f};
        mCurtains[0].init(1.4f * W, H, 9, 12, mCurtainSlides[0].start, 1.0f, 0.2f);
    }

    std::string curtainName;
    std::string const& pack = GameSettings::currentLevelPackName;
    if (!pack.empty()) {
        // Bonus and secret levels read the row of LP_ONE instead of their own pack. Their curtain
        // name is replaced further down, but the tile texture from that row is kept.
        bool const special = mIsBonusLevel || GameSettings::currentLevelIsSecret;
        namespace P = DB::LevelPackInfo;
        Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, "CurtainTexture,TileTexture,LightingColor", P::TABLE,
                                    "PackName=?", "", Ostra::SqlArgs{special ? std::string("LP_ONE") : pack});
        if (row.next()) {
            // The indexes follow the column order in the query string, so the two must be changed
            // together.
            curtainName = row.getStringAtIndex(0);
            mTileTexture = row.getStringAtIndex(1);
            mLightingTint = Ostra::Color::White;
            // Only the normal look loads the lighting picture. In the other looks the pointer is
            // left alone, and draw shows lighting whenever it is set.
            if (mMode == MODE_NORMAL && !mTileTexture.empty()) {
                mLightingTexture = texture("/Textures/" + mTileTexture + "_lighting.png");
            }
        }
        if (special) {
            curtainName = "shower_curtain_bonus";
        }
        // This test comes after the one for special levels, so the magic curtain wins when both
        // apply.
        if (mMode == MODE_QUORREL) {
            curtainName = "pattern_magic_curtain";
        }
        if (!mTileTexture.empty()) {
            if (Ostra::Widget_Label* backdrop = label(kBackdrop)) {
                backdrop->setBGTexture(texture("/Textures/" + mTileTexture + ".jpg"));
            }
        }
    }
    if (pack.empty()) {
        // A level outside any pack: the first curtain hangs the plain cloth.
        if (curtainsInUse() > 0) {
            mCurtains[0].setTexture(texture("/Textures/shower_curtain_01.png"));
        }
    } else {
        // A pack that names no curtain hangs the plain one.
        if (curtainName.empty()) {
            curtainName = "shower_curtain_01";
        }
        for (int i = 0; i < curtainsInUse(); ++i) {
            mCurtains[i].setTexture(texture("/Textures/" + curtainName + ".png"));
        }
    }
    // This must come after the slide setup above, since in the Quorrel look _transitionEnter only
    // resets progress and direction and relies on the positions already stored.
    _transitionEnter(mCurtainDuration);
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "INIT SHOWER CURTAIN DONE");

    Ostra::PlatformManager* platform = Ostra::PlatformManager::getInstancePtr();
    bool const tablet = platform && platform->mDeviceType == Ostra::PlatformManager::DEVICE_TABLET;
    // _spawnAmbientParticle adds a particle on average once in this many calls, so a tablet gets
    // half as many as other devices. With no platform manager the smaller divisors apply.
    mSteamSpawnDivisor = tablet ? 6 : 3;
    mSparkleSpawnDivisor = tablet ? 16 : 8;
}

// --- slides ---

void Screen_Popup::_transitionEnter(float duration)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The rate is progress per second. A duration of 0.5 gives 2, so a step of 1/30 adds about
    // 0.067 and the slide takes 15 updates. A zero or negative duration becomes a slide of one
    // second, not a jump.
    mSlideRate = duration > 0.0f ? 1.0f / duration : 1.0f;
    for (CurtainSlide& s : mCurtainSlides) {
        s.progress = 0.0f;
    }
    if (mMode == MODE_NORMAL) {
        mCurtainSlides[0].start = Ostra::Vector2(1.2f * screen.X, 0.0f);
        mCurtainSlides[0].end = Ostra::Vector2(-0.2f * screen.X, 0.0f);
        mCurtainSlides[0].direction = 1;
        playGroup(kCurtainSound);
    } else if (mMode == MODE_GRUMBO) {
        mCurtainSlides[0].start = Ostra::Vector2(1.5f * screen.X, 0.5f * screen.Y);
        mCurtainSlides[0].end = Ostra::Vector2(0.5f * screen.X, 0.5f * screen.Y);
        mCurtainSlides[0].direction = 1;
        playGroup(kGrumboCloseSound);
    } else {
        mCurtainSlides[0].direction = 1;
        mCurtainSlides[1].direction = 1;
    }
}

// Opens the curtain by running the closing slide backwards: start and end keep their meaning,
// progress begins at 1, and direction -1 brings it down to 0.
void Screen_Popup::_transitionExit(float duration)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mSlideRate = duration > 0.0f ? 1.0f / duration : 1.0f;
    for (CurtainSlide& s : mCurtainSlides) {
        s.progress = 1.0f;
    }
    if (mMode == MODE_NORMAL) {
        mCurtainSlides[0].start = Ostra::Vector2(1.2f * screen.X, 0.0f);
        mCurtainSlides[0].end = Ostra::Vector2(-0.2f * screen.X, 0.0f);
        mCurtainSlides[0].direction = -1;
        playGroup(kCurtainSound);
    } else if (mMode == MODE_GRUMBO) {
        mCurtainSlides[0].start = Ostra::Vector2(1.5f * screen.X, 0.5f * screen.Y);
        mCurtainSlides[0].end = Ostra::Vector2(0.5f * screen.X, 0.5f * screen.Y);
        mCurtainSlides[0].direction = -1;
        playGroup(kGrumboOpenSound);
    } else {
        mCurtainSlides[0].direction = -1;
        mCurtainSlides[1].direction = -1;
    }
}

void Screen_Popup::_transitionExitLeft(float duration)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mSlideRate = duration > 0.0f ? 1.0f / duration : 1.0f;
    for (CurtainSlide& s : mCurtainSlides) {
        s.progress = 1.0f;
    }
    if (mMode == MODE_NORMAL) {
        // The positions are not set again, so the curtain retraces whatever slide was stored last.
        mCurtainSlides[0].direction = -1;
        playGroup(kCurtainSound);
    } else if (mMode == MODE_GRUMBO) {
        // The next level: the stage curtain opens from three quarters across.
        mCurtainSlides[0].start = Ostra::Vector2(1.5f * screen.X, 0.5f * screen.Y);
        // At progress 1 the right half is placed at 0.75 W and its mirror at 0.25 W, so the
        // curtain is already parted on the first step. From there the halves run out to 1.5 W and
        // -0.5 W.
        mCurtainSlides[0].end = Ostra::Vector2(0.75f * screen.X, 0.5f * screen.Y);
        mCurtainSlides[0].direction = -1;
        playGroup(kGrumboOpenSound);
    } else {
        mCurtainSlides[0].direction = -1;
        mCurtainSlides[1].direction = -1;
    }
}

// Advances every slide by one step, places the curtains and detects the end of the slide. It is
// called while nothing slides too, because the cloth simulation needs its update to keep swinging.
void Screen_Popup::_transitionUpdate(float step)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    int const slides = mMode == MODE_GRUMBO ? 1 : mCurtainCount;
    for (int i = 0; i < slides; ++i) {
        CurtainSlide& s = mCurtainSlides[i];
        // The clamp lands exactly on 0 or 1, which the equality test at the end of this method
        // depends on.
        s.progress = std::clamp(s.progress + mSlideRate * step * float(s.direction), 0.0f, 1.0f);
        if (mMode == MODE_GRUMBO) {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Interp: %f", double(s.progress));
        }
    }
    if (mMode != MODE_GRUMBO) {
        for (int i = 0; i < curtainsInUse(); ++i) {
            CurtainSlide const& s = mCurtainSlides[i];
            // The direction of slide 0 decides for both curtains. This works because the
            // transition methods give both slides the same direction and progress.
            if (mCurtainSlides[0].direction != 0) {
                float const p = s.progress;
                // Position and spacing are both linear in progress. In the normal look with W =
                // 1000 and p = 0.5, x is 1200 - 1400 * 0.5 = 500 and the spacing is 0.2 + 0.5 *
                // 0.8 = 0.6.
                mCurtains[i].setTopLeftPosition(s.start + (s.end - s.start) * p,
                                                s.spacingStart + p * (s.spacingEnd - s.spacingStart));
            }
            mCurtains[i].update(step);
        }
    } else if (mCurtainSlides[0].direction != 0) {
        CurtainSlide const& stage = mCurtainSlides[0];
        // The cosine makes the closing start slowly and speed up towards the middle. At progress
        // 0.5, k is about 0.29, so a slide from 1.5 W to 0.5 W has only reached about 1.21 W.
        // Opening runs the same curve backwards.
        float const k = 1.0f - std::cos(stage.progress * kPi / 2.0f);
        Ostra::Vector2 const at = stage.start + (stage.end - stage.start) * k;
        auto baseWidth = [this](int id) {
            Ostra::Widget* w = widget(id);
            // A widget missing from the layout counts as zero wide, so its neighbour is still
            // placed.
            return w ? w->getBaseSize().X : 0.0f;
        };
        auto place = [this](int id, Ostra::Vector2 const& p) {
            if (Ostra::Widget* w = widget(id)) {
                w->setLocalPosition(p);
            }
        };
        // The two halves meet in the middle; the side pieces overlap their
        // neighbours by 1 and 2 units so no seam shows.
        int const c = kGrumboCurtainFirst;
        place(c + 2, at);
        place(c + 0, Ostra::Vector2(screen.X - at.X, at.Y));
        // Positions are centres, so half of both widths is the distance at which two pieces just
        // touch. With screen.X = 1000, at.X = 500 and widths 200 and 100, this piece goes to 500 -
        // 149 = 351 instead of 350, and the one on the other side to 500 + 148 = 648 instead of
        // 650.
        place(c + 1, Ostra::Vector2(screen.X - at.X - ((baseWidth(c) + baseWidth(c + 1)) / 2.0f - 1.0f), at.Y));
        place(c + 3, Ostra::Vector2(at.X + (baseWidth(c + 2) + baseWidth(c + 3)) / 2.0f - 2.0f, at.Y));
    }
    CurtainSlide const& first = mCurtainSlides[0];
    // The test comes after progress has moved, so a slide that has just begun is no longer at its
    // starting value. That needs a step above zero: with a zero step the slide would count as
    // finished at once.
    if (first.direction != 0 && (first.progress == 0.0f || first.progress == 1.0f)) {
        // The thud and the dust belong to the halves meeting, so an opening slide ends without
        // them.
        if (mMode == MODE_GRUMBO && first.direction == 1) {
            playGroup(kGrumboShutSound);
            _addGrumboDust();
        }
        // Clearing the directions makes the end fire once per slide and stops further placement.
        // Other code can read a direction of 0 as standing still.
        for (CurtainSlide& s : mCurtainSlides) {
            s.direction = 0;
        }
    }
}

// --- particles ---

void Screen_Popup::_addGrumboDust()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    for (int i = 0; i < 20; ++i) {
        // The puffs start in a narrow strip around the middle, where the halves meet, and reach a
        // tenth of the height beyond the top and bottom.
        Ostra::Vector2 const at(uniform(0.465f, 0.535f) * screen.X, uniform(-0.1f, 1.1f) * screen.Y);
        // The gap between previous and current position sets the starting motion. The sideways
        // part is never smaller than 0.5, so no puff drops straight down, and the negative
        // vertical part puts the previous position above, which sends the dust downwards.
        float const dx = std::rand() % 2 == 1 ? uniform(-0.75f, -0.5f) : uniform(0.5f, 0.75f);
        Ostra::Vector2 const previous = at + Ostra::Vector2(dx, uniform(-2.25f, -1.75f));
        float const size = uniform(0.24f, 0.30f) * screen.X;
        float const life = uniform(0.4f, 0.5f);
        int const tex = 3 + std::rand() % 7;
        addParticle(mAmbientParticles, at, previous, Ostra::Vector2(size, size), life, tex,
                    Ostra::Vector2(size, size) * 0.75f, 3.0f * life);
    }
}

// Meant to be called repeatedly: each call adds at most one particle. The Grumbo look matches
// neither branch, as its dust comes from _addGrumboDust.
void Screen_Popup::_spawnAmbientParticle()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    if (mMode == MODE_QUORREL) {
        if (std::rand() % mSparkleSpawnDivisor != 0) {
            return;
        }
        Ostra::Widget* stage = widget(kStageSparkles);
        if (!stage) {
            return;
        }
        int const k = 1 + std::rand() % 6;
        float const y0 = stage->getWorldPosition().Y;
        // The height on screen is the base size times the local scale, so the sparkles follow a
        // resized stage.
        float const h = stage->getLocalScale().Y * stage->getBaseSize().Y;
        // There are six columns at sevenths of the width. min(k, 7 - k) runs 1, 2, 3, 3, 2, 1, so
        // the points form an arc that hangs lowest in the middle. For k = 2 the offset from the
        // top edge is 0.5 h, which is exactly y0, and for k = 3 it is 0.75 h, or y0 + 0.25 h.
        Ostra::Vector2 const at(screen.X * float(k) / 7.0f,
                                y0 - h / 2.0f + 0.75f * h * float(std::min(k, 7 - k)) / 3.0f);
        float const life = uniform(0.25f, 0.5f);
        int const tex = 16 + std::rand() % 2;
        float const end = 0.1f * screen.X * uniform(0.7f, 0.8f);
        // The position is passed as the previous position too, so the sparkle starts with no
        // motion of its own.
        addParticle(mAmbientParticles, at, at, Ostra::Vector2(0.1f * screen.X, 0.1f * screen.X), life, tex,
                    Ostra::Vector2(end, end), 1.25f * life);
    } else if (mMode == MODE_NORMAL) {
        if (std::rand() % mSteamSpawnDivisor != 0) {
            return;
        }
        float const a = uniform(0.218f * screen.X, 0.312f * screen.X);
        // Half the size is added to the bottom edge so that the puff begins just out of sight.
        // With a height of 600 and a = 260 the centre is at 730 and the top at 600.
        Ostra::Vector2 const at(uniform(0.0f, screen.X), screen.Y + a / 2.0f);
        // The previous position lies below: the puff rises.
        Ostra::Vector2 const previous = at + Ostra::Vector2(uniform(-1.5f, 1.5f), uniform(3.0f, 6.0f));
        // Puffs last longer away from the middle, by 0.01 per screen unit: one 160 units off
        // centre gets 1.6 on top of the base of 0.4 to 0.5. The steam therefore climbs higher at
        // the sides than over the panel.
        float const life = uniform(0.4f, 0.5f) + 0.01f * std::fabs(at.X - screen.X / 2.0f);
        int const tex = std::rand() % 3;
        float const end = uniform(0.344f * screen.X, 0.406f * screen.X);
        addParticle(mAmbientParticles, at, previous, Ostra::Vector2(a, a), life, tex, Ostra::Vector2(end, end),
                    3.0f * life);
    }
}

// Throws a burst from one point. The particles go into the magic set, which draw paints last, so
// they appear in front of all widgets.
void Screen_Popup::_addQuorrelParticles(Ostra::Vector2 const& at, int count)
{
    float const W = Ostra::ScreenCoord::sScreenSize.X;
    for (int i = 0; i < count; ++i) {
        // The random offset of up to 2% of the width on both axes gives each particle its own
        // starting direction and speed.
        Ostra::Vector2 const previous = at + Ostra::Vector2(uniform(-0.02f, 0.02f) * W, uniform(-0.02f, 0.02f) * W);
        float const size = uniform(0.075f, 0.125f) * W;
        float const life = uniform(0.45f, 0.75f);
        int const tex = 18 + std::rand() % 3;
        addParticle(mMagicParticles, at, previous, Ostra::Vector2(size, size), life, tex,
                    Ostra::Vector2(size, size) * 0.75f, 1.1f * life);
    }
}

// Shortens the life of all live particles so they vanish quickly together instead of living out
// their time.
void Screen_Popup::_particleFadeOut()
{
    for (Ostra::ParticleSet* set : {mAmbientParticles, mMagicParticles}) {
        if (!set) {
            continue;
        }
        for (Ostra::Particle& p : set->mParticles) {
            // Dead slots stay in the array and are skipped. The lifetime test also guards the
            // division below.
            if (!p.mAlive || p.mTotalLifetime <= 0.0f) {
                continue;
            }
            // The ratio of the two lifetimes is kept but put on a scale of 0.125: 0.3 of 0.6
            // becomes 0.5 * 0.125 = 0.0625. The total is left unchanged, so a second call would
            // shrink the value again.
            p.mLifetime = p.mLifetime / p.mTotalLifetime * 0.125f;
            p.mFadeOutTime = 0.25f;
        }
    }
}

// --- drawing ---

void Screen_Popup::draw(int layer)
{
    if (!mDrawEnabled || layer == 0) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const centre = screen * 0.5f;
    _setProjection(0.0f, screen.X, screen.Y, 0.0f);
    // Each range is flushed before returning, because the quads drawn between ranges bypass the
    // batch and would otherwise land in the wrong order.
    auto widgets = [this](int first, int last) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mWidgetManager->drawLayerRange(mSpriteBatch, first, last);
        mSpriteBatch.flush();
    };
    widgets(0, 0);
    if (mLightingTexture.get()) {
        // This blend multiplies what is already on screen by the lighting picture: an opaque mid
        // grey halves the background and an opaque white leaves it unchanged.
        Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
        Ostra::Rect const uv(mLightingTexture->getMinUV(), mLightingTexture->getMaxUV() - mLightingTexture->getMinUV());
        Ostra::QuadHelper::drawQuad(mLightingTexture->getName(), centre, 0.0f, screen, uv, mLightingColour);
    }
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    widgets(1, 1);
    bool const shadowPass = !mIsBonusLevel && mState >= 2 && !mExiting;
    if (mMode == MODE_NORMAL && shadowPass && mActor) {
        // The colour has to be set every frame, since _drawRenderTexturePass leaves the same actor
        // black.
        mActor->setColor(mActorColour);
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mActor->draw(&mSpriteBatch, true);
        mSpriteBatch.flush();
    }
    for (int i = 0; i < curtainsInUse(); ++i) {
        mCurtains[i].draw(&mSpriteBatch);
    }
    // The pass runs after the curtains are drawn, and its result is laid over them below.
    if (shadowPass) {
        _drawRenderTexturePass();
    }
    if (mRenderTexture.get()) {
        Ostra::Rect const uv(mRenderTexture->getMinUV(), mRenderTexture->getMaxUV() - mRenderTexture->getMinUV());
        if (mMode == MODE_NORMAL) {
            Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            // The picture holds the hero in black, so this lays a shadow on the curtain whose
            // strength is mShadowAlpha, from 0 to 255.
            Ostra::QuadHelper::drawQuad(mRenderTexture->getName(), centre, 0.0f, screen, uv,
                                        Ostra::Color(255, 255, 255, int(mShadowAlpha)));
        } else if (!mExiting) {
            // Additive blending makes the spotlight brighten the scene. Black adds nothing, so the
            // cleared area has no effect and the hero's silhouette shows as a gap in the light.
            Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE);
            Ostra::QuadHelper::drawQuad(mRenderTexture->getName(), centre, 0.0f, screen, uv, Ostra::Color::White);
        }
    }
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    widgets(2, 2);
    if (mAmbientParticles) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mAmbientParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color::White, 1);
        mSpriteBatch.flush();
    }
    widgets(3, -1);
    if (mMagicParticles) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mMagicParticles->drawParticles(mSpriteBatch, mParticleTextures, Ostra::Color::White, 1);
        mSpriteBatch.flush();
    }
}

void Screen_Popup::_drawRenderTexturePass()
{
    // A failed bind returns before viewport, projection or clear colour are touched, so drawing to
    // the screen goes on undisturbed.
    if (!mRenderTexture.get() || !mRenderTexture->bind()) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The viewport takes the target's size while the projection stays in screen units, so the hero
    // and the spotlight use their usual coordinates at half the resolution.
    mRenderTexture->setViewport();
    _setProjection(0.0f, screen.X, screen.Y, 0.0f);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    if (mMode != MODE_NORMAL && mSpotlightTexture.get()) {
        // The light is dimmed evenly in colour and alpha, to about 78% in the Grumbo look and 29%
        // in the Quorrel one.
        int const v = mMode == MODE_GRUMBO ? 200 : 75;
        Ostra::Rect const uv(mSpotlightTexture->getMinUV(),
                             mSpotlightTexture->getMaxUV() - mSpotlightTexture->getMinUV());
        Ostra::QuadHelper::drawQuad(mSpotlightTexture->getName(), mSpotlightPos, 0.0f, mSpotlightSize, uv,
                                    Ostra::Color(v, v, v, v));
    }
    // The actor comes after the spotlight so that its black shape covers the light.
    if (mActor && mMode != MODE_QUORREL) {
        mActor->setColor(Ostra::Color::Black);
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        mActor->draw(&mSpriteBatch, true);
        mSpriteBatch.flush();
    }
    mRenderTexture->unbind();
    _setProjection(0.0f, screen.X, screen.Y, 0.0f);
}

// --- input ---

void Screen_Popup::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    // The widgets see the movement in every look, before the curtain or spotlight reacts.
    mWidgetManager->touchMoved(fingerID, position, previousPosition);
    if (mMode == MODE_GRUMBO) {
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        // The light moves by the finger's travel and does not jump to the finger. With a width of
        // 1000, a light at 790 dragged by 50 stops at 800, and dragging back by 50 brings it to
        // 750, because the cut-off part is not remembered.
        mSpotlightPos += position - previousPosition;
        mSpotlightPos.X = std::clamp(mSpotlightPos.X, 0.2f * screen.X, 0.8f * screen.X);
        mSpotlightPos.Y = std::clamp(mSpotlightPos.Y, 0.2f * screen.Y, 0.8f * screen.Y);
        return;
    }
    for (int i = 0; i < curtainsInUse(); ++i) {
        mCurtains[i].handleTouchMoved(position, previousPosition);
    }
}

void Screen_Popup::accelerometerChanged(float x, float, float)
{
    // Only sideways tilt counts: an x of 4 sets the ratio to 0.5, and the cloth hangs at a slant
    // from its next update.
    for (int i = 0; i < curtainsInUse(); ++i) {
        mCurtains[i].mGravityXRatio = 0.125f * x;
    }
}

// --- result posts ---

void Screen_Popup::_publishLevelResultsToFacebook()
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Screen_Popup::_publishLevelResultsToFacebook()");
    // Any value other than exactly 1 means no posts are queued and no network check is sent.
    if (GameSettings::getAllowFacebookPublishing() != 1) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Facebook publishing NOT allowed by the user");
        return;
    }
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Facebook publishing is allowed by the user");
    std::string const locale = Ostra::TextManager::getISOLanguageCountryCodeForCurrentLanguage();
    // The lambda captures locale by reference, which holds because it is only used inside this
    // method.
    auto post = [&locale](char const* action, char const* object, std::string const& title, std::string const& album,
                          int caption) {
        Ostra::PropertyList p;
        p.setValueForKey("ActionType", Ostra::Property(action));
        p.setValueForKey("ObjectType", Ostra::Property(object));
        p.setValueForKey("ObjectTitle", Ostra::Property(title));
        p.setValueForKey("AlbumName", Ostra::Property(album));
        p.setValueForKey("PhotoCaption", Ostra::Property(caption));
        p.setValueForKey("Locale", Ostra::Property(locale));
        return p;
    };
    // An id of -1 means no collectible was found. Ids count from 0 and captions from 1, hence the
    // + 1 here and for the level index below.
    if (mCollectibleId != -1) {
        mPendingPosts.push_back(post("find", "collectible", mCollectibleName, "Collectibles", mCollectibleId + 1));
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Add facebook post: User found %s on Kesselhunt",
                              mCollectibleName.c_str());
    }
    if (mStars == 3) {
        std::string const title = Screen_MenuOverlay::levelName();
        mPendingPosts.push_back(post("zaduvuz", "level", title, GameSettings::currentLevelPackFacebookName,
                                     GameSettings::currentLevelIndex + 1));
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Add facebook post: User tri bobbered %s on Kesselhunt",
                              title.c_str());
    }
    if (Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr()) {
        for (Ostra::Achievement const* a : achievements->getToPublish()) {
            if (!a) {
                continue;
            }
            // The row number stays 0 when the achievement is not in the table, and the post is
            // queued all the same.
            int row = 0;
            Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, "rowid", "Achievements", "ID=?", "",
                                       Ostra::SqlArgs{a->id});
            if (it.next()) {
                row = it.getIntAtIndex(0);
            }
            std::string const title = Ostra::TextManager::getString(a->facebookDescription);
            mPendingPosts.push_back(post("succeed_in", "achievement", title, "Achievements", row));
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "Add facebook post: User achieved %s on Kesselhunt",
                                  title.c_str());
        }
        // Emptying the list after the loop has read it keeps the next popup from queueing the same
        // achievements again.
        achievements->clearCompletedAchievementsToPublishToFacebook();
    }
    // Nothing is posted yet: the queue waits in mPendingPosts while this message asks about the
    // network, and it is sent even when the queue is empty.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(
        Ostra::Message(GameSettings::kMessageCategory, kCheckNetworkMessage));
}

void Screen_Popup::_publishNextFacebookAction()
{
    // The index is raised before use, so it must be -1 for the first post to go out. With two
    // posts, three calls take it to 0, 1 and 2: the first two each send one, and the third clears
    // the queue.
    ++mPostIndex;
    if (mPostIndex >= 0 && mPostIndex < int(mPendingPosts.size())) {
        Ostra::Message message(GameSettings::kMessageCategory, kPostMessage);
        message.mProperties = mPendingPosts[size_t(mPostIndex)];
        Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    } else {
        mPendingPosts.clear();
    }
}

}  // namespace Kessel
