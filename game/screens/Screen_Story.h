// Tarrow::Screen_PuppetShow — the story screen (523): one cutscene script
// played full screen, with an optional soundtrack and an optional title
// caption that fades in and out over the opening seconds.
//
// Properties: "PuppetShowFile" (the script), "SoundtrackID" (a sound group;
// without it the show is silent), "TitleText" (turns the caption on for 3 s)
// and "TitleDuration" (read only with "TitleText").
//
// A missing script sends the player on to the chapter (world) select at once.
// Otherwise the transition that brings the screen in is held until the
// script has loaded; while it runs the show clock barely moves. A tap shows
// the skip prompt for 2 s; a tap while it shows skips (voices stop, the
// subtitle goes). The end of the show and a skip go to the chapter select, the
// back key to the level select; whichever comes first is the only one acted
// on. The replay button rebuilds the stack with the intro script.
//
// Layout "/Tarrow/Data/SN_PuppetShow.xml": 0 a canvas over the screen (its
// taps drive skipping), 1 the replay button, 2 the caption label, 3 the skip
// prompt (2 and 3 hidden in the layout). A script that exists but cannot be
// read (malformed, or without a section) is logged, releases the held
// transition and moves on as a skip does.
//
// Main thread only.
#pragma once

#include "game/screens/CutscenePuppetShow.h"
#include "game/screens/KSScreen.h"
#include "Ostra/Animation/Lifeline.h"
#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Sound/SoundEffectInstance.h"

#include <string>

namespace Tarrow {

class Screen_PuppetShow : public KSScreen {
public:
    enum WidgetIds : int {
        kCanvas = 0,
        kReplayButton = 1,
        kTitleLabel = 2,
        kSkipPrompt = 3,
    };
    static char const* const kIntroScript;  // "/PuppetShows/intro_01.ps"
    static constexpr float kSkipPromptSeconds = 2.0f;
    static constexpr float kDefaultTitleSeconds = 3.0f;
    // While a screen transition runs, the show clock runs at this rate.
    static constexpr float kTransitionTimeScale = 0.01f;
    // The banner advertisement goes while the story plays.
    static constexpr int kHideBannerMessage = 34;

    Screen_PuppetShow();
    ~Screen_PuppetShow() override;

    // Reads the properties, starts the soundtrack's load and the script's file
    // check, and holds the incoming transition.
    void loadPropertyList(Ostra::PropertyList const& properties) override;
    // Layout, show start, music down, voices stopped, banner hidden.
    void enter() override;
    // Stops and frees the soundtrack.
    void exit() override;
    void recreateGraphicsContext() override;
    // Pauses / resumes the soundtrack while another screen covers this one.
    void beingStacked() override;
    void regainedTop() override;
    void update(float dt, bool isTop) override;
    // The show (premultiplied blending), then the widgets, in every layer but 0.
    void draw(int layer) override;
    // To the level select, once.
    void backKeyPressed() override;
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget* widget) override;

    // The file check's answer (a FileExistsCallbackParameters*).
    void _fileExists(void* data);
    // The sound manager's answer (a SoundInstanceLoadedParameters*).
    void _gotSoundtrack(void* data);

    // The caption's colour at show time t for a caption of `duration`
    // seconds, premultiplied by its fade; alpha 0 once it is over.
    static Ostra::Color titleColorAt(float t, float duration);

    ParallaxPuppetShow mShow;
    float mSkipTimer;  // seconds left of the skip prompt; negative: none shown
    bool mLeaving;
    int mSoundtrackId;
    Ostra::SharedPtr<Ostra::SoundEffectInstance> mSoundtrack;
    std::string mTitle;
    float mTitleDuration;  // 0: no caption
    std::string mPath;

protected:
    void _buildUI() override;
    void _finishedLoadingWidgets(void* data) override;

private:
    // Every way out goes through here: true only for the first.
    bool _startLeaving();
    // Stops voices, hides the subtitle and goes to the chapter select.
    void _skip();
    void _setWidgetVisible(int id, bool visible);

    Ostra::Lifeline<Screen_PuppetShow> mLifeline;
};

}  // namespace Tarrow
