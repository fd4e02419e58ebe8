/*
 * Counts updates up to the hand-over frame, asks the shell for the demo there, and then follows
 * the answer until it comes or the wait runs out. update() drives all of it: messageRx() just
 * stores the answer in mDemoAnswer, and _followRequest() acts on it from a later step of update().
 * mAwaitingDemo is the gate between them, raised with the request and lowered by whichever outcome
 * ends the wait.
 */
#include "game/screens/Screen_GameTransition.h"
#include "game/screens/MenuAtlases.h"

#include "game/screens/Notifications.h"
#include "game/screens/ScreenTypes.h"
#include "game/screens/VoiceController.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"

#include <cstdio>

namespace Tarrow {

namespace {

int const kHeroActorId = 1000;
char const* const kAtlasesToUnload[] = {
    "/Tarrow/Textures/objects.imagelist",
    "/Tarrow/Textures/particles.imagelist",
    "/Tarrow/Textures/goblins.imagelist",
};

void send(int id)
{
    Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, id));
}

// The voice lines stay loaded in the voice controller until the hand-over
// frees them with the rest of this game's sounds.
void cleanupVoiceSounds() { VoiceController::getInstancePtr()->cleanupSounds(); }

}  // namespace

Screen_GameTransition::Screen_GameTransition()
    : KSScreen(ST_GAME_TRANSITION), Ostra::MessageReceiver(16), mUnloadCharacters(false), mUnloading(false),
      mFrameCount(0), mAwaitingDemo(false), mAwaitingTime(0.0f), mDemoAnswer(-1)
{
}

void Screen_GameTransition::loadPropertyList(Ostra::PropertyList const& properties)
{
    // A leftover mDemoAnswer of 1 would make the next request unload at once, before the shell had
    // answered it, so each load clears the answer and the wait.
    mUnloading = false;
    mFrameCount = 0;
    mUnloadCharacters = false;
    mAwaitingDemo = false;
    mAwaitingTime = 0.0f;
    mDemoAnswer = -1;
    if (Ostra::Property const* unload = properties.getValueForKey("UnloadCharacters")) {
        mUnloadCharacters = unload->asInt() == 1;
    }
}

void Screen_GameTransition::enter()
{
    NotificationSingleton::getInstancePtr()->clearNotifications();
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[Tarrow_Screen_GameTransition] enter\n");
    _buildUI();
}

void Screen_GameTransition::_buildUI()
{
    loadMenuAtlases();
    _loadLayout("GameTransition");
}

void Screen_GameTransition::update(float dt, bool)
{
    // This return also stops the answer clock: a stored answer is not acted on and mAwaitingTime
    // does not grow until the transition is over.
    if (Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    mWidgetManager->update(dt);
    if (mFrameCount > kHandOverFrame) {
        if (mAwaitingDemo) {
            _followRequest(dt);
        }
        return;
    }
    if (mFrameCount == kHandOverFrame) {
        if (!mUnloading) {
            // Raised before the send because messageRx() drops an answer while the flag is down.
            // If the answer arrives inside send(99), the call with 0.0f acts on it in this same
            // update; otherwise it adds no waiting time.
            mAwaitingDemo = true;
            send(99);
            _followRequest(0.0f);
        }
    }
    ++mFrameCount;
}

bool Screen_GameTransition::messageRx(Ostra::Message const& message)
{
    if (message.mID == kDemoStartedMessage && mAwaitingDemo) {
        // An answer without "started" counts as a failed start.
        mDemoAnswer = message.mProperties.intForKey("started", 0) == 1 ? 1 : 0;
    }
    return false;
}

void Screen_GameTransition::_followRequest(float dt)
{
    if (mDemoAnswer == 1) {
        mAwaitingDemo = false;
        _unloadThisGame();
        return;
    }
    if (mDemoAnswer == 0) {
        // The shell has put this game's menus back with a notice.
        mAwaitingDemo = false;
        return;
    }
    // With updates of 0.5 s, the sixth brings the sum to 3.0, which is no longer below the limit,
    // and the menus come back.
    mAwaitingTime += dt;
    if (mAwaitingTime < kDemoAnswerTime) {
        return;
    }
    mAwaitingDemo = false;
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "The earlier game did not answer; back to the menus\n");
    Ostra::ScreenManager::popAllScreens();
    Ostra::ScreenManager::pushScreen(ST_MENU_BACKGROUND);
    Ostra::ScreenManager::pushScreen(ST_WORLD_SELECT);
    Ostra::PropertyList notice;
    notice.setValueForKey("DialogueType", Ostra::Property(0));
    notice.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString("WHOOPS")));
    notice.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString("ERROR_OCCURED")));
    Ostra::ScreenManager::pushScreen(ST_DIALOGUE, notice);
    Ostra::ScreenManager::commitScreenChanges();
}

void Screen_GameTransition::_unloadThisGame()
{
    if (!mUnloadCharacters) {
        return;
    }
    // Lowered first, so a second call does nothing. The voice sounds go before the sound manager
    // is torn down, and 105 is sent once everything above has been released.
    mUnloadCharacters = false;
    mUnloading = true;
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "[Tarrow_Screen_GameTransition] Unloading Tarrow.\n");
    Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(kHeroActorId);
    cleanupVoiceSounds();
    Ostra::SoundManager::teardown();
    for (char const* atlas : kAtlasesToUnload) {
        Ostra::TextureManager::getManager()->unloadTextureAtlas(atlas);
    }
    send(105);
    mUnloading = false;
}

void Screen_GameTransition::draw(int layer)
{
    if (layer == 0 || mFrameCount > kHandOverFrame) {
        return;
    }
    _drawWidgetPass(layer);
}

}  // namespace Tarrow
