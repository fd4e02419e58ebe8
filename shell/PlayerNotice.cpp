#include "PlayerNotice.h"

#include "game/screens/ScreenTypes.h"

#include "Ostra/Utilities/PropertyList.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/TextManager.h"

namespace Shell {

void showPlayerNotice(char const* header, char const* body)
{
    Ostra::PropertyList notice;
    notice.setValueForKey("DialogueType", Ostra::Property(0));
    notice.setValueForKey("Header", Ostra::Property(Ostra::TextManager::getString(header)));
    notice.setValueForKey("Body", Ostra::Property(Ostra::TextManager::getString(body)));
    Ostra::ScreenManager::pushScreen(Tarrow::ST_DIALOGUE, notice);
    Ostra::ScreenManager::commitScreenChanges();
}

}  // namespace Shell
