/*
 * Moves between menu screens by replacing the whole screen stack, and wraps the messages, sounds
 * and textures those screens use. A move first queues its pops and its push with the screen
 * manager, then commits them together with the standard fade. The screen factory is asked
 * beforehand whether it knows the wanted number, so that a fallback can take its place.
 */
#include "earlier_game/screens/KesselMenuNavigation.h"

#include "earlier_game/progress/KesselGameSettings.h"
#include "earlier_game/screens/DeruzEzuvScreenLoader.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Message.h"

#include <memory>

namespace Kessel {
namespace MenuNavigation {

namespace {

unsigned const kFadeTransition = 1;

}  // namespace

bool isServed(unsigned screenId)
{
    // Screens are cheap to make and nothing else answers this question: ask
    // the loader for one and throw it away.
    std::unique_ptr<Ostra::GameScreen> screen(DeruzEzuvScreenLoader::createScreen(screenId));
    return screen != nullptr;
}

unsigned servedOr(unsigned screenId, unsigned fallback) { return isServed(screenId) ? screenId : fallback; }

void commitStandardFade()
{
    Ostra::PropertyList fade;
    fade.setValueForKey(Ostra::Transition::tk_pauseLength,
                        Ostra::Property(KesselConstants::DEFAULT_TRANSITION_FADE_PAUSE_LENGTH));
    GameSettings::setStandardFadeProperties(fade);
    Ostra::ScreenManager::commitScreenChanges(kFadeTransition, KesselConstants::DEFAULT_TRANSITION_FADE_LENGTH, fade);
}

void replaceStack(unsigned screenId, unsigned fallback, Ostra::PropertyList const& properties)
{
    Ostra::ScreenManager::popAllScreens();
    // Equal numbers skip the check, since servedOr would return the same number either way and
    // would build a screen just to delete it. The fallback itself is not checked, so callers must
    // pass one that is served.
    Ostra::ScreenManager::pushScreen(screenId == fallback ? screenId : servedOr(screenId, fallback), properties);
    commitStandardFade();
}

void broadcast(int id) { Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(kCategory, id)); }

void reportScreenEnter(std::string const& screenName)
{
    // Built by hand because broadcast() takes only an id and cannot carry properties.
    Ostra::Message entered(kCategory, GameSettings::kAnalyticsMessage);
    entered.mProperties.setValueForKey("Event", Ostra::Property("ScreenEvent"));
    entered.mProperties.setValueForKey("ScreenEnter", Ostra::Property(screenName));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(entered);
}

void playSound(int group) { Ostra::SoundManager::getInstancePtr()->playSoundFromGroup(group, 1.0f, 1.0f); }

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& name)
{
    return Ostra::TextureManager::getManager()->getTexture(name, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

}  // namespace MenuNavigation
}  // namespace Kessel
