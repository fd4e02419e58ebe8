// The sample comic strip: three panels (/Tarrow/Textures/Comic/panel_0..2.png)
// with their camera glides, transitions, sounds and a shake. The program's
// comic screen plays it and the comic strip's tests check it, so both use this
// one definition.
#pragma once

#include "Ostra/Containers/SharedPtr.h"
#include "Ostra/Graphics/ComicStrip.h"
#include "Ostra/Graphics/Textures/Texture.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Math/Vector2.h"
#include "Ostra/Utilities/PropertyList.h"

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace Showcase {

// Panels of the sample strip.
constexpr int kSampleComicPanelCount = 3;

// The content path of sample panel `index` (0 .. kSampleComicPanelCount - 1).
inline std::string sampleComicPanelPath(int index)
{
    return "/Tarrow/Textures/Comic/panel_" + std::to_string(index) + ".png";
}

// Adds the sample panels to `strip`, framed for the current view
// (ScreenCoord::sScreenSize). `panels` holds the panel textures in order
// (kSampleComicPanelCount of them). The sounds are sound-list groups 0 (the
// interface click) and 1 (impacts).
inline void addSampleComicPanels(Ostra::ComicStrip& strip, std::vector<Ostra::SharedPtr<Ostra::Texture>> const& panels)
{
    typedef Ostra::Property P;
    typedef Ostra::Rect R;
    auto keys = [](std::initializer_list<std::pair<char const*, P>> values) {
        Ostra::PropertyList list;
        for (auto const& kv : values) {
            list.setValueForKey(kv.first, kv.second);
        }
        return list;
    };
    if (panels.size() < size_t(kSampleComicPanelCount)) {
        return;
    }
    Ostra::Vector2 const v = Ostra::ScreenCoord::sScreenSize;
    // Morning: from the whole picture, closer on the falling star; fade out.
    strip.addPanel(panels[0], keys({{"StartRect", P(R(0, 0, v.X, v.Y))},
                                    {"EndRect", P(R(0.2f * v.X, 0.2f * v.Y, 0.6f * v.X, 0.6f * v.Y))},
                                    {"PrePause", P(0.5f)},
                                    {"Duration", P(2.0f)},
                                    {"PostPause", P(0.5f)},
                                    {"Transition", P(1)},
                                    {"TransitionLength", P(0.8f)},
                                    {"SoundIndex0", P(0)},
                                    {"SoundDelay0", P(0.5f)}}));
    // The jump: from close on the hero out to the whole picture, a thump and a shake; wipe out.
    strip.addPanel(panels[1], keys({{"StartRect", P(R(0.05f * v.X, 0.0f, 0.7f * v.X, 0.7f * v.Y))},
                                    {"EndRect", P(R(0, 0, v.X, v.Y))},
                                    {"Duration", P(1.5f)},
                                    {"PostPause", P(0.5f)},
                                    {"Transition", P(0)},
                                    {"TransitionLength", P(0.8f)},
                                    {"SoundIndex0", P(1)},
                                    {"SoundDelay0", P(1.0f)},
                                    {"CameraShake", P(1)},
                                    {"CameraShakeDelay", P(1.0f)}}));
    // Dusk: slowly closer on the hero holding the star.
    strip.addPanel(panels[2], keys({{"EndRect", P(R(0, -0.1f * v.Y, 0.75f * v.X, 0.75f * v.Y))},
                                    {"Duration", P(2.5f)},
                                    {"PostPause", P(1.0f)},
                                    {"SoundIndex0", P(0)},
                                    {"SoundDelay0", P(0.3f)}}));
}

}  // namespace Showcase
