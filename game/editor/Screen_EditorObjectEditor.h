// Tarrow::Screen_EditorObjectEditor — edits lists of points with the finger
// (screen 510).
//
// Object mode: loads an object definition file as a live object and edits
// its collision shapes (add, delete, walk through shapes; move, turn, scale,
// insert and delete points); saving writes the file into the user's
// "Tarrow/Objects" folder (the name must lie below "/Tarrow/Objects/") and
// asks the shell to upload it (message 5).
// Path mode: edits the path of an object of the edited level and hands the
// points back to the level editor (overridePointListForObject) on leaving.
//
// Points are kept in the object's local space when there is an object, else
// in world space. Ownership: the object of object mode belongs to the screen;
// in path mode it is the level editor's. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <libxml/tree.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tarrow {

class InteractiveObject;
class Screen_Editor;

class Screen_EditorObjectEditor : public KSScreen, public Ostra::MessageReceiver {
public:
    Screen_EditorObjectEditor();
    // Deletes the object of object mode (never the level object of path mode).
    ~Screen_EditorObjectEditor() override;

    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Hands the path back (path mode) and closes, once.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    bool messageRx(Ostra::Message const& message) override;

    // Commands (event numbers 2 to 7, 11).
    void addShape();
    void deleteShape();
    void nextShape();
    void insertPoint();
    void deletePoints();
    void selectAllOrNone();
    // Writes the definition file to `path`; false when it could not be written.
    bool _save(std::string const& path);
    // Event 11: saves into the user's objects folder and asks for the upload;
    // false (nothing written or sent) when the file name is refused or the
    // file cannot be written. Either way the notice label tells the maker.
    bool saveAndUpload();
    // The local file event 11 writes ("" when refused).
    std::string localObjectPath() const;

    // Gestures in screen units.
    void canvasDrag(Ostra::Vector2 const& delta);
    void canvasTap(Ostra::Vector2 const& screen);
    void canvasRelease();
    void canvasTwoFingers(Ostra::Vector2 const& u, Ostra::Vector2 const& v);

    Ostra::Vector2 screenToWorld(Ostra::Vector2 const& screen) const;
    // A list point in world space, and back.
    Ostra::Vector2 pointToWorld(Ostra::Vector2 const& point) const;
    Ostra::Vector2 worldToPoint(Ostra::Vector2 const& world) const;
    Ostra::Vector2 _snapPosition(Ostra::Vector2 const& position) const;
    void _selectionUpdated();

    std::string mObjectFile;
    InteractiveObject* mObject;
    int mCurrentShape;
    std::string mObjectName;
    std::vector<Ostra::Vector2>* mPoints;
    std::set<int> mSelectedPoints;
    Ostra::Vector2 mCameraPos;
    Ostra::Vector2 mCameraSize;
    bool mCameraGiven;
    Ostra::Color mBackgroundColor;
    bool mSnap;
    bool mScaleMode;
    int mGesture;
    Ostra::Vector2 mPivot;
    Ostra::Vector2 mDragOffset;
    float mRotation;
    float mScale;
    std::vector<Ostra::Vector2> mStartPositions;
    bool mPathMode;
    bool mDrawObject;
    bool mRecalculateCenter;
    bool mDrawGhosts;
    bool mPositionOnlyPath;
    float mSavedAngle;
    bool mPathIsCurve;
    Ostra::Vector2 mSnapStep;
    std::vector<std::vector<std::pair<std::string, std::string>>> mSprites;
    bool mBackPressed;
    // The notice beside the back button (label kNoticeLabel) that the last
    // save failed, shown for kNoticeSeconds.
    std::string mNotice;
    float mNoticeTimer;
    static constexpr int kNoticeLabel = 1000;
    static constexpr float kNoticeSeconds = 3.0f;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _setWidgetEnabled(int id, bool enabled);
    xmlDoc* _makeDocument() const;
    // The file's name below "/Tarrow/Objects/", normalised; false (logged) when refused.
    bool _objectFileName(std::string& name) const;
    bool _saveIntoUserFolder();
    void _showNotice(char const* textId);
    void _readSprites(std::string const& path);
    void _pointsChanged();
    Screen_Editor* _levelEditor() const;
    void _spritesRead(void* data);
    std::vector<Ostra::Vector2> mPathPoints;  // the list of path mode
    Ostra::Lifeline<Screen_EditorObjectEditor> mLifeline;
};

}  // namespace Tarrow
