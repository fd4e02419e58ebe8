/*
 * Turns two texts into a one-button dialogue screen: the text-id form looks both up and passes
 * them on, and the other form fills the property list and pushes the screen.
 */
#include "PlayerNotice.h"

#include "game/screens/ScreenTypes.h"

#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"

namespace Shell {

void showPlayerNotice(char const* header, char const* body)
{
    showPlayerNoticeText(Ostra::TextManager::getString(header), Ostra::TextManager::getString(body));
}

void showPlayerNoticeText(std::string const& header, std::string const& body)
{
    Ostra::PropertyList notice;
    notice.setValueForKey("DialogueType", Ostra::Property(0));
    notice.setValueForKey("Header", Ostra::Property(header));
    notice.setValueForKey("Body", Ostra::Property(body));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_DIALOGUE, notice);
    // Committed here, so callers need no commit of their own.
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Shell
