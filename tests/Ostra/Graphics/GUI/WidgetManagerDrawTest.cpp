// What the widget manager puts on screen: visible widgets through their own
// draw, and the debug finger markers, read back from an offscreen context.
#include "../GLTestFixture.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"

using Ostra::Color;
using Ostra::Vector2;

namespace {

// A widget drawn as a plain coloured square at its world position.
class Swatch : public Ostra::Widget {
public:
    Swatch(int id, Vector2 position, Vector2 size, Color color)
        : Widget(id, Ostra::WT_LABEL, position, size, Ostra::WO_PORTRAIT_UP, 1), mColor(color)
    {
    }
    void draw(Ostra::SpriteBatch* batch) override
    {
        batch->drawQuadColored(getLayer(), getWorldPosition() + getDrawOffset(), _getAngle(), getSize(), mColor);
    }

private:
    Color mColor;
};

class WidgetManagerDrawTest : public OstraTest::GLDrawingTest {};

}  // namespace

TEST_F(WidgetManagerDrawTest, DrawsVisibleWidgetsAndFingerMarkers)
{
    Ostra::WidgetManager manager(nullptr, Vector2(kSize, kSize));
    manager.addWidget(new Swatch(1, Vector2(16, 16), Vector2(10, 10), Color(0, 0, 255, 255)), 0);
    Swatch* hidden = new Swatch(2, Vector2(16, 40), Vector2(10, 10), Color(0, 255, 0, 255));
    hidden->setVisible(false);
    manager.addWidget(hidden, 0);
    manager.mShowFingers = true;
    manager.mFingerTexture = solidTexture("marker", Color(255, 0, 0, 255));
    manager.touchDown(0, Vector2(48, 48));

    Ostra::SpriteBatch batch;
    batch.start();
    manager.drawLayerRange(batch, -1, -1);
    batch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(16, 16), Color(0, 0, 255, 255)));
    EXPECT_TRUE(near(pixel(16, 40), Color(0, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(48, 48), Color(0, 0, 0, 255)));  // no markers for a layer range

    batch.start();
    manager.drawAll(batch);
    batch.flush();
    drawn();
    EXPECT_TRUE(near(pixel(48, 48), Color(255, 0, 0, 255)));
    EXPECT_TRUE(near(pixel(44, 48), Color(0, 0, 0, 255)));  // markers are 5 % of the width

    // Without widgets the manager draws nothing at all, not even its markers.
    Ostra::WidgetManager empty(nullptr, Vector2(kSize, kSize));
    empty.mShowFingers = true;
    empty.mFingerTexture = manager.mFingerTexture;
    empty.touchDown(0, Vector2(48, 48));
    Ostra::SpriteBatch nothing;
    nothing.start();
    empty.drawAll(nothing);
    EXPECT_TRUE(nothing.getLayers().empty());
}
