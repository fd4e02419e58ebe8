/*
 * Edits a list of 2D points with the finger: either a collision shape of an object that the screen
 * loads and owns, or the path of an object that belongs to the level editor. loadPropertyList
 * picks the mode and aims mPoints at the list being edited, and the canvas gestures, commands and
 * drawing then work through that pointer and the index set mSelectedPoints. Points are kept in the
 * object's local space, so a gesture goes from screen to world to local, and an edit ends in
 * _pointsChanged. Shapes are written to an XML file on request, while a path is handed to the
 * level editor when the screen is left. Any change to the list of shapes must aim mPoints again
 * and clear the selection.
 */
#include "game/editor/Screen_EditorObjectEditor.h"

#include "game/editor/EditorFiles.h"
#include "game/editor/Screen_Editor.h"
#include "game/objects/InteractiveObject.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenTypes.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/gl.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Tarrow {

namespace {

Ostra::SharedPtr<Ostra::Texture> buttonTexture(char const* path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// An object can only be saved when its file name starts with this prefix; _objectFileName cuts it
// off to get the name below the user's folder.
char const* const kObjectsPrefix = "/Tarrow/Objects/";

xmlChar const* x(char const* text) { return reinterpret_cast<xmlChar const*>(text); }

// Turns v counter-clockwise, with y pointing up, by an angle in radians: (1, 0) turned by pi/2
// becomes (0, 1).
Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// Signed angle from u to v, both in screen coordinates. Screen y points down and world y up, so
// the sign of the cross product is reversed: u = (1, 0) and v = (0, 1) give -pi/2. The vectors
// come by value because they are normalised in place.
float stepAngle(Ostra::Vector2 u, Ostra::Vector2 v)
{
    u.normalise();
    v.normalise();
    float const dot = u.dot(v);
    // Rounding can lift the dot product of two unit vectors just above 1, where acos gives NaN,
    // hence the upper bound. The lower bound of 0 limits one step to a quarter turn.
    float const c = dot > 0.0f ? std::min(dot, 1.0f) : 0.0f;
    return ((u.X * v.Y - u.Y * v.X) >= 0.0f ? -1.0f : 1.0f) * std::acos(c);
}

}  // namespace

Screen_EditorObjectEditor::Screen_EditorObjectEditor()
    : KSScreen(ST_EDITOR_OBJECT_EDITOR),
      Ostra::MessageReceiver(16),
      mObject(nullptr),
      mCurrentShape(-1),
      mPoints(nullptr),
      mCameraPos(0.0f, 0.0f),
      mCameraSize(12.0f, 18.0f),
      mCameraGiven(false),
      mBackgroundColor(0, 0, 0, 64),
      mSnap(false),
      mScaleMode(false),
      mGesture(0),
      mPivot(0.0f, 0.0f),
      mDragOffset(0.0f, 0.0f),
      mRotation(0.0f),
      mScale(1.0f),
      mPathMode(false),
      mDrawObject(true),
      mRecalculateCenter(false),
      mDrawGhosts(false),
      mPositionOnlyPath(false),
      mSavedAngle(0.0f),
      mPathIsCurve(false),
      mSnapStep(0.1f, 0.1f),
      mBackPressed(false),
      mNoticeTimer(0.0f),
      mLifeline(this)
{
    // Turning, scaling and zooming take two fingers on the canvas, so the widget manager has to
    // handle more than one touch.
    mWidgetManager->mMultiTouch = true;
}

Screen_EditorObjectEditor::~Screen_EditorObjectEditor()
{
    // The object is owned in object mode only. In path mode it is borrowed from the level editor
    // and must outlive this screen.
    if (!mPathMode) {
        delete mObject;
    }
    mObject = nullptr;
}

// Gives null when there is no level editor screen, or when the screen of that name has another
// type, so callers test the result.
Screen_Editor* Screen_EditorObjectEditor::_levelEditor() const
{
    return dynamic_cast<Screen_Editor*>(Ostra::ScreenManager::getScreenWithName(ST_EDITOR));
}

void Screen_EditorObjectEditor::loadPropertyList(Ostra::PropertyList const& properties)
{
    // A camera given by the caller, even just one half of it, sets mCameraGiven and so keeps
    // enter() from putting its own default in place.
    if (properties.keyExists("CamPos")) {
        mCameraPos = properties["CamPos"].asVector2();
        mCameraGiven = true;
    }
    if (properties.keyExists("CamSize")) {
        mCameraSize = properties["CamSize"].asVector2();
        mCameraGiven = true;
    }
    // Only the first object is loaded; a later call with another "Object" leaves the current one
    // alone.
    if (properties.keyExists("Object") && !mObject) {
        mObjectFile = properties.stringForKey("Object");
        Ostra::Logger::printf("TARROW", Ostra::Logger::SV_DEBUG, "ObjectEditor got object: %s\n", mObjectFile.c_str());
        mObject = new InteractiveObject(Ostra::Vector2(0.0f, 0.0f), 0.0f, Ostra::Vector2(1.0f, 1.0f), true, false);
        mObject->init(mObjectFile, Ostra::PropertyList(), Ostra::SharedPtr<Ostra::Callback>());
        mCurrentShape = mObject->mLocalShapes.empty() ? -1 : 0;
        // The object's file is read a second time for its sprite entries, which are kept as plain
        // text so that saving can write them back.
        _readSprites(mObjectFile);
    }
    mObjectName = properties.stringForKey("ObjectName");
    if (properties.intForKey("PathMode") == 1) {
        if (!mPathMode && mObject) {
            // An object of object mode is not the level's: it goes before path mode takes over.
            delete mObject;
            mObject = nullptr;
        }
        mPathMode = true;
        mBackgroundColor = Ostra::Color(50, 50, 50, 225);
        // Starting from an empty list makes a repeated call replace the path instead of extending
        // it. mPoints refers to the vector itself, so it stays valid while the loop below adds
        // points.
        mPathPoints.clear();
        mPoints = &mPathPoints;
        if (!mObjectName.empty()) {
            Screen_Editor* editor = _levelEditor();
            // Borrowed, not owned. Its world transform places the path on screen; with no object,
            // pointToWorld and worldToPoint pass points through unchanged.
            mObject = editor ? editor->getObjectByName(mObjectName) : nullptr;
        }
        // Keys are read from PathPoint0 upwards until one is absent, so a gap ends the path: with
        // 0, 1 and 3 present, only two points are loaded.
        for (int i = 0;; ++i) {
            std::string const key = "PathPoint" + std::to_string(i);
            if (!properties.keyExists(key)) {
                break;
            }
            mPathPoints.push_back(properties[key].asVector2());
        }
        // Paths snap to whole units, shapes to the finer 0.1 set in the constructor.
        mSnapStep = Ostra::Vector2(1.0f, 1.0f);
        mPathIsCurve = properties.intForKey("PathIsCurve") == 1;
    } else if (mObject && mCurrentShape >= 0) {
        // This points at an element inside mLocalShapes, so adding or erasing shapes can leave it
        // dangling. addShape and deleteShape set it again for that reason.
        mPoints = &mObject->mLocalShapes[static_cast<size_t>(mCurrentShape)];
        mPathIsCurve = Ostra::StringHelper::toLower(mObject->mProperties.stringForKey("PipeType")) == "smooth";
    }
    if (properties.keyExists("DrawObject")) {
        mDrawObject = properties.intForKey("DrawObject") == 1;
    }
    mRecalculateCenter = properties.intForKey("RecalculateCenter") == 1;
    mDrawGhosts = properties.intForKey("DrawObjectGhostsAtPoints") == 1;
    mPositionOnlyPath = properties.intForKey("PositionOnlyPath") == 1;
    // The object stands unrotated while its path is edited; backKeyPressed puts the saved angle
    // back before it hands over the points.
    if (mPositionOnlyPath && mObject) {
        mSavedAngle = mObject->getLocalAngle();
        mObject->setLocalAngle(0.0f);
    }
}

void Screen_EditorObjectEditor::_readSprites(std::string const& path)
{
    Ostra::FileManager::getInstancePtr()->readFile(
        path, mLifeline.makeReadCallback(&Screen_EditorObjectEditor::_spritesRead), Ostra::PropertyList());
}

// Takes over the buffer from the file manager: it is released with delete[] here and the pointer
// cleared, so nobody else may free it. A failed read has no buffer and leaves mSprites as it was.
void Screen_EditorObjectEditor::_spritesRead(void* data)
{
    auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    if (!params || !params->buffer) {
        return;
    }
    xmlDoc* document = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(params->buffer, params->length, "InteractiveObject", document);
    delete[] params->buffer;
    params->buffer = nullptr;
    if (!root) {
        return;
    }
    xmlNode* list = Ostra::XML::getNode(root, "Sprites");
    for (xmlNode* sprite = list ? list->children : nullptr; sprite; sprite = sprite->next) {
        if (!Ostra::XML::isElement(sprite, "Sprite")) {
            continue;
        }
        // Attributes are kept as name and value pairs in file order, whatever their names, so that
        // _makeDocument can write each sprite back without understanding it.
        std::vector<std::pair<std::string, std::string>> attributes;
        for (xmlAttr* attribute = sprite->properties; attribute; attribute = attribute->next) {
            char const* name = reinterpret_cast<char const*>(attribute->name);
            std::string value;
            Ostra::XML::getAttributeText(sprite, name, value);
            attributes.emplace_back(name, value);
        }
        mSprites.push_back(attributes);
    }
    xmlFreeDoc(document);
}

void Screen_EditorObjectEditor::enter()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The default view is 12 units wide, with a height that follows the screen: 320 x 480 gives 12
    // x 18. A screen width of zero falls back to a square. Setting the flag keeps the user's pan
    // and zoom if the screen is entered again.
    if (!mCameraGiven) {
        mCameraPos = Ostra::Vector2(0.0f, 0.0f);
        mCameraSize = Ostra::Vector2(12.0f, screen.X > 0.0f ? 12.0f * screen.Y / screen.X : 12.0f);
        mCameraGiven = true;
    }
    _buildUI();
}

void Screen_EditorObjectEditor::_buildUI() { _loadLayout("EditorObjectEditor"); }

void Screen_EditorObjectEditor::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    // A path has no shapes to add, delete or step through and is not saved to an object file, so
    // the four buttons for these are hidden.
    if (mPathMode) {
        for (int id : {2, 3, 4, 11}) {
            if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
                widget->setVisible(false);
            }
        }
    }
    // The last shape cannot be deleted and there is no other to step to, so both buttons stay off
    // until addShape makes a second one.
    if (mObject && mObject->mLocalShapes.size() == 1) {
        _setWidgetEnabled(3, false);
        _setWidgetEnabled(4, false);
    }
    // The label comes fresh from the layout, so a notice that is still running has to be put into
    // it again.
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kNoticeLabel))) {
        label->setText(mNotice);
    }
    _selectionUpdated();
}

// The object goes with the screen in object mode, and mPoints with it, since it points into one of
// the object's shapes. In path mode the object stays with the level.
void Screen_EditorObjectEditor::exit()
{
    if (!mPathMode) {
        delete mObject;
        mObject = nullptr;
        mPoints = nullptr;
    }
}

void Screen_EditorObjectEditor::update(float dt, bool isTop)
{
    // The notice runs out even while another screen lies on top, whereas the widgets below are
    // updated only when this screen is topmost.
    if (mNoticeTimer > 0.0f) {
        mNoticeTimer -= dt;
        if (mNoticeTimer <= 0.0f) {
            mNoticeTimer = 0.0f;
            mNotice.clear();
            if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kNoticeLabel))) {
                label->setText("");
            }
        }
    }
    if (isTop) {
        mWidgetManager->update(dt);
    }
}

// This screen sends on its channel but handles no message, and returning false leaves each one
// unconsumed.
bool Screen_EditorObjectEditor::messageRx(Ostra::Message const&) { return false; }

// A widget that the layout does not have is skipped, so callers need not check for it.
void Screen_EditorObjectEditor::_setWidgetEnabled(int id, bool enabled)
{
    if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
        widget->setEnabled(enabled);
    }
}

// ---- coordinates -------------------------------------------------------------------------

Ostra::Vector2 Screen_EditorObjectEditor::screenToWorld(Ostra::Vector2 const& screen) const
{
    // Maps the screen linearly onto the camera rectangle, which is centred on mCameraPos, and
    // flips y. With the camera at (0, 0), a view of 12 x 18 and a screen of 320 x 480, the screen
    // point (80, 120) becomes (-3, 4.5). Without a screen size the camera centre is returned
    // rather than dividing by zero.
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return mCameraPos;
    }
    return Ostra::Vector2(mCameraPos.X - mCameraSize.X / 2 + mCameraSize.X * screen.X / size.X,
                          mCameraPos.Y + mCameraSize.Y / 2 - mCameraSize.Y * screen.Y / size.Y);
}

// Scales, then turns, then moves; worldToPoint undoes these in reverse order, so both must change
// together. For an object at (10, 0) with scale 2 and an angle of pi/2, the point (1, 0) goes
// through (2, 0) and (0, 2) to (10, 2).
Ostra::Vector2 Screen_EditorObjectEditor::pointToWorld(Ostra::Vector2 const& point) const
{
    if (!mObject) {
        return point;
    }
    return mObject->getWorldPosition() + rotate(point * mObject->getWorldScale(), mObject->getWorldAngle());
}

Ostra::Vector2 Screen_EditorObjectEditor::worldToPoint(Ostra::Vector2 const& world) const
{
    if (!mObject) {
        return world;
    }
    Ostra::Vector2 const scale = mObject->getWorldScale();
    Ostra::Vector2 const local = rotate(world - mObject->getWorldPosition(), -mObject->getWorldAngle());
    // An axis with zero scale cannot be inverted, so its coordinate becomes 0 instead of infinity
    // or NaN.
    return Ostra::Vector2(scale.X != 0.0f ? local.X / scale.X : 0.0f, scale.Y != 0.0f ? local.Y / scale.Y : 0.0f);
}

// Rounds each axis to the nearest multiple of its step: with a step of 0.1, 0.27 becomes 0.3. A
// position passes unchanged when snapping is off or either step is not positive.
Ostra::Vector2 Screen_EditorObjectEditor::_snapPosition(Ostra::Vector2 const& position) const
{
    if (!mSnap || mSnapStep.X <= 0.0f || mSnapStep.Y <= 0.0f) {
        return position;
    }
    return Ostra::Vector2(std::round(position.X / mSnapStep.X) * mSnapStep.X,
                          std::round(position.Y / mSnapStep.Y) * mSnapStep.Y);
}

// To be called after each edit through mPoints: in object mode the world shapes derive from the
// local ones and would otherwise lag behind. A path is not part of the object's shapes, so there
// is nothing to update for it.
void Screen_EditorObjectEditor::_pointsChanged()
{
    if (!mPathMode && mObject) {
        mObject->updateShapes();
    }
}

// Sets buttons 5 (insert) and 6 (delete) from the selection. Inserting needs exactly one selected
// point, and deleting must leave at least one point in the list.
void Screen_EditorObjectEditor::_selectionUpdated()
{
    size_t const count = mSelectedPoints.size();
    size_t const size = mPoints ? mPoints->size() : 0;
    bool insert = false;
    bool remove = false;
    if (count == 1) {
        insert = true;
        remove = size > 1;
    } else if (count > 1) {
        remove = count < size;
    }
    if (mPathIsCurve) {
        // A curve grows only at its ends, since a point put between others would shift the roles
        // of all control points after it.
        insert = count == 1 && (*mSelectedPoints.begin() == 0 || *mSelectedPoints.begin() == static_cast<int>(size) - 1);
    }
    _setWidgetEnabled(5, insert);
    _setWidgetEnabled(6, remove);
}

// ---- gestures ------------------------------------------------------------------------------

void Screen_EditorObjectEditor::canvasDrag(Ostra::Vector2 const& delta)
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return;
    }
    // The finger's movement in world units, with y flipped: on a 320 x 480 screen showing 12 x 18
    // units, (32, 48) becomes (1.2, -1.8).
    Ostra::Vector2 const d(mCameraSize.X * delta.X / size.X, -mCameraSize.Y * delta.Y / size.Y);
    if (!mSelectedPoints.empty() && mPoints) {
        // The first event of a drag, or one that follows a two-finger gesture, only records where
        // the points are. Its own movement is dropped, and later events work from these start
        // positions.
        if (mGesture != 1) {
            mStartPositions.clear();
            for (Ostra::Vector2 const& point : *mPoints) {
                mStartPositions.push_back(pointToWorld(point));
            }
            Ostra::Vector2 sum(0.0f, 0.0f);
            for (int index : mSelectedPoints) {
                sum = sum + mStartPositions[static_cast<size_t>(index)];
            }
            mPivot = sum / static_cast<float>(mSelectedPoints.size());
            mGesture = 1;
            mDragOffset = Ostra::Vector2(0.0f, 0.0f);
            return;
        }
        // The movement is summed and applied to the start positions, so snapping rounds the total
        // and not each small step. With a step of 1, ten moves of 0.2 shift a point from 0 to 2;
        // rounding each move on its own would never get it off 0.
        mDragOffset = mDragOffset + d;
        for (int index : mSelectedPoints) {
            size_t const i = static_cast<size_t>(index);
            if (i < mPoints->size() && i < mStartPositions.size()) {
                (*mPoints)[i] = worldToPoint(_snapPosition(mStartPositions[i] + mDragOffset));
            }
        }
        _pointsChanged();
        return;
    }
    // With nothing selected the drag pans. The camera goes against the finger, so the picture
    // follows it.
    mCameraPos = mCameraPos - d;
}

void Screen_EditorObjectEditor::canvasTap(Ostra::Vector2 const& screen)
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (mPoints && !mPoints->empty() && size.X > 0.0f && mCameraSize.X > 0.0f) {
        Ostra::Vector2 const world = screenToWorld(screen);
        float best = std::numeric_limits<float>::max();
        int nearest = -1;
        for (size_t i = 0; i < mPoints->size(); ++i) {
            // Distances are compared in world space, and the strict comparison below lets the
            // lower index win when two points are equally near.
            float const distance = (pointToWorld((*mPoints)[i]) - world).length();
            if (distance < best) {
                best = distance;
                nearest = static_cast<int>(i);
            }
        }
        // The distance is turned back into screen units, so the reach of a finger stays the same
        // at each zoom. With 12 units across 320 pixels, 50 pixels are 1.875 units.
        if (nearest >= 0 && best / mCameraSize.X * size.X < 50.0f) {
            // A tap toggles: erase returns 0 when the point was not selected, and it is then
            // added. Other selected points stay, so several taps build up a group.
            if (!mSelectedPoints.erase(nearest)) {
                mSelectedPoints.insert(nearest);
            }
            _selectionUpdated();
        }
    }
    canvasRelease();
}

// Ends the gesture by clearing its running values; the points stay where they were moved. With
// mGesture at 0, the next drag or pinch records new start positions.
void Screen_EditorObjectEditor::canvasRelease()
{
    mGesture = 0;
    mDragOffset = Ostra::Vector2(0.0f, 0.0f);
    mPivot = Ostra::Vector2(0.0f, 0.0f);
    mRotation = 0.0f;
    mScale = 1.0f;
}

void Screen_EditorObjectEditor::canvasTwoFingers(Ostra::Vector2 const& u, Ostra::Vector2 const& v)
{
    // u is the line from the first finger to the second before the step, v the same line after it.
    // With a selection this turns or scales the points, otherwise it zooms the camera.
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return;
    }
    if (!mSelectedPoints.empty() && mPoints) {
        // As in a drag, the first event only records the start positions and the centre of the
        // selected points, around which they turn.
        if (mGesture != 2) {
            mStartPositions.clear();
            for (Ostra::Vector2 const& point : *mPoints) {
                mStartPositions.push_back(pointToWorld(point));
            }
            Ostra::Vector2 sum(0.0f, 0.0f);
            for (int index : mSelectedPoints) {
                sum = sum + mStartPositions[static_cast<size_t>(index)];
            }
            mPivot = sum / static_cast<float>(mSelectedPoints.size());
            mGesture = 2;
            mRotation = 0.0f;
            mScale = 1.0f;
            return;
        }
        // Scaling works from the object's position in object mode and from the world's origin in
        // path mode, not from the centre of the selection.
        Ostra::Vector2 const origin = mObject && !mPathMode ? mObject->getWorldPosition() : Ostra::Vector2(0.0f, 0.0f);
        if (mScaleMode) {
            // The factor grows with the spread of the fingers: 32 pixels more on a 320-pixel-wide
            // screen showing 12 units adds 0.12.
            mScale += mCameraSize.X * (v.length() - u.length()) / size.X * 0.1f;
        } else {
            mRotation += stepAngle(u, v);
        }
        // With snapping on, the total angle is rounded to steps of 5 degrees: 0.2 radians times
        // 11.459155 is about 2.29, rounds to 2 and gives 0.1745 radians, or 10 degrees. mRotation
        // itself stays unrounded, so slow turns still add up.
        float const angle = mSnap ? std::round(mRotation * 11.459155f) * 0.08726646f : mRotation;
        for (int index : mSelectedPoints) {
            size_t const i = static_cast<size_t>(index);
            if (i >= mPoints->size() || i >= mStartPositions.size()) {
                continue;
            }
            Ostra::Vector2 world;
            if (mScaleMode) {
                // The offset from the origin is snapped, not the world position, so the grid is
                // laid around the origin in use. When turning, only the angle is snapped.
                world = origin + _snapPosition((mStartPositions[i] - origin) * mScale);
            } else {
                world = mPivot + rotate(mStartPositions[i] - mPivot, angle);
            }
            (*mPoints)[i] = worldToPoint(world);
        }
        _pointsChanged();
        return;
    }
    // Spreading the fingers makes the view smaller and so zooms in: from 100 to 132 pixels apart
    // on a 320-pixel-wide screen, 12 units become 10.8. The height is then derived from the
    // screen's proportions, which replaces whatever height the caller gave.
    mCameraSize.X += (u.length() - v.length()) / size.X * mCameraSize.X;
    mCameraSize.Y = mCameraSize.X * size.Y / size.X;
}

// ---- commands -----------------------------------------------------------------------------

void Screen_EditorObjectEditor::addShape()
{
    if (!mObject || mPathMode) {
        return;
    }
    // The new shape is a triangle around the object's origin. A copy goes into the world shapes to
    // keep both lists equally long and their indices matched; _pointsChanged then has the object
    // update them.
    mObject->mLocalShapes.push_back({Ostra::Vector2(0, 2), Ostra::Vector2(2, -2), Ostra::Vector2(-2, -2)});
    mObject->mWorldShapes.push_back(mObject->mLocalShapes.back());
    mCurrentShape = static_cast<int>(mObject->mLocalShapes.size()) - 1;
    // push_back may have moved the shapes in memory, so the old pointer cannot be kept. The
    // selection is cleared because its indices belong to the shape edited before.
    mPoints = &mObject->mLocalShapes[static_cast<size_t>(mCurrentShape)];
    mSelectedPoints.clear();
    _pointsChanged();
    if (mObject->mLocalShapes.size() > 1) {
        _setWidgetEnabled(3, true);
        _setWidgetEnabled(4, true);
    }
    _selectionUpdated();
}

void Screen_EditorObjectEditor::deleteShape()
{
    // An object keeps at least one shape, so deleting the last one is refused.
    if (!mObject || mPathMode || mObject->mLocalShapes.size() <= 1 || mCurrentShape < 0) {
        return;
    }
    size_t const index = static_cast<size_t>(mCurrentShape);
    mObject->mLocalShapes.erase(mObject->mLocalShapes.begin() + static_cast<long>(index));
    if (index < mObject->mWorldShapes.size()) {
        mObject->mWorldShapes.erase(mObject->mWorldShapes.begin() + static_cast<long>(index));
    }
    // mVacuumShape is an index into the same list and has to follow the removal. With shape 1
    // deleted, 3 becomes 2 and 1 becomes -1, while kVacuumPending is not an index and is left
    // alone.
    if (mObject->mVacuumShape == mCurrentShape) {
        mObject->mVacuumShape = -1;
    } else if (mObject->mVacuumShape > mCurrentShape && mObject->mVacuumShape != InteractiveObject::kVacuumPending) {
        --mObject->mVacuumShape;
    }
    mCurrentShape = 0;
    mPoints = &mObject->mLocalShapes[0];
    mSelectedPoints.clear();
    _pointsChanged();
    if (mObject->mLocalShapes.size() == 1) {
        _setWidgetEnabled(3, false);
        _setWidgetEnabled(4, false);
    }
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kNoticeLabel))) {
        label->setText(mNotice);
    }
    _selectionUpdated();
}

void Screen_EditorObjectEditor::nextShape()
{
    if (!mObject || mPathMode || mObject->mLocalShapes.empty()) {
        return;
    }
    // Wraps after the last shape: with three shapes, 2 is followed by 0.
    mCurrentShape = (mCurrentShape + 1) % static_cast<int>(mObject->mLocalShapes.size());
    mPoints = &mObject->mLocalShapes[static_cast<size_t>(mCurrentShape)];
    mSelectedPoints.clear();
    _selectionUpdated();
}

void Screen_EditorObjectEditor::insertPoint()
{
    if (!mPoints || mSelectedPoints.size() != 1) {
        return;
    }
    std::vector<Ostra::Vector2>& points = *mPoints;
    int const n = static_cast<int>(points.size());
    // A chain of cubic curve pieces that share their end points needs 3k + 1 points, so a curve is
    // filled up to the next such count: 4, 5 and 6 points all become 7, in 3, 2 and 1 passes.
    int const passes = mPathIsCurve ? 3 - ((n + 2) % 3) : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int r = *mSelectedPoints.begin();
        int const count = static_cast<int>(points.size());
        if (r < 0 || r >= count) {
            break;
        }
        if (!mPathIsCurve) {
            // The new point goes halfway to the following one, and the last point is followed by
            // the first.
            Ostra::Vector2 const next = points[static_cast<size_t>((r + 1) % count)];
            Ostra::Vector2 point = (points[static_cast<size_t>(r)] + next) * 0.5f;
            // A single point would be halved with itself, and the second of two points would give
            // the same middle as the first. Both cases are moved by (5, 5) so that the new point
            // does not land on another.
            if (count == 1 || (count == 2 && r == 1)) {
                point = point + Ostra::Vector2(5.0f, 5.0f);
            }
            points.insert(points.begin() + r + 1, point);
        } else {
            // At the end of a curve the new point is appended, at the start it is put in front,
            // each time offset from the selected end.
            Ostra::Vector2 const point = points[static_cast<size_t>(r)] + Ostra::Vector2(5.0f, 2.0f);
            if (r == count - 1) {
                points.push_back(point);
            } else if (r == 0) {
                points.insert(points.begin(), point);
                // After an insertion in front the new point has index 0; -1 makes the selection
                // below land on it, since that adds 1.
                r = -1;
            }
        }
        mSelectedPoints.clear();
        // The new point becomes the selected one, so the next pass continues outward from it.
        mSelectedPoints.insert(std::min(r + 1, static_cast<int>(points.size()) - 1));
    }
    _pointsChanged();
    _selectionUpdated();
}

void Screen_EditorObjectEditor::deletePoints()
{
    // Refuses to delete every point, because an empty list could not be extended again.
    if (!mPoints || mSelectedPoints.empty() || mSelectedPoints.size() >= mPoints->size()) {
        return;
    }
    // Each erased point moves the later ones down by one, so removed is subtracted: for 1 and 3
    // the calls erase at 1 and then at 2. This relies on the indices coming in ascending order.
    int removed = 0;
    for (int index : mSelectedPoints) {
        int const at = index - removed;
        if (at >= 0 && at < static_cast<int>(mPoints->size())) {
            mPoints->erase(mPoints->begin() + at);
            ++removed;
        }
    }
    mSelectedPoints.clear();
    _pointsChanged();
    _setWidgetEnabled(5, false);
    _setWidgetEnabled(6, false);
}

void Screen_EditorObjectEditor::selectAllOrNone()
{
    if (!mPoints) {
        return;
    }
    // A partial selection is completed first; only a full one is cleared.
    if (mSelectedPoints.size() < mPoints->size()) {
        for (size_t i = 0; i < mPoints->size(); ++i) {
            mSelectedPoints.insert(static_cast<int>(i));
        }
    } else {
        mSelectedPoints.clear();
    }
    _selectionUpdated();
}

// ---- saving -------------------------------------------------------------------------------

xmlDoc* Screen_EditorObjectEditor::_makeDocument() const
{
    // The caller owns the returned document and must free it with xmlFreeDoc. mObject must not be
    // null here, which both callers check beforehand.
    xmlDoc* document = xmlNewDoc(x("1.0"));
    xmlNode* root = xmlNewNode(nullptr, x("InteractiveObject"));
    xmlDocSetRootElement(document, root);
    xmlNode* shapes = xmlNewChild(root, nullptr, x("Shapes"), nullptr);
    // Only the local shapes are written; the world shapes follow from them and the object's
    // placement.
    for (auto const& shape : mObject->mLocalShapes) {
        xmlNode* element = xmlNewChild(shapes, nullptr, x("Shape"), nullptr);
        for (Ostra::Vector2 const& point : shape) {
            char text[64];
            std::snprintf(text, sizeof(text), "%f %f", static_cast<double>(point.X), static_cast<double>(point.Y));
            xmlNode* pointElement = xmlNewChild(element, nullptr, x("Point"), nullptr);
            xmlNewProp(pointElement, x("pos"), x(text));
        }
    }
    // Sprites are copied from the text read at loading, and the element is left out altogether
    // when there are none.
    if (!mSprites.empty()) {
        xmlNode* sprites = xmlNewChild(root, nullptr, x("Sprites"), nullptr);
        for (auto const& attributes : mSprites) {
            xmlNode* sprite = xmlNewChild(sprites, nullptr, x("Sprite"), nullptr);
            for (auto const& attribute : attributes) {
                xmlNewProp(sprite, x(attribute.first.c_str()), x(attribute.second.c_str()));
            }
        }
    }
    Ostra::XML::newPropertyList(root, mObject->mProperties, "DefaultProperties");
    return document;
}

bool Screen_EditorObjectEditor::_save(std::string const& path)
{
    if (!mObject) {
        return false;
    }
    xmlDoc* document = _makeDocument();
    bool const saved = EditorFiles::saveDocument(document, path);
    xmlFreeDoc(document);
    return saved;
}

// Cuts the prefix off the object's path and has the rest checked as a relative name:
// "/Tarrow/Objects/a/b.xml" is checked as "a/b.xml". The name may be used only when this returns
// true; a refusal is logged.
bool Screen_EditorObjectEditor::_objectFileName(std::string& name) const
{
    std::string const prefix = kObjectsPrefix;
    if (mObjectFile.compare(0, prefix.size(), prefix) != 0) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "ObjectEditor: refused to save %s (not an object file)\n",
                              mObjectFile.c_str());
        return false;
    }
    if (!EditorFiles::safeRelativeName(mObjectFile.substr(prefix.size()), name)) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "ObjectEditor: refused to save %s (not a file name)\n",
                              mObjectFile.c_str());
        return false;
    }
    return true;
}

// An empty string means that the object has no valid place in the user's folder.
std::string Screen_EditorObjectEditor::localObjectPath() const
{
    std::string name;
    std::string path;
    if (!_objectFileName(name) ||
        !EditorFiles::userPath(GameSettings::UserStoreBasePath, EditorFiles::kObjectsFolder, name, path)) {
        return std::string();
    }
    return path;
}

// Only a failure shows a notice; a successful save is silent.
bool Screen_EditorObjectEditor::saveAndUpload()
{
    bool const saved = _saveIntoUserFolder();
    if (!saved) {
        _showNotice("EDITOR_OBJECT_NOT_SAVED");
    }
    return saved;
}

bool Screen_EditorObjectEditor::_saveIntoUserFolder()
{
    std::string const& base = GameSettings::UserStoreBasePath;
    std::string name;
    // Without a base path there is no user folder to write below, so the save fails before
    // anything is created.
    if (!mObject || base.empty() || !_objectFileName(name)) {
        return false;
    }
    // Everything is made and written below the user's folder as it was given
    // (relative or not), never from the file system's root.
    std::string const relative = std::string(EditorFiles::kObjectsFolder) + "/" + name;
    // relative is joined with a slash above, so one is always found. The part before the last
    // slash is the folder that must exist before the file can be written, including any
    // sub-folders in the name.
    size_t const slash = relative.rfind('/');
    if (!EditorFiles::makeUserFolders(base) || !EditorFiles::makeFoldersBelow(base, relative.substr(0, slash))) {
        return false;
    }
    xmlDoc* document = _makeDocument();
    bool const saved = EditorFiles::saveDocumentBelow(document, base, relative);
    xmlFreeDoc(document);
    if (!saved) {
        return false;
    }
    // Sent only once the file is written, because src names that file. The result of the save does
    // not depend on what the receiver does with the message.
    Ostra::Message message(16, 5);
    message.mProperties.setValueForKey("src", Ostra::Property(base + "/" + relative));
    message.mProperties.setValueForKey("dest", Ostra::Property("Content/" + relative));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
    return true;
}

// The text is kept in mNotice as well as in the label, so it survives a layout that is not loaded
// yet. A new notice replaces the old one and starts the time afresh, and update() clears it.
void Screen_EditorObjectEditor::_showNotice(char const* textId)
{
    mNotice = Ostra::TextManager::getString(textId);
    mNoticeTimer = kNoticeSeconds;
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kNoticeLabel))) {
        label->setText(mNotice);
    }
}

// ---- events ---------------------------------------------------------------------------------

void Screen_EditorObjectEditor::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret,
                                            Ostra::Widget* widget)
{
    switch (widgetId) {
    case 0: {
        auto* canvas = dynamic_cast<Ostra::Widget_Canvas*>(widget);
        Ostra::FingerInfo* first = canvas ? canvas->getFirstFinger() : nullptr;
        Ostra::FingerInfo* second = canvas ? canvas->getSecondFinger() : nullptr;
        // The two floats mean different things by gesture: a movement when dragged, a screen
        // position when tapped. A pinch reads the fingers themselves.
        switch (ret.intValue1) {
        case Ostra::Widget_Canvas::GESTURE_DRAGGED:
            canvasDrag(Ostra::Vector2(ret.floatValue1, ret.floatValue2));
            break;
        case Ostra::Widget_Canvas::GESTURE_TAPPED:
            canvasTap(Ostra::Vector2(ret.floatValue1, ret.floatValue2));
            break;
        case Ostra::Widget_Canvas::GESTURE_DRAG_ENDED:
            canvasRelease();
            break;
        case Ostra::Widget_Canvas::GESTURE_PINCHED:
            // Both lines must run from the first finger to the second, or the angle between them
            // would be off by half a turn. The step is skipped when either finger is gone.
            if (first && second) {
                canvasTwoFingers(second->previousPosition - first->previousPosition,
                                 second->position - first->position);
            }
            break;
        default:
            break;
        }
        break;
    }
    case 1:
        backKeyPressed();
        break;
    case 2:
        addShape();
        break;
    case 3:
        deleteShape();
        break;
    case 4:
        nextShape();
        break;
    case 5:
        insertPoint();
        break;
    case 6:
        deletePoints();
        break;
    case 7:
        selectAllOrNone();
        break;
    case 8:
        mSnap = !mSnap;
        if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
            button->setNormalTexture(buttonTexture(mSnap ? "/Tarrow/Textures/editor_snap_on.png" : "/Tarrow/Textures/editor_snap_off.png"));
        }
        break;
    case 9:
        mScaleMode = !mScaleMode;
        if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
            button->setNormalTexture(buttonTexture(mScaleMode ? "/Tarrow/Textures/editor_rotationlock_on.png"
                                          : "/Tarrow/Textures/editor_rotationlock_off.png"));
        }
        break;
    case 10:
        // Changes how the next points are inserted and how a path is drawn; the points themselves
        // stay as they are.
        mPathIsCurve = !mPathIsCurve;
        break;
    case 11:
        saveAndUpload();
        break;
    default:
        break;
    }
}

void Screen_EditorObjectEditor::backKeyPressed()
{
    // Popping twice would also close the screen below, so a second press does nothing.
    if (mBackPressed) {
        return;
    }
    mBackPressed = true;
    if (mPathMode) {
        // Moves the points' mean to the local origin and the object to where that mean was. For an
        // unscaled, unturned object, points (0, 0) and (4, 0) become (-2, 0) and (2, 0) while the
        // object moves by 2, so the path keeps its place in the world.
        if (mRecalculateCenter && !mPathPoints.empty()) {
            Ostra::Vector2 c(0.0f, 0.0f);
            for (Ostra::Vector2 const& point : mPathPoints) {
                c = c + point;
            }
            c = c / static_cast<float>(mPathPoints.size());
            // Has to be taken before the object moves and before its saved angle returns, since
            // pointToWorld uses the object's present transform.
            Ostra::Vector2 const cWorld = pointToWorld(c);
            for (Ostra::Vector2& point : mPathPoints) {
                point = point - c;
            }
            if (mObject) {
                mObject->applyPositionOffset(cWorld - mObject->getWorldPosition());
            }
        }
        if (mPositionOnlyPath && mObject) {
            mObject->setLocalAngle(mSavedAngle);
        }
        if (Screen_Editor* editor = _levelEditor()) {
            // The edited path takes effect only here. Without an object there is nothing to attach
            // it to, and it is dropped.
            if (mObject) {
                editor->overridePointListForObject(mObject, mPathPoints);
            }
        }
    }
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

// ---- drawing ---------------------------------------------------------------------------------

void Screen_EditorObjectEditor::draw(int layer)
{
    // Layer 0 holds the edited scene, and the other layers hold only widgets, drawn with blending
    // for premultiplied alpha.
    if (layer != 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        _drawWidgetPass(layer);
        return;
    }
    _setProjection(mCameraPos.X - mCameraSize.X / 2, mCameraPos.X + mCameraSize.X / 2, mCameraPos.Y - mCameraSize.Y / 2,
                   mCameraPos.Y + mCameraSize.Y / 2);
    // Line thickness is a fixed share of the view's width, so lines look equally thick at each
    // zoom: 0.06 units for a view of 12.
    float const t = mCameraSize.X * 0.005f;
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mSpriteBatch.drawQuadColored(mCameraPos, 0.0f, mCameraSize, mBackgroundColor);
    if (mDrawObject && mObject) {
        for (int drawLayer = 0; drawLayer < 3; ++drawLayer) {
            auto const id = static_cast<InteractiveObject::DrawLayer>(drawLayer);
            mObject->drawBackground(&mSpriteBatch, id, false, 0.2f);
            mObject->draw(&mSpriteBatch, id, false, 0.2f);
        }
    }
    // Draws the outline of the object's first shape at each point, shifted from where the object
    // stands, to show the room it takes up along the path.
    if (mDrawGhosts && mObject && !mObject->mWorldShapes.empty() && mPoints) {
        auto const& shape = mObject->mWorldShapes[0];
        for (Ostra::Vector2 const& point : *mPoints) {
            Ostra::Vector2 const move = pointToWorld(point) - mObject->getWorldPosition();
            for (size_t i = 0; i < shape.size(); ++i) {
                mSpriteBatch.drawLineColored(shape[i] + move, shape[(i + 1) % shape.size()] + move, 0.2f,
                                             Ostra::Color::Yellow);
            }
        }
    }
    if (mPoints) {
        std::vector<Ostra::Vector2> world;
        for (Ostra::Vector2 const& point : *mPoints) {
            world.push_back(pointToWorld(point));
        }
        if (mGesture != 0) {
            for (int index : mSelectedPoints) {
                if (static_cast<size_t>(index) < world.size()) {
                    Ostra::Vector2 const p = world[static_cast<size_t>(index)];
                    // Twice the view's size makes each guide line reach across the whole screen
                    // even when its point lies at an edge.
                    mSpriteBatch.drawQuadColored(p, 0.0f, Ostra::Vector2(2 * mCameraSize.X, t), Ostra::Color::Grey);
                    mSpriteBatch.drawQuadColored(p, 0.0f, Ostra::Vector2(t, 2 * mCameraSize.Y), Ostra::Color::Grey);
                }
            }
        }
        if (!mPathMode && mObject) {
            for (size_t s = 0; s < mObject->mWorldShapes.size(); ++s) {
                // The current shape is drawn further down from mPoints, in red.
                if (static_cast<int>(s) == mCurrentShape) {
                    continue;
                }
                auto const& shape = mObject->mWorldShapes[s];
                for (size_t i = 0; i < shape.size(); ++i) {
                    mSpriteBatch.drawLineColored(shape[i], shape[(i + 1) % shape.size()], 0.1f, Ostra::Color::Grey);
                }
            }
        }
        if (mPathMode && mPathIsCurve) {
            // Each piece takes four points and shares its last with the next one. Points that do
            // not fill a piece get no curve: with 6 points only the first four are joined.
            for (size_t s = 0; s + 3 < world.size(); s += 3) {
                Ostra::Vector2 const p0 = world[s], p1 = world[s + 1], p2 = world[s + 2], p3 = world[s + 3];
                Ostra::Vector2 previous = p0;
                // A cubic Bezier curve drawn as nine straight lines; the weights of the four
                // points add up to 1 at each u.
                for (int k = 1; k <= 9; ++k) {
                    float const u = static_cast<float>(k) / 9.0f;
                    float const v = 1.0f - u;
                    Ostra::Vector2 const p = p0 * (v * v * v) + p1 * (3 * v * v * u) + p2 * (3 * v * u * u) +
                                             p3 * (u * u * u);
                    mSpriteBatch.drawLineColored(previous, p, t, Ostra::Color::Red);
                    previous = p;
                }
                // Grey lines join each end point to its control point, showing which handle bends
                // which end.
                mSpriteBatch.drawLineColored(p0, p1, 0.8f * t, Ostra::Color::Grey);
                mSpriteBatch.drawLineColored(p2, p3, 0.8f * t, Ostra::Color::Grey);
            }
        } else {
            // A path is open and has one edge fewer than points, while a shape closes back to its
            // first point. A single point has no edge at all.
            size_t const edges = mPathMode ? (world.empty() ? 0 : world.size() - 1) : world.size();
            for (size_t i = 0; i < edges && world.size() > 1; ++i) {
                mSpriteBatch.drawLineColored(world[i], world[(i + 1) % world.size()], t, Ostra::Color::Red);
            }
        }
        // Points are drawn after the lines so that the markers stay visible, with selected ones
        // larger and red.
        for (size_t i = 0; i < world.size(); ++i) {
            bool const selected = mSelectedPoints.count(static_cast<int>(i)) != 0;
            mSpriteBatch.drawCircleColored(world[i], selected ? 3 * t : 2 * t,
                                           selected ? Ostra::Color::Red : Ostra::Color::Grey);
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
