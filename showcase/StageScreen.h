// The showcase's stage: a layout screen (/Tarrow/Data/SN_Stage.xml) that Pip
// (the character screen, pushed over it) stands on. Three ribbons of light
// circle Pip; when Pip greets, Pip's line ("vo_hello") is spoken on the voice
// channel and shown as text. Its buttons lead on to the comic strip (slide)
// and back to the menu (iris).
#pragma once

#include "LayoutScreen.h"

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/Particles/RibbonParticleSet.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Vector2.h"

#include <memory>
#include <vector>

namespace Ostra {
class Widget_Label;
}  // namespace Ostra

namespace Showcase {

class StageScreen : public LayoutScreen {
public:
    // The layout it shows.
    static const char* const kLayout;
    // Trail points per ribbon.
    static constexpr int kTrail = 10;
    typedef Ostra::RibbonParticleSet<kTrail> Ribbons;

    explicit StageScreen(unsigned name);
    ~StageScreen() override;

    // Loads the ribbon texture, then the layout.
    void enter() override;
    // Widgets, ribbons, and Pip's greeting.
    void update(float dt, bool isTop) override;

    // The ribbon sets (one ribbon each); for tests and tools.
    std::vector<std::unique_ptr<Ribbons>> const& getRibbons() const { return mRibbons; }

protected:
    void _layoutLoaded() override;
    void _widgetEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;
    // The ribbons, over the widgets.
    void _drawOver(Ostra::SpriteBatch& batch) override;

private:
    // Where ribbon `index` is at `time` seconds: a loop around Pip.
    Ostra::Vector2 _pathPoint(int index, float time) const;
    // Moves every ribbon's head, drags its trail, and starts a new ribbon
    // where one has run out of life.
    void _updateRibbons(float dt);
    // Shows Pip's line and speaks it when Pip starts greeting; hides it a
    // while after.
    void _updateGreeting(float dt);

    std::vector<std::unique_ptr<Ribbons>> mRibbons;
    std::vector<Ostra::Color> mRibbonColors;
    Ostra::SharedPtr<Ostra::Texture> mRibbonTexture;
    Ostra::Widget_Label* mSpeech = nullptr;  // owned by the widget manager
    float mTime = 0.0f;
    bool mGreeting = false;
    float mSpeechLeft = 0.0f;  // seconds the line stays after the greeting
};

}  // namespace Showcase
