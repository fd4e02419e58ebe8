/*
 * Looks up a sprite by index in an object's foreground or background list; both public functions
 * share one checked lookup that warns and returns null.
 */
#include "earlier_game/objects/KesselObjectSprites.h"

#include "Ostra/Utilities/Logger.h"

namespace Kessel {

namespace {

Ostra::Sprite* spriteAt(std::vector<InteractiveObject::SpriteInfo> const& list, InteractiveObject const& object,
                        size_t index, char const* layer, char const* use)
{
    // An index past the end and an entry whose sprite is null count as the same miss. The size
    // test must come first, as it guards the indexing.
    if (index < list.size() && list[index].sprite != nullptr) {
        return list[index].sprite;
    }
    Ostra::Logger::printf("Kessel", Ostra::Logger::SV_WARN, "object '%s' has no %s sprite %zu (%s); skipped\n",
                          object.mFileName.c_str(), layer, index, use);
    return nullptr;
}

}  // namespace

Ostra::Sprite* foregroundSprite(InteractiveObject const& object, size_t index, char const* use)
{
    return spriteAt(object.mForegroundSprites, object, index, "foreground", use);
}

Ostra::Sprite* backgroundSprite(InteractiveObject const& object, size_t index, char const* use)
{
    return spriteAt(object.mBackgroundSprites, object, index, "background", use);
}

}  // namespace Kessel
