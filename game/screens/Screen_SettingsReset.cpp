/*
 * Matches button presses against two fixed three-step orders and acts on the one that is
 * completed: one leads through a question to erasing the save, the other straight to the debug
 * menu. handleEvent collects the accepted presses, and the dialogue answers return through
 * messageRx, which runs _reset on a yes and arms mCountdown once the closing notice is dismissed.
 * update counts that down and leaves by the same backKeyPressed that the back button uses.
 * mSequenceMode and mPresses move together: between events, mode 0 goes with an empty buffer, and
 * code that changes one must change the other.
 */
#include "game/screens/Screen_SettingsReset.h"

#include "game/progress/GameSettings.h"
#include "game/progress/PlayerDataSerializer.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Data/AchievementManager.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Sound/SoundManager.h"

namespace Tarrow {

namespace {

Ostra::MessageCategory const kGameMessages = 16;
int const kYesAnswer = 14;
int const kOkAnswer = 16;
int const kResetDatabase = 27;
int const kClearCloudData = 104;
int const kScreenEnteredMessage = 33;

int const kStepSoundGroup = 10;
int const kFailSoundGroup = 12;
int const kFailSoundIndex = 1;
int const kCountdownUpdates = 3;
int const kSequenceLength = 3;

// Gives null for an unknown id and for a widget of another type, so the static cast is reached
// only after the type tag has matched. Callers must test the result.
Ostra::Widget_Label* labelOf(Ostra::WidgetManager* manager, int id)
{
    Ostra::Widget* widget = manager->getWidget(id);
    return widget && widget->getWidgetType() == Ostra::WT_LABEL ? static_cast<Ostra::Widget_Label*>(widget) : nullptr;
}

// `header` and `body` are text keys, looked up in the language in use at the time of the call.
// `id` is what messageRx later compares with the answer's "ID", so each dialogue of this page
// needs its own.
void openDialogue(int type, char const* header, char const* body, int id)
{
    Ostra::PropertyList list;
    list.setValueForKey("DialogueType", Ostra::Property(type));
    list.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString(header)));
    list.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString(body)));
    list.setValueForKey("ID", Ostra::Property(id));
    ScreenSettings::goDialogue(list);
}

}  // namespace

// As widget ids this order is 113, 119, 116 and the next one is 120, 110, 120. Because 3 and 10
// differ, the first press alone decides which order is being followed.
int const Screen_SettingsReset::RESET_ORDER[3] = {3, 9, 6};
int const Screen_SettingsReset::VERSION_ORDER[3] = {10, 0, 10};

Screen_SettingsReset::Screen_SettingsReset()
    : KSScreen(ST_SETTINGS_RESET),
      Ostra::MessageReceiver(kGameMessages),
      mCountdown(-1),
      mSequenceMode(0),
      mPresses(5),
      mSavedLanguage(Ostra::LANGUAGE_ENGLISH_NTSC),
      mRestoreLanguage(false)
{
}

Screen_SettingsReset::~Screen_SettingsReset() = default;

void Screen_SettingsReset::enter()
{
    requestJiggleCurve();
    _buildUI();
    Ostra::Message message(kGameMessages, kScreenEnteredMessage);
    message.mProperties.setValueForKey("ScreenName", Ostra::Property(int(ST_SETTINGS_RESET)));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(message);
}

void Screen_SettingsReset::exit() {}

void Screen_SettingsReset::loadPropertyList(Ostra::PropertyList const&) {}

void Screen_SettingsReset::regainedTop() {}

void Screen_SettingsReset::update(float dt, bool)
{
    if (mCountdown >= 1) {
        --mCountdown;
        if (mCountdown == 0) {
            // Back to idle before the call, because backKeyPressed refuses to act while mCountdown
            // is 0 or more. Set to 3, the counter reads 2, 1 and 0 on successive updates, and the
            // page leaves on the third.
            mCountdown = -1;
            backKeyPressed();
        }
    }
    mWidgetManager->update(dt);
    updateJiggles(dt);
}

void Screen_SettingsReset::draw(int layer) { _drawWidgetPass(layer); }

void Screen_SettingsReset::backKeyPressed()
{
    if (mIsLeaving || mCountdown >= 0) {
        return;
    }
    mIsLeaving = true;
    ScreenSettings::goSettingsProfile(false);
}

void Screen_SettingsReset::_buildUI() { _loadLayout("SettingsReset"); }

void Screen_SettingsReset::_finishedLoadingWidgets(void* data)
{
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Widget_Label* explanation = labelOf(mWidgetManager, kExplanationLabel);
    if (!explanation) {
        return;
    }
    // Wrapped first, so that the scale copied to the second label below is the one the explanation
    // ends up with.
    ScreenSettings::wrapTextInLabel(explanation, 1.0f);
    if (Ostra::Widget_Label* second = labelOf(mWidgetManager, kSecondLabel)) {
        second->setTextScale(explanation->getTextScale());
        second->_setTextTopLeft();
    }
}

void Screen_SettingsReset::_playSound(int group, int index)
{
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    if (index < 0) {
        sound->playSoundFromGroup(group, 1.0f, 1.0f);
    } else {
        sound->playSoundSpecific(group, index, 1.0f);
    }
}

// Callers rely on this to empty the buffer: the count is the index of the next expected step, so
// leftovers would make a new sequence start in the middle.
void Screen_SettingsReset::_clearPresses() { mPresses.setCapacity(5); }

// Lets a failed press count as the first step of a new attempt; it expects an empty buffer and
// mode 0. Pressing 3, 9, 3 fails on the third press but leaves mode 1 with one step stored, so 9
// and 6 then complete the reset order. Any index that begins neither order changes nothing.
void Screen_SettingsReset::_startSequence(int index)
{
    if (index == RESET_ORDER[0]) {
        mSequenceMode = 1;
        mPresses.push(index);
    } else if (index == VERSION_ORDER[0]) {
        mSequenceMode = 2;
        mPresses.push(index);
    }
}

void Screen_SettingsReset::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kBackButton) {
        backKeyPressed();
        return;
    }
    if (widgetId < kFirstSequenceButton || widgetId > kLastSequenceButton) {
        return;
    }
    int const index = widgetId - kFirstSequenceButton;
    startJiggle(widgetId);

    if (mSequenceMode == 0) {
        if (index == VERSION_ORDER[0]) {
            mSequenceMode = 2;
        } else if (index == RESET_ORDER[0]) {
            mSequenceMode = 1;
        }
    }
    // Without a mode there is no order, and the press falls through to the wrong-press code below.
    // The count test comes before order[count] to keep the read inside the three entries.
    int const* order = mSequenceMode == 1 ? RESET_ORDER : (mSequenceMode == 2 ? VERSION_ORDER : nullptr);
    int const count = mPresses.getCount();
    if (order && count < kSequenceLength && index == order[count]) {
        mPresses.push(index);
        _playSound(kStepSoundGroup, -1);
        if (mPresses.getCount() == kSequenceLength) {
            // The mode is remembered because it is cleared before the outcome is chosen. Clearing
            // first means the page is already back at its starting state when the dialogue or the
            // menu opens.
            int const finished = mSequenceMode;
            _clearPresses();
            mSequenceMode = 0;
            if (finished == 1) {
                openDialogue(1, "ARE_YOU_SURE", "CANNOT_BE_UNDONE", kConfirmDialogueId);
            } else {
                ScreenSettings::goDebugMenu(true);
            }
        }
        return;
    }

    // A wrong press, or one that starts nothing.
    _clearPresses();
    mSequenceMode = 0;
    // `count` was taken before the buffer was emptied. Zero means no sequence was under way, so
    // the press gets the ordinary step sound; only breaking off a started sequence sounds like a
    // failure.
    if (count == 0) {
        _playSound(kStepSoundGroup, -1);
        return;
    }
    _playSound(kFailSoundGroup, kFailSoundIndex);
    _startSequence(index);
}

bool Screen_SettingsReset::messageRx(Ostra::Message const& message)
{
    // The default of -1 equals neither dialogue id, so an answer that carries no "ID" is passed on
    // unconsumed.
    int const id = message.mProperties.intForKey("ID", -1);
    if (message.mID == kYesAnswer && id == kConfirmDialogueId) {
        _reset();
        return true;
    }
    if (message.mID == kOkAnswer && id == kDoneDialogueId) {
        if (mRestoreLanguage) {
            // Cleared so that one reset restores the language once. The current language has to be
            // set before setLanguageInDB, which takes no argument.
            mRestoreLanguage = false;
            Ostra::TextManager::mCurrentLanguage = mSavedLanguage;
            GameSettings::setLanguageInDB();
        }
        mCountdown = kCountdownUpdates;
        return true;
    }
    return false;
}

void Screen_SettingsReset::_reset()
{
    namespace P = DB::PlayerData;
    {
        // The inner block ends the iterator's life before the reset message goes out. Index 0 is
        // EventValue and index 1 EventStringValue, in the order of the column list. With no row,
        // or with -1 in EventValue, no language is remembered.
        Ostra::DatabaseIterator row(DB::kSaveDatabaseKey, DB::columnList({P::EventValue, P::EventStringValue}),
                                    P::TABLE, DB::equalsArg(P::EventName), "", Ostra::SqlArgs{P::PreferredLanguage});
        // A name that is no language leaves the language in use to be written back.
        if (row.next() && row.getIntAtIndex(0) != -1) {
            Ostra::Language named = Ostra::TextManager::mCurrentLanguage;
            mSavedLanguage = Ostra::TextManager::stringToLanguage(row.getStringAtIndex(1), named)
                                 ? named
                                 : Ostra::TextManager::mCurrentLanguage;
            mRestoreLanguage = true;
        }
    }
    // The shell swaps the database file; the read above must be finished first.
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kResetDatabase));
    // The progress mirrored in memory and in the cloud goes too, or the next
    // merge would bring the old progress back into the fresh database.
    PlayerDataSerializer::resetAll();
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kGameMessages, kClearCloudData));
    Ostra::AchievementManager::getInstancePtr()->resetAchievementProgress();
    openDialogue(0, "RESET", "GAME_IS_RESET", kDoneDialogueId);
}

}  // namespace Tarrow
