/*
 * Turns a listing of object files into rows of live objects and gives the file of a tapped one to
 * the level editor. enter() sets the camera before it sends the request, because buildPalette(),
 * reached through messageRx() when the answer comes, measures its rows from the camera. The boxes
 * left by that layout are what pick() tests and what draw() uses to skip objects out of view.
 * handleEvent() turns canvas gestures into pick() or into scrollBy(), which sets a velocity that
 * update() spends on the camera.
 */
#include "game/editor/Screen_EditorObjectSelect.h"

#include "game/editor/Screen_Editor.h"
#include "game/objects/InteractiveObject.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

namespace Tarrow {

namespace {

// Objects whose own sprites show nothing useful out of play get a picture of
// their own on the palette: a sprite file (or one frame of a texture), drawn
// behind the object at this size, tinted.
struct PaletteThumbnail {
    char const* file;        // the object definition
    char const* spriteName;
    char const* spriteFile;  // a sprite file, or null for a texture's frame
    char const* texture;     // with no sprite file: one frame of it, animation "IDLE"
    float width, height;     // the sprite's size on the palette (height < 0: upside down)
    unsigned char tint[4];
    float objectScale;       // the object's own scale on the palette
};

// A row matches on its whole path, so it must be spelled as buildPalette() builds it: the folder
// followed by the bare file name. Each row names either a sprite file or a texture and leaves the
// other null.
PaletteThumbnail const kThumbnails[] = {
    {"/Tarrow/Objects/balloon.hs", "balloon", "/Tarrow/Sprites/balloon.sprite", nullptr, 3, 3, {255, 255, 255, 255}, 3},
    {"/Tarrow/Objects/star_platinum.hs", "mask", "/Tarrow/Sprites/star_seed.sprite", nullptr, 6, -6, {0, 0, 255, 255}, 1},
    {"/Tarrow/Objects/temp_ball_cold.hs", "balloon", "/Tarrow/Sprites/temp_ball_cold.sprite", nullptr, 8, 8,
     {255, 255, 255, 255}, 1},
    {"/Tarrow/Objects/temp_ball_hot.hs", "balloon", "/Tarrow/Sprites/temp_ball_hot.sprite", nullptr, 8, 8,
     {255, 255, 255, 255}, 1},
    {"/Tarrow/Objects/tube_new.hs", "editor_img", nullptr, "/Tarrow/Textures/obj_tube_tile.png", 8, 8,
     {255, 255, 255, 255}, 1},
    {"/Tarrow/Objects/puffkin_vacuum_tube.hs", "editor_img", nullptr, "/Tarrow/Textures/Puffkin_tube_texture.png", 8, 8,
     {255, 255, 255, 255}, 1},
};

}  // namespace

Screen_EditorObjectSelect::Thumbnail Screen_EditorObjectSelect::thumbnailFor(std::string const& file)
{
    for (PaletteThumbnail const& entry : kThumbnails) {
        if (file == entry.file) {
            Thumbnail thumbnail;
            thumbnail.used = true;
            thumbnail.spriteName = entry.spriteName;
            // A std::string must not be built from a null pointer, so null becomes empty here.
            // _addThumbnail() takes an empty spriteFile to mean that the texture is to be used.
            thumbnail.spriteFile = entry.spriteFile ? entry.spriteFile : "";
            thumbnail.texture = entry.texture ? entry.texture : "";
            thumbnail.size = Ostra::Vector2(entry.width, entry.height);
            thumbnail.tint = Ostra::Color(entry.tint[0], entry.tint[1], entry.tint[2], entry.tint[3]);
            thumbnail.objectScale = entry.objectScale;
            return thumbnail;
        }
    }
    return Thumbnail();
}

// Runs after the object's init() and before buildPalette() measures its box, since the scale set
// here changes that box. A file with no row in the table is left as it is.
void Screen_EditorObjectSelect::_addThumbnail(InteractiveObject* object, std::string const& file)
{
    Thumbnail const thumbnail = thumbnailFor(file);
    if (!thumbnail.used) {
        return;
    }
    Ostra::Sprite* sprite = nullptr;
    if (!thumbnail.spriteFile.empty()) {
        sprite = new Ostra::Sprite(thumbnail.spriteName, Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(1.0f, 1.0f), 0);
        sprite->loadAnimationsFromXML(thumbnail.spriteFile);
    } else {
        auto texture = Ostra::TextureManager::getManager()->getTexture(
            thumbnail.texture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
        if (texture.get() == nullptr) {
            // The object stays on the palette with its own sprites and an unchanged scale.
            return;  // the texture manager has said what is missing
        }
        sprite = new Ostra::Sprite(thumbnail.spriteName, texture, Ostra::Vector2(0.0f, 0.0f),
                                   Ostra::Vector2(1.0f, 1.0f), 0.0f, "IDLE", 0);
    }
    sprite->colour = thumbnail.tint;
    // Scaled so that the frame it shows now takes the thumbnail's size.
    Ostra::Vector2 const current = sprite->getCurrentSize();
    // With a target of 6 by -6 and a frame of 3 by 3 the scale is 2 by -2. A frame with no width
    // or height keeps a scale of 1 on that axis instead of dividing by zero.
    Ostra::Vector2 const scale(current.X != 0.0f ? thumbnail.size.X / current.X : 1.0f,
                               current.Y != 0.0f ? thumbnail.size.Y / current.Y : 1.0f);
    if (thumbnail.objectScale != 1.0f) {
        object->setLocalScale(Ostra::Vector2(thumbnail.objectScale, thumbnail.objectScale));
        object->_updateGlobalShape(true);
    }
    object->addSprite(sprite, Ostra::Vector2(0.0f, 0.0f), 0.0f, scale, false, InteractiveObject::DRAW_LAYER_BACK);
}

Screen_EditorObjectSelect::Screen_EditorObjectSelect()
    : KSScreen(ST_EDITOR_OBJECT_SELECT),
      Ostra::MessageReceiver(16),
      mScrollVelocity(0.0f, 0.0f),
      mCameraPos(0.0f, 0.0f),
      mCameraSize(0.0f, 0.0f),
      mPopAfterPick(true),
      mBackPressed(false)
{
    mWidgetManager->mMultiTouch = true;
}

Screen_EditorObjectSelect::~Screen_EditorObjectSelect() { _clear(); }

void Screen_EditorObjectSelect::_clear()
{
    for (auto& entry : mPaletteObjects) {
        delete entry.second;
    }
    // Emptying the map after the deletes makes a second call harmless, as when the destructor
    // follows exit().
    mPaletteObjects.clear();
}

void Screen_EditorObjectSelect::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_EditorObjectSelect::enter()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mCameraPos = Ostra::Vector2(0.0f, 0.0f);
    // The view is 64 world units wide and takes its height from the screen's shape: 800 by 480
    // gives 38.4. Without a known screen width it is square.
    mCameraSize = Ostra::Vector2(64.0f, screen.X > 0.0f ? 64.0f * screen.Y / screen.X : 64.0f);
    _buildUI();
    Ostra::Message request(16, 3);
    request.mProperties.setValueForKey("extension", Ostra::Property("hs"));
    request.mProperties.setValueForKey("dir", Ostra::Property("/Content/Tarrow/Objects"));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(request);
}

void Screen_EditorObjectSelect::_buildUI() { _loadLayout("EditorObjectSelect"); }

void Screen_EditorObjectSelect::exit() { _clear(); }

bool Screen_EditorObjectSelect::messageRx(Ostra::Message const& message)
{
    if (message.mID != 4) {
        return false;
    }
    std::vector<std::string> entries;
    int const count = message.mProperties.intForKey("count", 0);
    // The entries come under the keys "0" to count - 1; a message without a count gives an empty
    // list.
    for (int i = 0; i < count; ++i) {
        entries.push_back(message.mProperties.stringForKey(std::to_string(i)));
    }
    buildPalette(entries);
    return true;
}

void Screen_EditorObjectSelect::buildPalette(std::vector<std::string> const& entries)
{
    float const rowStart = mCameraPos.X - mCameraSize.X / 2 + 4.0f;
    float const rightLimit = mCameraPos.X + mCameraSize.X / 2 - 4.0f;
    float x = rowStart;
    float rowTop = mCameraPos.Y + mCameraSize.Y / 2 - 4.0f;
    float rowBottom = rowTop;
    for (std::string const& entry : entries) {
        std::string const name = Ostra::StringHelper::removePath(entry);
        if (name.empty() || name == "." || name == "..") {
            continue;
        }
        std::string const file = "/Tarrow/Objects/" + name;
        // A repeated name would overwrite the pointer in the map and leak the first object.
        if (mPaletteObjects.count(file)) {
            continue;
        }
        auto* object = new InteractiveObject(Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(1.0f, 1.0f), true, false);
        Ostra::PropertyList properties;
        properties.setValueForKey("IgnoreVacuum", Ostra::Property(1));
        object->init(file, properties, Ostra::SharedPtr<Ostra::Callback>());
        // The object is not in the map yet, so _clear() would not find it and it has to be deleted
        // here.
        if (object->mIgnoreInEditorObjectSelect) {
            delete object;
            continue;
        }
        mPaletteObjects[file] = object;
        _addThumbnail(object, file);
        object->_updateGlobalShape(true);
        float const w = object->mBounds.Max.X - object->mBounds.Min.X;
        float const h = object->mBounds.Max.Y - object->mBounds.Min.Y;
        // An object wider than a whole row is still placed: it opens a new row and runs past the
        // right limit.
        if (x + w > rightLimit) {
            x = rowStart;
            rowTop = rowBottom - 4.0f;
            rowBottom = rowTop;
        }
        // A taller object lowers the bottom for itself and those after it; the ones already placed
        // in the row keep their higher position.
        if (h + 4.0f > rowTop - rowBottom) {
            rowBottom = rowTop - h - 4.0f;
        }
        // Shifts the object by the gap between its box's lower left corner and the wanted one, so
        // its origin may lie anywhere. A corner at (-3, -2) sent to (-28, 5.2) moves the object by
        // (-25, 7.2).
        Ostra::Vector2 const corner = object->mBounds.Min;
        object->setLocalPosition(object->getLocalPosition() + Ostra::Vector2(x, rowBottom) - corner);
        object->_applyConstraints();
        // Brings mBounds to the new place, where pick() and draw() read it.
        object->_updateGlobalShape(false);
        x += w + 4.0f;
    }
}

bool Screen_EditorObjectSelect::pick(Ostra::Vector2 const& screen)
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return false;
    }
    // Screen y grows downwards and world y upwards, hence the minus. On 800 by 480 with the camera
    // at 0, a tap at (0, 0) gives (-32, 19.2).
    Ostra::Vector2 const point(mCameraPos.X - mCameraSize.X / 2 + mCameraSize.X * screen.X / size.X,
                               mCameraPos.Y + mCameraSize.Y / 2 - mCameraSize.Y * screen.Y / size.Y);
    for (auto const& entry : mPaletteObjects) {
        if (!entry.second->mBounds.contains(point)) {
            continue;
        }
        // The file is handed over before the pop, because exit() empties the map that holds the
        // key. The tap counts as handled even when no level editor screen is found.
        if (auto* editor = dynamic_cast<Screen_Editor*>(Ostra::ScreenManager::getScreenWithName(ST_EDITOR))) {
            editor->addObject(entry.first);
        }
        if (mPopAfterPick) {
            Ostra::ScreenManager::popScreen(false);
            Ostra::ScreenManager::commitScreenChanges();
        }
        return true;
    }
    return false;
}

void Screen_EditorObjectSelect::scrollBy(float dy)
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.Y > 0.0f) {
        // Replaces the velocity rather than adding to it. A drag of 48 on a screen 480 high with a
        // view 38.4 high gives 3.84 world units per update.
        mScrollVelocity.Y = dy / size.Y * mCameraSize.Y;
    }
}

void Screen_EditorObjectSelect::update(float dt, bool isTop)
{
    if (isTop) {
        mWidgetManager->update(dt);
    }
    // The step is made per call and does not depend on dt. It shrinks by a twentieth each time, so
    // a velocity of 3.84 left alone carries the camera about 77 units.
    mCameraPos.Y += mScrollVelocity.Y;
    mScrollVelocity = mScrollVelocity * 0.95f;
}

void Screen_EditorObjectSelect::touchDown(int fingerID, Ostra::Vector2 position)
{
    // A new finger stops the glide before the touch is passed on.
    mScrollVelocity = Ostra::Vector2(0.0f, 0.0f);
    KSScreen::touchDown(fingerID, position);
}

void Screen_EditorObjectSelect::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    KSScreen::touchMoved(fingerID, position, previousPosition);
}

void Screen_EditorObjectSelect::touchUp(int fingerID, Ostra::Vector2 position) { KSScreen::touchUp(fingerID, position); }

void Screen_EditorObjectSelect::backKeyPressed()
{
    // The back key and widget 1 both end here, and a second press must not pop another screen.
    if (mBackPressed) {
        return;
    }
    mBackPressed = true;
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_EditorObjectSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    if (widgetId == 1) {
        backKeyPressed();
    } else if (widgetId == 0) {
        if (ret.intValue1 == Ostra::Widget_Canvas::GESTURE_DRAGGED) {
            scrollBy(ret.floatValue2);
        } else if (ret.intValue1 == Ostra::Widget_Canvas::GESTURE_TAPPED) {
            pick(Ostra::Vector2(ret.floatValue1, ret.floatValue2));
        }
    }
}

void Screen_EditorObjectSelect::draw(int layer)
{
    // Layer 0 draws the palette itself; other layers draw widgets, with a blend function for
    // colours already multiplied by their alpha.
    if (layer != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        _drawWidgetPass(layer);
        return;
    }
    _setProjection(mCameraPos.X - mCameraSize.X / 2, mCameraPos.X + mCameraSize.X / 2, mCameraPos.Y - mCameraSize.Y / 2,
                   mCameraPos.Y + mCameraSize.Y / 2);
    Ostra::AABB const view(mCameraPos - mCameraSize * 0.5f, mCameraPos + mCameraSize * 0.5f);
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mSpriteBatch.drawQuadColored(mCameraPos, 0.0f, mCameraSize, Ostra::Color(0, 0, 0, 200));
    for (int drawLayer = 0; drawLayer < 3; ++drawLayer) {
        auto const id = static_cast<InteractiveObject::DrawLayer>(drawLayer);
        // Within one draw layer the backgrounds of the visible objects are sent before their
        // fronts, so no background is sent after a neighbour's front.
        for (auto const& entry : mPaletteObjects) {
            if (entry.second->mBounds.intersects(view)) {
                entry.second->drawBackground(&mSpriteBatch, id, false, 0.2f);
            }
        }
        for (auto const& entry : mPaletteObjects) {
            if (entry.second->mBounds.intersects(view)) {
                entry.second->draw(&mSpriteBatch, id, false, 0.2f);
            }
        }
    }
    // The red boxes show the area in which pick() takes a tap.
    for (auto const& entry : mPaletteObjects) {
        if (entry.second->mBounds.intersects(view)) {
            entry.second->debugDrawAABB(&mSpriteBatch, Ostra::Color::Red, 0.2f);
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
