/*
 * Times and draws a screen transition built from textured pieces. The property form of setup()
 * resets the clock, reads the options and builds the piece records; update() then adds up the
 * time, moves the pieces in the "Open" form and returns the phase, and draw() paints them where
 * update() left them. mOrder, mTextures and mRestRows describe the same pieces and must be filled
 * and emptied together.
 */
#include "game/screens/Transition_Gadget.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

std::string const Transition_Gadget::tk_open = "Open";

namespace {

struct PieceShape {
    char const* texture;
    float x;           // fraction of the screen width
    bool upper;        // upper row, else lower row
    float width;       // fraction of the screen width; negative mirrors
    float aspect;      // height = |width| x aspect
    int layer;
};

// The gadget: the icon and the top plate on the upper row, the bottom plate
// below, four arms and four side arms (the right-hand ones mirrored).
PieceShape const kPieces[] = {
    {"/Tarrow/Textures/ui_orb_icon_secret.png", 0.5f, true, 0.05f, 1.1904762f, 4},
    {"/Tarrow/Textures/ui_orb_top.png", 0.5f, true, 0.14f, 1.0f, 3},
    {"/Tarrow/Textures/ui_orb_bottom.png", 0.5f, false, 0.14f, 1.0f, 2},
    {"/Tarrow/Textures/ui_orb_arm.png", 0.35f, true, 0.195f, 0.21153846f, 1},
    {"/Tarrow/Textures/ui_orb_arm.png", 0.65f, true, 0.195f, 0.21153846f, 1},
    {"/Tarrow/Textures/ui_orb_arm.png", 0.35f, false, 0.195f, 0.21153846f, 1},
    {"/Tarrow/Textures/ui_orb_arm.png", 0.65f, false, 0.195f, 0.21153846f, 1},
    {"/Tarrow/Textures/ui_orb_arm_top_2_left.png", 0.15f, true, 0.3f, 0.1375f, 0},
    {"/Tarrow/Textures/ui_orb_arm_bottom_2_left.png", 0.15f, false, 0.3f, 0.1375f, 0},
    {"/Tarrow/Textures/ui_orb_arm_top_2_left.png", 0.85f, true, -0.3f, 0.1375f, 0},
    {"/Tarrow/Textures/ui_orb_arm_bottom_2_left.png", 0.85f, false, -0.3f, 0.1375f, 0},
};

float const kUpperRow = 0.05f;
float const kLowerRow = 0.95f;
float const kMiddleRow = 0.5f;

}  // namespace

Transition_Gadget::Transition_Gadget() : mCovered(false), mOpen(false), mOpenFraction(0.0f) {}

Transition_Gadget::~Transition_Gadget() { _clearTextures(); }

void Transition_Gadget::setup(float duration)
{
    mCovered = false;
    mCoverReached = false;
    mElapsed = 0.0f;
    mPauseLength = 0.0f;
    mDuration = duration;
    mColor = Ostra::Color(0, 0, 0, 255);
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mStart = Ostra::Vector2(0.5f * screen.X, 1.5f * screen.Y);
    mEnd = Ostra::Vector2(0.5f * screen.X, -1.5f * screen.Y);
    mCurrent = mStart;
}

void Transition_Gadget::setup(float duration, Ostra::PropertyList const& properties)
{
    setup(duration);
    if (properties.keyExists(tk_color)) {
        mColor = properties[tk_color].asColor();
    }
    if (properties.keyExists(tk_pauseLength)) {
        mPauseLength = properties.floatForKey(tk_pauseLength);
    }
    if (properties.keyExists(tk_open)) {
        mOpen = properties.intForKey(tk_open) == 1;
    }
    // Comes after the "Open" key is read, since the starting row of each piece depends on mOpen.
    _setupTextures();
    mWidgetManagers.clear();
}

void Transition_Gadget::_clearTextures()
{
    // The deletes go by mOrder, which holds each record once; mTextures has the same pointers as
    // keys and must be emptied with it, or it would keep dangling ones.
    for (TransitionTexture* piece : mOrder) {
        delete piece;
    }
    mOrder.clear();
    mTextures.clear();
    mRestRows.clear();
}

void Transition_Gadget::_setupTextures()
{
    _clearTextures();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (PieceShape const& shape : kPieces) {
        auto* piece = new TransitionTexture();
        float const rest = (shape.upper ? kUpperRow : kLowerRow) * screen.Y;
        piece->position = Ostra::Vector2(shape.x * screen.X, mOpen ? kMiddleRow * screen.Y : rest);
        float const width = shape.width * screen.X;
        // The width keeps its sign for mirroring while abs() keeps the height positive: -0.3 on a
        // screen 1000 wide gives -300 by 41.25.
        piece->size = Ostra::Vector2(width, std::abs(width) * shape.aspect);
        piece->upper = shape.upper;
        piece->texture = textures->getTexture(shape.texture, Ostra::SharedPtr<Ostra::Callback>(),
                                              Ostra::FileManager::PP_USE_TAGS, false);
        mTextures[piece] = shape.layer;
        mOrder.push_back(piece);
        // Pushed in step with mOrder, because _openPieces() pairs the two by index.
        mRestRows.push_back(rest);
    }
    mOpenFraction = 0.0f;
}

std::vector<Transition_Gadget::TransitionTexture*> Transition_Gadget::pieces() const { return mOrder; }

void Transition_Gadget::_openPieces(float fraction)
{
    // The "Open" form: the rows part from the middle of the screen and reach
    // their resting rows when the screen is covered; the pieces never leave it.
    float const middle = kMiddleRow * Ostra::ScreenCoord::sScreenSize.Y;
    for (size_t i = 0; i < mOrder.size(); ++i) {
        // With a screen height of 1000 the middle is 500; at fraction 0.5 a piece resting at 50
        // stands at 275, and one resting at 950 stands at 725.
        mOrder[i]->position.Y = middle + (mRestRows[i] - middle) * fraction;
    }
    mOpenFraction = fraction;
}

// With a duration of 1 s and a pause of 0.5 s this returns 1 below 0.5 s, 2 on the first update
// from there on, 3 until 1.5 s and 4 afterwards.
unsigned Transition_Gadget::update(float dt)
{
    mElapsed += dt;
    float const half = mDuration / 2.0f;
    if (mElapsed < half) {
        if (mOpen) {
            float const fraction = half > 0.0f ? std::min(1.0f, mElapsed / half) : 1.0f;
            mCurrent = mStart + (mEnd - mStart) * fraction;
            _openPieces(fraction);
        }
        return 1;
    }
    // An update seldom lands exactly on the half, so the last covering step may have stopped at a
    // fraction of, say, 0.96; this puts the pieces on their resting rows before phase 2 is
    // returned.
    if (mOpen && mOpenFraction < 1.0f) {
        _openPieces(1.0f);
    }
    // Tested before the end time, so even a single long step past the whole duration still returns
    // 2 once and the caller does not miss the covered moment.
    if (!mCovered) {
        mCovered = true;
        mCoverReached = true;
        return 2;
    }
    if (mElapsed < mDuration + mPauseLength) {
        return 3;
    }
    mCurrent = mEnd;
    return 4;
}

void Transition_Gadget::draw()
{
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    float const width = static_cast<float>(static_cast<int>(Ostra::ScreenCoord::sScreenSize.X));
    float const height = static_cast<float>(static_cast<int>(Ostra::ScreenCoord::sScreenSize.Y));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is given as the height and top as 0, so y grows downwards and kUpperRow lies near the
    // top edge.
    glOrthof(0.0f, width, height, 0.0f, 0.1f, 1.0f);
    // The quads lie at z = 0; move them inside the near and far planes.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The view looks along negative z and shows -0.1 to -1.0, so -0.11 is just behind the near
    // plane.
    glTranslatef(0.0f, 0.0f, -0.11f);
    for (DrawLayer layer = 0; layer < kLayerCount; ++layer) {
        for (TransitionTexture* piece : mOrder) {
            if (mTextures[piece] == layer) {
                mSpriteBatch.drawQuad(piece->texture, piece->position, 0.0f, piece->size, Ostra::Color::White,
                                      Ostra::VCBM_MODULATE);
            }
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
