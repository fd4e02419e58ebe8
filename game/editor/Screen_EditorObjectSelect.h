// Tarrow::Screen_EditorObjectSelect — the level editor's palette of level
// objects (screen 511).
//
// It asks the shell for the object definition files (message 3, "hs"),
// loads each listed one as a live object, lays them out in rows the
// developer scrolls with a finger, and on a tap hands the tapped object's
// file to the level editor (Screen_Editor::addObject), then closes.
//
// Ownership: the palette owns its objects (deleted on exit); they never enter
// the level. Main thread only.
#pragma once

#include "game/screens/KSScreen.h"

#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/Message.h"

#include <map>
#include <string>
#include <vector>

namespace Tarrow {

class InteractiveObject;

class Screen_EditorObjectSelect : public KSScreen, public Ostra::MessageReceiver {
public:
    Screen_EditorObjectSelect();
    // Deletes the objects still held.
    ~Screen_EditorObjectSelect() override;

    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    void draw(int layer) override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    void touchMoved(int fingerID, Ostra::Vector2 position, Ostra::Vector2 previousPosition) override;
    void touchUp(int fingerID, Ostra::Vector2 position) override;
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // Message 4 (a listing) builds the palette and is consumed.
    bool messageRx(Ostra::Message const& message) override;

    // Loads and lays out the listed files (entries as the shell lists them).
    void buildPalette(std::vector<std::string> const& entries);
    // A tap at a screen point: the first object (in file order) whose box
    // holds it is handed to the level editor; false when none is hit.
    bool pick(Ostra::Vector2 const& screen);
    // The palette picture of an object definition file whose own sprites show
    // nothing useful out of play; `used` false for every other file.
    struct Thumbnail {
        bool used = false;
        std::string spriteName;
        std::string spriteFile;  // a sprite file, or empty for one frame of `texture`
        std::string texture;
        Ostra::Vector2 size;     // drawn at this size (y < 0: upside down)
        Ostra::Color tint{255, 255, 255, 255};
        float objectScale = 1.0f;
    };
    static Thumbnail thumbnailFor(std::string const& file);

    // A one-finger drag of `dy` screen units.
    void scrollBy(float dy);

    std::map<std::string, InteractiveObject*> mPaletteObjects;
    Ostra::Vector2 mScrollVelocity;
    Ostra::Vector2 mCameraPos;
    Ostra::Vector2 mCameraSize;
    bool mPopAfterPick;
    bool mBackPressed;

protected:
    void _buildUI() override;

private:
    void _clear();
    // Adds the file's thumbnail sprite behind `object`, when it has one.
    void _addThumbnail(InteractiveObject* object, std::string const& file);
};

}  // namespace Tarrow
