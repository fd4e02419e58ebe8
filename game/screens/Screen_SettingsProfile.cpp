/*
 * Shows the profile page, whose rows depend on which accounts and services answer that they are
 * available. Once the layout is in, _finishedLoadingWidgets fills mRows with widgets and timers,
 * hides all but the reset row and broadcasts its queries. The answers arrive in messageRx, which
 * reveals rows through _showRow, while logout presses start a removal through _removeRow. Both
 * only change timers; _updateWidgetsUsingTimer turns those into scale, visibility and position.
 * mRows must be filled before the queries are sent.
 */
#include "game/screens/Screen_SettingsProfile.h"

#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/Screen_Settings.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Group.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/GUI/Widget_Toggle.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"

#include <algorithm>
#include <cmath>

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;

// Questions sent once the layout is in, and the answers they bring.
int const kDeveloperLoginQuery = 7;
int const kDeveloperLoginAnswer = 8;
int const kDeveloperLogout = 9;
int const kScreenEnteredMessage = 33;
int const kTwitterLoginQuery = 55;
int const kTwitterLoginAnswer = 56;
int const kTwitterLogout = 58;
int const kFacebookLoginQuery = 62;
int const kFacebookLoginAnswer = 63;
int const kFacebookLogout = 65;
int const kCloudPull = 83;
int const kCloudAvailableQuery = 84;
int const kCloudAvailableAnswer = 85;
int const kCloudClear = 104;

// A row's timer is both state and clock: these fixed values mean resting states, while a value
// above 0 is a removal counting down from 1. They are compared exactly, so assign the constants
// and never compute them.
float const kShown = 0.0f;
float const kHidden = -1.0f;
// A removal that has run its course. Kept apart from kShown: a removal
// ending exactly on 0 would otherwise show the row again.
float const kRemoved = -2.0f;
float const kPi = 3.14159265358979f;

void send(int id)
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, id));
}

// The row's widget and, for a group, its members.
void setRowEnabled(Ostra::Widget* row, bool enabled)
{
    // Members are set one by one in addition to the group itself, so that the toggle inside a row
    // follows the row's state.
    row->setEnabled(enabled);
    if (row->getWidgetType() == Ostra::WT_GROUP) {
        for (auto const& member : static_cast<Ostra::Widget_Group*>(row)->getMembers()) {
            member.widget->setEnabled(enabled);
        }
    }
}

void setRowVisible(Ostra::Widget* row, bool visible)
{
    if (row->getWidgetType() == Ostra::WT_GROUP) {
        static_cast<Ostra::Widget_Group*>(row)->setVisible(visible);
    } else {
        row->setVisible(visible);
    }
}

// Fades push buttons only; rows of other types are left as they are and merely shrink. All four
// channels get the same value, so the colour dims along with its opacity. The disabled colour is
// set too, because a row being removed is disabled from its first step.
void setButtonAlpha(Ostra::Widget* row, unsigned char alpha)
{
    if (row->getWidgetType() != Ostra::WT_PUSH_BUTTON) {
        return;
    }
    auto* button = static_cast<Ostra::Widget_PushButton*>(row);
    Ostra::Color const faded(alpha, alpha, alpha, alpha);
    button->setColor(faded);
    button->setDisabledColor(faded);
}

}  // namespace

Screen_SettingsProfile::Screen_SettingsProfile()
    : KSScreen(ST_SETTINGS_PROFILE), Ostra::MessageReceiver(kGameMessages), mBackHandled(false)
{
}

Screen_SettingsProfile::~Screen_SettingsProfile() = default;

void Screen_SettingsProfile::enter()
{
    _buildUI();
    Ostra::Message message(kGameMessages, kScreenEnteredMessage);
    message.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_SETTINGS_PROFILE)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_SettingsProfile::exit()
{
    // The pull is requested only while cloud sync is switched on, so a choice made on this page
    // already counts when leaving it.
    if (GameSettings::getCloudSyncSetting()) {
        send(kCloudPull);
    }
}

void Screen_SettingsProfile::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_SettingsProfile::update(float dt, bool)
{
    mWidgetManager->update(dt);
    // Row timers stand still during a screen transition, while the widgets themselves keep
    // updating. A removal therefore plays only once the page has settled.
    if (!Ostra::ScreenManager::isTransitioning()) {
        _updateWidgetsUsingTimer(dt);
    }
}

void Screen_SettingsProfile::draw(int layer) { _drawWidgetPass(layer); }

void Screen_SettingsProfile::backKeyPressed()
{
    // Lets one back request through; repeated presses would otherwise ask for the settings page
    // again.
    if (mBackHandled) {
        return;
    }
    mBackHandled = true;
    mIsLeaving = true;
    ScreenSettings::goSettings(false, Ostra::PropertyList());
}

void Screen_SettingsProfile::_buildUI() { _loadLayout("SettingsProfile"); }

void Screen_SettingsProfile::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    // Russian captions are wrapped at 0.7 of the size used for other languages.
    float const captionSize = Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_RUSSIAN ? 0.7f : 1.0f;
    for (int id : {int(kCloudCaption), int(kFacebookPostsCaption)}) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (widget && widget->getWidgetType() == Ostra::WT_LABEL) {
            ScreenSettings::wrapTextInLabel(static_cast<Ostra::Widget_Label*>(widget), captionSize);
        }
    }

    struct RowGroup {
        int group;
        int firstMember;
    };
    // Each group takes the four consecutive ids starting at its toggle, so the layout must keep
    // those ids together. Ids that are absent are passed over.
    for (RowGroup const& row : {RowGroup{kCloudRow, kCloudToggle}, RowGroup{kFacebookPostsRow, kFacebookPostsToggle}}) {
        Ostra::Widget* widget = mWidgetManager->getWidget(row.group);
        if (!widget || widget->getWidgetType() != Ostra::WT_GROUP) {
            continue;
        }
        auto* group = static_cast<Ostra::Widget_Group*>(widget);
        for (int id = row.firstMember; id < row.firstMember + 4; ++id) {
            if (Ostra::Widget* member = mWidgetManager->getWidget(id)) {
                group->addWidget(member);
            }
        }
    }

    // The entries are plain widget pointers from the manager, so those of an earlier load must go
    // before the new ones are added.
    mRows.clear();
    struct RowStart {
        int id;
        float timer;
    };
    // The order here is the order in which the rows are stacked, and the first row present anchors
    // the others. Only the reset row starts visible.
    RowStart const rows[] = {
        {kResetButton, kShown},  {kFacebookLogoutButton, kHidden}, {kTwitterLogoutButton, kHidden},
        {kCloudRow, kHidden},    {kFacebookPostsRow, kHidden},
    };
    for (RowStart const& row : rows) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(row.id)) {
            mRows.push_back({widget, row.timer});
        }
    }
    // A step of zero time applies the starting states and positions at once, without waiting for
    // the first update.
    _updateWidgetsUsingTimer(0.0f);

    // These two are not in mRows, so the timers never touch them and they are hidden directly.
    for (int id : {int(kClearCloudButton), int(kDeveloperLogoutButton)}) {
        if (Ostra::Widget* widget = mWidgetManager->getWidget(id)) {
            widget->setVisible(false);
        }
    }

    // Sent last, because an answer delivered during the send already needs the rows and widgets
    // prepared above.
    send(kCloudAvailableQuery);
    send(kDeveloperLoginQuery);
    send(kFacebookLoginQuery);
    send(kTwitterLoginQuery);
}

void Screen_SettingsProfile::_showRow(int widgetId)
{
    for (auto& row : mRows) {
        if (row.first->getWidgetNameAsInt() == widgetId) {
            row.second = kShown;
        }
    }
    // Zero time passes, so the row appears and the stack moves now, while removals in progress
    // don't advance.
    _updateWidgetsUsingTimer(0.0f);
}

void Screen_SettingsProfile::_removeRow(int widgetId)
{
    for (auto& row : mRows) {
        if (row.first->getWidgetNameAsInt() == widgetId) {
            // Exactly 1.0 marks a removal that has not begun; the next timed update recognises it
            // and disables the row. An id without a row changes nothing.
            row.second = 1.0f;
        }
    }
}

void Screen_SettingsProfile::_updateWidgetsUsingTimer(float dt)
{
    if (mRows.empty()) {
        return;
    }
    // The first row's own position is the anchor. It is read anew on each pass and written back
    // unchanged, so the stack doesn't drift.
    Ostra::Vector2 cursor = mRows.front().first->getLocalPosition();
    float const gap = Ostra::ScreenCoord::sScreenSize.Y * 0.01f;
    for (size_t i = 0; i < mRows.size(); ++i) {
        Ostra::Widget* row = mRows[i].first;
        float& timer = mRows[i].second;
        if (timer > 0.0f) {
            // True until time first passes, which disables the row at the start of its removal so
            // that it can't be pressed again while fading.
            if (timer == 1.0f) {
                setRowEnabled(row, false);
            }
            timer -= dt;
            // Fade out over the first half second ...
            float const g = 2.0f * timer - 1.0f;
            // The timer falls from 1 to 0 in one second. At 0.75, g is 0.5 and alpha 127; from 0.5
            // downwards g is not positive and alpha stays 0.
            int const alpha = g >= 1.0f ? 255 : (g > 0.0f ? int(255.0f * g) : 0);
            setButtonAlpha(row, static_cast<unsigned char>(alpha));
            // ... then shrink to nothing along a sine ease.
            float const s = 2.0f * timer;
            // Capping s at 1 keeps full scale until the timer reaches 0.5. From there the scale
            // eases down: timer 0.25 gives s = 0.5, a sine of 0 and k = 0.5; at 0 or below k is 0.
            float const k = s > 0.0f ? 0.5f + 0.5f * std::sin(-kPi / 2.0f + kPi * std::min(s, 1.0f)) : 0.0f;
            row->setLocalScale(Ostra::Vector2(k, k));
            // By now the scale is 0. The removed value matches none of the branches, so the row
            // stays collapsed until _showRow resets its timer.
            if (timer <= 0.0f) {
                timer = kRemoved;
            }
        } else if (timer == kHidden) {
            row->setLocalScale(Ostra::Vector2(0.0f, 0.0f));
            setRowVisible(row, false);
        } else if (timer == kShown) {
            row->setLocalScale(Ostra::Vector2(1.0f, 1.0f));
            setRowVisible(row, true);
        }

        // Half a row's height plus the gap, added once before and once after the row, so the
        // cursor rests on row centres. With heights 100 and 60 and a gap of 10, the centres lie 60
        // + 40 = 100 apart. Multiplying by the scale makes a hidden row take no space and lets the
        // rows below close up as one shrinks.
        float const advance = row->getLocalScale().Y * (row->getBaseSize().Y * 0.5f + gap);
        if (i > 0) {
            cursor.Y += advance;
        }
        if (row->getWidgetType() == Ostra::WT_GROUP) {
            static_cast<Ostra::Widget_Group*>(row)->setLocalPosition(cursor);
        } else {
            row->setLocalPosition(cursor);
        }
        cursor.Y += advance;
    }
}

void Screen_SettingsProfile::_updateCloudButton()
{
    Ostra::Widget* widget = mWidgetManager->getWidget(kCloudToggle);
    if (widget && widget->getWidgetType() == Ostra::WT_TOGGLE) {
        // The label follows the toggle's mOn, so whoever calls this must have set that state
        // already.
        Screen_Settings::_updateToggleLabel(mWidgetManager, static_cast<Ostra::Widget_Toggle*>(widget), kCloudLabel);
    }
}

void Screen_SettingsProfile::_updateFacebookPostsToggle()
{
    Ostra::Widget* widget = mWidgetManager->getWidget(kFacebookPostsToggle);
    if (widget && widget->getWidgetType() == Ostra::WT_TOGGLE) {
        Screen_Settings::_updateToggleLabel(mWidgetManager, static_cast<Ostra::Widget_Toggle*>(widget),
                                            kFacebookPostsLabel);
    }
}

void Screen_SettingsProfile::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    switch (widgetId) {
    case kBackButton:
        backKeyPressed();
        break;
    case kResetButton:
        ScreenSettings::goSettingsReset(true);
        break;
    case kFacebookLogoutButton:
        send(kFacebookLogout);
        // A stored -1 keeps the posts row away: messageRx shows it only for values of 0 or more.
        GameSettings::setAllowFacebookPublishing(-1);
        // Both rows get the same starting timer and so collapse in step.
        _removeRow(kFacebookLogoutButton);
        _removeRow(kFacebookPostsRow);
        break;
    case kTwitterLogoutButton:
        send(kTwitterLogout);
        _removeRow(kTwitterLogoutButton);
        break;
    case kCloudToggle:
        // The new state comes with the event here, whereas the posts switch below works it out
        // from the stored setting.
        GameSettings::setCloudSyncSetting(ret.boolValue);
        _updateCloudButton();
        break;
    case kFacebookPostsToggle:
        // Anything other than 1 becomes 1, and 1 becomes 0.
        GameSettings::setAllowFacebookPublishing(GameSettings::getAllowFacebookPublishing() != 1 ? 1 : 0);
        _updateFacebookPostsToggle();
        break;
    case kClearCloudButton:
        send(kCloudClear);
        break;
    case kDeveloperLogoutButton:
        send(kDeveloperLogout);
        break;
    default:
        break;
    }
}

bool Screen_SettingsProfile::messageRx(Ostra::Message const& message)
{
    Ostra::PropertyList const& answer = message.mProperties;
    switch (message.mID) {
    case kCloudAvailableAnswer:
        // A missing key counts as 0, so the row stays hidden unless the answer says otherwise. The
        // same default applies to the login answers below.
        if (answer.intForKey("iCloudAvailable", 0) == 1) {
            _showRow(kCloudRow);
            Ostra::Widget* widget = mWidgetManager->getWidget(kCloudToggle);
            if (widget && widget->getWidgetType() == Ostra::WT_TOGGLE) {
                // The toggle takes the stored setting before its label is refreshed, as the label
                // is read from it.
                static_cast<Ostra::Widget_Toggle*>(widget)->mOn = GameSettings::getCloudSyncSetting();
            }
            _updateCloudButton();
        }
        return true;
    case kFacebookLoginAnswer:
        if (answer.intForKey("isLoggedIn", 0) == 1) {
            _showRow(kFacebookLogoutButton);
            int const publishing = GameSettings::getAllowFacebookPublishing();
            // A negative setting shows the logout button alone; 0 and 1 also bring up the posts
            // row, with its switch off or on.
            if (publishing >= 0) {
                _showRow(kFacebookPostsRow);
                Ostra::Widget* widget = mWidgetManager->getWidget(kFacebookPostsToggle);
                if (widget && widget->getWidgetType() == Ostra::WT_TOGGLE) {
                    static_cast<Ostra::Widget_Toggle*>(widget)->mOn = publishing == 1;
                }
                _updateFacebookPostsToggle();
            }
        }
        return true;
    case kTwitterLoginAnswer:
        if (answer.intForKey("isLoggedInTwitter", 0) == 1) {
            _showRow(kTwitterLogoutButton);
        }
        return true;
    case kDeveloperLoginAnswer:
        if (answer.intForKey("loggedIn", 0) == 1) {
            // This button is outside mRows, so it is made visible directly and doesn't move the
            // stack.
            if (Ostra::Widget* widget = mWidgetManager->getWidget(kDeveloperLogoutButton)) {
                widget->setVisible(true);
            }
        }
        return true;
    default:
        return false;
    }
}

}  // namespace Tarrow
