/*
 * Builds the path of a named screen layout, has it loaded into the screen's widget manager, and
 * both stores and returns whether that worked, logging a failure as missing content.
 */
#include "earlier_game/screens/KesselScreen.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace {

// Records the loader's answer; the answer comes inside loadWidgetsXML.
class LayoutAnswer : public Ostra::Callback {
public:
    explicit LayoutAnswer(bool& loaded) : mLoaded(loaded) {}
    void invoke(void* data) override { mLoaded = data != nullptr && *static_cast<bool*>(data); }

private:
    bool& mLoaded;
};

}  // namespace

std::string KSScreen::kesselLayoutPath(std::string const& name) { return "/Data/SN_" + name + ".xml"; }

bool KSScreen::loadKesselLayout(std::string const& name)
{
    std::string const path = kesselLayoutPath(name);
    // Starts as false, so a loader that gives no answer counts as a failure. LayoutAnswer holds a
    // reference to this local.
    bool loaded = false;
    Ostra::WidgetHelper::loadWidgetsXML(path, mWidgetManager, Ostra::SharedPtr<Ostra::Callback>(new LayoutAnswer(loaded)));
    mLayoutLoaded = loaded;
    if (!loaded) {
        Ostra::Logger::missingContent("Kessel", "layout", path.c_str());
    }
    return loaded;
}

}  // namespace Kessel
