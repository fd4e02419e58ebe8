#include "game/editor/Screen_EditorObjectSelect.h"

#include "game/editor/Screen_Editor.h"
#include "game/objects/InteractiveObject.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>

namespace Tarrow {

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
    mPaletteObjects.clear();
}

void Screen_EditorObjectSelect::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_EditorObjectSelect::enter()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mCameraPos = Ostra::Vector2(0.0f, 0.0f);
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
        if (mPaletteObjects.count(file)) {
            continue;
        }
        auto* object = new InteractiveObject(Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(1.0f, 1.0f), true, false);
        Ostra::PropertyList properties;
        properties.setValueForKey("IgnoreVacuum", Ostra::Property(1));
        object->init(file, properties, Ostra::SharedPtr<Ostra::Callback>());
        if (object->mIgnoreInEditorObjectSelect || object->hasFailedToLoad()) {
            delete object;
            continue;
        }
        mPaletteObjects[file] = object;
        object->_updateGlobalShape(true);
        float const w = object->mBounds.Max.X - object->mBounds.Min.X;
        float const h = object->mBounds.Max.Y - object->mBounds.Min.Y;
        if (x + w > rightLimit) {
            x = rowStart;
            rowTop = rowBottom - 4.0f;
            rowBottom = rowTop;
        }
        if (h + 4.0f > rowTop - rowBottom) {
            rowBottom = rowTop - h - 4.0f;
        }
        Ostra::Vector2 const corner = object->mBounds.Min;
        object->setLocalPosition(object->getLocalPosition() + Ostra::Vector2(x, rowBottom) - corner);
        object->_applyConstraints();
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
    Ostra::Vector2 const point(mCameraPos.X - mCameraSize.X / 2 + mCameraSize.X * screen.X / size.X,
                               mCameraPos.Y + mCameraSize.Y / 2 - mCameraSize.Y * screen.Y / size.Y);
    for (auto const& entry : mPaletteObjects) {
        if (!entry.second->mBounds.contains(point)) {
            continue;
        }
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
        mScrollVelocity.Y = dy / size.Y * mCameraSize.Y;
    }
}

void Screen_EditorObjectSelect::update(float dt, bool isTop)
{
    if (isTop) {
        mWidgetManager->update(dt);
    }
    mCameraPos.Y += mScrollVelocity.Y;
    mScrollVelocity = mScrollVelocity * 0.95f;
}

void Screen_EditorObjectSelect::touchDown(int fingerID, Ostra::Vector2 position)
{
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
    for (auto const& entry : mPaletteObjects) {
        if (entry.second->mBounds.intersects(view)) {
            entry.second->debugDrawAABB(&mSpriteBatch, Ostra::Color::Red, 0.2f);
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
