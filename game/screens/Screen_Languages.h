// Kessel::Screen_Languages — the language picker (screen 534). It stands in
// the earlier game's namespace but is a screen of this game: it derives from
// Tarrow::KSScreen and uses this game's settings and layouts.
//
// The settings page opens it alone on an emptied stack behind a fade. It
// lists the game's 13 languages (Tarrow::GameSettings::mLanguageList) as flag
// buttons 101-113 (copies of the hidden template button 100, each with a flag
// label 201-213 copied from template 200) in two columns of six with the
// thirteenth centred below. The selected language's button is disabled,
// which is how the selection shows. Tapping a button only selects; the
// confirm button (1) applies a changed selection over three updates (the
// please-wait widget 2 appears, then the language is set and the fonts are
// reloaded, then the page leaves), refusing touches meanwhile. Leaving, by
// confirm or the back key, rebuilds the settings backdrop and the settings
// page behind a fade. Layout "/Tarrow/Data/SN_Languages.xml"; widget 0 is a
// label whose tiled background scrolls by TC::TILE_SPEED.
//
// Sends 13 (page view) on enter; setting the language sends 69 (the shell
// reloads its texts). Consumes no message. Lets input through to screens
// below (there are none while it is up). Owned by the screen manager; main
// thread only.
#pragma once

#include "game/screens/KSScreen.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

#include <string>

namespace Kessel {

class Screen_Languages : public Tarrow::KSScreen, public Ostra::MessageReceiver {
public:
    enum WidgetId : int {
        kTiledBackground = 0,
        kConfirmButton = 1,
        kPleaseWait = 2,
        kTitle = 3,
        kTemplateButton = 100,
        kFirstLanguageButton = 101,
        kTemplateFlag = 200,
        kFirstFlag = 201,
    };
    static char const* const kLightingTexture;  // "/Textures/credits_lighting.webp"

    Screen_Languages();
    ~Screen_Languages() override;

    // Page view, the layout, and the menu music unless it plays already.
    void enter() override;
    void exit() override;
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    void regainedTop() override;
    // Widgets, then one step of applying a confirmed choice.
    void update(float dt, bool isTop) override;
    // Layer 0, the lighting multiplied over it, then layers 1 and up.
    void draw(int layer) override;
    // Once: pops everything and pushes the settings backdrop and page behind a fade.
    void backKeyPressed() override;
    bool consumesInput() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The flag texture of `language` ("ZKF_UI_lg_english.png" for one without a flag).
    static std::string _getTextureNameForLanguage(Ostra::Language language);
    // Builds the language buttons and flags from the templates.
    void _setUpLanguages();
    // Selects the language of button `widgetId` (nothing applied yet).
    void _handleLanguageButtonTap(int widgetId);
    // Sets the page's captions again from the text table, in the language now current.
    void _retellCaptions();

    Ostra::SharedPtr<Ostra::Texture> mLightingTexture;
    Ostra::Language mSelectedLanguage;
    Ostra::Language mInitialLanguage;
    int mSelectedButton;  // widget id; 0 none
    bool mApplying;
    int mApplyStep;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;
};

}  // namespace Kessel
