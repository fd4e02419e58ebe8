/*
 * Chooses a spoken line from a database table when a game event is reported, loads its sound,
 * plays it after an optional delay and follows it with the replies the table names. An event runs
 * through notifyEvent(), _notifyEvent() and _requestSound(); the loaded sound comes back in
 * _gotSoundFile(), and update() counts down the delay and the time to the reply, which goes
 * through _requestSound() again. One shared instance holds a single current voice with its timers,
 * so update() has to be called regularly for delays, replies and state reports to happen. init()
 * connects the in-game screen to this instance through a set of hooks.
 */
#include "game/screens/VoiceController.h"

#include "game/progress/GameSettings.h"
#include "game/progress/SaveDatabaseNames.h"
#include "game/screens/Notifications.h"
#include "game/screens/Screen_Game.h"
#include "Ostra/Data/DatabaseIterator.h"
#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Utilities/StringHelper.h"

#include <cstdlib>
#include <vector>

namespace Tarrow {

namespace V = DB::VoiceInfo;

char const* const VoiceController::kDefaultTable = "VoiceInfo";
char const* const VoiceController::kVoiceFolder = "/Tarrow/Audio/VO/";

namespace {

// How many random picks may land on recently played lines before one is used anyway.
constexpr int kPickTries = 10;
constexpr float kDefaultReplyDelay = 0.1f;

// Guards the per-type arrays: a type is used as an index into them, so it has to pass here first.
bool validType(int type) { return type >= 0 && type < VoiceController::kTypeCount; }

// The in-game screen's two listeners take its own record (the voice named by
// its subtitle key, and the voice's state); these pass the controller's on.
struct ScreenListeners {
    Ostra::SharedPtr<Ostra::Callback> event;
    Ostra::SharedPtr<Ostra::Callback> willPlay;

    static Screen_Game::VoiceCallbackInfo forScreen(VoiceController::VoiceCallbackInfo const& info)
    {
        Screen_Game::VoiceCallbackInfo out;
        out.type = info.type;
        out.character = info.character;
        out.delay = info.delay;
        if (Ostra::SoundEffectInstance* sound = info.voice.get()) {
            out.voice = sound->getSubtitleKey();
            out.state = sound->getState();
        } else {
            out.state = Ostra::SoundEffectInstance::STATE_STOPPED;
        }
        return out;
    }
    void onEvent(void* data)
    {
        if (data && event.get()) {
            Screen_Game::VoiceCallbackInfo info = forScreen(*static_cast<VoiceController::VoiceCallbackInfo*>(data));
            event->invoke(&info);
        }
    }
    void onWillPlay(void* data)
    {
        if (data && willPlay.get()) {
            auto* asked = static_cast<VoiceController::VoiceCallbackInfo*>(data);
            Screen_Game::VoiceCallbackInfo info = forScreen(*asked);
            willPlay->invoke(&info);
            // The screen's listener writes its delay into the converted copy; without copying it
            // back, getPlayDelay() would read 0.
            asked->delay = info.delay;
        }
    }
};

ScreenListeners& screenListeners()
{
    // The callbacks made in gameScreenHooks() point at this object, so it has to outlive them; a
    // static does.
    static ScreenListeners sListeners;
    return sListeners;
}

Screen_Game::VoiceHooks gameScreenHooks()
{
    Screen_Game::VoiceHooks hooks;
    hooks.notifyEvent = [](int type, std::vector<std::string> const& locations, bool force, bool allowNoLocation,
                           float delay) {
        // The number is tested before the cast to the enum, so an unknown type gives false without
        // counting as an event.
        return validType(type) &&
               VoiceController::getInstancePtr()->notifyEvent(static_cast<TC::VoiceInfo_LocationTypes>(type),
                                                                locations, force, allowNoLocation, delay);
    };
    hooks.stopVoices = [] { VoiceController::getInstancePtr()->stopVoices(); };
    hooks.pauseVoices = [](int which) { VoiceController::getInstancePtr()->pauseVoices(which); };
    hooks.resumeVoices = [] { VoiceController::getInstancePtr()->resumeVoices(); };
    hooks.voiceIsPlaying = [] { return VoiceController::getInstancePtr()->voiceIsPlaying(); };
    hooks.setCallbacks = [](Ostra::SharedPtr<Ostra::Callback> event, Ostra::SharedPtr<Ostra::Callback> willPlay) {
        ScreenListeners& listeners = screenListeners();
        listeners.event = event;
        listeners.willPlay = willPlay;
        VoiceController* voice = VoiceController::getInstancePtr();
        voice->mVoiceEventCallback = event.get() ? Ostra::makeCallback(&listeners, &ScreenListeners::onEvent)
                                                 : Ostra::SharedPtr<Ostra::Callback>();
        voice->mVoiceWillPlayCallback = willPlay.get()
                                            ? Ostra::makeCallback(&listeners, &ScreenListeners::onWillPlay)
                                            : Ostra::SharedPtr<Ostra::Callback>();
    };
    // While the level's sounds are paused the line is held off the screen; on
    // resuming it comes back if it still has time left.
    hooks.suspendSubtitle = [](bool suspended) {
        NotificationSingleton* notices = NotificationSingleton::getInstancePtr();
        if (suspended) {
            notices->mSubtitleDone = true;
        } else if (notices->mSubtitleTimer > 0.0f) {
            notices->mSubtitleDone = false;
        }
    };
    return hooks;
}

}  // namespace

VoiceController* VoiceController::getInstancePtr()
{
    static VoiceController sInstance;
    return &sInstance;
}

VoiceController::VoiceController()
{
    for (int type = 0; type < kTypeCount; ++type) {
        mRecentLines[type].setCapacity(kRecentLines);
    }
    // The starting values are set there and not here, so a new field needs its initial value in
    // resetForTests().
    resetForTests();
}

void VoiceController::resetForTests()
{
    mTableName = kDefaultTable;
    mVoice = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
    mLastState = 0;
    mCurrentType = 0;
    mCharacter.clear();
    mNextLine.clear();
    mNextLineTime = 0.0f;
    mPlayDelay = 0.0f;
    mPlayPending = false;
    mPaused = false;
    mStopRequested = false;
    for (int type = 0; type < kTypeCount; ++type) {
        mEventCount[type] = 0;
        // With a threshold of 1 the first event already passes, since its count of 1 is not below
        // it.
        mEventThreshold[type] = 1;
        mThresholdMin[type] = 1;
        mThresholdMax[type] = 1;
        mRecentLines[type].setCapacity(kRecentLines);  // empties it
    }
    mVoiceEventCallback = Ostra::SharedPtr<Ostra::Callback>();
    mVoiceWillPlayCallback = Ostra::SharedPtr<Ostra::Callback>();
}

void VoiceController::init(std::string const& tableName)
{
    mTableName = tableName;
    Screen_Game::voice = gameScreenHooks();
}

// Changes only the range the next threshold is drawn from; the one in force stays until
// _notifyEvent() runs for the type. After a reset, a range of 3 to 5 still lets the first event
// through at 1, and only then is a threshold of 3, 4 or 5 drawn. A refused range leaves the old
// one in place.
void VoiceController::setEventThresholdRange(TC::VoiceInfo_LocationTypes type, int min, int max)
{
    if (!validType(type) || min > max) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR,
                              "VoiceController::setEventThresholdRange() refused type %d range %d-%d\n", int(type),
                              min, max);
        return;
    }
    mThresholdMin[type] = min;
    mThresholdMax[type] = max;
}

// Returns true when a line was found and its sound requested, which is before it is heard. An
// event below the threshold is only counted; force skips the threshold, yet the event still
// counts. If the location has no line, allowNoLocation permits a second search among the rows
// without a location.
bool VoiceController::notifyEvent(TC::VoiceInfo_LocationTypes type, std::string location, bool force,
                                  bool allowNoLocation, float delay)
{
    if (!validType(type)) {
        return false;
    }
    mEventCount[type] += 1;
    if (mEventCount[type] < mEventThreshold[type] && !force) {
        return false;
    }
    if (_notifyEvent(type, location, delay)) {
        return true;
    }
    if (!location.empty() && allowNoLocation) {
        return _notifyEvent(type, std::string(), delay);
    }
    return false;
}

// The whole list counts as one event. Locations are tried in order and the first one with a line
// wins, so callers should put the most specific first.
bool VoiceController::notifyEvent(TC::VoiceInfo_LocationTypes type, std::vector<std::string> const& locations,
                                  bool force, bool allowNoLocation, float delay)
{
    if (!validType(type)) {
        return false;
    }
    mEventCount[type] += 1;
    if (mEventCount[type] < mEventThreshold[type] && !force) {
        return false;
    }
    for (std::string const& location : locations) {
        if (_notifyEvent(type, location, delay)) {
            return true;
        }
    }
    // A list ending in an empty location has already searched the rows without one, so that search
    // is not repeated. An empty list searches nothing, and its count is not reset.
    if (!locations.empty() && !locations.back().empty() && allowNoLocation) {
        return _notifyEvent(type, std::string(), delay);
    }
    return false;
}

bool VoiceController::_notifyEvent(TC::VoiceInfo_LocationTypes type, std::string const& location, float delay)
{
    if (!validType(type)) {
        return false;
    }
    // A new event cancels an earlier stop request; otherwise _gotSoundFile() would hold back the
    // new line.
    mStopRequested = false;
    int const span = mThresholdMax[type] - mThresholdMin[type] + 1;
    // A range of 2 to 4 has a span of 3, so rand() % 3 adds 0, 1 or 2. This and the count reset
    // happen before the search, so an event that finds no line also starts a new count.
    mEventThreshold[type] = mThresholdMin[type] + (span > 0 ? std::rand() % span : 0);
    mEventCount[type] = 0;

    // The loop below reads the columns by position, so their order here must match its indexes.
    std::string const columns = std::string(V::Filename) + "," + V::NextLine + "," + V::NextLineDelay + "," + V::ID +
                                "," + V::Character;
    // Replies are left out because they are only reached through the line that names them, and a
    // row appears once the current pack index has reached its AppearFromPack.
    std::string const head = std::string(V::LineType) + "='" + V::kLineTypes[type] + "' AND " + V::IsReply +
                             "=0 AND " + V::AppearFromPack + " <= " +
                             Ostra::StringHelper::intToStr(GameSettings::currentLevelPackIndex) + " AND " +
                             V::Location;
    // The logged condition reads as the statement would; the location itself is bound.
    std::string const shown = head + (location.empty() ? " IS NULL" : "='" + location + "'");
    // SQL needs IS NULL here, as a comparison with = never matches a null; that form has no
    // placeholder, so args stays empty.
    std::string const where = head + (location.empty() ? " IS NULL" : "=?");
    Ostra::SqlArgs args;
    if (!location.empty()) {
        args.push_back(Ostra::SqlValue(location));
    }
    struct Row {
        std::string filename;
        std::string nextLine;  // empty when null
        float nextDelay;       // 0 when null
        int id;
        std::string character;
    };
    std::vector<Row> rows;
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, columns, mTableName, where, std::string(), args);
    while (it.next()) {
        rows.push_back(Row{it.getStringAtIndex(0), it.getStringAtIndex(1), it.getFloatAtIndex(2), it.getIntAtIndex(3),
                           it.getStringAtIndex(4)});
    }
    int const count = static_cast<int>(rows.size());
    Ostra::Logger::printf("ZKT", Ostra::Logger::SV_DEBUG,
                          "VoiceController::_notifyEvent() select '%s' where '%s' numResults[%d]\n", columns.c_str(),
                          shown.c_str(), count);
    if (count == 0) {
        return false;
    }

    // Every row is equally likely; a pick among the type's recent lines is
    // drawn again, up to kPickTries picks in all, the last one standing.
    Row const* picked = &rows[0];
    // A lone row is taken even if it was used recently, so a type with one matching line repeats
    // it.
    if (count > 1) {
        for (int attempt = 0; attempt < kPickTries; ++attempt) {
            picked = &rows[static_cast<size_t>(std::rand() % count)];
            if (!_lineHasBeenUsed(type, picked->id)) {
                break;
            }
        }
    }

    mPlayDelay = delay;
    mRecentLines[type].push(picked->id);
    mCharacter = picked->character;
    // If the previous line left this at playing, the new voice's start would not look like a
    // change and update() would not report it.
    mLastState = Ostra::SoundEffectInstance::STATE_STOPPED;
    mCurrentType = type;
    _requestSound(picked->filename, picked->nextLine, picked->nextDelay);
    return true;
}

// The reply's name and delay travel with the request and return in the answer's userData, so they
// stay tied to the sound that was loaded. No "NextLine" key means that no reply follows.
void VoiceController::_requestSound(std::string const& filename, std::string const& nextLine, float nextLineDelay)
{
    Ostra::PropertyList request;
    if (!nextLine.empty()) {
        request.setValueForKey("NextLine", Ostra::Property(nextLine));
        request.setValueForKey("NextLineDelay", Ostra::Property(nextLineDelay));
    }
    Ostra::SoundManager::getInstancePtr()->getSoundFile(
        kVoiceFolder + filename + ".wav", Ostra::makeCallback(this, &VoiceController::_gotSoundFile), request, true);
}

bool VoiceController::_lineHasBeenUsed(int type, int id) const
{
    if (!validType(type)) {
        return false;
    }
    Ostra::RingBuffer<int> const& recent = mRecentLines[type];
    for (int age = 0; age < recent.getCount(); ++age) {
        if (recent[age] == id) {
            return true;
        }
    }
    return false;
}

// The listener answers by writing into info.delay, which starts at 0; a listener that leaves it
// alone means no delay.
float VoiceController::getPlayDelay()
{
    if (mVoiceWillPlayCallback.get() == nullptr) {
        return 0.0f;
    }
    VoiceCallbackInfo info{mCurrentType, mVoice, mCharacter, 0.0f};
    mVoiceWillPlayCallback->invoke(&info);
    return info.delay;
}

void VoiceController::_gotSoundFile(void* data)
{
    auto* answer = static_cast<Ostra::SoundManager::SoundFileInstanceLoadedParameters*>(data);
    if (answer == nullptr || answer->instance.get() == nullptr) {
        return;
    }
    // Must be set before getPlayDelay(), which hands mVoice to the listener.
    mVoice = answer->instance;
    // The speaker's own delay replaces the one the event asked for (none
    // without anyone to ask).
    mPlayDelay = getPlayDelay();
    // A positive delay is left for update() to count down. Without one, a paused controller marks
    // the line as pending so that update() starts it after resumeVoices(), and a requested stop
    // keeps it silent.
    if (mPlayDelay <= 0.0f) {
        if (mPaused) {
            mPlayPending = true;
        } else if (!mStopRequested) {
            mVoice->play(1.0f);
        }
    }
    mNextLine.clear();
    if (Ostra::Property const* next = answer->userData.getValueForKey("NextLine")) {
        mNextLine = next->asString();
        // The wait covers the line itself as well as the gap: a 2.5 s voice with a delay of 0.5 s
        // gives 3.0 s. update() starts this countdown only when no play delay or pending start is
        // left.
        mNextLineTime = answer->userData.floatForKey("NextLineDelay", kDefaultReplyDelay) + mVoice->getDuration();
    }
}

void VoiceController::_playCurrent()
{
    // A line asked to stop while it waited starts and is stopped on the next update.
    if (mVoice.get() != nullptr) {
        mVoice->play(1.0f);
    }
}

// Finds the reply by its Filename, which is what NextLine holds. If A names B and B names C, each
// is requested when the one before has run its time, and C without a NextLine ends the chain.
// mCurrentType is left alone, so replies are reported under the type of the event that began it.
void VoiceController::_requestReply()
{
    std::string const columns =
        std::string(V::Filename) + "," + V::NextLine + "," + V::NextLineDelay + "," + V::Character;
    Ostra::SqlArgs args{Ostra::SqlValue(mNextLine)};
    Ostra::DatabaseIterator it(DB::kSaveDatabaseKey, columns, mTableName, std::string(V::Filename) + "=?",
                               std::string(), args);
    if (!it.next()) {
        return;  // a reply without a row ends the chain
    }
    std::string const filename = it.getStringAtIndex(0);
    bool const hasNext = !it.isNullAtIndex(1) && !it.getStringAtIndex(1).empty();
    std::string const next = hasNext ? it.getStringAtIndex(1) : std::string();
    float const delay = it.getFloatAtIndex(2);
    mCharacter = it.getStringAtIndex(3);
    _requestSound(filename, next, delay);
}

// The order matters: a waiting stop comes first, then the timers, and the state report last, so
// that a voice started in this update can be reported in the same call.
void VoiceController::update(float dt)
{
    if (mStopRequested && voiceIsPlaying()) {
        stopVoices();
        // stopVoices() sets the flag again, so it is cleared after the call; otherwise the next
        // voice would be stopped too.
        mStopRequested = false;
    }
    bool const voicePaused =
        mVoice.get() != nullptr && mVoice->getState() == Ostra::SoundEffectInstance::STATE_PAUSED;
    // Both timers stand still while the voice or the controller is paused, so a reply does not run
    // into a line that is being held.
    if (!voicePaused && !mPaused) {
        // With a delay of 0.25 s and updates of 0.1 s, the third one reaches -0.05 and plays the
        // voice. A pending start has no delay left and plays on the first update that gets here.
        if (mPlayDelay > 0.0f || mPlayPending) {
            mPlayDelay -= dt;
            if (mPlayDelay <= 0.0f) {
                _playCurrent();
                mPlayPending = false;
            }
        } else if (mNextLineTime > 0.0f) {
            mNextLineTime -= dt;
            if (mNextLineTime <= 0.0f) {
                _requestReply();
            }
        }
    }
    if (mVoice.get() != nullptr) {
        int const state = mVoice->getState();
        // The state is polled, so a change that comes and goes between two updates is not
        // reported.
        if (state != mLastState) {
            mLastState = state;
            if (mVoiceEventCallback.get() != nullptr) {
                VoiceCallbackInfo info{mCurrentType, mVoice, mCharacter, 0.0f};
                mVoiceEventCallback->invoke(&info);
            }
        }
    }
}

void VoiceController::stopVoices()
{
    if (voiceIsPlaying()) {
        mVoice->stop();
    }
    NotificationSingleton::getInstancePtr()->hideSubtitle();
    mNextLineTime = 0.0f;
    // Set even when nothing is playing, to catch a voice that is still loading or paused: update()
    // stops it as soon as it reads as playing. The next _notifyEvent() clears the flag.
    mStopRequested = true;
}

// A type of -1 pauses the current voice whatever its type. mPaused is set even if the type does
// not match, which holds back waiting lines and replies while the voice itself goes on.
void VoiceController::pauseVoices(int type)
{
    if ((type == -1 || type == mCurrentType) && mVoice.get() != nullptr) {
        mVoice->pause();
    }
    mPaused = true;
}

void VoiceController::resumeVoices()
{
    // Only a paused voice is resumed, so one that has ended is not started again.
    if (mVoice.get() != nullptr && mVoice->getState() == Ostra::SoundEffectInstance::STATE_PAUSED) {
        mVoice->resume();
    }
    mPaused = false;
}

bool VoiceController::voiceIsPlaying()
{
    return mVoice.get() != nullptr && mVoice->getState() == Ostra::SoundEffectInstance::STATE_PLAYING;
}

void VoiceController::cleanupSounds()
{
    if (voiceIsPlaying()) {
        stopVoices();
    }
    // Dropped after the stop, since stopVoices() still needs the voice; the other methods test
    // mVoice for null before using it.
    mVoice = Ostra::SharedPtr<Ostra::SoundEffectInstance>();
}

Ostra::SharedPtr<Ostra::Callback> VoiceController::updateHook()
{
    return Ostra::makeCallback(getInstancePtr(), &VoiceController::_updateFromHook);
}

// The hook's data must point to a float holding the seconds passed; a null pointer skips the
// update.
void VoiceController::_updateFromHook(void* data)
{
    if (data != nullptr) {
        update(*static_cast<float*>(data));
    }
}

// Takes the type as a plain int for callers without the enum, and drops the result, so they do not
// learn whether a line was found.
void VoiceController::notifyEventService(int type, std::string const& location, bool force, bool allowNoLocation,
                                         float delay)
{
    if (!validType(type)) {
        return;
    }
    getInstancePtr()->notifyEvent(static_cast<TC::VoiceInfo_LocationTypes>(type), location, force, allowNoLocation,
                                  delay);
}

}  // namespace Tarrow
