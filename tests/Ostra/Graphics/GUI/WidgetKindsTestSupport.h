// Shared by the widget kind and layout tests: a content folder mounted in the
// FileManager, a 480 x 320 screen, a small font with known metrics, and an
// event handler that writes down what a widget manager reports.
#pragma once

#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/IO/FH_StandardFileSystem.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Utilities/Logger.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstraTest {

// Every glyph is 10 wide; lines are 20 high. "A" x 16 measures (160, 20).
inline std::string blockFontXML()
{
    std::string xml = "<?xml version=\"1.0\"?>\n<font>\n  <info face=\"block\" size=\"20\"/>\n"
                      "  <common lineHeight=\"20\" base=\"16\" scaleW=\"64\" scaleH=\"64\" pages=\"1\"/>\n"
                      "  <pages><page id=\"0\" file=\"block_0.png\"/></pages>\n  <chars>\n";
    for (char c = ' '; c <= 'z'; ++c) {
        xml += "    <char id=\"" + std::to_string(int(c)) +
               "\" x=\"0\" y=\"0\" width=\"8\" height=\"16\" xoffset=\"1\" yoffset=\"2\" xadvance=\"10\" "
               "page=\"0\"/>\n";
    }
    xml += "  </chars>\n</font>\n";
    return xml;
}

// Records handleEvent and handleFocus as short lines: "event 5 1 0 0" (id,
// boolValue, intValue1, intValue2) and "focus 5 0" (widget id, event).
class EventLog : public Ostra::WidgetManagerEventHandler {
public:
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*) override
    {
        lines.push_back("event " + std::to_string(widgetId) + " " + std::to_string(int(ret.boolValue)) + " " +
                        std::to_string(ret.intValue1) + " " + std::to_string(ret.intValue2));
    }
    void handleFocus(Ostra::Widget* widget, Ostra::FocusEvent event) override
    {
        lines.push_back("focus " + std::to_string(widget->getWidgetNameAsInt()) + " " + std::to_string(int(event)));
    }
    // The lines so far, emptied.
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(lines);
        return out;
    }

    std::vector<std::string> lines;
};

class WidgetKindsTest : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        Ostra::FileManager::resetForTests();
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(mDir.path() + "", 1);
        mSavedScreen = Ostra::ScreenCoord::sScreenSize;
        mSavedMM = Ostra::ScreenCoord::sRealScreenConvert;
        Ostra::ScreenCoord::sScreenSize = Ostra::Vector2(480, 320);
        Ostra::ScreenCoord::sRealScreenConvert = Ostra::Vector2(6, 5);
    }

    void TearDown() override
    {
        Ostra::ScreenCoord::sScreenSize = mSavedScreen;
        Ostra::ScreenCoord::sRealScreenConvert = mSavedMM;
        Ostra::FileManager::resetForTests();
        Ostra::Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

    // The block font, read from the content folder (its page is never loaded:
    // measuring needs only the glyph table).
    void loadBlockFont()
    {
        mDir.write("Fonts/block.xml", blockFontXML());
        mFont.load("/Fonts/block.xml", Ostra::SharedPtr<Ostra::Callback>());
        ASSERT_FALSE(mFont.mGlyphs.empty());
    }

    TempDir mDir;
    Ostra::BitmapFont mFont;
    EventLog mEvents;
    int mSavedSeverity = 0;
    Ostra::Vector2 mSavedScreen;
    Ostra::Vector2 mSavedMM;
};

}  // namespace OstraTest
