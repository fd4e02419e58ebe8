// Tarrow::Screen_Editor — the makers' level editor (screen 508).
//
// It loads one level (level image plus object file) into a World of its own
// that is drawn but never stepped, keeps one record (ObjectData) per level
// object, and lets a developer add objects from the palette (511), move, turn,
// hide, group, link, duplicate and delete them, lay track pieces between two
// objects, edit an object's path or definition file in the object editor
// (510), test-play the level (513) and save it.
//
// Files: saving writes the object file (root "Objects") and, when the level
// has groups, the editor's own ".editordata" file (root "LevelData") beside
// it. Saves triggered from the screen go only into the user's folder
// ("<user>/Tarrow/Levels/<level name>.xml"); names derived from the level are
// checked by EditorFiles, and every file is replaced through a temp file.
//
// Ownership: the screen owns mWorld, which owns the level's objects; records
// point at those objects and are erased with them. Object names are the only
// link between records (spout and switch connections name their targets).
// The screen manager owns the screen. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"

#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace Ostra {
class Widget_Canvas;
}

namespace Tarrow {

class InteractiveObject;
class World;

class Screen_Editor : public KSScreen {
public:
    // A weighted link from a feeding spout to another spout, by name.
    struct SpoutConnection {
        std::string name;
        float probability = 1.0f;
    };

    // One per level object, in draw order.
    struct ObjectData {
        std::string fileName;                          // the object's definition file
        InteractiveObject* object = nullptr;           // owned by the World
        Ostra::PropertyList properties;                // saved properties, without link and path keys
        Ostra::PropertyList defaultProperties;         // DefaultProperties of its definition file
        bool visible = true;                           // false: ghosted, neither drawn nor picked
        std::vector<SpoutConnection> spoutConnections;
        std::set<std::string> connectedObjects;        // objects this switch drives
        bool pathAsPointList = false;                  // saved as one "PathPoints" value
        bool pathEditorDefault = false;                // editing opens the path editor
        std::vector<Ostra::Vector2> path;              // object space
    };

    // One per selected object.
    struct SelectedObjData {
        Ostra::Vector2 offset;         // object minus finger point at the start of a drag
        Ostra::Vector2 startPosition;  // world position at the start of a gesture
        float startAngle = 0.0f;       // world angle (radians) when selected / at a gesture start
    };

    // A track that would need more pieces than this (far more than any level
    // holds), or pieces of no length, is refused.
    static constexpr float kMaxTrackPieces = 10000.0f;

    Screen_Editor();
    // Deletes the World with its objects.
    ~Screen_Editor() override;

    // --- screen -------------------------------------------------------------------
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // "FolderSize", "Folder" + i, "CameraSize", "CameraPos", "MetaFile", "Level";
    // ends by starting the level load. Folder entries that are not plain
    // folder names are dropped.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;
    // Back to the editor's level list, once.
    void backKeyPressed() override;
    // The World's fluid gravity becomes (x, -1); the World is not stepped.
    void accelerometerChanged(float x, float y, float z) override;
    void beingStacked() override;
    void regainedTop() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // --- used by the other editor screens ------------------------------------------

    // Starts adding an object from a definition file; the object arrives when
    // the file's default properties do (nothing arrives for an unreadable file).
    void addObject(std::string file);
    // The object of a record with that name, or null.
    InteractiveObject* getObjectByName(std::string const& name) const;
    // Takes an edited path back: the record's path becomes `points`; a pipe
    // saves it as one point list and rebuilds its collision and visuals.
    void overridePointListForObject(InteractiveObject* object, std::vector<Ostra::Vector2> const& points);

    // --- editing ---------------------------------------------------------------------

    // Adds an object (with its group mates when `withGroup`) to the selection;
    // null clears it. Buttons and the label follow.
    void selectObject(InteractiveObject* object, bool withGroup);
    // The tap hit test at a world point: the top-most visible object hit joins
    // the selection, a miss clears it.
    void selectObject(Ostra::Vector2 point);
    // Deletes an object with every trace: links naming it, groups, its record.
    void removeObject(InteractiveObject* object);

    // Canvas gestures (codes of Widget_Canvas). Ignored while placing.
    void _handleCanvasEvent(Ostra::Widget_Canvas* canvas, Ostra::Widget::WidgetActionRet const& ret);
    // The gestures by finger positions in screen units (what the canvas
    // reports); tests and _handleCanvasEvent call these.
    void _canvasFingerDown(Ostra::Vector2 const& screen);
    void _canvasOneFingerMoved(Ostra::Vector2 const& previous, Ostra::Vector2 const& current);
    void _canvasTap(Ostra::Vector2 const& screen);
    void _canvasTwoFingersMoved(Ostra::Vector2 const& firstPrevious, Ostra::Vector2 const& secondPrevious,
                                Ostra::Vector2 const& firstCurrent, Ostra::Vector2 const& secondCurrent);
    // A screen point (y down) as a world point of the current view.
    Ostra::Vector2 screenToWorld(Ostra::Vector2 const& screen) const;

    void _toggleLink();
    void _toggleGroup();
    void _toggleGhost();
    void _toggleSnap();
    void _paste();
    void _pressTrack(ObjectData& piece);
    // Halves of a grid cell when snapping is on; unchanged otherwise.
    Ostra::Vector2 _snapPosition(Ostra::Vector2 const& position) const;
    // Multiples of 5 degrees when snapping is on; unchanged otherwise.
    float _snapAngle(float radians) const;
    void _selectGroupMembers(InteractiveObject* object);
    void _deselectGroupMembers(InteractiveObject* object);
    void _updateSelectionOriginalValues();
    void _showHideLinkButton();
    void _showHideObjectEdit();
    void _updateObjectLabel();
    // The label text of widget 1000.
    std::string objectLabelText() const;
    // Whether the link button's rule accepts the current selection.
    bool linkAllowed() const;
    // Moves the single selected object to the end (top) or the front of both lists.
    void _moveSelectedToEnd(bool toEnd);
    // Every visible object selected.
    void _selectAll();

    // --- saving ------------------------------------------------------------------------

    // Writes the object file to `path`, then the ".editordata" file beside it;
    // `wroteMetafile` tells whether the latter was written. False when the
    // object file could not be written (the metafile is then not tried).
    bool saveLevel(std::string path, bool& wroteMetafile);
    // Writes the groups, also none (an empty file drops groups saved before);
    // false when the file could not be written.
    bool saveEditorMetafile(std::string path);
    // Reads groups from a metafile's bytes (root "LevelData"); no groups for anything else.
    void readEditorMetafile(char const* bytes, unsigned long length);
    // Event 14: saves into the user's levels folder and asks the shell to
    // upload; false (nothing written or sent) when the level name is refused.
    bool saveAndUpload();
    // The local file event 14 writes for the current level ("" when refused).
    std::string localLevelPath() const;

    // --- members ---------------------------------------------------------------------

    World* mWorld;
    Ostra::Vector2 mCameraPos;
    Ostra::Vector2 mCameraSize;
    Ostra::SharedPtr<Ostra::Texture> mBackdropTexture;
    Ostra::SharedPtr<Ostra::Texture> mLineTexture;
    std::string mLevelPath;
    int mPlacementMode;  // 0 none, 2 laying a track, 3 pasting
    std::vector<Ostra::Vector2> mPlacementTargets;
    std::vector<float> mPasteAngles;
    std::vector<std::string> mPasteFiles;
    std::vector<InteractiveObject*> mPasteSources;
    float mTrackAngle;
    int mPlacementIndex;
    std::string mTrackKind;
    bool mPlacementFinished;
    bool mIsTop;
    std::vector<ObjectData> mObjects;
    std::map<InteractiveObject*, SelectedObjData> mSelection;
    bool mTwoFingerActive;
    Ostra::Vector2 mDragCentroidOffset;
    bool mLevelLoaded;
    int mNextObjectNumber;
    std::vector<std::string> mFolders;
    float mPanelTimer;
    int mPanelPage;
    float mPanelStep;
    float mPanelDirection;
    bool mSnap;
    std::vector<std::set<InteractiveObject*>> mGroups;
    std::vector<Ostra::Color> mGroupColors;
    bool mHideWhenCovered;
    float mRotation;
    bool mBackPressed;  // the back action ran
    Ostra::Lifeline<Screen_Editor> mLifeline;  // answers arriving after the screen is gone are dropped

    // The record of an object, or null.
    ObjectData* recordOf(InteractiveObject const* object);
    ObjectData const* recordOf(InteractiveObject const* object) const;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _loadLevel(std::string const& level, std::string const& metaFile);
    void _loadLevelPart2(void* data);
    void _gotDefaultProperties(void* data);
    void _gotDefaultPropertiesNewObject(void* data);
    void _metafileLoaded(void* data);
    std::string _getOpenObjectName(std::string const& base);
    void _placeNewObject(ObjectData& record);
    void _editObject();
    // A new pipe picked in the palette opens its path in the object editor at once.
    void _openNewPipePath(InteractiveObject* object);
    // Saves a scratch copy and plays it; a failed save is reported and the editor stays.
    void _testPlay();
    // Logs the failure and says "Level not saved" in the selection label.
    void _reportSaveFailure(std::string const& text);
    void _reload();
    void _setWidgetEnabled(int id, bool enabled);
    void _setWidgetVisible(int id, bool visible);
    // Gives up a paste or track whose next piece cannot arrive.
    void _abandonPlacement();
    void _drawLine(Ostra::Vector2 const& from, Ostra::Vector2 const& to, Ostra::Color const& colour, float width,
                   bool arrow);
    void _drawLinks(InteractiveObject* object);
};

}  // namespace Tarrow
