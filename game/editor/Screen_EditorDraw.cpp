// Drawing of the level editor: the level, the objects, selection boxes, link
// lines and the selected object's path; then the widgets.
#include "game/editor/Screen_Editor.h"

#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/World.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/Rect.h"

#include <GLES/gl.h>

#include <cmath>

namespace Tarrow {

namespace {

// Turns v about the origin by an angle in radians, counter-clockwise with y up: (1, 0) turned by a
// quarter circle becomes (0, 1).
Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

}  // namespace

// Draws the line as one textured quad, centred halfway between the points, as long as their
// distance and turned to their direction. It only adds to mSpriteBatch, so it has to run between
// the batch's start and flush. An arrow adds two short strokes through recursive calls that pass
// false for `arrow`, which ends the recursion.
void Screen_Editor::_drawLine(Ostra::Vector2 const& from, Ostra::Vector2 const& to, Ostra::Color const& colour,
                              float width, bool arrow)
{
    Ostra::Vector2 const d = to - from;
    float const length = d.length();
    // Two objects at the same spot give no direction, and the arrow code below divides by this
    // length.
    if (length <= 0.0f) {
        return;
    }
    float const angle = std::atan2(d.Y, d.X);
    mSpriteBatch.drawQuad(mLineTexture, (from + to) * 0.5f, angle, Ostra::Vector2(length, width), colour,
                          Ostra::VCBM_MODULATE);
    if (arrow) {
        Ostra::Vector2 const back = d * (-1.0f / length);
        // The strokes leave the tip 25 degrees to either side of the way back and are 4 world
        // units long whatever the line's length. For a line from (0, 0) to (10, 0) they end near
        // (6.4, -1.7) and (6.4, 1.7).
        for (float turn : {0.43633232f, -0.43633232f}) {
            Ostra::Vector2 const tip = to + rotate(back, turn) * 4.0f;
            _drawLine(to, tip, colour, width, false);
        }
    }
}

// Draws the object's links from two sources: the names kept in its record, and the pointers the
// live objects hold to each other. A name that no longer resolves to an object draws nothing. The
// colour tells the kind of link, and only spout connections get an arrow.
void Screen_Editor::_drawLinks(InteractiveObject* object)
{
    Ostra::Vector2 const from = object->getWorldPosition();
    if (ObjectData const* record = recordOf(object)) {
        for (SpoutConnection const& link : record->spoutConnections) {
            if (InteractiveObject* target = getObjectByName(link.name)) {
                _drawLine(from, target->getWorldPosition(), Ostra::Color::Red, 0.4f, true);
            }
        }
        for (std::string const& name : record->connectedObjects) {
            if (InteractiveObject* target = getObjectByName(name)) {
                _drawLine(from, target->getWorldPosition(), Ostra::Color::Green, 0.4f, false);
            }
        }
    }
    Ostra::Color const yellow = Ostra::Color::Yellow;
    Ostra::Color const cyan = Ostra::Color::Cyan;
    if (auto* door = dynamic_cast<Door*>(object)) {
        for (Generator* generator : door->getGenerators()) {
            _drawLine(from, generator->getWorldPosition(), cyan, 0.4f, false);
        }
    } else if (auto* fan = dynamic_cast<Fan*>(object)) {
        if (fan->mFanType == Fan::FAN_TYPE_VACUUM && fan->mDrain) {
            _drawLine(from, fan->mDrain->getWorldPosition(), Ostra::Color::Purple, 0.4f, false);
        }
    } else if (auto* converter = dynamic_cast<FluidConverter*>(object)) {
        // The spout holds the pointer to its converter, so from this end the links are found by
        // searching the level's objects. The generator branch below searches its spouts the same
        // way.
        for (InteractiveObject* other : mWorld->mObjects) {
            auto* spout = dynamic_cast<Spout*>(other);
            if (spout && spout->mFluidConverter == converter) {
                _drawLine(from, spout->getWorldPosition(), yellow, 0.4f, false);
            }
        }
    } else if (auto* generator = dynamic_cast<Generator*>(object)) {
        for (InteractiveObject* other : mWorld->mObjects) {
            auto* spout = dynamic_cast<Spout*>(other);
            if (spout && spout->hasGenerator(generator)) {
                _drawLine(from, spout->getWorldPosition(), yellow, 0.4f, false);
            }
        }
        for (Door* door : generator->mDoors) {
            _drawLine(from, door->getWorldPosition(), cyan, 0.4f, false);
        }
    } else if (auto* spout = dynamic_cast<Spout*>(object)) {
        if (spout->mFluidConverter) {
            _drawLine(from, spout->mFluidConverter->getWorldPosition(), yellow, 0.4f, false);
        }
        for (Generator* generator : spout->mGenerators) {
            _drawLine(from, generator->getWorldPosition(), yellow, 0.4f, false);
        }
    } else if (auto* balloon = dynamic_cast<WaterBalloon*>(object)) {
        if (balloon->mAttachedSpout) {
            _drawLine(from, balloon->mAttachedSpout->getWorldPosition(), cyan, 0.4f, false);
        }
    }
}

// Layer 0 carries the level, the objects and the selection marks in world units; other layers
// carry only widgets, and only while this screen is on top. A covered screen keeps drawing its
// level unless mHideWhenCovered is set.
void Screen_Editor::draw(int layer)
{
    if (!mLevelLoaded || !mWorld || (!mIsTop && mHideWhenCovered)) {
        return;
    }
    if (layer != 0) {
        if (mIsTop) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            _drawWidgetPass(layer);
        }
        return;
    }
    // The view is centred on the camera: size (64, 96) at (0, 0) shows x from -32 to 32 and y from
    // -48 to 48.
    _setProjection(mCameraPos.X - mCameraSize.X / 2, mCameraPos.X + mCameraSize.X / 2, mCameraPos.Y - mCameraSize.Y / 2,
                   mCameraPos.Y + mCameraSize.Y / 2);

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    Ostra::Vector2 const levelSize = mWorld->mLevelBounds.Max - mWorld->mLevelBounds.Min;
    mSpriteBatch.drawQuad(mBackdropTexture, Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(levelSize.X, -levelSize.Y),
                          Ostra::Color::White, Ostra::VCBM_MODULATE);
    mSpriteBatch.flush();
    // Objects are not requested from the World; they are drawn from the records below, which is
    // what lets ghosted ones be left out.
    mWorld->draw(&mSpriteBatch, mCameraPos, mCameraSize, World::DF_TERRAIN | World::DF_FLUIDS);
    mSpriteBatch.flush();

    // Each draw layer is flushed before the next starts, so layer 0 stays beneath layers 1 and 2.
    // Within a layer the backgrounds of all visible objects are submitted before the objects
    // themselves, both in record order, which is why reordering mObjects changes what lies on top.
    for (int drawLayer = 0; drawLayer < 3; ++drawLayer) {
        mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
        auto const layerId = static_cast<InteractiveObject::DrawLayer>(drawLayer);
        for (ObjectData const& record : mObjects) {
            if (record.visible && record.object) {
                record.object->drawBackground(&mSpriteBatch, layerId, false, 0.2f);
            }
        }
        for (ObjectData const& record : mObjects) {
            if (record.visible && record.object) {
                record.object->draw(&mSpriteBatch, layerId, false, 0.2f);
            }
        }
        mSpriteBatch.flush();
    }

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // The selection is keyed by raw pointers that are dereferenced here, so an object must leave
    // mSelection before it is deleted.
    for (auto const& entry : mSelection) {
        Ostra::Color colour = Ostra::Color::Green;
        for (size_t g = 0; g < mGroups.size(); ++g) {
            if (mGroups[g].count(entry.first)) {
                // The first group holding the object decides its colour; ungrouped objects stay
                // green. Colours repeat when there are more groups than colours, and mGroupColors
                // must not be empty once a group exists.
                colour = mGroupColors[g % mGroupColors.size()];
                break;
            }
        }
        entry.first->debugDrawAABB(&mSpriteBatch, colour, 0.2f);
    }
    for (auto const& entry : mSelection) {
        _drawLinks(entry.first);
    }
    if (mSelection.size() == 1) {
        InteractiveObject* object = mSelection.begin()->first;
        ObjectData const* record = recordOf(object);
        if (record && record->path.size() >= 2) {
            Ostra::Vector2 const position = object->getWorldPosition();
            Ostra::Vector2 const scale = object->getWorldScale();
            float const angle = object->getWorldAngle();
            for (size_t i = 0; i + 1 < record->path.size(); ++i) {
                // Path points are in object space: scale first, along the object's own axes, then
                // turn, then move. Point (2, 0) with scale (3, 1), a quarter turn and position
                // (10, 5) goes through (6, 0) and (0, 6) to (10, 11).
                Ostra::Vector2 const a = position + rotate(record->path[i] * scale, angle);
                Ostra::Vector2 const b = position + rotate(record->path[i + 1] * scale, angle);
                mSpriteBatch.drawLineColored(a, b, 0.2f, Ostra::Color::Green);
            }
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
