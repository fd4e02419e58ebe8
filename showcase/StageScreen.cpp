#include "StageScreen.h"

#include "CharacterScreen.h"
#include "Screens.h"

#include "Ostra/Animation/SkeletalAnimation/CharacterManager.h"
#include "Ostra/Animation/SkeletalAnimation/SkeletonActor.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"

#include <cmath>

namespace Showcase {

namespace {

// Widget ids of SN_Stage.xml.
const int kSpeechLabel = 20;
const int kComicButton = 10;
const int kMenuButton = 11;

// Pip's line: sound-list voice group 10, asset 0 (vo_hello), and its text.
const int kVoiceGroup = 10;
const char* const kHelloText = "vo_hello";
const float kSpeechSeconds = 2.0f;

// The ribbons circle this point (Pip's middle on the stage), drawn on this
// batch layer (over the widgets' layers).
const Ostra::Vector2 kRibbonCentre(160.0f, 318.0f);
const int kRibbonLayer = 20;
// Frames between two trail points: ten points cover about half a second.
const int kTrailStep = 3;

}  // namespace

const char* const StageScreen::kLayout = "/Tarrow/Data/SN_Stage.xml";

StageScreen::StageScreen(unsigned name) : LayoutScreen(name, kLayout)
{
    mRibbonColors = {Ostra::Color(255, 200, 60, 255), Ostra::Color(90, 210, 255, 255),
                     Ostra::Color(255, 110, 190, 255)};
    for (size_t i = 0; i < mRibbonColors.size(); ++i) {
        mRibbons.emplace_back(new Ribbons(1));
    }
}

StageScreen::~StageScreen() {}

void StageScreen::enter()
{
    mRibbonTexture = Ostra::TextureManager::getManager()->getTexture(
        "/Tarrow/Textures/ribbon.png", Ostra::SharedPtr<Ostra::Callback>(), Ostra::FileManager::PP_NO_TAGS, false);
    LayoutScreen::enter();
}

void StageScreen::_layoutLoaded()
{
    mSpeech = _widget<Ostra::Widget_Label>(kSpeechLabel);
    if (mSpeech != nullptr) {
        mSpeech->setVisible(false);
    }
}

Ostra::Vector2 StageScreen::_pathPoint(int index, float time) const
{
    // Each ribbon on a loop of its own: different speeds and phases, wide
    // across, shallower up and down.
    float const speed = 1.6f + 0.35f * float(index);
    float const phase = 2.1f * float(index);
    return kRibbonCentre + Ostra::Vector2(100.0f * std::sin(speed * time + phase),
                                          70.0f * std::sin(2.0f * speed * time + 1.3f * phase));
}

void StageScreen::_updateRibbons(float dt)
{
    for (size_t i = 0; i < mRibbons.size(); ++i) {
        Ribbons& set = *mRibbons[i];
        Ostra::Vector2 const head = _pathPoint(int(i), mTime);
        if (set.mLiveCount == 0) {
            // A new ribbon every few seconds, so each fades out and in again.
            int index = -1;
            float const lifetime = 3.0f + 0.8f * float(i);
            set.addParticle(1.0f, head, head, 0.0f, Ostra::Vector2(12.0f, 6.0f), Ostra::Vector2::Zero,
                            Ostra::Vector2::Zero, lifetime, 0.0f, 0, index);
            if (index >= 0) {
                set.mParticles[index].mStep = kTrailStep;
                // Fades over its whole life. A fade shorter than the life
                // would push the colour past full (the set does not limit
                // it) and wash every ribbon out to white.
                set.mParticles[index].mFadeOutTime = lifetime;
            }
        }
        for (int p = 0; p <= set.getLastIndexToVisit(); ++p) {
            Ostra::RibbonParticle<kTrail>& ribbon = set.mParticles[p];
            if (!ribbon.mAlive) {
                continue;
            }
            if (++ribbon.mCounter >= ribbon.mStep) {
                ribbon.mCounter = 0;
                for (int k = kTrail - 1; k > 0; --k) {
                    ribbon.mTrail[k] = ribbon.mTrail[k - 1];
                }
            }
            ribbon.mTrail[0] = head;
        }
        set.updateParticles(dt);
    }
}

void StageScreen::_updateGreeting(float dt)
{
    Ostra::SkeletonActor* pip = Ostra::CharacterManager::getInstancePtr()->getSkeletonActorWithID(
        CharacterScreen::kActorId);
    bool const greeting = pip != nullptr && pip->isCurrentAnimationMemberOfGroup("greet");
    if (greeting && !mGreeting) {
        Ostra::SoundManager::getInstancePtr()->playSoundSpecific(kVoiceGroup, 0, 1.0f);
        if (mSpeech != nullptr) {
            mSpeech->setText(Ostra::TextManager::getString(kHelloText));
            mSpeech->setVisible(true);
        }
    }
    if (greeting) {
        mSpeechLeft = kSpeechSeconds;
    } else if (mSpeechLeft > 0.0f) {
        mSpeechLeft -= dt;
        if (mSpeechLeft <= 0.0f && mSpeech != nullptr) {
            mSpeech->setVisible(false);
        }
    }
    mGreeting = greeting;
}

void StageScreen::update(float dt, bool isTop)
{
    LayoutScreen::update(dt, isTop);
    mTime += dt;
    if (dt > 0.0f) {
        _updateRibbons(dt);
    }
    _updateGreeting(dt);
}

void StageScreen::_drawOver(Ostra::SpriteBatch& batch)
{
    for (size_t i = 0; i < mRibbons.size(); ++i) {
        mRibbons[i]->drawParticles(batch, mRibbonTexture, mRibbonColors[i], kRibbonLayer);
    }
}

void StageScreen::_widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*)
{
    if (!ret.boolValue) {
        return;
    }
    if (widgetId == kComicButton) {
        goTo(Stop::Comic, TRANSITION_SLIDE);
    } else if (widgetId == kMenuButton) {
        goTo(Stop::Menu, TRANSITION_IRIS);
    }
}

}  // namespace Showcase
