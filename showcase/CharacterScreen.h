// The character screen: Pip, the sample actor (/Tarrow/Actors/pip.xml), stands
// over the screen below it: by default on the widget test screen's touch pad,
// elsewhere and larger when the push gives "standAt" (Vector2, points) and
// "scale" (float). Pip rests and greets in weighted
// turns chosen by the actor description, wears a hat, and throws sparks from
// the bulb on the antenna; a tap on Pip makes Pip greet at once.
//
// It lies over the layout screen without taking its input (consumesInput is
// false), so every touch still reaches the widgets below. The actor belongs to
// the character manager under kActorId for the screen's lifetime.
#pragma once

#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Screens/GameScreen.h"

namespace Ostra {
class SkeletonActor;
}  // namespace Ostra

namespace Showcase {

class CharacterScreen : public Ostra::GameScreen {
public:
    // Pip's id in the character manager.
    static const int kActorId = 1;
    // Where Pip's feet stand (points) and how large Pip is drawn, unless the
    // push's properties say otherwise under these keys.
    static const Ostra::Vector2 kStandAt;
    static const float kScale;
    static const char* const kStandAtKey;  // "standAt"
    static const char* const kScaleKey;    // "scale"

    explicit CharacterScreen(unsigned name);
    // Removes Pip from the character manager.
    ~CharacterScreen() override;

    // Reads "standAt" and "scale" (absent keys keep the defaults).
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Loads Pip's texture settings, skeleton and description, places Pip in
    // the meadow and starts resting.
    void enter() override;
    void exit() override;
    void update(float dt, bool isTop) override;
    // Pip with the hat, then the sparks, on draw layer 0.
    void draw(int layer) override;
    // A finger on Pip starts a greeting; nothing is consumed.
    void touchDown(int fingerID, Ostra::Vector2 position) override;
    bool consumesInput() override { return false; }

    // Null when the actor could not be made.
    Ostra::SkeletonActor* getActor() const { return mActor; }

private:
    Ostra::SpriteBatch mBatch;
    Ostra::Vector2 mStandAt = kStandAt;
    float mScale = kScale;
    Ostra::SkeletonActor* mActor = nullptr;  // owned by the character manager
};

}  // namespace Showcase
