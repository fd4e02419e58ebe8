/*
 * Steps through the achievement store one entry at a time and can fire the shown entry's unlock
 * notice. Loading the layout caches the labels, and button presses then move the current id or
 * award it before the labels are refilled. The position is an id that is looked up again in the
 * store on each use, together with a flag for standing on the first entry. Entering and leaving
 * change the shared achievement manager, so the two must stay paired: exit restores the notice
 * length and wipes progress.
 */
#include "game/screens/Screen_AchievementsTest.h"

#include "game/screens/ScreenTypes.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/TextManager.h"

namespace Tarrow {

namespace {

// The type tag is checked before the cast, so a missing id and a widget of another kind both give
// null. The code that fills the labels tests for that null.
Ostra::Widget_Label* labelOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(widget) : nullptr;
}

Ostra::AchievementManager::AchievementMap const& achievementMap()
{
    return Ostra::AchievementManager::getInstancePtr()->getAchievementMap();
}

// Text `key`, wrapped with `font` at the description scale into `target`'s width.
void setDescription(Ostra::Widget_Label* target, Ostra::BitmapFont* font, std::string const& key, float scale)
{
    if (!target) {
        return;
    }
    // The text is wrapped at the same scale that is set on the label below; with two different
    // scales the line breaks would not fit the width. Without a font the text is set unwrapped.
    std::string text = Ostra::TextManager::getString(key);
    if (font) {
        float const width = target->getBaseSize().X * target->getLocalScale().X;
        text = font->wrapString(text, scale, width);
    }
    target->setText(text);
    target->setTextScale(scale);
    target->_setTextTopLeft();
}

}  // namespace

Screen_AchievementsTest::Screen_AchievementsTest()
    : KSScreen(ST_ACHIEVEMENTS_TEST),
      mAtFirst(true),
      mNameLabel(nullptr),
      mImageLabel(nullptr),
      mPreEarnedLabel(nullptr),
      mEarnedLabel(nullptr)
{
    // With an empty store mCurrent stays empty, and _updateUIForCurrentAchievement picks the first
    // entry once there is one.
    Ostra::AchievementManager::AchievementMap const& map = achievementMap();
    if (!map.empty()) {
        mCurrent = map.begin()->first;
    }
}

Screen_AchievementsTest::~Screen_AchievementsTest() = default;

void Screen_AchievementsTest::enter()
{
    _buildUI();
    Ostra::AchievementManager::getInstancePtr()->setNoticeDuration(kTestNoticeSeconds);
}

void Screen_AchievementsTest::exit()
{
    Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
    achievements->resetAchievementProgress();
    achievements->setNoticeDuration(kNormalNoticeSeconds);
}

void Screen_AchievementsTest::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_AchievementsTest::_buildUI() { _loadLayout("AchievementTest"); }

void Screen_AchievementsTest::_finishedLoadingWidgets(void* data)
{
    // The labels are looked up only after the layout has loaded; until then the pointers stay
    // null.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    mNameLabel = labelOf(mWidgetManager, kNameLabel);
    mImageLabel = labelOf(mWidgetManager, kImageLabel);
    mPreEarnedLabel = labelOf(mWidgetManager, kPreEarnedLabel);
    mEarnedLabel = labelOf(mWidgetManager, kEarnedLabel);
    _updateUIForCurrentAchievement();
}

void Screen_AchievementsTest::update(float dt, bool) { mWidgetManager->update(dt); }

void Screen_AchievementsTest::draw(int layer)
{
    // Layer 0 draws nothing; the whole page is drawn on the other layers.
    if (layer == 0) {
        return;
    }
    // Top is 0 and bottom is the screen height, so y grows downwards in screen units.
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    // GL_ONE as the source factor expects colours already multiplied by their alpha.
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    mWidgetManager->drawAll(mSpriteBatch);
    mSpriteBatch.flush();
}

void Screen_AchievementsTest::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    // Set before the pop, so a second press while the page is closing does not pop another screen.
    mIsLeaving = true;
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

// Moves mCurrent one entry on or back, with wrapping. With ids A, B, C, forward from C reaches the
// end and gives A, and back from A starts at the end and gives C. If B is shown but has left the
// store, lower_bound lands on C: forward shows C and back shows A.
void Screen_AchievementsTest::_step(bool forward)
{
    Ostra::AchievementManager::AchievementMap const& map = achievementMap();
    if (map.empty()) {
        mCurrent.clear();
        mAtFirst = true;
        return;
    }
    // Where the shown id stands now (or would stand, when it left the store).
    auto at = map.lower_bound(mCurrent);
    bool const found = at != map.end() && at->first == mCurrent;
    if (forward) {
        // When the id is gone, the iterator already stands on its successor, so a further step
        // would skip an entry.
        if (found) {
            ++at;
        }
        if (at == map.end()) {
            at = map.begin();
        }
    } else {
        // Moving to the end first keeps the decrement below valid, since begin() must not be
        // decremented. The map is known not to be empty here.
        if (mAtFirst || at == map.begin()) {
            at = map.end();
        }
        --at;
    }
    mCurrent = at->first;
    mAtFirst = at == map.begin();
}

void Screen_AchievementsTest::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    switch (widgetId) {
    case kNext:
        _step(true);
        break;
    case kPrevious:
        _step(false);
        break;
    case kBack:
        backKeyPressed();
        return;
    case kAward: {
        Ostra::AchievementManager* achievements = Ostra::AchievementManager::getInstancePtr();
        if (!mCurrent.empty()) {
            achievements->reportAchievement(mCurrent, 100.0f, true);
        }
        // Runs after the report, so the award does not stay and the next press can report the same
        // id again.
        achievements->resetAchievementProgress();
        break;
    }
    default:
        return;
    }
    _updateUIForCurrentAchievement();
}

void Screen_AchievementsTest::_updateUIForCurrentAchievement()
{
    Ostra::AchievementManager::AchievementMap const& map = achievementMap();
    // Covers a store that was empty at construction, or at the last step, and has been filled
    // since.
    if (mCurrent.empty() && !map.empty()) {
        mCurrent = map.begin()->first;
        mAtFirst = true;
    }
    Ostra::Achievement const* achievement =
        mCurrent.empty() ? nullptr : Ostra::AchievementManager::getInstancePtr()->getAchievement(mCurrent);
    // The id may have left the store; the labels then keep what they last showed.
    if (!achievement) {
        return;
    }
    if (mNameLabel) {
        mNameLabel->setText(Ostra::TextManager::getString(achievement->id));
    }
    if (mImageLabel) {
        mImageLabel->setBGTexture(Ostra::TextureManager::getManager()->getTexture(
            achievement->image, Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_USE_TAGS, false));
    }
    // Both descriptions are wrapped with the font of the first label, so without that label the
    // second text goes in unwrapped.
    Ostra::BitmapFont* font = mPreEarnedLabel ? mPreEarnedLabel->getFont() : nullptr;
    setDescription(mPreEarnedLabel, font, achievement->preEarnedDescription, kDescriptionScale);
    setDescription(mEarnedLabel, font, achievement->earnedDescription, kDescriptionScale);
}

}  // namespace Tarrow
