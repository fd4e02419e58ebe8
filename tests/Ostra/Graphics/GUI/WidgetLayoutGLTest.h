// What the widget tests that draw into an offscreen GL context share: the
// block font on a white page (every glyph a solid 8 x 16 box), a layout of
// widgets written as text and loaded into a manager, and typed look-ups.
#pragma once

#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Text/FontManager.h"
#include "WidgetKindsTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstraTest {

class WidgetLayoutGLTest : public GLDrawingTest {
protected:
    // Adds the block font as "block".
    void addBlockFont()
    {
        mDir.write("Fonts/block.xml", blockFontXML());
        writePng("Fonts/block_0.png", 64, 64, std::vector<Ostra::Color>(64 * 64, Ostra::Color(255, 255, 255, 255)));
        Ostra::FontManager::getInstancePtr()->addFont("block", "/Fonts/block.xml");
    }

    // Loads the widgets of `body` (a layout whose textures live in /T/) into mManager.
    void loadKinds(std::string const& body)
    {
        mDir.write("L/kinds.xml", "<?xml version=\"1.0\"?>\n<Widgets texturePath=\"/T/\">\n" + body + "</Widgets>\n");
        Ostra::WidgetHelper::loadWidgetsXML("/L/kinds.xml", &mManager, Ostra::SharedPtr<Ostra::Callback>());
    }

    template <class Kind>
    Kind* get(int id)
    {
        Kind* widget = dynamic_cast<Kind*>(mManager.getWidget(id));
        EXPECT_NE(widget, nullptr) << id;
        return widget;
    }

    Ostra::WidgetManager mManager{nullptr, Ostra::Vector2(kSize, kSize)};
};

}  // namespace OstraTest
