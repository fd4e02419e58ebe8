/*
 * Opens a pressed button into a framed page and closes it again, in two cooperating roles. The
 * transition page lays a copy of the button over the original, slides it to its layout column,
 * splits the frame apart and pushes the next screen; a content page fades its own widgets and
 * draws the frame's widgets along with them. One fade clock drives both: _readyTransition() starts
 * it, update() advances it through _stepFade(), and backKeyPressed() runs it in reverse. Widgets
 * of other screens are held as bare pointers, so _onStack() must confirm their screen before they
 * are used.
 */
#include "game/screens/Screen_ScrollGroup.h"

#include "game/screens/ScreenSettings.h"
#include "game/screens/Screen_Game.h"
#include "game/screens/Screen_LevelResults.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_ScrollableGroup.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kBannerHeightQuestion = 106;
int const kBannerHeightAnswer = 107;

// The phases of the fade, over the fade position u (0.5 .. 0).
float const kSlideStart = 0.375f;
// On the way in u falls from 0.5: the slide lasts until 0.375, the split until 0.125 and the
// colours until 0. The way out passes the same stretches in the opposite order.
float const kSplitStart = 0.125f;

float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

// Eases a phase value: 0 at 0, 1 at 1, flat at both ends.
float ease(float x) { return static_cast<float>((1.0 - std::cos(M_PI * double(x))) * 0.5); }

// Local positions are widget centres and Y grows downwards. A widget at Y 300 with base height 50
// and scale 2 has a half height of 50 and reaches from 250 to 350.
float halfHeight(Ostra::Widget* w) { return w->getLocalScale().Y * w->getBaseSize().Y * 0.5f; }
float halfWidth(Ostra::Widget* w) { return w->getLocalScale().X * w->getBaseSize().X * 0.5f; }
float topEdge(Ostra::Widget* w) { return w->getLocalPosition().Y - halfHeight(w); }
float bottomEdge(Ostra::Widget* w) { return w->getLocalPosition().Y + halfHeight(w); }
float leftEdge(Ostra::Widget* w) { return w->getLocalPosition().X - halfWidth(w); }
float rightEdge(Ostra::Widget* w) { return w->getLocalPosition().X + halfWidth(w); }

// Accepts null, so the result of a lookup can be passed straight in. Both the type tag and the
// class must fit, otherwise the result is null.
Ostra::Widget_Label* asLabel(Ostra::Widget* w)
{
    return w && w->getWidgetType() == Ostra::WT_LABEL ? dynamic_cast<Ostra::Widget_Label*>(w) : nullptr;
}

Ostra::Widget_PushButton* asButton(Ostra::Widget* w)
{
    return w && w->getWidgetType() == Ostra::WT_PUSH_BUTTON ? dynamic_cast<Ostra::Widget_PushButton*>(w) : nullptr;
}

void logMissing(unsigned screen, int id)
{
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "[Screen_ScrollGroup] screen %u: layout has no widget %d\n",
                          screen, id);
}

}  // namespace

Screen_ScrollGroup::ButtonInfo::ButtonInfo(int index_, bool unlocked_, bool isNew_, std::string const& header_,
                                           std::string const& body_, std::string const& image_,
                                           std::string const& levelFile_)
    : index(index_), unlocked(unlocked_), isNew(isNew_), header(header_), body(body_), image(image_),
      levelFile(levelFile_)
{
}

// The screen number fixes the role for the object's lifetime. mTabCount starts at -1, which makes
// _updateTabs() return without touching a widget.
Screen_ScrollGroup::Screen_ScrollGroup(int screenType)
    : KSScreen(static_cast<unsigned>(screenType)),
      Ostra::MessageReceiver(kGameMessages),
      mCurrentTab(0),
      mTabCount(-1),
      mFadeTimer(0.0f),
      mFadeTargetColor(0, 0, 0, 255),
      mFadingOut(false),
      mIsTransitionPage(screenType == ST_SCROLL_GROUP),
      mNextScreen(0),
      mBackgroundColor(Ostra::Color::White),
      mPressedWidget(nullptr),
      mTileSpeed(0.0f, 0.0f),
      mArrowColor(Ostra::Color::White),
      mTimeOnScreen(0.0f),
      mAdBandHeight(0),
      mPressedScreen(nullptr),
      mPressedWidgetId(0),
      mBorrowedFrom(nullptr),
      mPopQueued(false)
{
}

Screen_ScrollGroup::~Screen_ScrollGroup() = default;

// --- properties, entering and leaving ---------------------------------------

void Screen_ScrollGroup::loadPropertyList(Ostra::PropertyList const& list)
{
    if (list.keyExists("NextScreen")) {
        mNextScreen = list.intForKey("NextScreen");
    }
    if (list.keyExists("BackgroundColor")) {
        mBackgroundColor = list["BackgroundColor"].asColor();
    }
    if (list.keyExists("CurrentScreen") && list.keyExists("WidgetPressed")) {
        mPressedWidgetId = list.intForKey("WidgetPressed");
        // Screen and id are kept beside the pointer because pressedWidget() needs them later to
        // tell whether the pointer still holds.
        mPressedScreen = Ostra::ScreenManager::getScreenWithName(static_cast<unsigned>(list.intForKey("CurrentScreen")));
        mPressedWidget = mPressedScreen && mPressedScreen->mWidgetManager
                             ? mPressedScreen->mWidgetManager->getWidget(mPressedWidgetId)
                             : nullptr;
        if (!mPressedWidget) {
            // Keeps the pair consistent: after this, screen and widget are either both set or both
            // null.
            mPressedScreen = nullptr;
        }
    }
    if (list.keyExists("BonusLevelType")) {
        mCurrentTab = list.intForKey("BonusLevelType");
    }
}

void Screen_ScrollGroup::enter()
{
    requestJiggleCurve();

    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The split starts from the middle of the screen by default. _setupTransitionFrame()
    // overwrites both origins when there is a pressed button, so they must be set here before the
    // layout is loaded.
    mTopOrigin = mBottomOrigin = Ostra::Vector2(0.5f * screen.X, 0.5f * screen.Y);
    mTopTarget = Ostra::Vector2(0.5f * screen.X, 0.0075f * screen.Y);
    mBottomTarget = Ostra::Vector2(0.5f * screen.X, 0.975f * screen.Y);
    mButtonTarget = Ostra::Vector2(0.5f * screen.X, 0.96f * screen.Y);

    // The shell answers during the send; only the transition page takes it.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kBannerHeightQuestion));
    // messageRx() has stored the height by now. On a screen 1000 high with a band of 90, the
    // bottom target moves from 975 to 885 and the button target from 960 to 870.
    mBottomTarget.Y -= static_cast<float>(mAdBandHeight);
    mButtonTarget.Y -= static_cast<float>(mAdBandHeight);

    mTimeOnScreen = 0.0f;
    mFadeTargetColor = Ostra::Color(0, 0, 0, 0);

    if (mIsTransitionPage) {
        _buildUI();
        return;
    }
    Ostra::GameScreen* frame = Ostra::ScreenManager::getScreenWithName(ST_SCROLL_GROUP);
    if (frame && frame != this && frame->mWidgetManager) {
        // The borrowed widgets still belong to the frame's manager: this page draws them and must
        // not delete them. Without a frame on the stack the list stays empty and draw() shows just
        // the page's own widgets.
        mBorrowedFrom = frame;
        for (int id = 0; id <= kLastBorrowed; ++id) {
            if (id == kPanel) {
                continue;
            }
            if (Ostra::Widget* widget = frame->mWidgetManager->getWidget(id)) {
                mBorrowedWidgets.push_back(widget);
            }
        }
    }
}

void Screen_ScrollGroup::exit()
{
    if (Ostra::Widget* pressed = pressedWidget()) {
        // Gives the calling screen its button back, which _setupTransitionFrame() had hidden.
        pressed->setVisible(true);
    }
    if (Ostra::Widget* panel = mWidgetManager->getWidget(kPanel)) {
        // Index access adds an entry if the panel was not enrolled before. Start and end are
        // equal, so the panel has no slide of its own.
        TransitionInfo& info = mTransitionInfo[panel];
        info.kind = 2;
        info.startPos = info.endPos = panel->getLocalPosition();
    }
}

void Screen_ScrollGroup::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    mIsLeaving = true;
    // A content page also takes the transition length here, although its way in may start from
    // kContentFadeSeconds. The frame is told in the same call, so both clocks run in step and the
    // content is popped about when the frame begins to close.
    mFadeTimer = kTransitionFadeSeconds;
    mFadingOut = true;
    if (!mIsTransitionPage) {
        Ostra::GameScreen* frame = Ostra::ScreenManager::getScreenWithName(ST_SCROLL_GROUP);
        if (auto* page = dynamic_cast<Screen_ScrollGroup*>(frame)) {
            if (page != this) {
                page->backKeyPressed();
            }
        }
    }
}

bool Screen_ScrollGroup::messageRx(Ostra::Message const& message)
{
    if (message.mID != kBannerHeightAnswer) {
        return false;
    }
    if (message.mProperties.keyExists("height")) {
        // An answer without a height keeps the last known one and is consumed all the same.
        mAdBandHeight = message.mProperties.intForKey("height");
    }
    return true;
}

Ostra::Widget* Screen_ScrollGroup::pressedWidget() const
{
    // _onStack() compares addresses without following the pointer, so it has to come before the
    // first use of mPressedScreen.
    if (!mPressedWidget || !_onStack(mPressedScreen) || !mPressedScreen->mWidgetManager) {
        return nullptr;
    }
    // The calling screen may have rebuilt its widgets meanwhile.
    Ostra::Widget* current = mPressedScreen->mWidgetManager->getWidget(mPressedWidgetId);
    // The stored pointer is compared, not followed. If the id now names a rebuilt widget, the old
    // one is treated as gone.
    return current == mPressedWidget ? current : nullptr;
}

bool Screen_ScrollGroup::_onStack(Ostra::GameScreen const* screen)
{
    if (!screen) {
        return false;
    }
    for (Ostra::GameScreen* each : Ostra::ScreenManager::mScreenStack) {
        if (each == screen) {
            return true;
        }
    }
    return false;
}

// --- layout -----------------------------------------------------------------

void Screen_ScrollGroup::_buildUI() { _loadLayout("ScrollGroup_Transition"); }

void Screen_ScrollGroup::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Vector2 spacing(0.0f, 0.0f);
    // The frame has no tabs or rows, so the count is a dummy and the spacing is not read
    // afterwards.
    _setupWidgets(-1, spacing);
    _readyTransition();
    if (Ostra::Widget_Label* panel = _label(kPanel)) {
        // Applied last, since _readyTransition() clears label colours in the id range it covers
        // and would undo an earlier call.
        panel->setBGColor(mBackgroundColor);
    }
}

Ostra::Widget_Label* Screen_ScrollGroup::_label(int id) const { return asLabel(mWidgetManager->getWidget(id)); }

Ostra::Widget_PushButton* Screen_ScrollGroup::_button(int id) const
{
    return asButton(mWidgetManager->getWidget(id));
}

Ostra::Widget_Group* Screen_ScrollGroup::_group(int id) const
{
    // As with _label() and _button(), a missing widget and one of the wrong type both give null,
    // so callers need a single test.
    Ostra::Widget* w = mWidgetManager->getWidget(id);
    return w && w->getWidgetType() == Ostra::WT_GROUP ? dynamic_cast<Ostra::Widget_Group*>(w) : nullptr;
}

void Screen_ScrollGroup::_setupWidgets(int tabCount, Ostra::Vector2& rowSpacing)
{
    if (mIsTransitionPage) {
        _setupTransitionFrame();
    } else {
        _setupContentPage(tabCount, rowSpacing);
    }
}

void Screen_ScrollGroup::_setupTransitionFrame()
{
    // startPos records the widget's place in the layout. endPos starts out equal to it, so there
    // is no slide unless a pressed button changes endPos further down.
    auto enroll = [this](int id, int kind) {
        if (Ostra::Widget* w = mWidgetManager->getWidget(id)) {
            TransitionInfo info;
            info.kind = kind;
            info.startPos = info.endPos = w->getLocalPosition();
            mTransitionInfo[w] = info;
        }
    };
    // The kinds decide the movement in _moveFrame(): 1 travels to the bottom targets, 0 to the top
    // target, and 2 is the panel stretched between them.
    for (int id = kButtonCopy; id <= kBottomGroupLast; ++id) {
        enroll(id, 1);
    }
    for (int id = kButtonCap; id <= kTopGroupLast; ++id) {
        enroll(id, 0);
    }
    enroll(kPanel, 2);

    Ostra::Widget* pressed = pressedWidget();
    Ostra::Widget_Label* copy = _label(kButtonCopy);
    Ostra::Widget_Label* cap = _label(kButtonCap);
    // Opened without a button, the frame stays in its layout column and splits from the origins
    // that enter() set.
    if (!pressed) {
        return;
    }
    if (!copy || !cap) {
        logMissing(mName, copy ? kButtonCap : kButtonCopy);
        return;
    }
    // Hidden only once copy and cap are known to exist; otherwise the button would vanish with
    // nothing in its place.
    pressed->setVisible(false);

    Ostra::Vector2 const size = pressed->getBaseSize();
    copy->setBaseSize(size);
    Ostra::Vector2 const capBase = cap->getBaseSize();
    // Scales the cap with the button's width and keeps the upper half. A cap of 200 by 80 on a
    // button 100 wide gets 80 * 100 / 200 * 0.5 = 20. A cap without width cannot be scaled and
    // just gets half its height.
    float const capHeight = capBase.X != 0.0f ? capBase.Y * size.X / capBase.X * 0.5f : capBase.Y * 0.5f;
    cap->setBaseSize(Ostra::Vector2(size.X, capHeight));
    // Lines up the top edges of cap and copy. It relies on the size set just before: halfHeight()
    // of the old size would put the cap too low or too high.
    cap->setLocalPosition(Ostra::Vector2(copy->getLocalPosition().X, topEdge(copy) + halfHeight(cap)));
    cap->_setTextTopLeft();

    if (Ostra::Widget_PushButton* look = asButton(pressed)) {
        copy->setBGTexture(look->getNormalTexture());
        copy->setText(look->getText());
        // The font name is preferred; the font object serves when the name is empty.
        if (!look->getFontName().empty()) {
            copy->setFont(look->getFontName());
        } else {
            copy->setFontPtr(look->getFont());
        }
        copy->setTextColor(look->getTextColor());
        copy->setTextScale(look->getTextScale());
        copy->_setTextTopLeft();
    }

    Ostra::Vector2 const at = pressed->getWorldPosition();
    // Distance from the copy's layout height to the button's place on the screen. A copy at Y 300
    // and a button at Y 500 give 200, so both origins get Y 500.
    float const dy = at.Y - copy->getLocalPosition().Y;
    mBottomOrigin = mTopOrigin = Ostra::Vector2(copy->getLocalPosition().X, copy->getLocalPosition().Y + dy);
    for (auto& entry : mTransitionInfo) {
        // Shifts the frame by dy and centres it on the button's X. A widget with layout X 160
        // under a button at X 240 moves 80 to the right, and the slide later takes those 80 back.
        // dy is not added to startPos or endPos, because just their difference is used.
        entry.first->applyPositionOffset(Ostra::Vector2(0.0f, dy));
        entry.second.endPos.X = at.X;
        entry.first->applyPositionOffset(entry.second.endPos - entry.second.startPos);
    }
}

void Screen_ScrollGroup::_setupContentPage(int tabCount, Ostra::Vector2& rowSpacing)
{
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Widget* viewport = mWidgetManager->getWidget(kViewport);
    if (!viewport) {
        // Nothing below can be placed without the viewport. rowSpacing then keeps the value the
        // caller gave it.
        logMissing(mName, kViewport);
        return;
    }
    float const vHeight = viewport->getLocalScale().Y * viewport->getBaseSize().Y;

    // The frame round the viewport.
    Ostra::Widget* barTop = mWidgetManager->getWidget(kBarTop);
    Ostra::Widget* barLeft = mWidgetManager->getWidget(kBarLeft);
    Ostra::Widget* barBottom = mWidgetManager->getWidget(kBarBottom);
    Ostra::Widget* barRight = mWidgetManager->getWidget(kBarRight);
    // Read before the bars are resized; the left bar's width becomes the thickness of all four
    // bars. Without a left bar the others get a thickness of 0.
    float const thickness = barLeft ? barLeft->getBaseSize().X : 0.0f;
    Ostra::Vector2 const vBase = viewport->getBaseSize();
    for (Ostra::Widget* bar : {barLeft, barRight}) {
        if (bar) {
            bar->setBaseSize(Ostra::Vector2(thickness, vBase.Y));
        }
    }
    for (Ostra::Widget* bar : {barTop, barBottom}) {
        if (bar) {
            bar->setBaseSize(Ostra::Vector2(vBase.X, thickness));
        }
    }

    // Shades just inside the top and bottom bars; the bottom one upside down.
    if (Ostra::Widget* shade = mWidgetManager->getWidget(kShadeBottom)) {
        if (barBottom) {
            Ostra::Vector2 const at = barBottom->getWorldPosition();
            // Puts the shade's lower edge on the bar's upper edge. With the bar at Y 800 and 10
            // high and a shade 40 high, the centre is 800 - 25 = 775 and the edges meet at 795.
            shade->setLocalPosition(
                Ostra::Vector2(at.X, at.Y - (halfHeight(shade) * 2.0f + halfHeight(barBottom) * 2.0f) / 2.0f));
        }
    }
    if (Ostra::Widget* shade = mWidgetManager->getWidget(kShadeTop)) {
        if (barTop) {
            Ostra::Vector2 const at = barTop->getWorldPosition();
            float const h220 = halfHeight(shade) * 2.0f;
            float const h210 = halfHeight(barTop) * 2.0f;
            // Under a visible bar the shade starts at the bar's lower edge; with a hidden bar it
            // takes the bar's place as well. For a bar at Y 100, 10 high, and a shade 40 high, the
            // centre is 125 or 115, so the shade starts at 105 or at 95.
            float const y = barTop->isVisible() ? at.Y + (h220 + h210) / 2.0f : at.Y + (h220 - h210) / 2.0f;
            shade->setLocalPosition(Ostra::Vector2(at.X, y));
        }
    }
    if (Ostra::Widget* shade = mWidgetManager->getWidget(kShadeBottom)) {
        Ostra::Vector2 const base = shade->getBaseSize();
        // The negative height turns the picture over. This must follow the placement above,
        // because halfHeight() turns negative with it and would put the shade on the wrong side of
        // the bar.
        shade->setBaseSize(Ostra::Vector2(base.X, -base.Y));
    }

    // The tab template stands on the viewport's top left corner; its marker follows.
    if (Ostra::Widget* tab = mWidgetManager->getWidget(kTabTemplate)) {
        Ostra::Vector2 const before = tab->getLocalPosition();
        // The factor 0.475 instead of 0.5 lets the tab dip slightly into the viewport. A tab 100
        // high has its centre 47.5 above the viewport's top edge and its lower edge 2.5 below it.
        tab->setLocalPosition(Ostra::Vector2(leftEdge(viewport) + halfWidth(tab),
                                             topEdge(viewport) - 0.475f * halfHeight(tab) * 2.0f));
        if (Ostra::Widget* marker = mWidgetManager->getWidget(kTabMarkerTemplate)) {
            marker->applyPositionOffset(tab->getLocalPosition() - before);
        }
    }

    if (Ostra::Widget_Label* source = _label(kArrowColorSource)) {
        mArrowColor = source->getBGColor();
    }

    // The background bands: above, beside and below the viewport.
    Ostra::Widget_Label* bandTop = _label(kBandTop);
    Ostra::Widget_Label* bandMiddle = _label(kBandMiddle);
    Ostra::Widget_Label* bandBottom = _label(kBandBottom);
    if (bandTop && bandMiddle && bandBottom) {
        // The bands fill the screen height without a gap. On a screen 1000 high with the viewport
        // from 200 to 850, the heights are 200, 650 and 150 and the centres 100, 525 and 925.
        float const top = topEdge(viewport);
        float const below = screen.Y - bottomEdge(viewport);
        float const width = halfWidth(bandTop) * 2.0f;
        float const x = bandTop->getLocalPosition().X;
        bandTop->setBaseSize(Ostra::Vector2(width, top));
        bandTop->setLocalPosition(Ostra::Vector2(x, top / 2.0f));
        bandMiddle->setBaseSize(Ostra::Vector2(width, vHeight));
        bandMiddle->setLocalPosition(
            Ostra::Vector2(x, bandTop->getLocalPosition().Y + (halfHeight(bandTop) * 2.0f + vHeight) / 2.0f));
        bandBottom->setBaseSize(Ostra::Vector2(width, below));
        bandBottom->setLocalPosition(Ostra::Vector2(x, screen.Y - below / 2.0f));
        if (Ostra::Widget* overlay = mWidgetManager->getWidget(kOverlayTop)) {
            overlay->setLocalPosition(bandTop->getLocalPosition());
            overlay->setBaseSize(bandTop->getBaseSize());
        }
        if (Ostra::Widget* overlay = mWidgetManager->getWidget(kOverlayBottom)) {
            overlay->setLocalPosition(bandBottom->getLocalPosition());
            overlay->setBaseSize(bandBottom->getBaseSize());
        }
        // One tiled picture runs through the three bands.
        if (bandTop->getBGTexture().get() && bandMiddle->getBGTexture().get() && bandBottom->getBGTexture().get()) {
            for (Ostra::Widget_Label* band : {bandTop, bandMiddle, bandBottom}) {
                band->setTile(Ostra::Vector2(1.5f, 0.0f), 1.0f);
            }
            bandTop->setTileOffset(Ostra::Vector2(0.0f, 0.0f));
            float const topTile = bandTop->getTileOffsetBySize().Y;
            // Each lower band starts in the picture where the one above stops, so the bottom
            // band's offset is the sum of both. The sizes must be final before the offsets by size
            // are read.
            bandMiddle->setTileOffset(Ostra::Vector2(0.0f, topTile));
            float const middleTile = bandMiddle->getTileOffsetBySize().Y;
            bandBottom->setTileOffset(Ostra::Vector2(0.0f, topTile + middleTile));
        }
        for (Ostra::Widget_Label* band : {bandTop, bandMiddle, bandBottom}) {
            // The same speed on the three bands keeps the joined picture together while it moves.
            band->setTileAnimation(mTileSpeed);
        }
    }

    // One group, tab, marker and pair of arrows per tab.
    Ostra::Widget_Group* groupTemplate = _group(kGroupTemplate);
    Ostra::Widget_PushButton* tabTemplate = _button(kTabTemplate);
    Ostra::Widget_Label* markerTemplate = _label(kTabMarkerTemplate);
    Ostra::Widget_Label* upTemplate = _label(kUpArrowTemplate);
    Ostra::Widget_Label* downTemplate = _label(kDownArrowTemplate);
    Ostra::Vector2 const tabStep(tabTemplate ? tabTemplate->getBaseSize().X : 0.0f, 0.0f);
    // Widgets of tab i get the base id plus i. _updateTabs(), _updateArrows() and
    // _finalizeWidgets() find them again by that sum, so the bases must stay the same in those
    // methods.
    for (int i = 0; i < tabCount; ++i) {
        if (groupTemplate && !groupTemplate->getFirstChild()) {
            auto* group = new Ostra::Widget_Group(*groupTemplate);
            group->setName(Ostra::StringHelper::intToStr(kFirstGroup + i));
            mWidgetManager->addWidget(group, 0);
        }
        // A tab beyond the end of the name list gets an empty title.
        std::string const title = i < static_cast<int>(mTabNames.size()) ? mTabNames[i] : std::string();
        if (Ostra::Widget_PushButton* tab =
                ScreenSettings::copyAndFormatButton(tabTemplate, kFirstTab + i, i, tabStep, title, "", "", false, true)) {
            tab->setLayer(tabTemplate->getLayer());
            mWidgetManager->addWidget(tab, 0);
        }
        if (Ostra::Widget_Label* marker = ScreenSettings::copyAndFormatLabel(markerTemplate, kFirstTabMarker + i, i,
                                                                             tabStep, "", "", false, false, true)) {
            marker->setVisible(false);
            marker->setLayer(markerTemplate->getLayer());
            mWidgetManager->addWidget(marker, 1);
        }
        Ostra::Vector2 const still(0.0f, 0.0f);
        // Unlike the tabs, the arrows are copied with index 0 and a zero step, so the pairs share
        // the template's place. _updateArrows() works on the pair of the current tab.
        if (Ostra::Widget_Label* up =
                ScreenSettings::copyAndFormatLabel(upTemplate, kFirstUpArrow + i, 0, still, "", "", false, false, true)) {
            up->setLayer(upTemplate->getLayer());
            mWidgetManager->addWidget(up, 1);
        }
        if (Ostra::Widget_Label* down = ScreenSettings::copyAndFormatLabel(downTemplate, kFirstDownArrow + i, 0, still,
                                                                           "", "", false, false, true)) {
            down->setLayer(downTemplate->getLayer());
            mWidgetManager->addWidget(down, 1);
        }
    }

    Ostra::Widget* rowTop = mWidgetManager->getWidget(kRowTopTemplate);
    Ostra::Widget* rowBottom = mWidgetManager->getWidget(kRowBottomTemplate);
    if (rowTop && rowBottom) {
        // One row's height plus a tenth as a gap. With the row's edges at 100 and 300 the spacing
        // is 220.
        rowSpacing = Ostra::Vector2(0.0f, 1.1f * (bottomEdge(rowBottom) - topEdge(rowTop)));
    }
}

// Call it after _setupWidgets(), whose groups it looks up. itemTabs gives the tab of each item and
// is taken by value, because the loop removes entries as it places them; what is left at the end
// found no group.
void Screen_ScrollGroup::_finalizeWidgets(int tabCount, std::map<Ostra::Widget*, int> itemTabs)
{
    // The templates have to last until the copies are made, so they are hidden here and not during
    // the setup.
    static int const templates[] = {kGroupTemplate, kTabMarkerTemplate, kTabTemplate, 1000, 1500, 2000, 3000,
                                    4000, 5000, 6000, kUpArrowTemplate, kDownArrowTemplate};
    for (int id : templates) {
        if (Ostra::Widget_Group* group = _group(id)) {
            group->setVisible(false);
        } else if (Ostra::Widget* w = mWidgetManager->getWidget(id)) {
            w->setVisible(false);
        }
    }

    Ostra::Widget* viewport = mWidgetManager->getWidget(kViewport);
    float const vHeight = viewport ? viewport->getLocalScale().Y * viewport->getBaseSize().Y : 0.0f;
    for (int i = 0; i < tabCount && viewport; ++i) {
        Ostra::Widget_Group* group = _group(kFirstGroup + i);
        if (!group) {
            continue;
        }
        // top starts at a large value for the first item to lower. bottom starts at the viewport's
        // height, so a short list still reaches down that far.
        float top = 10000.0f;
        float bottom = vHeight;
        for (auto const& item : itemTabs) {
            // The outside-fade item does not stretch the list's extent, but it joins the group
            // below like the other items.
            if (item.second != i || item.first->getWidgetNameAsInt() == kOutsideFade) {
                continue;
            }
            top = std::min(top, topEdge(item.first));
            bottom = std::max(bottom, bottomEdge(item.first));
        }
        group->setLocalPosition(Ostra::Vector2(viewport->getLocalPosition().X, (top + bottom) / 2.0f));
        // A list that overflows gets a tenth more height. With a viewport height of 600, items
        // from 50 to 1050 give a centre of 550 and a height of 1100; items from 50 to 400 keep
        // bottom at 600 and give a centre of 325 and a height of 550.
        float const grow = bottom > vHeight ? 1.1f : 1.0f;
        group->setBaseSize(Ostra::Vector2(halfWidth(viewport) * 2.0f, (bottom - top) * grow));
        for (auto it = itemTabs.begin(); it != itemTabs.end();) {
            if (it->second == i) {
                group->addWidget(it->first);
                mWidgetManager->addWidget(it->first, 2);
                // erase() returns the entry after the removed one, which keeps the iteration valid
                // while the map shrinks.
                it = itemTabs.erase(it);
            } else {
                ++it;
            }
        }
        auto* scroller = new Ostra::Widget_ScrollableGroup(kFirstScroller + i, viewport->getLocalPosition(),
                                                           Ostra::Vector2(Ostra::ScreenCoord::sScreenSize.X, vHeight));
        scroller->setGroup(group);
        scroller->setDirectionMask(Ostra::Vector2(0.0f, 1.0f));
        scroller->snapTo(Ostra::Vector2(0.0f, -1.0f));
        mWidgetManager->addWidget(scroller, 0);
        if (bottom <= vHeight) {
            // A list that fits in the viewport has nothing to scroll to, so both directions are
            // locked after the snap to its start.
            scroller->setDirectionMask(Ostra::Vector2(0.0f, 0.0f));
        }
    }
    // Items of a tab without a group still belong to the page: the manager
    // keeps them (hidden) so they are not lost.
    for (auto const& item : itemTabs) {
        item.first->setVisible(false);
        mWidgetManager->addWidget(item.first, 2);
    }

    // One common text scale for the tabs, so a long title does not leave neighbours with letters
    // of different size.
    ScreenSettings::setTextToSmallestScale(mWidgetManager, kFirstTab, kLastTab, -1);
    ScreenSettings::setTextToSmallestScale(mWidgetManager, 1001, 1499, -1);
}

// Call it once, after the widgets are set up. It saves the present colours as the goal of the fade
// and then clears them, so a second call would save the cleared ones and the widgets would stay
// invisible.
void Screen_ScrollGroup::_readyTransition()
{
    mFadeTimer = mIsTransitionPage ? kTransitionFadeSeconds : kContentFadeSeconds;
    Ostra::Color const clear(0, 0, 0, 0);
    Ostra::Color const black(0, 0, 0, 255);
    std::vector<Ostra::Widget*> widgets;
    // Walks the root's direct children only; widgets deeper in the tree are not visited here.
    for (Ostra::PCSNode* node = mWidgetManager->getSceneGraph().getRoot()->getFirstChild(); node;
         node = node->getNextSibling()) {
        auto* widget = dynamic_cast<Ostra::Widget*>(node);
        int const id = widget ? widget->getWidgetNameAsInt() : 0;
        if (widget && id >= 100 && id <= mWidgetManager->mHighestWidgetId) {
            widgets.push_back(widget);
        }
    }
    for (Ostra::Widget* widget : widgets) {
        if (Ostra::Widget_PushButton* button = asButton(widget)) {
            mFadeColors[widget] = std::make_pair(button->getColor(), button->getTextColor());
            button->setColor(clear);
            button->setTextColor(clear);
        } else if (Ostra::Widget_Label* label = asLabel(widget)) {
            mFadeColors[widget] = std::make_pair(label->getBGColor(), label->getTextColor());
            label->setBGColor(clear);
            label->setTextColor(clear);
        } else {
            // Other widget types get a filler pair, which _applyFadeColors() does not use.
            mFadeColors[widget] = std::make_pair(black, black);
        }
    }
}

void Screen_ScrollGroup::_updateTabs()
{
    if (mTabCount == -1) {
        return;
    }
    Ostra::Widget_PushButton* selected = _button(kSelectedTabLook);
    Ostra::Widget_PushButton* other = _button(kOtherTabLook);
    for (int i = 0; i < mTabCount; ++i) {
        bool const current = i == mCurrentTab;
        Ostra::Widget_PushButton* look = current ? selected : other;
        if (Ostra::Widget_PushButton* tab = _button(kFirstTab + i)) {
            // Without a look widget in the layout the tab keeps its present appearance; the
            // visibility below is still updated.
            if (look) {
                tab->setNormalTexture(look->getNormalTexture());
                tab->_applyTile();
                tab->setTextColor(look->getTextColor());
                tab->setTextHilightColor(look->getTextHilightColor());
            }
        }
        if (Ostra::Widget_Group* group = _group(kFirstGroup + i)) {
            group->setVisible(current);
        }
        if (Ostra::Widget* scroller = mWidgetManager->getWidget(kFirstScroller + i)) {
            // The scrollers lie over the same viewport, so the ones of the other tabs are switched
            // off.
            scroller->setEnabled(current);
        }
        for (int arrow : {kFirstUpArrow + i, kFirstDownArrow + i}) {
            if (Ostra::Widget* w = mWidgetManager->getWidget(arrow)) {
                // The current tab's arrows are hidden too; _updateArrows() shows the ones it needs
                // once no fade is running.
                w->setVisible(false);
            }
        }
    }
}

// --- frame ------------------------------------------------------------------

float Screen_ScrollGroup::slidePhase(float u) { return clamp01((u - kSlideStart) * 8.0f); }
// 0.375 gives 1, 0.25 gives 0.5 and 0.125 gives 0. The split thus begins exactly where
// slidePhase() has reached 0, so slide and split do not overlap except inside one long frame.
float Screen_ScrollGroup::splitPhase(float u) { return clamp01((u - kSplitStart) * 4.0f); }
// 0.125 gives 1, the fade's target colour; 0 gives 0, the widget's own colour.
float Screen_ScrollGroup::colorPhase(float u) { return clamp01(u * 8.0f); }

Ostra::Color Screen_ScrollGroup::blendTowards(Ostra::Color const& saved, Ostra::Color const& target, float f)
{
    auto channel = [f](uint8_t s, uint8_t t) {
        // Works in int because the difference may be negative. From 200 towards 0 with f 0.25 the
        // step is -50 and the channel becomes 150. The clamp covers factors outside 0 to 1.
        int const value = int(s) + static_cast<int>(f * float(int(t) - int(s)));
        return std::min(255, std::max(0, value));
    };
    return Ostra::Color(channel(saved.R, target.R), channel(saved.G, target.G), channel(saved.B, target.B),
                        channel(saved.A, target.A));
}

void Screen_ScrollGroup::update(float dt, bool)
{
    mTimeOnScreen += dt;
    mWidgetManager->update(dt);

    for (auto& jiggle : mJiggleTimers) {
        if (!(jiggle.second > 0.0f)) {
            continue;
        }
        jiggle.second = std::max(jiggle.second - dt, 0.0f);
        float const f = jiggleAmount(jiggle.second);
        if (Ostra::Widget* widget = mWidgetManager->getWidget(jiggle.first)) {
            // The scale is changed by an offset, so the present scale is subtracted first: with f
            // 0.1 the widget ends at 1.1 by 0.9 whatever it had before. Width and height change in
            // opposite directions.
            widget->applyScaleOffset(Ostra::Vector2(1.0f + f, 1.0f - f) - widget->getLocalScale());
        }
    }

    // The arrows are left alone during a fade, so their visibility and pulse do not work against
    // the fade colours.
    if (mFadeTimer <= 0.0f) {
        _updateArrows();
        return;
    }
    _stepFade(dt);
}

void Screen_ScrollGroup::_updateArrows()
{
    Ostra::Widget* viewport = mWidgetManager->getWidget(kViewport);
    Ostra::Widget* group = mWidgetManager->getWidget(kFirstGroup + mCurrentTab);
    if (!viewport || !group) {
        return;
    }
    float const h = Ostra::ScreenCoord::sScreenSize.Y;
    Ostra::AABB const box = viewport->getAABB();
    Ostra::AABB const list = group->getAABB();
    Ostra::Widget_Label* up = _label(kFirstUpArrow + mCurrentTab);
    Ostra::Widget_Label* down = _label(kFirstDownArrow + mCurrentTab);
    if (up) {
        // Tests a point a tenth of the screen height inside the list's top. On a screen 1000 high
        // with the viewport starting at 100, a list top of -150 gives the point -50, which is
        // outside, so the arrow shows; a list top of 100 gives 200 and hides it. The down arrow
        // mirrors this.
        up->setVisible(!box.contains(Ostra::Vector2(list.Min.X, list.Min.Y + 0.1f * h)));
    }
    if (down) {
        down->setVisible(!box.contains(Ostra::Vector2(list.Max.X, list.Max.Y - 0.1f * h)));
    }
    // Maps the sine from -1..1 to 0..1. At 4 radians per second one pulse takes about 1.57
    // seconds.
    float const v = clamp01(static_cast<float>((std::sin(4.0 * double(mTimeOnScreen)) + 1.0) * 0.5));
    Ostra::Color const pulse = blendTowards(mArrowColor, Ostra::Color::White, v);
    for (Ostra::Widget_Label* arrow : {up, down}) {
        if (arrow) {
            arrow->setBGColor(pulse);
        }
    }
}

void Screen_ScrollGroup::_stepFade(float dt)
{
    float const oldT = mFadeTimer;
    float const newT = oldT - dt;
    // Turns the time left into the fade position. On the way in the two are equal; on the way out,
    // 0.4 left of a 0.5 second fade means position 0.1, so the same phases run backwards.
    auto position = [this](float t) { return mFadingOut ? kTransitionFadeSeconds - t : t; };
    // Phases are taken before and after the step because _moveFrame() applies differences. Since
    // the phases are clamped, the differences add up to the full way whatever the frame lengths
    // are.
    float const oldA = slidePhase(position(oldT));
    float const newA = slidePhase(position(newT));
    float const oldB = splitPhase(position(oldT));
    float const newB = splitPhase(position(newT));
    float const oldC = colorPhase(position(oldT));
    float const newC = colorPhase(position(newT));
    mFadeTimer = newT;

    // Time at or below kSplitStart before this step means the split was finished in an earlier
    // one, so the page appears on a fully opened frame.
    if (!mFadingOut && mIsTransitionPage && (oldT <= kSplitStart || newT <= 0.0f)) {
        // A long frame may carry the clock from above the push point to 0 at
        // once; the page is pushed all the same, or the frame would wait forever.
        mFadeTimer = 0.0f;
        // The screens below are covered from here on, so they stop until a content page on its way
        // out starts them again.
        _setUnderlayRunning(false);
        Ostra::PropertyList next;
        next.setValueForKey("CurrentTabValue", Ostra::Property(mCurrentTab));
        Ostra::ScreenManager::pushScreen(static_cast<unsigned>(mNextScreen), next);
        Ostra::ScreenManager::commitScreenChanges();
    } else if (newT <= 0.0f) {
        mFadeTimer = 0.0f;
        if (mFadingOut) {
            // As the last screen on the stack it has nothing underneath to return to, so it opens
            // the chapter select instead of popping.
            if (Ostra::ScreenManager::getScreenCount() == 1) {
                if (!mPopQueued) {
                    mPopQueued = true;
                    ScreenSettings::goChapterSelect(false, Ostra::PropertyList());
                }
            } else {
                _popSelf();
            }
        }
    } else if (mFadingOut && !mIsTransitionPage && oldT < kSlideStart) {
        // With a 0.5 second fade, less than 0.375 left means more than 0.125 has passed: the
        // content's colours have gone and the frame can start to close. The test keeps the
        // underlay from being started again in updates that follow the queued pop.
        if (!mPopQueued) {
            _setUnderlayRunning(true);
        }
        _popSelf();
    }

    // Also runs in the step that pushed or popped a screen; skipping it would lose the last part
    // of the movement.
    _moveFrame(oldA, newA, oldB, newB);
    if (newC != oldC) {
        _applyFadeColors(newC);
    }
}

void Screen_ScrollGroup::_popSelf()
{
    // One pop per page: the queue is applied at the next update, and a second
    // pop would take the screen below with it.
    if (mPopQueued) {
        return;
    }
    mPopQueued = true;
    Ostra::ScreenManager::popScreen(false);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_ScrollGroup::_setUnderlayRunning(bool running)
{
    // Both screens are optional. If one is absent or of another class the cast gives null and it
    // is left alone.
    if (auto* popup = dynamic_cast<Screen_Popup*>(Ostra::ScreenManager::getScreenWithName(ST_POPUP))) {
        popup->mDrawEnabled = running;
        popup->mUpdateEnabled = running;
    }
    if (auto* game = dynamic_cast<Screen_Game*>(Ostra::ScreenManager::getScreenWithName(ST_GAME))) {
        game->setIsDrawPause(!running);
    }
}

void Screen_ScrollGroup::_moveFrame(float oldA, float newA, float oldB, float newB)
{
    // The eased difference is negative on the way in and adds up to -1, so a widget with endPos X
    // 240 and startPos X 160 travels 80 to the left into its layout column. On the way out it adds
    // up to 1 and brings the widget back.
    float const slide = ease(newA) - ease(oldA);
    float const split = ease(newB) - ease(oldB);
    bool const slideChanged = newA != oldA;
    bool const splitChanged = newB != oldB;
    if (!slideChanged && !splitChanged) {
        return;
    }
    Ostra::Widget* panel = nullptr;
    for (auto& entry : mTransitionInfo) {
        Ostra::Widget* widget = entry.first;
        TransitionInfo const& info = entry.second;
        if (info.kind == 2) {
            panel = widget;
            // The panel waits until the loop is over, because its size comes from border widgets
            // that the loop may still have to move.
            continue;
        }
        if (slideChanged) {
            widget->applyPositionOffset((info.endPos - info.startPos) * slide);
        }
        if (splitChanged) {
            if (info.kind == 0) {
                // With an origin at Y 500 and a target at Y 7.5, the way in moves the top group by
                // -492.5, that is upwards.
                widget->applyPositionOffset((mTopOrigin - mTopTarget) * split);
            } else {
                bool const isCopy = widget->getWidgetNameAsInt() == kButtonCopy;
                // The button copy has a target of its own, a little higher than the one for the
                // other bottom widgets.
                widget->applyPositionOffset((mBottomOrigin - (isCopy ? mButtonTarget : mBottomTarget)) * split);
            }
        }
    }
    if (!panel) {
        return;
    }
    if (splitChanged) {
        Ostra::Widget* bottom = mWidgetManager->getWidget(kPanelBottom);
        Ostra::Widget* right = mWidgetManager->getWidget(kPanelRight);
        Ostra::Widget* left = mWidgetManager->getWidget(kPanelLeft);
        Ostra::Widget* top = mWidgetManager->getWidget(kPanelTop);
        if (bottom && right && left && top) {
            float const yTop = top->getLocalPosition().Y;
            float const yBottom = bottom->getLocalPosition().Y;
            // Stretches the panel between the centres of the top and bottom borders and the outer
            // edges of the side borders, at their places after this step.
            panel->setBaseSize(Ostra::Vector2(rightEdge(right) - leftEdge(left), yBottom - yTop));
            panel->setLocalPosition(
                Ostra::Vector2((leftEdge(left) + rightEdge(right)) / 2.0f, (yTop + yBottom) / 2.0f));
        }
    } else {
        // During the slide alone the frame is closed, so the panel has no height to show.
        panel->setBaseSize(Ostra::Vector2(panel->getBaseSize().X, 0.0f));
    }
}

void Screen_ScrollGroup::_applyFadeColors(float c)
{
    for (auto const& entry : mFadeColors) {
        Ostra::Widget* widget = entry.first;
        Ostra::Color const first = blendTowards(entry.second.first, mFadeTargetColor, c);
        Ostra::Color const second = blendTowards(entry.second.second, mFadeTargetColor, c);
        if (Ostra::Widget_PushButton* button = asButton(widget)) {
            // This button does not blend: it keeps its colour during the fade and is set at the
            // two ends, c 0 and c 1.
            if (widget->getWidgetNameAsInt() == kOutsideFade && c != 0.0f && c != 1.0f) {
                continue;
            }
            button->setColor(first);
            button->setTextColor(second);
        } else if (Ostra::Widget_Label* label = asLabel(widget)) {
            label->setTextColor(second);
            if (label->getBGTexture().get()) {
                label->setBGColor(first);
            }
        }
    }
}

// --- drawing ----------------------------------------------------------------

void Screen_ScrollGroup::draw(int layer)
{
    if (layer == 0) {
        return;
    }
    _drawWidgetPass(layer);
    if (mBorrowedWidgets.empty()) {
        return;
    }
    // Tested before the loop, because the borrowed pointers must not be followed once their screen
    // has left the stack.
    if (!_onStack(mBorrowedFrom)) {
        // The frame's page has gone; its widgets with it.
        mBorrowedWidgets.clear();
        mBorrowedFrom = nullptr;
        return;
    }
    // A batch of its own after the page's widgets, so the borrowed frame is drawn over the
    // content.
    mSpriteBatch.start(Ostra::SpriteBatch::BM_LAYERED_OPTIMAL);
    _setProjection(0.0f, Ostra::ScreenCoord::sScreenSize.X, Ostra::ScreenCoord::sScreenSize.Y, 0.0f);
    for (Ostra::Widget* widget : mBorrowedWidgets) {
        if (widget->isVisible()) {
            widget->draw(&mSpriteBatch);
        }
    }
    mSpriteBatch.flush();
}

}  // namespace Tarrow
