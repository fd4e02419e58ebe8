#include "CharacterScreen.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/Textures/TextureManager.h"

#include <cmath>
#include <cstdio>

namespace Showcase {

namespace {

// Pip's box above the feet, in Pip's own units (y up).
const float kHalfWidth = 26.0f;
const float kHeight = 72.0f;

}  // namespace

const Ostra::Vector2 CharacterScreen::kStandAt(250.0f, 434.0f);
const float CharacterScreen::kScale = 1.4f;
const char* const CharacterScreen::kStandAtKey = "standAt";
const char* const CharacterScreen::kScaleKey = "scale";

CharacterScreen::CharacterScreen(unsigned name) : GameScreen(name) {}

CharacterScreen::~CharacterScreen() { Ostra::CharacterManager::getInstancePtr()->removeSkeletonActorWithID(kActorId); }

void CharacterScreen::loadPropertyList(Ostra::PropertyList const& properties)
{
    if (Ostra::Property const* at = properties.getValueForKey(kStandAtKey)) {
        mStandAt = at->asVector2();
    }
    if (Ostra::Property const* scale = properties.getValueForKey(kScaleKey)) {
        // A scale that is not positive would turn Pip inside out or away.
        float value = scale->asFloat();
        if (value > 0.0f) {
            mScale = value;
        }
    }
}

void CharacterScreen::enter()
{
    // Before the first texture of Pip loads, so the atlas is premultiplied
    // like the rest of the content the program draws.
    Ostra::TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/pipTextureSettings.xml");
    mActor = Ostra::CharacterManager::getInstancePtr()->createSkeletonActorWithID(kActorId);
    if (mActor == nullptr) {
        std::fprintf(stderr, "tarrow: the character id %d is taken\n", kActorId);
        return;
    }
    mActor->loadSkeletonWithAnimationDescriptions("pip", "/Tarrow/Skeletons/pip.xml", "/Tarrow/Actors/pip.xml");
    // Placed now or, with a source that answers later, once the description is in.
    mActor->init(mStandAt, "meadow", Ostra::Vector2(mScale, mScale), true);
    mActor->playAnimationFromGroup("rest", Ostra::APM_ONCE, 0, true);
    if (mActor->getSkeleton() == nullptr) {
        std::fprintf(stderr, "tarrow: Pip did not load\n");
    }
}

void CharacterScreen::exit() {}

void CharacterScreen::update(float dt, bool)
{
    if (mActor != nullptr) {
        mActor->update(dt);
    }
}

void CharacterScreen::draw(int layer)
{
    if (layer != 0 || mActor == nullptr) {
        return;
    }
    // Set here too: a slide draws the screens into its snapshot with the
    // matrices cleared.
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    mBatch.start();
    mActor->draw(&mBatch, true);
    mBatch.flush();
}

void CharacterScreen::touchDown(int, Ostra::Vector2 position)
{
    if (mActor == nullptr) {
        return;
    }
    Ostra::Vector2 const fromFeet = (position - mStandAt) / mScale;
    if (std::fabs(fromFeet.X) <= kHalfWidth && fromFeet.Y <= 0.0f && fromFeet.Y >= -kHeight) {
        mActor->playAnimationFromGroup("greet", Ostra::APM_ONCE, 0, true);
    }
}

}  // namespace Showcase
