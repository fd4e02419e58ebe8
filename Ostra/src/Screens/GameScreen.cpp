/*
 * Gives a screen its default state and empty handlers for stack, input and transition events, so a
 * derived screen overrides just what it needs. By default a screen may be popped, lets the screens
 * below it update, and does not hold transitions back.
 */
#include "Ostra/Screens/GameScreen.h"

namespace Ostra {

GameScreen::GameScreen(unsigned name)
    : mName(name), mExitRequested(false), mPoppable(true), mAllowUpdateBelow(true), mWidgetManager(nullptr),
      mHoldTransitions(false), mForceTransitions(false)
{
}

GameScreen::~GameScreen() {}

void GameScreen::recreateGraphicsContext() {}

// Game-side screen bases forward these to their widget managers; the engine
// itself needs nothing here.
void GameScreen::beingStacked() {}

void GameScreen::regainedTop() {}

void GameScreen::loadPropertyList(PropertyList const&) {}

void GameScreen::touchDown(int, Vector2) {}

void GameScreen::touchMoved(int, Vector2, Vector2) {}

void GameScreen::touchUp(int, Vector2) {}

void GameScreen::touchLost(int) {}

void GameScreen::backKeyPressed() {}

void GameScreen::accelerometerChanged(float, float, float) {}

// True ends the walk down the stack, so lower screens get no touch or accelerometer event.
bool GameScreen::consumesInput() { return true; }

void GameScreen::notifyTransitionPhaseChange(unsigned) {}

}  // namespace Ostra
