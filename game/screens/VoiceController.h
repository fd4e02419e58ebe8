// Tarrow::VoiceController — decides when a character speaks, and which line.
//
// Game code reports cue events (a level started, was won or lost, the player
// idled, a named level event). The controller counts them per cue type and,
// once a randomly drawn number of events has passed, picks a line from the
// save database's voice-line table ("VoiceInfo" unless init names another)
// for the current pack and location, avoiding the type's 16 lines played
// last. It loads "/Tarrow/Audio/VO/<Filename>.wav" as a voice sound and plays
// it, optionally after a start delay, then the line's reply (column
// NextLine) NextLineDelay seconds (0 when the row gives none) after the line ends.
//
// Subtitles need nothing from here: the sound manager reports each voice
// line it plays to the notice overlay (NotificationSingleton::
// registerForSubtitles), and stopVoices() takes the line down again.
//
// The in-game screen sets the two callbacks directly; both get a
// VoiceCallbackInfo*. The will-play callback is asked once a line's sound has
// arrived and may write a start delay into `delay`; the event callback hears
// every change of the voice's state (0 playing, 1 paused, 2 stopped).
//
// Text that reaches the database query from outside the program (locations
// from level files, reply names from the table) is bound, never spliced into
// the statement. A missing table, row or sound file plays nothing.
//
// One instance for the program (getInstancePtr, made on first use). Main
// thread only: the sound manager's answers and the frame update run there.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Containers/RingBuffer.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Sound/SoundEffectInstance.h"

#include <string>
#include <vector>

namespace TC {

// The cue types; the names match the table's LineType texts.
enum VoiceInfo_LocationTypes : int {
    LevelIntro = 0,
    LevelWin = 1,
    LevelFail = 2,
    IdleBark = 3,
    LevelIntro_Bonus = 4,
    LevelWin_Bonus = 5,
    LevelFail_Bonus = 6,
    IdleBark_Bonus = 7,
    LevelEvent = 8,
    VoiceInfo_LocationTypes_Count = 9,
};

}  // namespace TC

namespace Tarrow {

class VoiceController {
public:
    // What both callbacks receive (valid during the call only).
    struct VoiceCallbackInfo {
        int type;  // the current cue type
        Ostra::SharedPtr<Ostra::SoundEffectInstance> voice;
        std::string character;
        float delay;  // 0 on entry; the will-play callback writes the start delay (seconds)
    };

    static constexpr int kTypeCount = TC::VoiceInfo_LocationTypes_Count;
    static constexpr int kRecentLines = 16;
    static char const* const kDefaultTable;  // "VoiceInfo"
    static char const* const kVoiceFolder;   // "/Tarrow/Audio/VO/"

    // The controller, made on first use.
    static VoiceController* getInstancePtr();
    // For tests: every field back to its initial value (callbacks cleared).
    void resetForTests();

    // The voice-line table to read from now on; also hands the in-game
    // screen its voice hooks (Screen_Game::voice), which lead here.
    void init(std::string const& tableName);
    // The range the next threshold of `type` is drawn from; the current
    // threshold stays. Ignored for a type out of range or min > max.
    void setEventThresholdRange(TC::VoiceInfo_LocationTypes type, int min, int max);

    // Counts one event of `type`; once the count reaches the threshold (or
    // with force) tries a line for `location`, falling back to lines without a
    // location when allowNoLocation. True when a line was requested.
    bool notifyEvent(TC::VoiceInfo_LocationTypes type, std::string location, bool force, bool allowNoLocation,
                     float delay);
    // The same over several locations, tried in order.
    bool notifyEvent(TC::VoiceInfo_LocationTypes type, std::vector<std::string> const& locations, bool force,
                     bool allowNoLocation, float delay);
    // Start delays, replies and state reports; once per frame.
    void update(float dt);

    // Stops the current line, hides the subtitle, cancels the reply, and keeps
    // a line still loading from starting.
    void stopVoices();
    // Pauses the voice when `type` is -1 or the current type; either way the
    // delay and reply countdowns hold until resumeVoices.
    void pauseVoices(int type);
    void resumeVoices();
    // A voice exists and plays.
    bool voiceIsPlaying();
    // stopVoices when a voice plays, then lets go of the voice's sound.
    void cleanupSounds();

    // Hooks for the code that drives the controller:
    // the notice overlay's per-frame hook (data: a float*, the frame's dt),
    static Ostra::SharedPtr<Ostra::Callback> updateHook();
    // and the settings page's voice service (type, location, force, fallback, delay).
    static void notifyEventService(int type, std::string const& location, bool force, bool allowNoLocation,
                                   float delay);

    // --- internals, public for the sound manager's answers and the tests ---

    // Picks a line of `type` for `location` ("" = lines whose Location is
    // null) and asks for its sound; false when the table has none.
    bool _notifyEvent(TC::VoiceInfo_LocationTypes type, std::string const& location, float delay);
    bool _lineHasBeenUsed(int type, int id) const;
    // The sound manager's answer (SoundManager::SoundFileInstanceLoadedParameters*).
    void _gotSoundFile(void* data);
    // The start delay the will-play callback asks for (0 without one).
    float getPlayDelay();

    std::string mTableName;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mVoice;
    int mLastState;
    int mCurrentType;
    std::string mCharacter;
    std::string mNextLine;
    float mNextLineTime;
    float mPlayDelay;
    bool mPlayPending;
    bool mPaused;
    bool mStopRequested;
    int mEventCount[kTypeCount];
    int mEventThreshold[kTypeCount];
    int mThresholdMin[kTypeCount];
    int mThresholdMax[kTypeCount];
    Ostra::RingBuffer<int> mRecentLines[kTypeCount];
    Ostra::SharedPtr<Ostra::Callback> mVoiceEventCallback;
    Ostra::SharedPtr<Ostra::Callback> mVoiceWillPlayCallback;

private:
    VoiceController();
    VoiceController(VoiceController const&) = delete;
    VoiceController& operator=(VoiceController const&) = delete;

    void _requestSound(std::string const& filename, std::string const& nextLine, float nextLineDelay);
    void _playCurrent();
    void _requestReply();
    void _updateFromHook(void* data);
};

}  // namespace Tarrow
