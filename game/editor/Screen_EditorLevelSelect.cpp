/*
 * Lets a developer browse the level folders and open a level in the editor or in the game. The
 * folder path arrives as properties; once the layout has loaded, a file list request goes out, and
 * its answer fills the level list and builds rows and icons for it. Picking a sub-folder opens
 * this same screen one folder deeper, while picking a level stores its index in GameSettings and
 * leaves the opening to the next update. Rows and icons both refer to levels by their position in
 * GameSettings::mLevelList, so that list must not change between building and picking.
 */
#include "game/editor/Screen_EditorLevelSelect.h"
#include "Ostra/Utilities/Logger.h"

#include "game/editor/EditorFiles.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/world/TC.h"

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cstdio>

namespace Tarrow {

namespace {

// Row j has widget id 401 + j. Both ends count, so there is room for 1001 rows, and no other
// widget may use an id in this range.
constexpr int kFirstButton = 401;
constexpr int kLastButton = 1401;
// handleEvent compares with the plain number 210, so the two must change together.
constexpr int kIconList = 210;
constexpr int kRowGroup = 220;
constexpr int kScroller = 400;
// The rows' layer when the layout has no group 220 to lend them its own.
constexpr int kListLayer = 1;
// Rows are this far apart, in screen heights.
constexpr float kRowPitch = 0.075f;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

}  // namespace

Screen_EditorLevelSelect::Screen_EditorLevelSelect()
    : KSScreen(ST_EDITOR_LEVEL_SELECT),
      Ostra::MessageReceiver(16),
      mPickPending(false),
      mEditModeRequested(false),
      mTextMode(false),
      mBackPressed(false)
{
}

Screen_EditorLevelSelect::~Screen_EditorLevelSelect() = default;

// Reads at most 64 folders. A refused name is dropped and the rest close up: if the second of
// three is refused, the path consists of the first and the third.
void Screen_EditorLevelSelect::loadPropertyList(Ostra::PropertyList const& properties)
{
    mFolders.clear();
    int const count = properties.intForKey("FolderSize", 0);
    for (int i = 0; i < count && i < 64; ++i) {
        std::string const folder = properties.stringForKey("Folder" + std::to_string(i));
        if (EditorFiles::isSafeFolderName(folder)) {
            mFolders.push_back(folder);
        }
    }
    // Only the presence of the key counts; its value is not read.
    mEditModeRequested = properties.keyExists("EditMode");
}

// Only the layout load starts here. The file list is requested in _finishedLoadingWidgets, because
// its answer creates widgets and looks up those of the layout.
void Screen_EditorLevelSelect::enter()
{
    Ostra::Message analytics(16, 13);
    analytics.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    analytics.mProperties.setValueForKey("location", Ostra::Property("screen_editor_level_select"));
    send(analytics);
    _buildUI();
}

void Screen_EditorLevelSelect::exit() {}

void Screen_EditorLevelSelect::_buildUI() { _loadLayout("EditorLevelSelect"); }

// The directory to list, starting with "/Content". The level paths that buildList stores start at
// "/Tarrow" instead, so the two prefixes are not interchangeable.
std::string Screen_EditorLevelSelect::listedDirectory() const
{
    std::string dir = "/Content/Tarrow/Levels";
    for (std::string const& folder : mFolders) {
        dir += "/" + folder;
    }
    return dir;
}

// Without toggle 300 in the layout this is false, and picks open the editor.
bool Screen_EditorLevelSelect::playMode() const
{
    auto* toggle = dynamic_cast<Ostra::Widget_Toggle*>(mWidgetManager->getWidget(300));
    return toggle && toggle->mOn;
}

void Screen_EditorLevelSelect::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    if (auto* title = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(10))) {
        title->setTileAnimation(TC::LINES_TILE_SPEED);
    }
    // Levels are found by their png level image, so the names that come back are image files.
    Ostra::Message request(16, 3);
    request.mProperties.setValueForKey("dir", Ostra::Property(listedDirectory()));
    request.mProperties.setValueForKey("extension", Ostra::Property("png"));
    send(request);
    if (mEditModeRequested) {
        // Each folder step creates a new screen with a new toggle; switching it off here carries
        // edit mode from folder to folder.
        if (auto* toggle = dynamic_cast<Ostra::Widget_Toggle*>(mWidgetManager->getWidget(300))) {
            toggle->mOn = false;
        }
    }
    if (!mFolders.empty()) {
        std::string text;
        for (std::string const& folder : mFolders) {
            text += folder + "/";
        }
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(200))) {
            label->setText(text);
        }
    }
}

// Takes only message 4, the answer to the file list request, and reports others as not handled.
// The entries are stored under the keys "0", "1" and so on up to "count", and the loop bound keeps
// a nonsensical count from running on.
bool Screen_EditorLevelSelect::messageRx(Ostra::Message const& message)
{
    if (message.mID != 4) {
        return false;
    }
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "Screen_LevelSelect::messageRx - got level file list...\n");
    std::vector<std::string> entries;
    int const count = message.mProperties.intForKey("count", 0);
    for (int i = 0; i < count && i < 100000; ++i) {
        entries.push_back(message.mProperties.stringForKey(std::to_string(i)));
    }
    buildList(entries);
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "------- end of list.\n");
    return true;
}

// Sorts the entries into sub-folders and levels, then builds the widgets for both. mLevelList and
// levelNames grow together, so the same index gives a level's path and its label.
void Screen_EditorLevelSelect::buildList(std::vector<std::string> const& entries)
{
    GameSettings::mLevelList.clear();
    mSubFolders.clear();
    std::string prefix = "/Tarrow/Levels/";
    for (std::string const& folder : mFolders) {
        prefix += folder + "/";
    }
    std::vector<std::string> levelNames;
    for (std::string const& entry : entries) {
        std::string const name = Ostra::StringHelper::removePath(entry);
        std::string const extension = Ostra::StringHelper::getExtension(name);
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, " --> extension getted: %s\n", extension.c_str());
        if (!EditorFiles::isSafeFolderName(name)) {
            continue;
        }
        // An extension equal to the whole name means that the name has none; such an entry is
        // taken as a folder.
        if (extension != name) {
            GameSettings::mLevelList.push_back(prefix + name);
            levelNames.push_back(Ostra::StringHelper::removeExtension(name));
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, " --> %s\n", (prefix + name).c_str());
        } else {
            Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, " --> DIRECTORY: %s\n", name.c_str());
            // "Levels" and the folders already on the path are not offered as sub-folders.
            bool own = name == "Levels";
            for (std::string const& folder : mFolders) {
                own = own || folder == name;
            }
            if (!own) {
                mSubFolders.push_back(name);
            }
        }
    }
    // Folders come first, then levels, and pickButton relies on this order. With 2 folders and 3
    // levels, buttons 401 and 402 are folders and 403 to 405 are levels, so button 404 is row 3
    // and opens level 1.
    std::vector<std::string> labels = mSubFolders;
    labels.insert(labels.end(), levelNames.begin(), levelNames.end());
    size_t const rows = std::min(labels.size(), static_cast<size_t>(kLastButton - kFirstButton + 1));
    Ostra::Widget_Group* group = _rowGroup(labels.size());
    // One button per sub-folder, then one per level, within the id range.
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    auto clear = Ostra::TextureManager::getManager()->getTexture("/Tarrow/Textures/UI/clear.png",
                                                                 Ostra::SharedPtr<Ostra::Callback>(),
                                                                 Ostra::FileManager::PP_USE_TAGS, false);
    for (size_t j = 0; j < rows; ++j) {
        int const id = kFirstButton + static_cast<int>(j);
        if (mWidgetManager->getWidget(id)) {
            continue;
        }
        auto* button = new Ostra::Widget_PushButton(id, Ostra::Vector2(screen.X * 0.5f, screen.Y * j * kRowPitch),
                                                    Ostra::Vector2(screen.X * 0.8f, screen.Y * 0.05f), clear, false);
        // The folder test must come first, since the unsigned subtraction would wrap for a folder
        // row. An index of -1 matches no row.
        bool const current = j >= mSubFolders.size() &&
                             static_cast<int>(j - mSubFolders.size()) == GameSettings::currentLevelIndex;
        button->setColor(current ? Ostra::Color(243, 219, 173, 255) : Ostra::Color(173, 212, 243, 255));
        button->setFont("normal");
        button->setText(labels[j]);
        button->setLayer(group->getLayer());
        mWidgetManager->addWidget(button, 2);
        group->addWidget(button);
        button->setVisible(false);
    }
    // The order matters: the scroller looks for the current level's row in the group, so the rows
    // must already be there, and _showTextMode comes last because it sets the visibility of
    // everything built before it.
    _buildScroller(group);
    _buildIcons();
    _showTextMode(true);
}

Ostra::Widget_Group* Screen_EditorLevelSelect::_rowGroup(size_t rows)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    auto* group = dynamic_cast<Ostra::Widget_Group*>(mWidgetManager->getWidget(kRowGroup));
    if (!group) {
        group = new Ostra::Widget_Group(kRowGroup, Ostra::Vector2(), screen);
        group->setLayer(kListLayer);
        mWidgetManager->addWidget(group, 2);
    }
    // The rows run down from 0 at the group's position; the group reaches
    // 0.2 of a screen above the first and below the last, so that a list
    // scrolled to its beginning shows its first row at 0.2 of the screen.
    float const n = static_cast<float>(rows);
    // With 10 rows and a screen height of 1, the centre is 0.325 and the height 1.05, so the group
    // spans -0.2 to 0.85 while the rows sit at 0 to 0.675.
    group->setLocalPosition(Ostra::Vector2(screen.X * 0.5f, screen.Y * (n * kRowPitch - 0.1f) / 2.0f));
    group->setBaseSize(Ostra::Vector2(group->getBaseSize().X, screen.Y * (n * kRowPitch + 0.3f)));
    return group;
}

// Shows either the rows with their group and scroller, or the icon list. Ids without a widget are
// skipped, so it works for a list of any length. The text on button 310 names the view that the
// next press brings up.
void Screen_EditorLevelSelect::_showTextMode(bool textMode)
{
    mTextMode = textMode;
    if (auto* icons = mWidgetManager->getWidget(kIconList)) {
        icons->setVisible(!textMode);
    }
    for (int id : {kRowGroup, kScroller}) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(textMode);
        }
    }
    for (int id = kFirstButton; id <= kLastButton; ++id) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(textMode);
        }
    }
    if (auto* toggle = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(310))) {
        toggle->setEnabled(true);
        toggle->setText(textMode ? "ICONS" : "TEXT");
    }
}

// Fills the layout's icon list, or creates one when the layout has none. Only levels get icons;
// sub-folders can be reached in text mode alone.
void Screen_EditorLevelSelect::_buildIcons()
{
    auto* icons = dynamic_cast<Ostra::Widget_IconList*>(mWidgetManager->getWidget(kIconList));
    if (!icons) {
        // Between the title and the tool buttons, three level pictures a row.
        Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
        Ostra::Vector2 const size(screen.X * 0.9f, screen.Y * 0.76f);
        icons = new Ostra::Widget_IconList(kIconList, Ostra::Vector2(screen.X * 0.5f, screen.Y * 0.5f), size);
        float const edge = 8.0f;
        float const gap = 8.0f;
        // Three icons share the width left after two edges, two gaps and a further 14 units. On a
        // screen 640 wide the list is 576 wide, which leaves 530, or about 176.7 for each icon.
        float const side = (size.X - 2.0f * edge - 2.0f * gap - 14.0f) / 3.0f;
        icons->setIconListSizes(Ostra::Vector2(side, side * 1.3f), 3, static_cast<int>(size.Y), static_cast<int>(edge),
                                static_cast<int>(gap));
        icons->setLayer(kListLayer);
        mWidgetManager->addWidget(icons, 2);
    }
    for (size_t h = 0; h < GameSettings::mLevelList.size(); ++h) {
        // The icon's number is the level index, which comes back as intValue1 in handleEvent.
        icons->addIcon(GameSettings::mLevelList[h], static_cast<int>(h));
    }
}

// Wraps the row group in a vertical scroller as large as the screen. One that already exists is
// kept as it is, along with its scroll position.
void Screen_EditorLevelSelect::_buildScroller(Ostra::Widget_Group* group)
{
    if (mWidgetManager->getWidget(kScroller)) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    auto* scroller = new Ostra::Widget_ScrollableGroup(kScroller, screen * 0.5f, screen);
    scroller->setGroup(group);
    scroller->setDirectionMask(Ostra::Vector2(0.0f, 1.0f));
    // Asked before its rows (a lower number than their 2): a finger that lands
    // on a row and moves scrolls the list instead of opening that row's level.
    mWidgetManager->addWidget(scroller, 1);
    scroller->snapTo(Ostra::Vector2(0.0f, -1.0f));
    scroller->setVisible(false);
    int const current = GameSettings::currentLevelIndex;
    // The index may be -1 or may stem from a longer list, so it is checked before it is used.
    if (current >= 0 && static_cast<size_t>(current) < GameSettings::mLevelList.size()) {
        // Level rows follow the folder rows: with 2 folders, level 3 has id 401 + 2 + 3 = 406. A
        // level beyond the last possible button has no row, hence the lookup before snapping.
        int const id = kFirstButton + static_cast<int>(mSubFolders.size()) + current;
        if (group->getWidget(id)) {
            scroller->snapTo(id);
        }
    }
}

// k counts rows from 0 and must belong to a built row, as it is not checked against the level
// list. A folder switches screens at once; a level is only noted for update.
void Screen_EditorLevelSelect::pickButton(int k)
{
    size_t const index = static_cast<size_t>(k);
    if (index < mSubFolders.size()) {
        // The index belongs to the list of the folder being left and would mark an unrelated level
        // in the next one.
        GameSettings::currentLevelIndex = -1;
        Ostra::PropertyList list = _folderList(mFolders.size());
        // _folderList has written the current path and its size; the new folder goes in at the
        // next position, and FolderSize is set again to include it.
        list.setValueForKey("Folder" + std::to_string(mFolders.size()), Ostra::Property(mSubFolders[index]));
        list.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(mFolders.size() + 1)));
        if (!playMode()) {
            list.setValueForKey("EditMode", Ostra::Property(1));
        }
        ScreenSettings::goEditorLevelSelect(list);
        return;
    }
    size_t const level = index - mSubFolders.size();
    Ostra::SoundManager::getInstancePtr()->stopMusic();
    GameSettings::currentLevelIndex = static_cast<int>(level);
    mPickPending = true;
}

// Packs the first `count` folders in the form loadPropertyList reads. For the path a, b a count of
// 1 yields only a, with FolderSize 1; a larger count than there are folders is cut to their
// number.
Ostra::PropertyList Screen_EditorLevelSelect::_folderList(size_t count) const
{
    Ostra::PropertyList list;
    for (size_t i = 0; i < count && i < mFolders.size(); ++i) {
        list.setValueForKey("Folder" + std::to_string(i), Ostra::Property(mFolders[i]));
    }
    list.setValueForKey("FolderSize", Ostra::Property(static_cast<int>(std::min(count, mFolders.size()))));
    return list;
}

void Screen_EditorLevelSelect::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    if (widgetId == 100) {
        backKeyPressed();
    } else if (widgetId == 210) {
        Ostra::SoundManager::getInstancePtr()->stopMusic();
        GameSettings::currentLevelIndex = ret.intValue1;
        mPickPending = true;
    } else if (widgetId == 310) {
        _showTextMode(!mTextMode);
    } else if (widgetId >= kFirstButton && widgetId <= kLastButton) {
        pickButton(widgetId - kFirstButton);
    }
}

// Widgets are updated only while the screen is on top. A picked level is opened here and not in
// handleEvent, so the screens are not popped from within a widget's event.
void Screen_EditorLevelSelect::update(float dt, bool isTop)
{
    if (isTop) {
        mWidgetManager->update(dt);
    }
    if (mPickPending) {
        _openPicked();
    }
}

// Replaces the whole screen stack with the game or the editor. The current index must be valid for
// mLevelList, which holds for picks from rows and icons. The pending flag is cleared first, so one
// pick opens one screen.
void Screen_EditorLevelSelect::_openPicked()
{
    mPickPending = false;
    int const index = GameSettings::currentLevelIndex;
    // The folder path goes along with the level, under the same keys that Screen_Editor reads.
    Ostra::PropertyList list = _folderList(mFolders.size());
    list.setValueForKey("Level", Ostra::Property(GameSettings::mLevelList[static_cast<size_t>(index)]));
    list.setValueForKey("CameraSize", Ostra::Property(Ostra::Vector2(64.0f, 96.0f)));
    list.setValueForKey("CameraPos", Ostra::Property(Ostra::Vector2(0.0f, 0.0f)));
    // Resets what an earlier level may have left in these shared settings.
    GameSettings::currentLevelIsBonus = false;
    GameSettings::currentLevelIsSecret = false;
    GameSettings::currentLevelName = "NULL";
    Ostra::ScreenManager::popAllScreens();
    // playMode reads this screen's toggle after popAllScreens, so the widgets must still exist at
    // this point.
    Ostra::ScreenManager::pushScreen(playMode() ? ST_GAME : ST_EDITOR, list);
    Ostra::PropertyList transition;
    transition.setValueForKey("tk_pauseLength", Ostra::Property(0.1f));
    transition.setValueForKey("tk_irisTextureName", Ostra::Property(ScreenSettings::kIrisTexture));
    Ostra::ScreenManager::commitScreenChanges(ScreenSettings::kIrisTransition, 0.5f, transition);
}

// Goes up one folder, or to the chapter selection from the top folder: from a, b it opens a. The
// flag stays set, so further presses while the screen is being replaced do nothing.
void Screen_EditorLevelSelect::backKeyPressed()
{
    if (mBackPressed) {
        return;
    }
    mBackPressed = true;
    GameSettings::currentLevelIndex = -1;
    if (mFolders.empty()) {
        ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
        return;
    }
    Ostra::PropertyList list = _folderList(mFolders.size() - 1);
    // Going up keeps the chosen mode, just as going down does in pickButton.
    if (!playMode()) {
        list.setValueForKey("EditMode", Ostra::Property(1));
    }
    ScreenSettings::goEditorLevelSelect(list);
}

// Only layer 1 is drawn, the same as kListLayer, so rows and icons created without help from the
// layout do appear.
void Screen_EditorLevelSelect::draw(int layer)
{
    if (layer == 1) {
        _drawWidgetPass(layer);
    }
}

}  // namespace Tarrow
