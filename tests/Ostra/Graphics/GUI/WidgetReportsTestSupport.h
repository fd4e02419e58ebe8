// Shared by the tests of the icon list, progress bar, moving text box, canvas,
// colour picker and classic controls: an event handler that keeps every slot
// of every report, and a one-call layout loader.
#pragma once

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace OstraTest {

// One handleEvent call, every slot.
struct Report {
    int id;
    bool boolValue;
    float floatValue1;
    float floatValue2;
    int intValue1;
    int intValue2;
};

class ReportLog : public Ostra::WidgetManagerEventHandler {
public:
    void handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const& ret, Ostra::Widget*) override
    {
        reports.push_back({widgetId, ret.boolValue, ret.floatValue1, ret.floatValue2, ret.intValue1, ret.intValue2});
    }
    // The reports so far, emptied.
    std::vector<Report> take()
    {
        std::vector<Report> out;
        out.swap(reports);
        return out;
    }

    std::vector<Report> reports;
};

// Writes "<Widgets>body</Widgets>" to /L/kinds.xml in `dir` (mounted in the
// FileManager) and loads it into `manager`; returns what the loader logged.
inline std::string loadLayout(TempDir& dir, Ostra::WidgetManager& manager, std::string const& body)
{
    dir.write("L/kinds.xml", "<?xml version=\"1.0\"?>\n<Widgets texturePath=\"/T/\">\n" + body + "</Widgets>\n");
    return captureStderr([&] {
        Ostra::WidgetHelper::loadWidgetsXML("/L/kinds.xml", &manager, Ostra::SharedPtr<Ostra::Callback>());
    });
}

}  // namespace OstraTest
