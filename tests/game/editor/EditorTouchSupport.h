// Touches as the shell delivers them: through the screen manager (positions
// normalised to the view) to whichever screen is on top, one frame of
// ScreenManager::update after each, so that layouts, widget priorities and
// the screens' own touch handling all take part.
#pragma once

#include "EditorFixture.h"

#include "Ostra/Graphics/GUI/Widget.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Text/TextManager.h"

#include <cstdio>
#include <string>

namespace EditorTest {

// A definition of one w x h box centred on its origin, without sprites, so
// that its bounding box is the box.
inline std::string boxOfSize(float w, float h)
{
    char text[512];
    std::snprintf(text, sizeof(text),
                  "<?xml version=\"1.0\"?>\n<InteractiveObject><Shapes><Shape>"
                  "<Point pos=\"%g %g\"/><Point pos=\"%g %g\"/><Point pos=\"%g %g\"/><Point pos=\"%g %g\"/>"
                  "</Shape></Shapes></InteractiveObject>\n",
                  -w / 2, -h / 2, -w / 2, h / 2, w / 2, h / 2, w / 2, -h / 2);
    return text;
}


class EditorTouchFixture : public EditorFixture {
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        std::vector<Ostra::Language> english{Ostra::LANGUAGE_ENGLISH_NTSC};
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", english);
    }
    void TearDown() override
    {
        Ostra::TextManager::resetForTests();
        EditorFixture::TearDown();
    }

    static void frames(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            Ostra::ScreenManager::update(1.0f / 60.0f);
        }
    }

    static Ostra::Vector2 normalised(Ostra::Vector2 const& screen)
    {
        Ostra::Vector2 const size = Ostra::ScreenCoord::sScreenSize;
        return Ostra::Vector2(screen.X / size.X, screen.Y / size.Y);
    }

    // Pushes a screen as the editor screens push each other and lets it enter.
    template <typename T>
    static T* push(unsigned type, Ostra::PropertyList const& properties = Ostra::PropertyList())
    {
        Ostra::ScreenManager::pushScreen(type, properties);
        Ostra::ScreenManager::commitScreenChanges();
        frames(2);
        return dynamic_cast<T*>(Ostra::ScreenManager::peekTop());
    }

    // A finger down and up at a screen point (units of the 320 x 480 view),
    // and the frame after, in which screen changes the tap asked for are made.
    static void tap(Ostra::Vector2 const& screen, int finger = 0)
    {
        Ostra::ScreenManager::touchDown(finger, normalised(screen));
        frames();
        Ostra::ScreenManager::touchUp(finger, normalised(screen));
        frames(2);
    }

    // A finger dragged from `from` to `to` in `steps` moves, one a frame.
    static void drag(Ostra::Vector2 const& from, Ostra::Vector2 const& to, int steps, bool lift = true)
    {
        Ostra::ScreenManager::touchDown(0, normalised(from));
        frames();
        Ostra::Vector2 previous = from;
        for (int i = 1; i <= steps; ++i) {
            Ostra::Vector2 const at = from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps));
            Ostra::ScreenManager::touchMoved(0, normalised(at), normalised(previous));
            frames();
            previous = at;
        }
        if (lift) {
            Ostra::ScreenManager::touchUp(0, normalised(to));
            frames();
        }
    }

    static Ostra::Widget* widget(Ostra::GameScreen* screen, int id)
    {
        return screen ? screen->mWidgetManager->getWidget(id) : nullptr;
    }

    // Taps the middle of a screen's widget, where the maker's finger goes.
    static void tapWidget(Ostra::GameScreen* screen, int id)
    {
        Ostra::Widget* button = widget(screen, id);
        ASSERT_NE(button, nullptr) << "widget " << id;
        ASSERT_TRUE(button->isVisible()) << "widget " << id;
        Ostra::AABB const box = button->getAABB();
        tap((box.Min + box.Max) * 0.5f);
    }
};

}  // namespace EditorTest
