/*
 * Runs the level editor's main screen, loading a level into a World it owns and keeping an
 * editable record beside each object. Loading is a chain: loadPropertyList starts _loadLevel,
 * whose callback _loadLevelPart2 builds the records, then asks for default properties and the
 * editor metafile, which arrive in later callbacks. Adding an object works alike: addObject only
 * asks for the definition, and the object is made when the answer comes. Records and selection
 * hold raw object pointers, so they are emptied whenever the world is replaced. Widget events
 * arrive in handleEvent; mHideWhenCovered is set before another screen is pushed on top.
 */
#include "game/editor/Screen_Editor.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include "game/editor/EditorFiles.h"
#include "game/editor/Screen_EditorObjectEditor.h"
#include "game/editor/Screen_EditorObjectSelect.h"
#include "game/objects/InteractiveObject.h"
#include "game/objects/ObjectFactory.h"
#include "game/objects/Pipe.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/World.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Canvas.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/IO/XML.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Tarrow {

namespace {

char const* const kBackdrop = "/Tarrow/Textures/bg.png";
char const* const kLineTexture = "/Tarrow/Textures/editor_line.png";
// Appended to GameSettings::ContentBasePath when the property list names no level, unlike the two
// texture paths above, which go to texture() as they stand.
char const* const kDefaultLevel = "/Tarrow/Levels/test.png";
constexpr int kHeroActorID = 1000;

// Passes an empty callback, so the caller gets only the shared pointer and no notice when loading
// ends.
Ostra::SharedPtr<Ostra::Texture> texture(std::string const& path)
{
    return Ostra::TextureManager::getManager()->getTexture(path, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

// The kinds the editor makes with their own class, and the base of their names.
struct NewObjectKind {
    // Compared with the definition's Type after that was put in lower case, so an entry with a
    // capital letter here would never match.
    char const* type;
    int kind;
    // _getOpenObjectName appends a number to this: with the counter at 7, "Fan" becomes "Fan7".
    char const* baseName;
};

// A type that is not listed falls back to KIND_PLAIN and the base name "Object". The base name
// need not resemble the type: a "star" is named "Bobber1", "Bobber2" and so on.
NewObjectKind const kNewObjectKinds[] = {
    {"spout", KIND_SPOUT, "Spout"},
    {"star", KIND_STAR, "Bobber"},
    {"bomb", KIND_BOMB, "Bomb"},
    {"switch", KIND_SWITCH, "Switch"},
    {"collectible", KIND_COLLECTIBLE, "Collectible"},
    {"fluidconverter", KIND_FLUID_CONVERTER, "FluidConverter"},
    {"floater", KIND_FLOATER, "Floater"},
    {"waterballoon", KIND_WATER_BALLOON, "WaterBalloon"},
    {"algaehider", KIND_ALGAE_HIDER, "AlgaeHider"},
    {"fan", KIND_FAN, "Fan"},
    {"door", KIND_DOOR, "Door"},
    {"generator", KIND_GENERATOR, "Generator"},
    {"portal", KIND_PORTAL, "Portal"},
    {"pipe", KIND_PIPE, "Pipe"},
    {"puffkinvacuum", KIND_PUFFKIN_VACUUM, "PuffkinVacuum"},
};

}  // namespace

// The world stays null until a level is loaded, which is why the methods that can run earlier test
// mWorld. The panel starts on page 1 of the range 0 to 3, at rest because its timer is 0.
Screen_Editor::Screen_Editor()
    : KSScreen(ST_EDITOR),
      mWorld(nullptr),
      mCameraPos(0.0f, 0.0f),
      mCameraSize(64.0f, 96.0f),
      mPlacementMode(0),
      mTrackAngle(0.0f),
      mPlacementIndex(-1),
      mTrackKind("locking"),
      mPlacementFinished(false),
      mIsTop(true),
      mTwoFingerActive(false),
      mLevelLoaded(false),
      mNextObjectNumber(0),
      mPanelTimer(0.0f),
      mPanelPage(1),
      mPanelStep(0.0f),
      mPanelDirection(1.0f),
      mSnap(false),
      mGroupColors{Ostra::Color::Cyan, Ostra::Color::Magenta, Ostra::Color(188, 69, 238, 255),
                   Ostra::Color(225, 155, 64, 255)},
      mHideWhenCovered(true),
      mRotation(0.0f),
      mBackPressed(false),
      mLifeline(this)
{
    mWidgetManager->mMultiTouch = true;
}

Screen_Editor::~Screen_Editor()
{
    // The containers that point at level objects are emptied before the world goes, so no record
    // outlives the object it names. Deleting a null world, when nothing was ever loaded, does
    // nothing.
    mSelection.clear();
    mObjects.clear();
    mGroups.clear();
    delete mWorld;
}

// ---- screen -------------------------------------------------------------------------

void Screen_Editor::loadPropertyList(Ostra::PropertyList const& properties)
{
    // Reads Folder0 up to Folder(FolderSize - 1). A rejected entry is dropped and the later ones
    // move down: "a", "../b", "c" leaves "a", "c". The list is written out again with its own
    // size, so the numbering stays free of gaps.
    mFolders.clear();
    int const folderCount = properties.intForKey("FolderSize", 0);
    for (int i = 0; i < folderCount; ++i) {
        std::string const folder = properties.stringForKey("Folder" + std::to_string(i));
        if (EditorFiles::isSafeFolderName(folder)) {
            mFolders.push_back(folder);
        } else {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "Screen_Editor: ignoring folder entry '%s'\n",
                                  folder.c_str());
        }
    }
    if (properties.keyExists("CameraSize")) {
        mCameraSize = properties["CameraSize"].asVector2();
    }
    if (properties.keyExists("CameraPos")) {
        mCameraPos = properties["CameraPos"].asVector2();
    }
    std::string const metaFile = properties.stringForKey("MetaFile");
    std::string const level = properties.stringForKey("Level", GameSettings::ContentBasePath + kDefaultLevel);
    _loadLevel(level, metaFile);
}

void Screen_Editor::enter()
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mCameraPos = Ostra::Vector2(0.0f, 0.0f);
    // The view keeps its height and takes its width from the screen's shape: height 96 on a 1536
    // by 2048 screen gives 96 * 1536 / 2048 = 72. A screen height of zero would divide by zero, so
    // the old width is kept then.
    if (screen.Y > 0.0f) {
        mCameraSize.X = mCameraSize.Y * screen.X / screen.Y;
    }
    mBackdropTexture = texture(kBackdrop);
    mLineTexture = texture(kLineTexture);
    _buildUI();
}

void Screen_Editor::exit() {}

void Screen_Editor::_buildUI() { _loadLayout("Editor"); }

void Screen_Editor::_finishedLoadingWidgets(void* data)
{
    // Without a loaded layout there are no positions to measure, so the panel step stays at its
    // old value.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Widget* top = mWidgetManager->getWidget(10);
    Ostra::Widget* bottom = mWidgetManager->getWidget(20);
    // The distance between the first widgets of two panel rows is how far one page change moves
    // the panel: Y 40 and Y 28 give a step of 12. If either widget is missing the step stays 0 and
    // paging moves nothing.
    if (top && bottom) {
        mPanelStep = top->getWorldPosition().Y - bottom->getWorldPosition().Y;
    }
    // Buttons such as 11, which removes, and 12 and 13, which reorder, work on the selection, so
    // they start disabled.
    for (int id : {11, 12, 13, 23}) {
        _setWidgetEnabled(id, false);
    }
}

void Screen_Editor::update(float dt, bool isTop)
{
    // Placement mode ends here, in the update after the last target was finished: with three
    // targets, index 2 ends it and index 1 does not. The size test comes first because size() - 1
    // on an empty list would wrap to a huge number.
    if (mPlacementFinished && mPlacementTargets.size() > 0 &&
        static_cast<unsigned>(mPlacementIndex) >= mPlacementTargets.size() - 1) {
        mPlacementFinished = false;
        mPlacementMode = 0;
    }
    mIsTop = isTop;
    // Widgets get time only while this screen is on top, but the panel animation below runs on
    // even when it is covered.
    if (isTop) {
        mWidgetManager->update(dt);
    }
    if (mPanelTimer > 0.0f) {
        // Share of the 0.15 second slide still to come, held between 0 and 1.
        auto fraction = [](float timer) { return std::min(std::max(timer / 0.15f, 0.0f), 1.0f); };
        float const before = fraction(mPanelTimer);
        // handleEvent sets the timer to exactly 0.15, so this is true only for the first step of a
        // slide, which is when a returning button has to be made visible.
        bool const firstFrame = mPanelTimer >= 0.15f;
        mPanelTimer = std::max(mPanelTimer - dt, 0.0f);
        float const after = fraction(mPanelTimer);
        // Moves by the change in the fraction since the last frame, so the moves of one slide add
        // up to one full step at any frame rate. With 0.15 left and dt 0.05 the fraction falls
        // from 1 to about 0.67, which moves the panel a third of a step.
        Ostra::Vector2 const move(0.0f, mPanelDirection * mPanelStep * (before - after));
        // The ids from 10 to 33 have gaps; an id without a widget is passed over.
        for (int id = 10; id <= 33; ++id) {
            if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
                widget->applyPositionOffset(move);
            }
        }
        // c falls from 255 to 0 during the slide while inverse rises from 0 to 255, so one fades a
        // button out and the other fades one in.
        unsigned char const c = static_cast<unsigned char>(255.0f * after);
        unsigned char const inverse = static_cast<unsigned char>(255 - c);
        auto tint = [this](int id, unsigned char v, bool hideAtEnd, bool show) {
            Ostra::Widget* widget = mWidgetManager->getWidget(id);
            if (!widget) {
                return;
            }
            // The same value goes into all four channels, so colour and opacity fade together.
            Ostra::Color const colour(v, v, v, v);
            if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
                button->setColor(colour);
                button->setHilightColor(colour);
            }
            if (show) {
                widget->setVisible(true);
            }
            // Hiding waits until the timer has run out, otherwise the button would vanish before
            // its fade is over.
            if (hideAtEnd && mPanelTimer <= 0.0f) {
                widget->setVisible(false);
            }
        };
        // The page number was already changed when the slide began, so it names the page being
        // entered. Entering 0 or 3 fades out the button that cannot go further, 4 or 3. Entering 1
        // upwards means coming from 0, so button 4 returns; entering 2 downwards means coming from
        // 3, so button 3 returns.
        if (mPanelPage == 0) {
            tint(4, c, true, false);
        } else if (mPanelPage == 3) {
            tint(3, c, true, false);
        } else if (mPanelPage == 1 && mPanelDirection > 0.0f) {
            tint(4, inverse, false, firstFrame);
        } else if (mPanelPage == 2 && mPanelDirection < 0.0f) {
            tint(3, inverse, false, firstFrame);
        }
    }
    // While the object editor covers this screen without hiding it, the camera follows that
    // editor's camera, so the level behind lines up with the path being edited.
    if (!isTop && !mHideWhenCovered) {
        if (auto* objectEditor = dynamic_cast<Screen_EditorObjectEditor*>(
                Ostra::ScreenManager::getScreenWithName(ST_EDITOR_OBJECT_EDITOR))) {
            mCameraPos = objectEditor->mCameraPos;
            mCameraSize = objectEditor->mCameraSize;
        }
    }
}

void Screen_Editor::touchDown(int fingerID, Ostra::Vector2 position) { KSScreen::touchDown(fingerID, position); }

void Screen_Editor::touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition)
{
    KSScreen::touchMoved(fingerID, position, previousPosition);
}

void Screen_Editor::touchUp(int fingerID, Ostra::Vector2 position) { KSScreen::touchUp(fingerID, position); }

void Screen_Editor::backKeyPressed()
{
    // The flag is not cleared again in this class's key handling, so a second press, or the key
    // together with button 1, asks for the level select screen only once.
    if (mBackPressed) {
        return;
    }
    mBackPressed = true;
    Ostra::PropertyList list;
    for (size_t i = 0; i < mFolders.size(); ++i) {
        list.setValueForKey("Folder" + std::to_string(i), Ostra::Property(mFolders[i]));
    }
    // Written in the same Folder and FolderSize form that loadPropertyList reads; the count
    // matters because a reader goes by it and not by the keys present.
    list.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(mFolders.size())));
    list.setValueForKey("EditMode", Ostra::Property(1));
    ScreenSettings::goEditorLevelSelect(list);
}

void Screen_Editor::accelerometerChanged(float x, float, float)
{
    // Sensor events can arrive before a level is loaded. Only the sideways tilt is used; the
    // downward part is fixed at -1.
    if (mWorld) {
        mWorld->setAccelerometer(Ostra::Vector2(x, -1.0f));
    }
}

void Screen_Editor::beingStacked()
{
    KSScreen::beingStacked();
    mIsTop = false;
}

void Screen_Editor::regainedTop() { mIsTop = true; }

void Screen_Editor::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget)
{
    switch (widgetId) {
    case 0:
        _handleCanvasEvent(dynamic_cast<Ostra::Widget_Canvas*>(widget), ret);
        break;
    case 1:
        backKeyPressed();
        break;
    case 2:
        _testPlay();
        break;
    case 3:
        // A press during a slide is ignored, because restarting the timer halfway would leave the
        // panel between two rows. The limits keep the page between 0 and 3, and button 4 below
        // mirrors this.
        if (mPanelTimer <= 0.0f && mPanelPage < 3) {
            ++mPanelPage;
            mPanelTimer = 0.15f;
            mPanelDirection = 1.0f;
        }
        break;
    case 4:
        if (mPanelTimer <= 0.0f && mPanelPage > 0) {
            --mPanelPage;
            mPanelTimer = 0.15f;
            mPanelDirection = -1.0f;
        }
        break;
    case 10:
        mHideWhenCovered = true;
        Ostra::ScreenManager::pushScreen(ST_EDITOR_OBJECT_SELECT);
        Ostra::ScreenManager::commitScreenChanges();
        break;
    case 11: {
        // The pointers are copied and the selection emptied first, so the removal loop does not
        // walk a container that holds objects already removed.
        std::vector<InteractiveObject*> doomed;
        for (auto const& entry : mSelection) {
            doomed.push_back(entry.first);
        }
        mSelection.clear();
        for (InteractiveObject* object : doomed) {
            removeObject(object);
        }
        selectObject(nullptr, false);
        break;
    }
    case 12:
    case 13:
        _moveSelectedToEnd(widgetId == 12);
        break;
    case 14:
        if (!saveAndUpload()) {
            _reportSaveFailure("Save: could not save " + mLevelPath);
        }
        break;
    case 15:
        _reload();
        break;
    case 20:
        _toggleLink();
        break;
    case 21:
        _paste();
        break;
    case 22:
        _toggleSnap();
        break;
    case 23:
        _toggleGhost();
        break;
    case 24:
        _toggleGroup();
        break;
    case 30:
        _selectAll();
        break;
    case 31:
        // A track joins two ends, so any other number of selected objects does nothing. The mode
        // has to be set before addObject, since the callback that creates the piece reads it to
        // decide whether the selection changes.
        if (mSelection.size() == 2) {
            mPlacementMode = 2;
            mPlacementTargets.clear();
            mPlacementIndex = -1;
            mTrackKind = "locking";
            for (auto const& entry : mSelection) {
                ObjectData const* record = recordOf(entry.first);
                // One end whose file name contains "smooth" is enough to make the whole track
                // smooth; addObject then gets "/Tarrow/Objects/path_smooth_mid.hs".
                if (record && Ostra::StringHelper::stringContains(record->fileName, "smooth")) {
                    mTrackKind = "smooth";
                }
            }
            addObject("/Tarrow/Objects/path_" + mTrackKind + "_mid.hs");
        }
        break;
    case 32:
        _editObject();
        break;
    default:
        break;
    }
}

// ---- loading ----------------------------------------------------------------------------

void Screen_Editor::_loadLevel(std::string const& level, std::string const& metaFile)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The grid gets 120 cells per screen height's worth of width, rounded to the nearest whole
    // number, and at least 90. A 2048 by 1536 screen gives 160, a 1536 by 2048 one gives 90.
    int cells = 90;
    if (screen.Y > 0.0f) {
        cells = std::max(90, static_cast<int>(screen.X / (screen.Y * 0.008333334f) + 0.5f));
    }
    // The records, selection and groups belong to the old level, so they are emptied together with
    // it before a new world is made.
    delete mWorld;
    mObjects.clear();
    mSelection.clear();
    mGroups.clear();
    mLevelLoaded = false;
    mLevelPath = level;
    mWorld = new World(0.8f, cells);
    // Editor mode and the material textures are set before loadLevel is called, so they are in
    // place however soon the load begins or ends.
    mWorld->mEditorMode = true;
    for (char const* path : {"/Tarrow/Textures/materials_dirt.png", "/Tarrow/Textures/materials_stone_small.png",
                             "/Tarrow/Textures/materials_ice.png"}) {
        mWorld->mMaterialTextures.push_back(texture(path));
    }
    mWorld->mRockBackdrop = texture("/Tarrow/Textures/materials_rock_backdrop.png");
    mWorld->mRockBackdropBright = texture("/Tarrow/Textures/materials_rock_backdrop-bright.png");
    Ostra::SharedPtr<Ostra::Callback> done = mLifeline.makeCallback(&Screen_Editor::_loadLevelPart2);
    // A metafile name of one character or none counts as not given, and the level is then loaded
    // from its own path alone.
    if (metaFile.size() > 1) {
        mWorld->loadLevel(level, metaFile, done);
    } else {
        mWorld->loadLevel(level, done);
    }
}

void Screen_Editor::_loadLevelPart2(void*)
{
    // mLevelLoaded makes this run once per load; a second call would add a second record for each
    // object.
    if (!mWorld || mLevelLoaded) {
        return;
    }
    for (InteractiveObject* object : mWorld->mObjects) {
        if (!object) {
            continue;
        }
        ObjectData record;
        record.fileName = object->mFileName;
        record.object = object;
        // The properties are copied, and the numbered connection and path keys below are then
        // moved from the copy into the record's own fields. Removing each key keeps the same value
        // from living in two places. The object's own list is not touched.
        record.properties = object->mProperties;
        record.visible = true;
        object->mConstraintType = InteractiveObject::CONSTRAINT_NONE;
        Ostra::PropertyList& p = record.properties;
        // Keys are counted from 0 and the first gap ends the list: with ConnectedSpout0, 1 and 3,
        // only 0 and 1 are taken and 3 stays among the plain properties. The loops below work the
        // same way.
        for (int i = 0;; ++i) {
            std::string const key = "ConnectedSpout" + std::to_string(i);
            if (!p.keyExists(key)) {
                break;
            }
            SpoutConnection connection;
            connection.name = p.stringForKey(key);
            std::string const probability = "ConnectedSpoutProbability" + std::to_string(i);
            // Without a probability key the connection keeps the value it was constructed with.
            if (p.keyExists(probability)) {
                connection.probability = p.floatForKey(probability, 1.0f);
                p.removeValueForKey(probability);
            }
            p.removeValueForKey(key);
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "got connection property (%s)\n",
                                  connection.name.c_str());
            record.spoutConnections.push_back(connection);
        }
        for (int i = 0;; ++i) {
            std::string const key = "ConnectedObject" + std::to_string(i);
            if (!p.keyExists(key)) {
                break;
            }
            std::string const name = p.stringForKey(key);
            record.connectedObjects.insert(name);
            p.removeValueForKey(key);
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "got switch connetion (%s)\n", name.c_str());
        }
        // The forms without a number, and the generator and door keys below, are removed from the
        // copy without being stored in the record.
        p.removeValueForKey("ConnectedSpout");
        p.removeValueForKey("ConnectedConverter");
        for (char const* prefix : {"ConnectedGenerator", "ConnectedDoor"}) {
            for (int i = 0;; ++i) {
                std::string const key = prefix + std::to_string(i);
                if (!p.keyExists(key)) {
                    break;
                }
                p.removeValueForKey(key);
            }
        }
        if (p.keyExists("PathPoints")) {
            std::string const text = p.stringForKey("PathPoints");
            // Points are "x y" pairs parted by commas; a piece that does not give two numbers is
            // skipped. "0 0,3 0,x" yields (0, 0) and (3, 0).
            for (std::string const& piece : Ostra::StringHelper::split(text, ',')) {
                float x = 0.0f;
                float y = 0.0f;
                if (std::sscanf(piece.c_str(), "%f %f", &x, &y) == 2) {
                    record.path.push_back(Ostra::Vector2(x, y));
                }
            }
            // Remembers which of the two notations the path came in. If a level holds both, the
            // PathPos points are appended after these and the flag ends up false.
            record.pathAsPointList = true;
            p.removeValueForKey("PathPoints");
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "got path (%s)\n", text.c_str());
        }
        for (int i = 0;; ++i) {
            std::string const key = "PathPos" + std::to_string(i);
            if (!p.keyExists(key)) {
                break;
            }
            record.path.push_back(p[key].asVector2());
            record.pathAsPointList = false;
            p.removeValueForKey(key);
        }
        if (p.keyExists("PathEditorDefault")) {
            record.pathEditorDefault = p.intForKey("PathEditorDefault") == 1;
            p.removeValueForKey("PathEditorDefault");
        }
        // Takes the object out of its parent without moving it on screen. The world values have to
        // be read before removeChild, while the parent still counts, and then become the local
        // ones: local (2, 0) under an unscaled, unrotated parent at (10, 5) becomes (12, 5).
        if (Ostra::PCSNode* parent = object->getParent()) {
            Ostra::Vector2 const position = object->getWorldPosition();
            float const angle = object->getWorldAngle();
            Ostra::Vector2 const scale = object->getWorldScale();
            parent->removeChild(object);
            object->setLocalPosition(position);
            object->setLocalAngle(angle);
            object->setLocalScale(scale);
        }
        std::string const file = record.fileName;
        // The record is stored before its defaults are requested, because the callback looks for
        // it in mObjects and would miss it if the answer came at once.
        mObjects.push_back(record);
        InteractiveObject::getDefaultProperties(file, mLifeline.makeCallback(&Screen_Editor::_gotDefaultProperties));
    }
    // The null test keeps a world without a hero from matching a lookup that also found nothing.
    if (mWorld->mHeroActor &&
        mWorld->mHeroActor == Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(kHeroActorID)) {
        GameSettings::currentStoryline = static_cast<TC::StorylineType>(1000);
    }
    // Starts past the number of loaded objects, so five objects make the first new name end in 6.
    // Loaded names may still use that number, so _getOpenObjectName checks each candidate.
    mNextObjectNumber = static_cast<int>(mObjects.size()) + 1;
    mLevelLoaded = true;
    // The editor's own data lies beside the level: "test.png" leads to "test.editordata". It is
    // read last, when the records it may refer to are in mObjects.
    std::string const metafile = Ostra::StringHelper::changeExtension(mLevelPath, ".editordata");
    Ostra::FileManager::getInstancePtr()->readFile(metafile,
                                                   mLifeline.makeReadCallback(&Screen_Editor::_metafileLoaded),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
}

void Screen_Editor::_metafileLoaded(void* data)
{
    auto* params = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    if (!params) {
        return;
    }
    // A failed read brings no buffer, and the level then simply has no editor data.
    if (params->buffer) {
        readEditorMetafile(params->buffer, params->length);
    }
    // The buffer is freed here, after its last use, and the pointer set to null so that nobody
    // holding the parameters can use or free it again.
    delete[] params->buffer;
    params->buffer = nullptr;
}

void Screen_Editor::_gotDefaultProperties(void* data)
{
    auto* params = static_cast<InteractiveObject::DefaultPropertiesCallbackParameters*>(data);
    if (!params || !params->loaded) {
        return;
    }
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, " got default props for %s\n", params->path.c_str());
    // One answer serves all records made from the same file, so the loop does not stop at the
    // first match. After a failed load the records keep the defaults they had.
    for (ObjectData& record : mObjects) {
        if (record.fileName == params->path) {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "filename match, setting default properties!\n");
            record.defaultProperties = params->properties;
        }
    }
}

// ---- adding objects -----------------------------------------------------------------------

void Screen_Editor::addObject(std::string file)
{
    if (!mWorld) {
        return;
    }
    // Nothing is created yet: the object appears only when the definition has arrived in
    // _gotDefaultPropertiesNewObject.
    InteractiveObject::getDefaultProperties(file,
                                            mLifeline.makeCallback(&Screen_Editor::_gotDefaultPropertiesNewObject));
}

std::string Screen_Editor::_getOpenObjectName(std::string const& base)
{
    // One counter serves all base names and only goes up, so a fan and then a door become "Fan7"
    // and "Door8". A taken number is passed over and not tried again.
    for (;;) {
        std::string const name = base + std::to_string(mNextObjectNumber);
        ++mNextObjectNumber;
        if (!getObjectByName(name)) {
            return name;
        }
    }
}

void Screen_Editor::_gotDefaultPropertiesNewObject(void* data)
{
    auto* params = static_cast<InteractiveObject::DefaultPropertiesCallbackParameters*>(data);
    if (!params || !mWorld) {
        return;
    }
    if (!params->loaded) {
        // No object comes for this piece; a paste or track waiting for it
        // keeps the canvas until the editor is reloaded or left.
        Ostra::Logger::missingContent("ZKF", "object definition", params->path.c_str());
        return;
    }
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, " got default props for NEW OBJECT %s\n",
                          params->path.c_str());
    std::string const type = Ostra::StringHelper::toLower(params->properties.stringForKey("Type"));
    int kind = KIND_PLAIN;
    std::string baseName = "Object";
    for (NewObjectKind const& entry : kNewObjectKinds) {
        if (type == entry.type) {
            kind = entry.kind;
            baseName = entry.baseName;
        }
    }
    Ostra::Vector2 scale(1.0f, 1.0f);
    if (mWorld->mGrid) {
        // A new object is scaled to the size of one grid cell; without a grid it keeps scale 1.
        scale = Ostra::Vector2(mWorld->mGrid->cellWidthAbs, mWorld->mGrid->cellHeightAbs);
    }
    InteractiveObject* object = ObjectFactory::createObject(kind, mCameraPos, 0.0f, scale, mWorld->mFluids);
    object->mWorld = mWorld;
    // The name is chosen before the object joins mObjects, so the search for a free name looks
    // only at the others.
    object->setName(_getOpenObjectName(baseName));
    object->init(params->path, Ostra::PropertyList(), Ostra::SharedPtr<Ostra::Callback>());

    ObjectData record;
    record.fileName = params->path;
    record.object = object;
    record.properties = object->mProperties;
    // Only the last part of the path is kept and put under the objects folder, so "/x/y/fan.hs" is
    // stored as "/Tarrow/Objects/fan.hs".
    record.properties.setValueForKey("Filename",
                                     Ostra::Property("/Tarrow/Objects/" + Ostra::StringHelper::removePath(params->path)));
    // The object must be in both lists: the world works with its own, while naming, lookup and
    // editing go through the records.
    mWorld->mObjects.push_back(object);
    mObjects.push_back(record);

    // Mode 2 builds a track from the selected objects, and modes 2 and 3 leave the selection alone
    // as pieces arrive. Any other new object becomes the only selected one.
    if (mPlacementMode != 2 && mPlacementMode != 3) {
        selectObject(nullptr, false);
        selectObject(object, true);
    }
    // The new record is among those filled in here. Only missing keys are added, so an object's
    // own value wins: with defaults Speed 2 and Size 1, an object with Speed 5 keeps 5 and gains
    // Size 1.
    for (ObjectData& each : mObjects) {
        if (each.fileName != params->path) {
            continue;
        }
        each.defaultProperties = params->properties;
        for (auto const& entry : params->properties) {
            if (!each.properties.keyExists(entry.first)) {
                each.properties.setValueForKey(entry.first, entry.second);
            }
        }
    }
    // The new record is still the last one, since nothing was added after it.
    _placeNewObject(mObjects.back());
    mHideWhenCovered = true;

    // A pipe needs a path before it is of use, so picking one while the object palette is open
    // leads straight to the path editor.
    if (kind == KIND_PIPE && Ostra::ScreenManager::getScreenWithName(ST_EDITOR_OBJECT_SELECT)) {
        _openNewPipePath(object);
    }
}

// Resets the whole placement state together, so no target, angle, file or source from an abandoned
// paste can mix with the next one. mTrackKind is left alone because starting a track sets it anew.
void Screen_Editor::_abandonPlacement()
{
    mPlacementMode = 0;
    mPlacementFinished = false;
    mPlacementIndex = -1;
    mPlacementTargets.clear();
    mPasteAngles.clear();
    mPasteFiles.clear();
    mPasteSources.clear();
}

// ---- queries ------------------------------------------------------------------------------

InteractiveObject* Screen_Editor::getObjectByName(std::string const& name) const
{
    // Gives the first match in list order, or null when no record has that name.
    for (ObjectData const& record : mObjects) {
        if (record.object && name == record.object->getName()) {
            return record.object;
        }
    }
    return nullptr;
}

// A null object finds nothing, even if some record has no object. The result points into mObjects,
// so use it at once and do not keep it while records are added or removed.
Screen_Editor::ObjectData* Screen_Editor::recordOf(InteractiveObject const* object)
{
    for (ObjectData& record : mObjects) {
        if (object && record.object == object) {
            return &record;
        }
    }
    return nullptr;
}

Screen_Editor::ObjectData const* Screen_Editor::recordOf(InteractiveObject const* object) const
{
    for (ObjectData const& record : mObjects) {
        if (object && record.object == object) {
            return &record;
        }
    }
    return nullptr;
}

void Screen_Editor::overridePointListForObject(InteractiveObject* object, std::vector<Ostra::Vector2> const& points)
{
    ObjectData* record = recordOf(object);
    // This also covers a null object, which has no record, so the uses of object below need no
    // test of their own.
    if (!record) {
        return;
    }
    record->path = points;
    // Pipes are marked as using the single "PathPoints" notation, other objects as using numbered
    // "PathPos" keys, matching the flag set on loading.
    record->pathAsPointList = object->mType == KIND_PIPE;
    if (auto* pipe = dynamic_cast<Pipe*>(object)) {
        // Shape and picture are both rebuilt from the same points, otherwise a pipe would collide
        // where it is not drawn.
        pipe->updateCollisionByPath(points);
        pipe->updateVisualsByPath(points);
    }
}

// ---- navigation -----------------------------------------------------------------------------

void Screen_Editor::_openNewPipePath(InteractiveObject* object)
{
    Ostra::GameScreen* palette = Ostra::ScreenManager::getScreenWithName(ST_EDITOR_OBJECT_SELECT);
    if (auto* select = dynamic_cast<Screen_EditorObjectSelect*>(palette)) {
        // This method takes the palette off the screen stack itself, so the palette must not do so
        // as well after the pick.
        select->mPopAfterPick = false;
    }
    // Leaves this screen visible behind the object editor and makes update follow that editor's
    // camera.
    mHideWhenCovered = false;
    Ostra::ScreenManager::popScreen(false);
    Ostra::PropertyList list;
    list.setValueForKey("ObjectName", Ostra::Property(object->getName()));
    list.setValueForKey("CamPos", Ostra::Property(mCameraPos));
    list.setValueForKey("CamSize", Ostra::Property(mCameraSize));
    list.setValueForKey("PathMode", Ostra::Property(1));
    list.setValueForKey("DrawObject", Ostra::Property(0));
    Ostra::Vector2 const p = object->getWorldPosition();
    auto* pipe = dynamic_cast<Pipe*>(object);
    if (pipe && pipe->mPipeType == Pipe::PIPE_SMOOTH) {
        list.setValueForKey("PathIsCurve", Ostra::Property(1));
        // A smooth pipe starts with four curve points in a bend to the right and up: from (10, 10)
        // they are (10, 10), (13, 10), (15, 13) and (15, 15).
        Ostra::Vector2 const points[] = {p, p + Ostra::Vector2(3, 0), p + Ostra::Vector2(5, 3),
                                         p + Ostra::Vector2(5, 5)};
        for (int i = 0; i < 4; ++i) {
            list.setValueForKey("PathPoint" + std::to_string(i), Ostra::Property(points[i]));
        }
    } else {
        // Other pipes start as a straight piece 3 units long, centred on the object.
        list.setValueForKey("PathPoint0", Ostra::Property(p - Ostra::Vector2(1.5f, 0.0f)));
        list.setValueForKey("PathPoint1", Ostra::Property(p + Ostra::Vector2(1.5f, 0.0f)));
    }
    Ostra::ScreenManager::pushScreen(ST_EDITOR_OBJECT_EDITOR, list);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_Editor::_editObject()
{
    if (mSelection.empty()) {
        return;
    }
    // Only one object can be edited at a time; with several selected it is the first in the
    // container's order.
    InteractiveObject* object = mSelection.begin()->first;
    ObjectData* record = recordOf(object);
    if (!record) {
        return;
    }
    Ostra::PropertyList list;
    auto* pipe = dynamic_cast<Pipe*>(object);
    // Pipes, objects marked for path editing and objects that already have a path open the path
    // editor on this one object. The rest open by definition file name, so there the file is
    // edited and not the placed object.
    if (pipe || record->pathEditorDefault || !record->path.empty()) {
        mHideWhenCovered = false;
        list.setValueForKey("ObjectName", Ostra::Property(object->getName()));
        list.setValueForKey("CamPos", Ostra::Property(mCameraPos));
        list.setValueForKey("CamSize", Ostra::Property(mCameraSize));
        list.setValueForKey("PathMode", Ostra::Property(1));
        list.setValueForKey("DrawObject", Ostra::Property(0));
        if (pipe && pipe->mPipeType == Pipe::PIPE_SMOOTH) {
            list.setValueForKey("PathIsCurve", Ostra::Property(1));
        }
        // An existing path is passed on as it is. Otherwise a pipe gets two points 3 units apart
        // around the camera, so the start is in view, and other objects get a single point there.
        if (!record->path.empty()) {
            for (size_t i = 0; i < record->path.size(); ++i) {
                list.setValueForKey("PathPoint" + std::to_string(i), Ostra::Property(record->path[i]));
            }
        } else if (pipe) {
            list.setValueForKey("PathPoint0", Ostra::Property(mCameraPos - Ostra::Vector2(1.5f, 0.0f)));
            list.setValueForKey("PathPoint1", Ostra::Property(mCameraPos + Ostra::Vector2(1.5f, 0.0f)));
        } else {
            list.setValueForKey("PathPoint0", Ostra::Property(mCameraPos));
        }
        if (pipe) {
            list.setValueForKey("RecalculateCenter", Ostra::Property(1));
        } else {
            list.setValueForKey("DrawObjectGhostsAtPoints", Ostra::Property(1));
            list.setValueForKey("PositionOnlyPath", Ostra::Property(1));
        }
    } else {
        list.setValueForKey("Object", Ostra::Property(record->fileName));
        mHideWhenCovered = true;
    }
    Ostra::ScreenManager::pushScreen(ST_EDITOR_OBJECT_EDITOR, list);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_Editor::_testPlay()
{
    std::string const path = GameSettings::UserStoreBasePath + "/metaTemp.xml";
    bool wroteMetafile = false;
    // Playing a missing or older scratch copy would test something else than what is on screen.
    if (GameSettings::UserStoreBasePath.empty() || !saveLevel(path, wroteMetafile)) {
        _reportSaveFailure("Test play: could not save " + path);
        return;
    }
    Ostra::PropertyList list;
    // The game gets the level's own path together with the scratch file as MetaFile, so unsaved
    // edits are played while the saved level stays as it is. The camera is a fixed 64 by 96 view
    // at the origin, not the editor's current one.
    list.setValueForKey("Level", Ostra::Property(mLevelPath));
    list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    list.setValueForKey("PackName", Ostra::Property(std::string()));
    list.setValueForKey("Name", Ostra::Property("WIP"));
    list.setValueForKey("CameFromEditor", Ostra::Property(1));
    list.setValueForKey("MetaFile", Ostra::Property(path));
    mHideWhenCovered = true;
    Ostra::ScreenManager::pushScreen(ST_GAME, list);
    Ostra::ScreenManager::commitScreenChanges();
    selectObject(nullptr, false);
}

void Screen_Editor::_reload()
{
    // The cached level image is dropped first, so the new editor screen does not get the old
    // picture back from the texture manager.
    Ostra::TextureManager::getManager()->clearTexture(mLevelPath);
    // All that the new screen needs is copied into the list before popAllScreens, which takes this
    // screen off as well.
    Ostra::PropertyList list;
    list.setValueForKey("Level", Ostra::Property(mLevelPath));
    list.setValueForKey("CameraSize", Ostra::Property(mCameraSize));
    list.setValueForKey("CameraPos", Ostra::Property(mCameraPos));
    for (size_t i = 0; i < mFolders.size(); ++i) {
        list.setValueForKey("Folder" + std::to_string(i), Ostra::Property(mFolders[i]));
    }
    list.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(mFolders.size())));
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(ST_EDITOR, list);
    Ostra::ScreenManager::commitScreenChanges();
}

// ---- widgets ------------------------------------------------------------------------------

void Screen_Editor::_reportSaveFailure(std::string const& text)
{
    // The log gets the detailed text, while the label shows one fixed translated message. A layout
    // without widget 1000 leaves only the log entry.
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "Screen_Editor: %s\n", text.c_str());
    // The maker sees it too, in their language: nothing was uploaded or played.
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(1000))) {
        label->setText(Ostra::TextManager::getString("EDITOR_LEVEL_NOT_SAVED"));
    }
}

void Screen_Editor::_setWidgetEnabled(int id, bool enabled)
{
    // An id that the layout lacks is ignored, so callers need not know which widgets are present.
    if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
        widget->setEnabled(enabled);
    }
}

void Screen_Editor::_setWidgetVisible(int id, bool visible)
{
    if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
        widget->setVisible(visible);
    }
}

}  // namespace Tarrow
