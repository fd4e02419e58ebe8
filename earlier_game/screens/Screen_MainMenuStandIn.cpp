/*
 * Starts the sound manager on entry, announces it and then asks for music, in that order, since
 * the music group comes from the list given to init(). The button and the back key share
 * backKeyPressed(), where mIsLeaving lets one leave message through.
 */
#include "earlier_game/screens/Screen_MainMenuStandIn.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Message.h"

namespace Kessel {

namespace {

unsigned const kSampleRate = 44100;
int const kMenuMusicGroup = 0;
int const kSoundManagerReady = 98;
int const kLeaveDemo = 97;

void send(Ostra::Message const& message) { Ostra::BroadcastManager::getInstancePtr()->messageTx(message); }

}  // namespace

char const* const Screen_MainMenuStandIn::kSoundList = "/Audio/sounds.xml";

Screen_MainMenuStandIn::Screen_MainMenuStandIn() : KSScreen(SCREEN_MAIN_MENU) {}

void Screen_MainMenuStandIn::enter()
{
    loadKesselLayout("MainMenu_demo");
    std::string list = kSoundList;
    Ostra::SoundManager* sound = Ostra::SoundManager::getInstancePtr();
    sound->init(list, kSampleRate);
    Ostra::Message ready(16, kSoundManagerReady);
    ready.mProperties.setValueForKey("SoundConfigPath", Ostra::Property(list));
    send(ready);
    Ostra::SoundManager::getInstancePtr()->playMusicFromGroup(kMenuMusicGroup, false);
}

void Screen_MainMenuStandIn::update(float dt, bool isTop)
{
    // Widgets advance only while this screen is on top, so they stand still under another screen.
    if (isTop) {
        mWidgetManager->update(dt);
    }
}

void Screen_MainMenuStandIn::backKeyPressed()
{
    if (mIsLeaving) {
        return;
    }
    // Set before sending, so that a further press, or a call made during the send, returns above.
    mIsLeaving = true;
    send(Ostra::Message(16, kLeaveDemo));
}

void Screen_MainMenuStandIn::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kLeaveButton) {
        backKeyPressed();
    }
}

}  // namespace Kessel
