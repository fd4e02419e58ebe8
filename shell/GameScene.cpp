#include "GameScene.h"

#include "game/progress/GameSettings.h"
#include "game/screens/LevelOutcome.h"
#include "game/screens/CustomTransitionLoader.h"
#include "game/screens/ScreenLoader.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Containers/Callback.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

namespace Shell {

std::string GameScene::sStartLevel;
bool GameScene::sStartEditor = false;

GameScene::~GameScene()
{
    Ostra::ScreenManager::resetForTests();
    Ostra::SoundManager::teardown();
    if (!sStartLevel.empty() || sStartEditor) {
        Tarrow::GameSettings::releaseFluidTextures();
    }
}

void GameScene::loadInterface()
{
    // The interface textures are premultiplied as they load. The fonts are
    // the language's faces from the first frame: the main menu draws its
    // texts while it loads, and a Latin face showed "?" for every letter of
    // Chinese, Japanese, Korean and Russian until it had loaded its own. The
    // sample face stands in only where the language's faces cannot be read.
    Ostra::TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    Ostra::FontManager* fonts = Ostra::FontManager::getInstancePtr();
    Tarrow::GameSettings::loadGameFonts(Ostra::TextManager::mCurrentLanguage);
    fonts->mFontTexturePath = "/Tarrow/Fonts/";
    if (!fonts->getFont("normal")) {
        fonts->addFont("normal", "/Tarrow/Fonts/normal.xml");
    }
    Ostra::ScreenManager::mPreDrawCallback = Ostra::makeCallback(this, &GameScene::preDraw);
}

bool GameScene::load()
{
    loadInterface();
    if (!sStartLevel.empty()) {
        // The main menu's first load reads the sound list; a level played at once reads it here.
        Tarrow::GameSettings::reinitializeSoundManager();
        Tarrow::GameSettings::loadFluidTextures();
        Tarrow::GameSettings::goPlayLevel(sStartLevel, true);
        return true;
    }
    if (sStartEditor) {
        // As for a level played at once: the editor's levels draw fluids and play sounds.
        Tarrow::GameSettings::reinitializeSoundManager();
        Tarrow::GameSettings::loadFluidTextures();
        // A level maker comes to edit: picked levels open in the editor until the toggle says play.
        Ostra::PropertyList editMode;
        editMode.setValueForKey("EditMode", Ostra::Property(1));
        Tarrow::ScreenSettings::goEditorLevelSelect(editMode);
        return true;
    }
    Tarrow::ScreenSettings::goMainMenu(true);
    return true;
}

bool GameScene::finished() const
{
    return !sStartLevel.empty() && Tarrow::LevelOutcome::of(sStartLevel).result == Tarrow::LevelOutcome::Failed;
}

bool GameScene::takesBackKey() const
{
    Ostra::GameScreen const* top = Ostra::ScreenManager::peekTop();
    return top != nullptr && top->mName != Tarrow::ST_MAIN_MENU;
}

void GameScene::registerScreenLoader()
{
    Tarrow::CustomTransitionLoader::init();
    Tarrow::ScreenLoader::install();
}

void GameScene::preDraw(void*)
{
    clearToBackdrop();
    Ostra::SpriteBatch::setDefaultProjectionMatrix();
    Ostra::GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace Shell
