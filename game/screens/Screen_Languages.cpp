/*
 * Shows a page of flag buttons and switches the game to the language the player confirms. Loading
 * the layout leads to _setUpLanguages, which copies one button and one flag per listed language
 * from two templates and marks the current one. Taps reach handleEvent and move the selection;
 * confirming a different language arms mApplying and mApplyStep, and update then carries out one
 * step per frame. The last step and the back key share one exit, which mIsLeaving keeps from
 * running twice.
 */
#include "game/screens/Screen_Languages.h"

#include "game/progress/GameSettings.h"
#include "game/screens/KSScreen.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Settings.h"
#include "game/world/TC.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kAnalyticsMessage = 13;
int const kMenuMusicGroup = 1;

struct Flag {
    Ostra::Language language;
    char const* texture;
};

// Searched by language, so the order here does not affect the order on the page, which comes from
// GameSettings::mLanguageList. The first entry doubles as the fallback picture and must stay a
// usable default.
Flag const kFlags[] = {
    {Ostra::LANGUAGE_ENGLISH_NTSC, "ZKF_UI_lg_english.png"},
    {Ostra::LANGUAGE_FRENCH_NTSC, "ZKF_UI_lg_french.png"},
    {Ostra::LANGUAGE_ITALIAN, "ZKF_UI_lg_italian.png"},
    {Ostra::LANGUAGE_GERMAN, "ZKF_UI_lg_german.png"},
    {Ostra::LANGUAGE_SPANISH_NTSC, "ZKF_UI_lg_spanish.png"},
    {Ostra::LANGUAGE_CASTILIAN_SPANISH, "ZKF_UI_lg_castilian.png"},
    {Ostra::LANGUAGE_JAPANESE, "ZKF_UI_lg_japanese.png"},
    {Ostra::LANGUAGE_KOREAN, "ZKF_UI_lg_korean.png"},
    {Ostra::LANGUAGE_CHINESE_SIMPLIFIED, "ZKF_UI_lg_chinese_simp.png"},
    {Ostra::LANGUAGE_CHINESE_TRADITIONAL, "ZKF_UI_lg_chinese_trad.png"},
    {Ostra::LANGUAGE_RUSSIAN, "ZKF_UI_lg_russian.png"},
    {Ostra::LANGUAGE_DUTCH, "ZKF_UI_lg_dutch.png"},
    {Ostra::LANGUAGE_PORTUGUESE_BRAZILIAN, "ZKF_UI_lg_portuguese.png"},
};

// Sets pixel coordinates with y growing downward, matching _setUpLanguages, where adding to a
// cursor's Y moves the next button down the page.
void setUpProjection()
{
    Tarrow::KSScreen::_setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
}

}  // namespace

char const* const Screen_Languages::kLightingTexture = "/Textures/credits_lighting.webp";

// English is a placeholder until _setUpLanguages meets the current language in the list and
// records it. The button id stays 0 until then, which _handleLanguageButtonTap reads as nothing to
// re-enable.
Screen_Languages::Screen_Languages()
    : Tarrow::KSScreen(Tarrow::ST_LANGUAGES),
      Ostra::MessageReceiver(kGameMessages),
      mSelectedLanguage(Ostra::LANGUAGE_ENGLISH_NTSC),
      mInitialLanguage(Ostra::LANGUAGE_ENGLISH_NTSC),
      mSelectedButton(0),
      mApplying(false),
      mApplyStep(0)
{
    // The callback is empty, so nothing announces the texture's arrival; draw asks isLoaded each
    // frame instead.
    mLightingTexture = Ostra::TextureManager::getManager()->getTexture(
        kLightingTexture, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false);
}

Screen_Languages::~Screen_Languages() = default;

void Screen_Languages::enter()
{
    Ostra::Message pageView(kGameMessages, kAnalyticsMessage);
    pageView.mProperties.setValueForKey("Event", Ostra::Property("page_view"));
    pageView.mProperties.setValueForKey("player_id", Ostra::Property("NULL"));
    pageView.mProperties.setValueForKey("location", Ostra::Property("screen_languages"));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(pageView);
    _buildUI();
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    // Both tests are needed: the menu group can be the current one while nothing is playing, and a
    // track already running must not start over.
    if (sound->getCurrentMusicGroup() != kMenuMusicGroup || !sound->isMusicPlaying()) {
        sound->playMusicFromGroup(kMenuMusicGroup, false);
    }
}

void Screen_Languages::exit() {}

void Screen_Languages::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_Languages::regainedTop() {}

bool Screen_Languages::consumesInput() { return false; }

void Screen_Languages::_buildUI() { _loadLayout("Languages"); }

void Screen_Languages::_finishedLoadingWidgets(void* data)
{
    // Without a loaded layout there are no templates to copy. The page then has no language
    // buttons, but backKeyPressed touches no widget and still works.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    _setUpLanguages();
    Ostra::Widget* widget = mWidgetManager->getWidget(kTiledBackground);
    // The type check is what makes the static_cast below valid; a background of another type
    // simply does not scroll.
    if (widget && widget->getWidgetType() == Ostra::WT_LABEL) {
        static_cast<Ostra::Widget_Label*>(widget)->setTileAnimation(TC::TILE_SPEED);
    }
}

std::string Screen_Languages::_getTextureNameForLanguage(Ostra::Language language)
{
    for (Flag const& flag : kFlags) {
        if (flag.language == language) {
            return flag.texture;
        }
    }
    return kFlags[0].texture;
}

void Screen_Languages::_setUpLanguages()
{
    Ostra::Widget* buttonWidget = mWidgetManager->getWidget(kTemplateButton);
    Ostra::Widget* labelWidget = mWidgetManager->getWidget(kTemplateFlag);
    // Both templates must exist and have the expected type before they are cast. Otherwise the
    // error is logged and the page gets no language buttons.
    if (!buttonWidget || buttonWidget->getWidgetType() != Ostra::WT_PUSH_BUTTON || !labelWidget ||
        labelWidget->getWidgetType() != Ostra::WT_LABEL) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "[Screen_Languages] the layout lacks its templates\n");
        return;
    }
    auto* templateButton = static_cast<Ostra::Widget_PushButton*>(buttonWidget);
    auto* templateLabel = static_cast<Ostra::Widget_Label*>(labelWidget);

    int const count = Tarrow::GameSettings::mLanguageCount;
    // With 13 languages half is 6: indices 0 to 5 fill the left column, 6 to 11 the right one, and
    // 12 goes to the middle. The scheme expects an odd count, because an even one would centre the
    // last button of the right column.
    int const half = count / 2;
    int const last = count - 1;
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const origin = templateButton->getLocalPosition();
    Ostra::Vector2 cursor = origin;
    for (int i = 0; i < count; ++i) {
        Ostra::Language const language = Tarrow::GameSettings::mLanguageList[i];
        Ostra::Widget_PushButton* button = Tarrow::ScreenSettings::copyAndFormatButton(
            templateButton, kFirstLanguageButton + i, 0, Ostra::Vector2(0.0f, 0.0f), "", "", "", false, false);
        Ostra::Widget_Label* flag = Tarrow::ScreenSettings::copyAndFormatLabel(
            templateLabel, kFirstFlag + i, 0, Ostra::Vector2(0.0f, 0.0f), "", _getTextureNameForLanguage(language),
            false, false, false);
        // Neither copy belongs to the widget manager yet, so a pair with one half lacking is
        // released here. Deleting the null half is harmless.
        if (!button || !flag) {
            delete button;
            delete flag;
            continue;
        }

        if (i < half) {
            // The step comes before the placement, so the first button stands a tenth of the
            // screen height below the template and the sixth stands six tenths below it.
            cursor.Y += 0.1f * screen.Y;
        } else if (i == half) {
            // The right column restarts from the template's position, already one step down, so
            // index 6 lines up with index 0 and index 11 with index 5.
            cursor = Ostra::Vector2(origin.X + 0.46f * screen.X, origin.Y + 0.1f * screen.Y);
        } else {
            cursor.Y += 0.1f * screen.Y;
            // The last button keeps the step down, seven tenths below the template for 13
            // languages, and changes only its X.
            if (i == last) {
                cursor.X = 0.5f * screen.X;
            }
        }
        button->setLocalPosition(cursor);
        flag->setLocalPosition(cursor);
        flag->_setTextTopLeft();
        mWidgetManager->addWidget(button, templateButton->getType());
        mWidgetManager->addWidget(flag, templateLabel->getType());
        button->setVisible(true);
        flag->setVisible(true);

        // The button of the running language starts out disabled as the selected one.
        // mInitialLanguage is what the confirm button later compares with to see whether anything
        // changed.
        if (language == Ostra::TextManager::mCurrentLanguage) {
            mSelectedLanguage = language;
            mInitialLanguage = language;
            mSelectedButton = kFirstLanguageButton + i;
            button->setEnabled(false);
        }
    }
    templateButton->setVisible(false);
    templateLabel->setVisible(false);
}

void Screen_Languages::_handleLanguageButtonTap(int widgetId)
{
    // Buttons carry consecutive ids in list order, so with the first at 101 the id 105 gives index
    // 4.
    int const index = widgetId - kFirstLanguageButton;
    if (index < 0 || index >= Tarrow::GameSettings::mLanguageCount) {
        return;
    }
    Ostra::Language const language = Tarrow::GameSettings::mLanguageList[index];
    // Going on with the same language would disable its button and then enable it again as the
    // previous one, which would lose the selection mark.
    if (language == mSelectedLanguage) {
        return;
    }
    if (Ostra::Widget* tapped = mWidgetManager->getWidget(widgetId)) {
        tapped->setEnabled(false);
    }
    if (mSelectedButton != 0) {
        if (Ostra::Widget* previous = mWidgetManager->getWidget(mSelectedButton)) {
            previous->setEnabled(true);
        }
    }
    mSelectedLanguage = language;
    mSelectedButton = widgetId;
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG, "[Screen_Languages] Language Selected:(%s)\n",
                          Ostra::TextManager::languageToString(language).c_str());
}

void Screen_Languages::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kConfirmButton) {
        // A second confirm while the choice is being applied would set the step back to 1 and
        // start the sequence over.
        if (mApplying) {
            return;
        }
        // An unchanged choice leaves at once and spares the font reload.
        if (mSelectedLanguage == mInitialLanguage) {
            backKeyPressed();
            return;
        }
        mApplying = true;
        mApplyStep = 1;
        // Touches stay off from here on; nothing in this class turns the manager back on, since
        // the third step leaves the page.
        mWidgetManager->mEnabled = false;
        mWidgetManager->_clearFingers();
        return;
    }
    if (widgetId >= kFirstLanguageButton && widgetId < kFirstLanguageButton + Tarrow::GameSettings::mLanguageCount) {
        _handleLanguageButtonTap(widgetId);
    }
}

void Screen_Languages::update(float dt, bool)
{
    mWidgetManager->update(dt);
    if (!mApplying) {
        return;
    }
    // One step runs per update, so a frame can be drawn between them: the please-wait widget gets
    // its chance to appear before the font reload holds up the thread. After step 3 the counter
    // stands at 4 and the default case ends the sequence.
    switch (mApplyStep) {
    case 1:
        if (Ostra::Widget* wait = mWidgetManager->getWidget(kPleaseWait)) {
            wait->setVisible(true);
        }
        break;
    case 2:
        // The language is set before the fonts are reloaded and the captions fetched, because both
        // depend on it. The font service is optional and is tested before the call.
        Tarrow::GameSettings::setCurrentLanguage(mSelectedLanguage);
        if (Tarrow::Screen_Settings::services.reloadGameFonts) {
            Tarrow::Screen_Settings::services.reloadGameFonts();
        }
        _retellCaptions();
        break;
    case 3:
        backKeyPressed();
        break;
    default:
        return;
    }
    ++mApplyStep;
}

// The casts give null for a missing widget as well as for one of another type, so a layout without
// one of these captions just skips it.
void Screen_Languages::_retellCaptions()
{
    // The captions were laid out in the language left behind. Drawn in the
    // new language's faces while the page fades out, Chinese, Japanese, Korean
    // or Russian letters showed as "?": they are told again in the new one.
    if (auto* title = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kTitle))) {
        title->setText(Ostra::TextManager::getString("LANGUAGES_TITLE"));
    }
    if (auto* wait = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kPleaseWait))) {
        wait->setText(Ostra::TextManager::getString("PLEASE_WAIT"));
    }
    if (auto* confirm = dynamic_cast<Ostra::Widget_PushButton*>(mWidgetManager->getWidget(kConfirmButton))) {
        confirm->setText(Ostra::TextManager::getString("CONFIRM"));
    }
}

void Screen_Languages::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    Ostra::ScreenManager::popAllScreens();
    // The backdrop is pushed first so that the settings page lies on top of it.
    Ostra::ScreenManager::pushScreen(Tarrow::ST_SETTINGS_BACKGROUND);
    Ostra::ScreenManager::pushScreen(Tarrow::ST_SETTINGS);
    Ostra::ScreenManager::commitScreenChanges(Tarrow::ScreenSettings::kFadeTransition, TC::DEFAULT_TRANSITION_FADE_LENGTH,
                                              Ostra::PropertyList());
}

void Screen_Languages::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    setUpProjection();
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;

    // The page is drawn in three batches because the middle one needs its own blending, and each
    // batch is flushed before the blending changes.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawLayerRange(mSpriteBatch, 0, 0);
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // The result is picture times background plus background times one minus the picture's alpha.
    // An opaque 0.8 over 0.5 darkens to 0.4, while 0.2 with alpha 0 brightens 0.5 to 0.6.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_DST_COLOR, GL_ONE_MINUS_SRC_ALPHA);
    // Without its picture (the file is missing) there is no lighting to lay on.
    if (mLightingTexture.get() && mLightingTexture->isLoaded()) {
        // Five percent larger than the screen and centred, so the picture's border falls outside
        // the visible area.
        mSpriteBatch.drawQuad(mLightingTexture, screen * 0.5f, 0.0f, screen * 1.05f, Ostra::Color::White,
                              Ostra::VCBM_MODULATE);
    }
    mSpriteBatch.flush();

    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    // Goes back to blending for premultiplied colours; otherwise the buttons and flags would be
    // multiplied into the background as well.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mWidgetManager->drawLayerRange(mSpriteBatch, 1, -1);
    mSpriteBatch.flush();
}

}  // namespace Kessel
