// What the shell's frame-by-frame tests of a whole program run share: the
// engine singletons the program fills put back as they were (screens, sound,
// databases, files, texts, textures, the game's settings), and the name of
// the screen on top of the stack.
#pragma once

#include "game/progress/GameSettings.h"

#include "Ostra/Data/DatabaseManager.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/TextManager.h"

namespace ShellTest {

// Call with the GL context still current: the screens delete their GL objects.
inline void resetProgramSingletons()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::SoundManager::teardown();
    Ostra::DatabaseManager::closeAllDatabases();
    Ostra::FileManager::resetForTests();
    Ostra::TextManager::resetForTests();
    Ostra::TextureManager::resetForTests();
    Tarrow::GameSettings::resetForTests();
}

// The name of the screen on top of the stack; 0 for an empty stack.
inline unsigned topScreenName()
{
    Ostra::GameScreen* screen = Ostra::ScreenManager::peekTop();
    return screen ? screen->mName : 0u;
}

}  // namespace ShellTest
