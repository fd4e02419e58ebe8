// The level object file step of loading and the objects' deletion. The level
// object loading provides both for real (it knows the object types); until it
// does, a World holds no objects and the image is the whole level.
#include "game/world/World.h"

#include "Ostra/Utilities/Logger.h"

namespace Tarrow {

void World::loadLevelMetaFile()
{
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG, "World: level image of '%s' read; no object file step\n",
                          mLevelImagePath.c_str());
}

void World::_deleteObjects()
{
    if (!mObjects.empty()) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "World: %zu objects left undeleted\n",
                              mObjects.size());
    }
    mObjects.clear();
}

}  // namespace Tarrow
