// Tarrow::Screen_EditorLevelSelect — the entry of the level editor (screen
// 509): lists the level images of one folder of the level tree, walks into
// sub-folders and back, and opens a picked level in the level editor (508)
// or, with toggle 300 on, in the game screen (513).
//
// The listing comes from the shell: the screen sends message 3 ("dir",
// "extension" "png") once its layout is loaded and builds its buttons from
// the answer (message 4). Folder names from the answer and from the screen
// parameters must be plain folder names; anything else ("..", names with
// slashes, control characters) is left out of the list.
//
// The rows scroll in a window the size of the screen, beneath the title and
// the tool buttons (which the layout draws above them and asks first for a
// finger), so a long list shows as much of itself as the screen holds.
//
// The shared level list (GameSettings::mLevelList) holds the paths of the
// listed levels. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"

#include "Ostra/Utilities/Message.h"

#include <string>
#include <vector>

namespace Ostra {
class Widget_Group;
}

namespace Tarrow {

class Screen_EditorLevelSelect : public KSScreen, public Ostra::MessageReceiver {
public:
    Screen_EditorLevelSelect();
    ~Screen_EditorLevelSelect() override;

    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    // "FolderSize", "Folder" + i and "EditMode".
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Back to the parent folder's list, or to the chapter select at the top; once.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // Message 4 builds the list and is consumed; other ids are not.
    bool messageRx(Ostra::Message const& message) override;

    // Builds the list from listed paths (files with an extension are levels,
    // entries without one are folders).
    void buildList(std::vector<std::string> const& entries);
    // Picks entry k of the buttons (sub-folders first, then levels).
    void pickButton(int k);
    // The parameters the directory request carries.
    std::string listedDirectory() const;
    // Whether picked levels are played rather than edited (toggle 300).
    bool playMode() const;

    std::vector<std::string> mFolders;
    std::vector<std::string> mSubFolders;
    bool mPickPending;
    bool mEditModeRequested;
    bool mTextMode;
    bool mBackPressed;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    void _openPicked();
    // Group 220 (made when the layout has none), placed and sized for `rows` rows.
    Ostra::Widget_Group* _rowGroup(size_t rows);
    // Wraps the row group in the vertical scroller 400, at the list's top or
    // at the current level.
    void _buildScroller(Ostra::Widget_Group* group);
    // Text mode shows the rows and their scroller, icon mode the icon list;
    // button 310 names the other mode.
    void _showTextMode(bool textMode);
    // Fills icon list 210 (made when the layout has none) with one picture per
    // listed level, icon id = level index.
    void _buildIcons();
    Ostra::PropertyList _folderList(size_t count) const;
};

}  // namespace Tarrow
