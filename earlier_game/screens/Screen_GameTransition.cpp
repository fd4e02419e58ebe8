#include "earlier_game/screens/Screen_GameTransition.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace {

char const* const kTag = "Kessel";
// The main menu loads "/Textures/new_particle_atlas.imagelist", not this one;
// unloading a sheet that is not loaded does nothing.
char const* const kObjectsAtlas = "/Textures/objects.imagelist";
char const* const kParticlesAtlas = "/Textures/particles.imagelist";

}  // namespace

Screen_GameTransition::Screen_GameTransition()
    : KSScreen(SCREEN_TRANSITION_NAME), Ostra::MessageReceiver(16), mStep(0), mUnloadCharacters(false)
{
}

void Screen_GameTransition::loadPropertyList(Ostra::PropertyList const& properties)
{
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Diriz_Izizer_GameTransition] loadPropertyList.\n");
    mStep = 0;
    mUnloadCharacters = false;
    if (Ostra::Property const* unload = properties.getValueForKey("UnloadCharacters")) {
        mUnloadCharacters = unload->asInt() == 1;
    }
}

void Screen_GameTransition::enter()
{
    Ostra::Message entered(16, 11);
    entered.mProperties.setValueForKey("Event", Ostra::Property("ScreenEvent"));
    entered.mProperties.setValueForKey("ScreenEnter", Ostra::Property("Screen_GameTransition"));
    Ostra::BroadcastManager::getInstancePtr()->messageTx(entered);
    Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Diriz_Izizer_GameTransition] enter\n");
    if (loadKesselLayout("GameTransition")) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Diriz_Izizer_GameTransition] finishedLoadingWidgets\n");
    }
}

void Screen_GameTransition::update(float dt, bool)
{
    if (Ostra::ScreenManager::isTransitioning()) {
        return;
    }
    mWidgetManager->update(dt);
    if (mStep > kUnloadStep) {
        return;
    }
    if (mStep == kUnloadStep && mUnloadCharacters) {
        Ostra::CharacterManager* characters = Ostra::CharacterManager::getInstancePtr();
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Diriz_Izizer_GameTransition] unloading mudlin.\n");
        characters->removeSkeletonActorWithID(kHeroActor);
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_DEBUG, "[Diriz_Izizer_GameTransition] unloading grumbo.\n");
        characters->removeSkeletonActorWithID(kGrumboActor);
        Ostra::SoundManager::teardown();
        // Only these two: the menu's other sheets stay listed as loaded, and
        // a later visit to the demo finds them so.
        Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
        textures->unloadTextureAtlas(kObjectsAtlas);
        textures->unloadTextureAtlas(kParticlesAtlas);
        // Delivered at once: the bridge stops the demo before this returns;
        // the pops it queues leave this screen alive until the next flush.
        Ostra::BroadcastManager::getInstancePtr()->messageTx(Ostra::Message(16, kDemoUnloadedMessage));
    }
    ++mStep;
}

void Screen_GameTransition::draw(int layer)
{
    if (layer == 0 || mStep > kUnloadStep) {
        return;
    }
    _drawWidgetPass(layer);
}

bool Screen_GameTransition::messageRx(Ostra::Message const&) { return false; }

}  // namespace Kessel
