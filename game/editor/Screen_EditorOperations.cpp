// The editing operations of the level editor: selection, gestures, snapping,
// hiding, groups, links, paste, track laying, deletion and draw order.
#include "game/editor/Screen_Editor.h"
#include "Ostra/Utilities/Logger.h"

#include "game/objects/Door.h"
#include "game/objects/Fan.h"
#include "game/objects/FluidConverter.h"
#include "game/objects/Generator.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/Spout.h"
#include "game/objects/WaterBalloon.h"
#include "game/world/World.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarrow {

namespace {

Ostra::SharedPtr<Ostra::Texture> buttonTexture(char const* path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// Turns counter-clockwise for a positive angle where y points up: (1, 0) by a quarter turn becomes
// (0, 1).
Ostra::Vector2 rotate(Ostra::Vector2 const& v, float angle)
{
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    return Ostra::Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

// Nearest integer, halves away from zero.
float roundAway(float value) { return std::round(value); }

// The signed angle step between two finger vectors (turning with the fingers on screen).
float stepAngle(Ostra::Vector2 u, Ostra::Vector2 v)
{
    // The vectors are copies, so normalising them leaves the caller's alone. At length 1 their dot
    // product is the cosine of the angle between them.
    u.normalise();
    v.normalise();
    float const dot = u.dot(v);
    // Rounding can push the dot product just above 1, where acos() gives no number, hence the
    // upper limit. Zero or less is taken as 0, so one step turns by a quarter turn at most.
    float const c = dot > 0.0f ? std::min(dot, 1.0f) : 0.0f;
    float const step = std::acos(c);
    // The vectors are in screen units, where y points down, so a positive cross product is a
    // clockwise turn to the eye and a negative angle in the world. From (1, 0) to (0, 1) the
    // result is minus a quarter turn.
    float const sign = (u.X * v.Y - u.Y * v.X) >= 0.0f ? -1.0f : 1.0f;
    return sign * step;
}

// Spout types 2 and 3 count as feeding, types 0, 1 and 4 as receiving, and another type as
// neither, so one spout cannot fill both roles in linkAllowed() and _toggleLink(). A null object
// or one that is no spout gives false.
bool isFeedingSpout(InteractiveObject* object)
{
    auto* spout = dynamic_cast<Spout*>(object);
    return spout && (spout->mSpoutType == 2 || spout->mSpoutType == 3);
}

bool isReceivingSpout(InteractiveObject* object)
{
    auto* spout = dynamic_cast<Spout*>(object);
    return spout && (spout->mSpoutType == 0 || spout->mSpoutType == 1 || spout->mSpoutType == 4);
}

bool isVacuumFan(InteractiveObject* object)
{
    auto* fan = dynamic_cast<Fan*>(object);
    return fan && fan->mFanType == Fan::FAN_TYPE_VACUUM;
}

// The constraints may change the pose again, so the global shape is rebuilt last. Callers pass
// world positions on to setLocalPosition(), which holds as long as the object's parent adds no
// transform of its own.
void placeObject(InteractiveObject* object, Ostra::Vector2 const& position)
{
    object->setLocalPosition(position);
    object->_applyConstraints();
    object->_updateGlobalShape(true);
}

// Keeps the same order as placeObject(). Where both are called, the second one applies the
// constraints to the complete pose.
void turnObject(InteractiveObject* object, float angle)
{
    object->setLocalAngle(angle);
    object->_applyConstraints();
    object->_updateGlobalShape(true);
}

}  // namespace

// ---- selection ------------------------------------------------------------------------------

void Screen_Editor::selectObject(InteractiveObject* object, bool withGroup)
{
    // A null object clears the selection; otherwise the object is added, and one already selected
    // stays so. With withGroup a first pick brings in the group mates and a second drops them
    // again: for a group of A, B and C, tapping A selects the three, and tapping A once more
    // leaves A.
    if (object) {
        bool const wasSelected = mSelection.count(object) != 0;
        if (withGroup) {
            if (wasSelected) {
                _deselectGroupMembers(object);
            } else {
                _selectGroupMembers(object);
            }
        }
        // Hidden objects and ones without a record do not get in, group mates included. An
        // existing entry is replaced, so its values from an earlier gesture are lost.
        ObjectData const* record = recordOf(object);
        if (record && record->visible) {
            SelectedObjData data;
            data.startAngle = object->getWorldAngle();
            mSelection[object] = data;
        }
    } else {
        mSelection.clear();
    }
    // The turn gathered so far belongs to the old start angles, so it begins again from zero. The
    // buttons below depend on the selection's size and must be set after it has changed.
    mRotation = 0.0f;
    _showHideLinkButton();
    _setWidgetEnabled(31, mSelection.size() == 2);
    _setWidgetEnabled(21, !mSelection.empty());
    _setWidgetEnabled(24, mSelection.size() >= 2);
    _showHideObjectEdit();
    _updateObjectLabel();
}

// Mates are selected with withGroup false; otherwise two mates would select each other without
// end.
void Screen_Editor::_selectGroupMembers(InteractiveObject* object)
{
    for (auto const& group : mGroups) {
        if (!group.count(object)) {
            continue;
        }
        for (InteractiveObject* mate : group) {
            if (mate != object) {
                selectObject(mate, false);
            }
        }
    }
}

// Erases straight from the selection and leaves the picked object in it. Buttons and label are not
// touched here, because selectObject() refreshes them after this call.
void Screen_Editor::_deselectGroupMembers(InteractiveObject* object)
{
    for (auto const& group : mGroups) {
        if (!group.count(object)) {
            continue;
        }
        for (InteractiveObject* mate : group) {
            if (mate != object) {
                mSelection.erase(mate);
            }
        }
    }
}

void Screen_Editor::selectObject(Ostra::Vector2 point)
{
    // Walks from the end, so of overlapping objects the one latest in mObjects is taken;
    // _moveSelectedToEnd() changes that order. The decrement sits in the test because i is
    // unsigned and cannot go below zero.
    for (size_t i = mObjects.size(); i-- > 0;) {
        ObjectData const& record = mObjects[i];
        InteractiveObject* object = record.object;
        if (!record.visible || !object) {
            continue;
        }
        bool hit = false;
        // Objects without shapes are hit by their box. Others need a shape under the point, and a
        // hit reported on the vacuum shape does not count, so the search goes on to the objects
        // before it.
        if (object->mLocalShapes.empty()) {
            hit = object->mBounds.contains(point);
        } else {
            int shape = -1;
            hit = object->contains(point, shape) && shape != object->mVacuumShape;
        }
        if (hit) {
            selectObject(object, true);
            // These come after selectObject(), whose group handling decides how many objects are
            // selected: 12 and 13 need exactly one.
            _setWidgetEnabled(11, true);
            _setWidgetEnabled(23, true);
            _setWidgetEnabled(12, mSelection.size() == 1);
            _setWidgetEnabled(13, mSelection.size() == 1);
            return;
        }
    }
    selectObject(nullptr, false);
    for (int id : {11, 12, 13, 23}) {
        _setWidgetEnabled(id, false);
    }
}

void Screen_Editor::_selectAll()
{
    mSelection.clear();
    // Hidden objects are left out, as in selectObject(). Groups need no look, since each visible
    // object is taken anyway.
    for (ObjectData const& record : mObjects) {
        if (record.visible && record.object) {
            SelectedObjData data;
            data.startAngle = record.object->getWorldAngle();
            mSelection[record.object] = data;
        }
    }
    _updateObjectLabel();
}

void Screen_Editor::_updateSelectionOriginalValues()
{
    // Two-finger turning works from these values and not from the previous frame, so snapping and
    // rounding do not add up.
    for (auto& entry : mSelection) {
        entry.second.startPosition = entry.first->getWorldPosition();
        entry.second.startAngle = entry.first->getWorldAngle();
    }
}

std::string Screen_Editor::objectLabelText() const
{
    if (mSelection.empty()) {
        return "No Selection [" + std::to_string(mObjects.size()) + "]";
    }
    // The name is that of the first entry in the container's order, which need not be the object
    // tapped first. The number is the size of the selection here, but the number of objects in the
    // level when nothing is selected.
    return std::string(mSelection.begin()->first->getName()) + " [" + std::to_string(mSelection.size()) + "]";
}

void Screen_Editor::_updateObjectLabel()
{
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(1000))) {
        label->setText(objectLabelText());
    }
}

void Screen_Editor::_showHideObjectEdit() { _setWidgetEnabled(32, mSelection.size() == 1); }

// Counts the roles of the two objects, then looks for a pair that _toggleLink() has a rule for, so
// the two methods must be changed together. A feeding and a receiving spout pass, two feeding ones
// do not. One switch goes with anything except a second switch.
bool Screen_Editor::linkAllowed() const
{
    if (mSelection.size() != 2) {
        return false;
    }
    int feeding = 0;
    int receiving = 0;
    int switches = 0;
    int converters = 0;
    int balloons = 0;
    int fans = 0;
    int generators = 0;
    int doors = 0;
    for (auto const& entry : mSelection) {
        InteractiveObject* object = entry.first;
        feeding += isFeedingSpout(object) ? 1 : 0;
        receiving += isReceivingSpout(object) ? 1 : 0;
        switches += object->mType == KIND_SWITCH ? 1 : 0;
        converters += object->mType == KIND_FLUID_CONVERTER ? 1 : 0;
        balloons += object->mType == KIND_WATER_BALLOON ? 1 : 0;
        fans += isVacuumFan(object) ? 1 : 0;
        generators += object->mType == KIND_GENERATOR ? 1 : 0;
        doors += object->mType == KIND_DOOR ? 1 : 0;
    }
    return (feeding && receiving) || switches == 1 || (converters && (feeding || receiving)) ||
           (receiving && balloons) || (feeding && fans) || (generators && (feeding || doors));
}

void Screen_Editor::_showHideLinkButton() { _setWidgetEnabled(20, linkAllowed()); }

// ---- gestures ---------------------------------------------------------------------------------

Ostra::Vector2 Screen_Editor::screenToWorld(Ostra::Vector2 const& screen) const
{
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    // Guards the divisions below; a screen without size maps to the camera's centre.
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return mCameraPos;
    }
    // The screen's origin is its top left corner, and y is flipped. With the camera at (10, 5), a
    // view of 64 by 38.4 and a screen of 800 by 480, the point (0, 0) gives (-22, 24.2).
    return Ostra::Vector2(mCameraPos.X - mCameraSize.X / 2 + mCameraSize.X * screen.X / size.X,
                          mCameraPos.Y + mCameraSize.Y / 2 - mCameraSize.Y * screen.Y / size.Y);
}

void Screen_Editor::_handleCanvasEvent(Ostra::Widget_Canvas* canvas, Ostra::Widget::WidgetActionRet const& ret)
{
    // While objects are being placed, _placeNewObject() and _pressTrack() read and fill the
    // selection, so gestures must not change it.
    if (mPlacementMode != 0 || !canvas) {
        return;
    }
    Ostra::FingerInfo* first = canvas->getFirstFinger();
    Ostra::FingerInfo* second = canvas->getSecondFinger();
    switch (ret.intValue1) {
    case Ostra::Widget_Canvas::GESTURE_LANDED:
        _canvasFingerDown(Ostra::Vector2(ret.floatValue1, ret.floatValue2));
        break;
    case Ostra::Widget_Canvas::GESTURE_DRAGGED:
        // A drag needs the finger's previous position as well as the present one, so it is read
        // from the finger, which can be null, and not from the event's values.
        if (first) {
            _canvasOneFingerMoved(first->previousPosition, first->position);
        }
        break;
    case Ostra::Widget_Canvas::GESTURE_TAPPED:
        _canvasTap(Ostra::Vector2(ret.floatValue1, ret.floatValue2));
        break;
    case Ostra::Widget_Canvas::GESTURE_PINCHED:
        if (first && second) {
            _canvasTwoFingersMoved(first->previousPosition, second->previousPosition, first->position,
                                   second->position);
        }
        break;
    default:
        break;
    }
}

void Screen_Editor::_canvasTap(Ostra::Vector2 const& screen)
{
    if (mPlacementMode != 0) {
        return;
    }
    selectObject(screenToWorld(screen));
}

void Screen_Editor::_canvasFingerDown(Ostra::Vector2 const& screen)
{
    if (mPlacementMode != 0) {
        return;
    }
    // Fixes the geometry of the coming drag: offset is where an object lies from the finger,
    // mDragCentroidOffset where the mean of the objects lies. For objects at (0, 0) and (4, 0) and
    // a finger at (1, 1), the offsets are (-1, -1) and (3, -1), and the mean's is (1, -1).
    Ostra::Vector2 const finger = screenToWorld(screen);
    Ostra::Vector2 sum(0.0f, 0.0f);
    for (auto& entry : mSelection) {
        Ostra::Vector2 const position = entry.first->getWorldPosition();
        entry.second.offset = position - finger;
        entry.second.startPosition = position;
        entry.second.startAngle = entry.first->getWorldAngle();
        sum = sum + position;
    }
    mRotation = 0.0f;
    // Avoids dividing by zero. Without a selection a drag moves the camera and does not use the
    // mean.
    if (!mSelection.empty()) {
        mDragCentroidOffset = sum / static_cast<float>(mSelection.size()) - finger;
    }
}

void Screen_Editor::_canvasOneFingerMoved(Ostra::Vector2 const& previous, Ostra::Vector2 const& current)
{
    if (mPlacementMode != 0) {
        return;
    }
    if (!mSelection.empty()) {
        Ostra::Vector2 const finger = screenToWorld(current);
        // When one finger goes on after a two-finger turn, the offsets are taken anew from where
        // it is and where the turned objects are; the old ones would make the objects jump.
        if (mTwoFingerActive) {
            mTwoFingerActive = false;
            for (auto& entry : mSelection) {
                entry.second.startPosition = entry.first->getWorldPosition();
                entry.second.startAngle = entry.first->getWorldAngle();
                entry.second.offset = entry.second.startPosition - finger;
            }
        }
        // The mean is snapped and not the single objects, so distances inside the selection stay
        // as they are. In the example of _canvasFingerDown(), a finger moved to (3.3, 1) puts the
        // mean at (4.3, 0); with a step of 1 it snaps to (4, 0), and the objects go to (2, 0) and
        // (6, 0).
        Ostra::Vector2 const p = _snapPosition(finger + mDragCentroidOffset);
        for (auto& entry : mSelection) {
            placeObject(entry.first, p - mDragCentroidOffset + entry.second.offset);
        }
        return;
    }
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (size.X > 0.0f && size.Y > 0.0f) {
        // The camera goes against the finger so that the level follows it: 80 units to the right
        // on a screen 800 wide with a view 64 wide move the camera 6.4 to the left. The y term is
        // the other way round because screen y points down.
        mCameraPos.X += mCameraSize.X * (previous.X - current.X) / size.X;
        mCameraPos.Y += mCameraSize.Y * (current.Y - previous.Y) / size.Y;
    }
}

void Screen_Editor::_canvasTwoFingersMoved(Ostra::Vector2 const& firstPrevious, Ostra::Vector2 const& secondPrevious,
                                           Ostra::Vector2 const& firstCurrent, Ostra::Vector2 const& secondCurrent)
{
    if (mPlacementMode != 0) {
        return;
    }
    Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
    if (!mSelection.empty()) {
        // The start pose is taken once when the turn begins; later frames are worked out from it.
        if (!mTwoFingerActive) {
            mTwoFingerActive = true;
            _updateSelectionOriginalValues();
        }
        // The sum is kept unsnapped. Snapping the small steps one by one would round them to
        // nothing, and a slow turn would have no effect.
        mRotation += stepAngle(secondPrevious - firstPrevious, secondCurrent - firstCurrent);
        // A single object snaps its final angle, while several snap the shared turn, so that they
        // keep their angles to one another. With steps of 5 degrees, an object at 7 degrees turned
        // by 4 goes to 10; among several the turn becomes 5 and it goes to 12.
        if (mSelection.size() == 1) {
            auto& entry = *mSelection.begin();
            turnObject(entry.first, _snapAngle(entry.second.startAngle + mRotation));
            return;
        }
        float const a = _snapAngle(mRotation);
        Ostra::Vector2 mean(0.0f, 0.0f);
        for (auto const& entry : mSelection) {
            mean = mean + entry.second.startPosition;
        }
        // The pivot is the mean of the start positions, so it stays put while the objects move
        // around it.
        mean = mean / static_cast<float>(mSelection.size());
        for (auto& entry : mSelection) {
            // Set before placeObject(), which applies the constraints and rebuilds the shape for
            // angle and position together.
            entry.first->setLocalAngle(a + entry.second.startAngle);
            placeObject(entry.first, mean + rotate(entry.second.startPosition - mean, a));
        }
        return;
    }
    if (size.X <= 0.0f || size.Y <= 0.0f) {
        return;
    }
    float const before = (secondPrevious - firstPrevious).length();
    float const now = (secondCurrent - firstCurrent).length();
    // The pan below is measured in the view as it was before the zoom.
    Ostra::Vector2 const oldSize = mCameraSize;
    // Spreading the fingers narrows the view: from 200 to 300 units apart on a screen 800 wide, a
    // width of 64 becomes 56. The height follows from the width to keep the screen's proportions.
    float const width = mCameraSize.X + mCameraSize.X * (before - now) / size.X;
    mCameraSize = Ostra::Vector2(width, width * size.Y / size.X);
    Ostra::Vector2 const previousMid = (firstPrevious + secondPrevious) * 0.5f;
    Ostra::Vector2 const currentMid = (firstCurrent + secondCurrent) * 0.5f;
    mCameraPos.X += oldSize.X * (previousMid.X - currentMid.X) / size.X;
    mCameraPos.Y += oldSize.Y * (currentMid.Y - previousMid.Y) / size.Y;
}

// ---- snapping, hiding, groups -------------------------------------------------------------------

void Screen_Editor::_toggleSnap()
{
    // The flag changes first, so the picture on the button shows the new state.
    mSnap = !mSnap;
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(22))) {
        button->setNormalTexture(buttonTexture(mSnap ? "/Tarrow/Textures/editor_snap_on.png" : "/Tarrow/Textures/editor_snap_off.png"));
    }
}

Ostra::Vector2 Screen_Editor::_snapPosition(Ostra::Vector2 const& position) const
{
    if (!mSnap || !mWorld || !mWorld->mGrid) {
        return position;
    }
    // The step is half a grid cell, counted from the world's origin. Cells 3 wide give a step of
    // 1.5, and x = 4 goes to 4.5. A grid without size leaves the position alone instead of
    // dividing by zero.
    float const sx = mWorld->mGrid->cellWidthAbs / 2.0f;
    float const sy = mWorld->mGrid->cellHeightAbs / 2.0f;
    if (sx <= 0.0f || sy <= 0.0f) {
        return position;
    }
    return Ostra::Vector2(roundAway(position.X / sx) * sx, roundAway(position.Y / sy) * sy);
}

float Screen_Editor::_snapAngle(float radians) const
{
    if (!mSnap) {
        return radians;
    }
    // The first factor turns radians into steps of 5 degrees and the second turns steps back into
    // radians: 0.2 is 2.29 steps, becomes 2 and comes back as about 0.1745, or 10 degrees.
    return roundAway(radians * 11.459155f) * 0.08726646f;
}

void Screen_Editor::_toggleGhost()
{
    // Hides the selected objects or, with nothing selected, shows all objects again. The records
    // are marked before the selection is cleared because the loop walks it, and clearing keeps
    // hidden objects from being moved by a gesture.
    if (!mSelection.empty()) {
        for (auto const& entry : mSelection) {
            if (ObjectData* record = recordOf(entry.first)) {
                record->visible = false;
            }
        }
        selectObject(nullptr, false);
        return;
    }
    for (ObjectData& record : mObjects) {
        record.visible = true;
    }
}

// Groups lying wholly inside the selection are dissolved first, and if there was one, nothing else
// happens. Otherwise the selection becomes a new group. With A and B grouped and A, B and C
// selected, the first call dissolves the old group and the second makes one of the three.
void Screen_Editor::_toggleGroup()
{
    bool removed = false;
    for (size_t i = 0; i < mGroups.size();) {
        std::set<InteractiveObject*> const& group = mGroups[i];
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "checking group with [%d] objects\n",
                              static_cast<int>(group.size()));
        bool allSelected = true;
        for (InteractiveObject* member : group) {
            allSelected = allSelected && mSelection.count(member) != 0;
        }
        if (allSelected) {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "removing group with [%d] objects\n",
                                  static_cast<int>(group.size()));
            // After the erase the reference no longer names this group, so its size is logged
            // before.
            mGroups.erase(mGroups.begin() + static_cast<long>(i));
            removed = true;
            i = 0;
        } else {
            ++i;
        }
    }
    if (removed) {
        return;
    }
    std::set<InteractiveObject*> group;
    for (auto const& entry : mSelection) {
        // Taking the object out of its other groups keeps it in one group at a time.
        for (auto& other : mGroups) {
            if (other.erase(entry.first)) {
                Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "removing object from group.\n");
            }
        }
        group.insert(entry.first);
    }
    mGroups.push_back(group);
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "created new group with [%d] objects\n",
                          static_cast<int>(group.size()));
}

// ---- links ----------------------------------------------------------------------------------------

void Screen_Editor::_toggleLink()
{
    // Sorts the selected objects into roles, then toggles the link of the pair: one that exists is
    // removed, a missing one is made. Where the link is stored depends on the pair: by name in a
    // level record for spout targets and switches, on the objects themselves for the others.
    InteractiveObject* door = nullptr;
    InteractiveObject* fan = nullptr;
    InteractiveObject* converter = nullptr;
    InteractiveObject* generator = nullptr;
    InteractiveObject* feeding = nullptr;
    InteractiveObject* receiving = nullptr;
    InteractiveObject* sw = nullptr;
    InteractiveObject* balloon = nullptr;
    for (auto const& entry : mSelection) {
        InteractiveObject* object = entry.first;
        if (object->mType == KIND_DOOR) {
            door = object;
        } else if (isVacuumFan(object)) {
            fan = object;
        } else if (object->mType == KIND_FLUID_CONVERTER) {
            converter = object;
        } else if (object->mType == KIND_GENERATOR) {
            generator = object;
        } else if (isFeedingSpout(object)) {
            feeding = object;
        } else if (isReceivingSpout(object)) {
            receiving = object;
        } else if (object->mType == KIND_SWITCH) {
            sw = object;
        } else if (object->mType == KIND_WATER_BALLOON) {
            balloon = object;
        }
    }
    // A converter with a feeding spout toggles the link once, in the converter
    // rule below, so that the pair actually changes.
    if (feeding) {
        // The static casts here and below rely on the roles found above, which were decided by
        // type or kind.
        auto* feedingSpout = static_cast<Spout*>(feeding);
        ObjectData* record = recordOf(feeding);
        for (auto const& entry : mSelection) {
            InteractiveObject* other = entry.first;
            if (other == feeding) {
                continue;
            }
            if (isReceivingSpout(other) && record) {
                auto& links = record->spoutConnections;
                // A link between spouts is kept under the target's name and not as a pointer, so
                // it depends on that name staying the same.
                auto found = std::find_if(links.begin(), links.end(), [other](SpoutConnection const& c) {
                    return c.name == other->getName();
                });
                if (found != links.end()) {
                    links.erase(found);
                } else {
                    links.push_back(SpoutConnection{other->getName(), 1.0f});
                }
                // The shares are made equal again whenever a link comes or goes: a third link
                // brings them from 1/2 to 1/3. After the last link is removed the loop does
                // nothing.
                for (SpoutConnection& link : links) {
                    link.probability = 1.0f / static_cast<float>(links.size());
                }
            } else if (other == fan) {
                auto* fanObject = static_cast<Fan*>(fan);
                // The same spout again clears the fan's drain; a different spout is connected in
                // place of the old one.
                fanObject->connectDrain(fanObject->mDrain == feedingSpout ? nullptr : feedingSpout);
            } else if (other == generator) {
                auto* generatorObject = static_cast<Generator*>(generator);
                if (feedingSpout->hasGenerator(generatorObject)) {
                    feedingSpout->removeGenerator(generatorObject);
                } else {
                    feedingSpout->addGenerator(generatorObject);
                }
            }
        }
    }
    if (sw) {
        ObjectData* record = recordOf(sw);
        if (!record) {
            return;
        }
        for (auto const& entry : mSelection) {
            if (entry.first == sw) {
                continue;
            }
            std::string const name = entry.first->getName();
            // erase() gives the number of names removed, so zero means that the object was not
            // linked and has to be put in.
            if (!record->connectedObjects.erase(name)) {
                record->connectedObjects.insert(name);
            }
        }
        // A switch links by name whatever the other object is, so the rules below must not act as
        // well.
        return;
    }
    if (converter) {
        auto* converterObject = static_cast<FluidConverter*>(converter);
        // The pointer sits on the spout, feeding or receiving, which is why removeObject()
        // searches the spouts when a converter goes.
        for (auto const& entry : mSelection) {
            if (auto* spout = dynamic_cast<Spout*>(entry.first)) {
                spout->mFluidConverter = spout->mFluidConverter == converterObject ? nullptr : converterObject;
            }
        }
    } else if (receiving && balloon) {
        // An attached balloon is let go even when it hangs on a different spout; the next toggle
        // then attaches it to the selected one.
        auto* balloonObject = static_cast<WaterBalloon*>(balloon);
        balloonObject->attachToSpout(balloonObject->mAttachedSpout ? nullptr : static_cast<Spout*>(receiving));
    } else if (!receiving && door && generator) {
        auto* doorObject = static_cast<Door*>(door);
        auto* generatorObject = static_cast<Generator*>(generator);
        if (doorObject->hasGenerator(generatorObject)) {
            doorObject->removeGenerator(generatorObject);
        } else {
            doorObject->addGenerator(generatorObject);
        }
    }
}

// ---- removing and ordering ----------------------------------------------------------------------

void Screen_Editor::removeObject(InteractiveObject* object)
{
    // Takes the object out of the links, groups and lists that refer to it and deletes it last.
    // Nothing happens for an object without a record or when there is no world. Entries of
    // mObjects, mSelection and mGroups are erased on the way, so a caller must not be walking one
    // of them, and its references to records are stale afterwards.
    ObjectData* found = recordOf(object);
    if (!found || !mWorld) {
        return;
    }
    // Links are stored by name, so the name is copied while the object still exists.
    std::string const name = object->getName();
    for (ObjectData& record : mObjects) {
        if (record.object == object) {
            continue;
        }
        auto& links = record.spoutConnections;
        auto link = std::find_if(links.begin(), links.end(), [&name](SpoutConnection const& c) { return c.name == name; });
        if (link != links.end()) {
            links.erase(link);
            // With one of three links gone, the shares of the other two go from 1/3 to 1/2.
            for (SpoutConnection& each : links) {
                each.probability = 1.0f / static_cast<float>(links.size());
            }
        }
        record.connectedObjects.erase(name);
    }
    if (auto* generator = dynamic_cast<Generator*>(object)) {
        // The list is copied so that removeGenerator() can change mDoors during the walk.
        std::vector<Door*> const doors = generator->mDoors;
        for (Door* door : doors) {
            door->removeGenerator(generator);
        }
        // The world is searched as well, since mDoors lists doors alone and a generator can also
        // be linked to spouts.
        for (InteractiveObject* other : mWorld->mObjects) {
            if (auto* door = dynamic_cast<Door*>(other)) {
                door->removeGenerator(generator);
            } else if (auto* spout = dynamic_cast<Spout*>(other)) {
                spout->removeGenerator(generator);
            }
        }
    }
    if (auto* converter = dynamic_cast<FluidConverter*>(object)) {
        for (InteractiveObject* other : mWorld->mObjects) {
            if (auto* spout = dynamic_cast<Spout*>(other)) {
                if (spout->mFluidConverter == converter) {
                    spout->mFluidConverter = nullptr;
                }
            }
        }
    }
    // The remaining objects drop their own pointers to it (balloons, drains, doors).
    for (InteractiveObject* other : mWorld->mObjects) {
        if (other && other != object) {
            other->notifyObjectDestroyed(object);
        }
    }
    auto& worldObjects = mWorld->mObjects;
    worldObjects.erase(std::remove(worldObjects.begin(), worldObjects.end(), object), worldObjects.end());
    for (auto& group : mGroups) {
        group.erase(object);
    }
    // _toggleGroup() takes an empty group as fully selected, so a group that has lost its last
    // member is dropped here.
    mGroups.erase(std::remove_if(mGroups.begin(), mGroups.end(),
                                 [](std::set<InteractiveObject*> const& g) { return g.empty(); }),
                  mGroups.end());
    mSelection.erase(object);
    // A paste still loading keeps its lists in step: the source's slot stays,
    // empty, so the copy still lands on its own target (with its file's defaults).
    std::replace(mPasteSources.begin(), mPasteSources.end(), object, static_cast<InteractiveObject*>(nullptr));
    // The node is unhooked before the delete so that its parent keeps no pointer to it.
    if (Ostra::PCSNode* parent = object->getParent()) {
        parent->removeChild(object);
    }
    mObjects.erase(std::remove_if(mObjects.begin(), mObjects.end(),
                                  [object](ObjectData const& record) { return record.object == object; }),
                   mObjects.end());
    delete object;
}

void Screen_Editor::_moveSelectedToEnd(bool toEnd)
{
    // Moves the single selected object in mObjects and in the world's list alike, so that the two
    // orders stay in step. At the end of mObjects it is the first one selectObject() tries for a
    // tap, at the front the last.
    if (mSelection.size() != 1 || !mWorld) {
        return;
    }
    InteractiveObject* object = mSelection.begin()->first;
    auto record = std::find_if(mObjects.begin(), mObjects.end(),
                               [object](ObjectData const& r) { return r.object == object; });
    if (record == mObjects.end()) {
        return;
    }
    // The record is copied because erase() removes it. Pointers to records taken earlier do not
    // survive this method.
    ObjectData moved = *record;
    mObjects.erase(record);
    auto& list = mWorld->mObjects;
    list.erase(std::remove(list.begin(), list.end(), object), list.end());
    if (toEnd) {
        mObjects.push_back(moved);
        list.push_back(object);
    } else {
        mObjects.insert(mObjects.begin(), moved);
        list.insert(list.begin(), object);
    }
}

// ---- paste and tracks --------------------------------------------------------------------------

void Screen_Editor::_paste()
{
    if (mSelection.empty()) {
        return;
    }
    // Fills four lists that share one index, a slot per copy, and asks for the first copy. The
    // others follow one at a time, as _placeNewObject() asks for the next when one has arrived.
    // The index stays at -1 until the lists are complete.
    mPlacementMode = 3;
    mPlacementTargets.clear();
    mPasteAngles.clear();
    mPasteFiles.clear();
    mPasteSources.clear();
    mPlacementIndex = -1;
    for (auto const& entry : mSelection) {
        ObjectData const* record = recordOf(entry.first);
        if (!record) {
            continue;
        }
        // A copy lands 4 units to the right of its source and 4 below it.
        mPlacementTargets.push_back(entry.first->getWorldPosition() + Ostra::Vector2(4.0f, -4.0f));
        mPasteAngles.push_back(entry.first->getLocalAngle());
        mPasteFiles.push_back(record->fileName);
        mPasteSources.push_back(entry.first);
    }
    // The lists had to be filled from the selection before it is cleared; it then gathers the
    // copies as they arrive.
    selectObject(nullptr, false);
    mPlacementFinished = false;
    mPlacementIndex = 0;
    // With nothing to load, no copy would arrive to carry the paste on, so mode 0 gives the
    // gestures back at once.
    if (mPasteFiles.empty()) {
        mPlacementMode = 0;
        return;
    }
    addObject(mPasteFiles[0]);
}

void Screen_Editor::_placeNewObject(ObjectData& record)
{
    InteractiveObject* object = record.object;
    // Mode 3 is a paste. An index outside the lists leaves the object as it was loaded.
    if (mPlacementMode == 3) {
        size_t const index = static_cast<size_t>(mPlacementIndex);
        if (mPlacementIndex < 0 || index >= mPlacementTargets.size()) {
            return;
        }
        selectObject(object, true);
        placeObject(object, mPlacementTargets[index]);
        turnObject(object, mPasteAngles[index]);
        if (index < mPasteSources.size()) {
            // The source's properties are read when the copy arrives, so changes made since the
            // paste began are included.
            if (ObjectData const* source = recordOf(mPasteSources[index])) {
                record.properties = source->properties;
            }
        }
        // The index moves on before the next file is asked for, so that a copy arriving at once
        // finds its own slot. addObject() may add to mObjects and so move the records, which is
        // why record is not touched after it.
        ++mPlacementIndex;
        if (static_cast<size_t>(mPlacementIndex) < mPlacementTargets.size()) {
            addObject(mPasteFiles[static_cast<size_t>(mPlacementIndex)]);
        } else {
            mPlacementFinished = true;
        }
    } else if (mPlacementMode == 2) {
        // Mode 2 lays a track. The first piece finds the index at -1 and lets _pressTrack()
        // measure and plan; later pieces take the planned places as they arrive. They share one
        // file and one angle, so their order does not matter.
        if (mPlacementIndex == -1) {
            _pressTrack(record);
            return;
        }
        size_t const index = static_cast<size_t>(mPlacementIndex);
        if (index < mPlacementTargets.size()) {
            selectObject(object, true);
            placeObject(object, mPlacementTargets[index]);
            turnObject(object, mTrackAngle);
        }
        ++mPlacementIndex;
    }
}

// Plans the track once the first piece is loaded, because that piece's sprite gives the step. It
// places this piece, asks for the middle ones and moves the far end to the last place. When no
// track can be laid, the piece is removed and the placement abandoned.
void Screen_Editor::_pressTrack(ObjectData& piece)
{
    // The piece arrives first; the ends are the two objects selected before it.
    std::vector<InteractiveObject*> ends;
    for (auto const& entry : mSelection) {
        if (entry.first != piece.object) {
            ends.push_back(entry.first);
        }
    }
    if (ends.size() < 2) {
        // Removing the object also erases its record, so piece must not be read after this call.
        removeObject(piece.object);
        _abandonPlacement();
        return;
    }
    // The track runs from the left end to the right one (from the lower end
    // when both share x), by the direction between them.
    InteractiveObject* start = ends[0];
    InteractiveObject* far = ends[1];
    Ostra::Vector2 const a = start->getWorldPosition();
    Ostra::Vector2 const b = far->getWorldPosition();
    if (b.X < a.X || (b.X == a.X && b.Y < a.Y)) {
        std::swap(start, far);
    }
    Ostra::Vector2 const d = far->getWorldPosition() - start->getWorldPosition();
    // With start on the left, the angle lies between minus and plus a quarter turn.
    mTrackAngle = std::atan2(d.Y, d.X);
    // The step is a tenth of a unit shorter than the sprite, so neighbouring pieces overlap
    // slightly.
    float const l = piece.object->getSpriteWorldSizeAt(0).X - 0.1f;
    float const h = d.length();
    // A piece of no length never steps along the track, and one near it would
    // make objects without end.
    if (!(l > 0.0f) || !(h / l <= kMaxTrackPieces)) {
        // Logged before the removal, which erases the record that holds the file name.
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR,
                              "Screen_Editor: track piece %s is %.3f long, too short for %.3f; no track laid\n",
                              piece.fileName.c_str(), static_cast<double>(l), static_cast<double>(h));
        removeObject(piece.object);
        _abandonPlacement();
        return;
    }
    // n is h / l rounded to the nearest whole number, and at least 1. With l = 4, a length of 21
    // gives o = 6 and a rest of 1, less than half a piece, so n = 5; a length of 23 leaves a rest
    // of 3 and n = 6.
    int const o = static_cast<int>(h / l + 1.0f);
    float const r = std::fmod(h, l);
    int const n = (r < l / 2.0f && o > 1) ? o - 1 : o;
    // A mostly vertical track is laid upwards from its lower end.
    if (std::fabs(d.X) < std::fabs(d.Y) && mTrackAngle < 0.0f) {
        // Half a turn reverses the direction, so the ends change places with it. A step of (1,
        // -10), about -84 degrees, becomes about 96, and the lower object is the start.
        mTrackAngle += 3.14159265f;
        std::swap(start, far);
    }
    turnObject(start, mTrackAngle);
    turnObject(far, mTrackAngle);
    mPlacementFinished = false;
    mPlacementIndex = 0;
    mPlacementTargets.clear();
    Ostra::Vector2 const direction(std::cos(mTrackAngle), std::sin(mTrackAngle));
    // Read after the swap and the turns, because the places are counted from the final start.
    Ostra::Vector2 const origin = start->getWorldPosition();
    for (int k = 1; k <= n; ++k) {
        // Places are counted from the origin and not from the last piece, so rounding does not add
        // up. A place is stored before its piece is asked for, so that a piece arriving at once
        // finds it.
        mPlacementTargets.push_back(origin + direction * (l * static_cast<float>(k)));
        if (k == 1) {
            selectObject(piece.object, true);
            placeObject(piece.object, mPlacementTargets[0]);
            turnObject(piece.object, mTrackAngle);
            // Slot 0 belongs to the piece already loaded, so the next one to arrive takes slot 1.
            mPlacementIndex = 1;
        } else if (k < n) {
            addObject("/Tarrow/Objects/path_" + mTrackKind + "_mid.hs");
        } else {
            // The far end moves to the last place, so that the track is a whole number of steps
            // long: in the example above it goes from 21 to 20, or from 23 to 24.
            placeObject(far, mPlacementTargets.back());
        }
    }
    // The middle pieces have been asked for but may still be on their way. They find their places
    // through mPlacementIndex, mPlacementTargets and mTrackAngle, which must stay as they are
    // until then.
    mPlacementFinished = true;
}

}  // namespace Tarrow
