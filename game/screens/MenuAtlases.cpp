/*
 * Hands each atlas of a fixed list to the texture manager, in list order and with an empty
 * callback, so the caller gets no word of when a load ends or whether it failed.
 */
#include "game/screens/MenuAtlases.h"

#include "Ostra/Graphics/Textures/TextureManager.h"

namespace Tarrow {

namespace {

char const* const kMenuAtlases[] = {
    "/Tarrow/Textures/ui_atlas.imagelist",             "/Tarrow/Textures/ui_quorrel_atlas.imagelist",
    "/Tarrow/Textures/world_select_atlas_lite.imagelist", "/Tarrow/Textures/calendar_level_icons.imagelist",
    "/Tarrow/Textures/hub_screen_jpg.imagelist",
};

}  // namespace

void loadMenuAtlases()
{
    Ostra::TextureManager* textures = Ostra::TextureManager::getManager();
    for (char const* atlas : kMenuAtlases) {
        textures->loadTextureAtlas(atlas, Ostra::SharedPtr<Ostra::Callback>());
    }
}

}  // namespace Tarrow
