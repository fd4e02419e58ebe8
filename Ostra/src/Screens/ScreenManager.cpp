/*
 * Runs a stack of screens: it loads, updates, draws and deletes them and passes input down from
 * the top. Pushes and pops are queued in mPrepList and carried out at the start of an update, when
 * mFlushMethod is 0, so the stack does not change under a screen that is being updated.
 * Transitions run beside the stack; when the first one reports that the picture is covered, the
 * queue is released for the next update. All state is static, so there is one stack for the whole
 * program.
 */
#include "Ostra/Screens/ScreenManager.h"

#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

namespace Ostra {

// Ordered from bottom to top. The manager owns these screens and deletes them when they are
// popped.
std::vector<GameScreen*> ScreenManager::mScreenStack;
std::vector<ScreenManager::ScreenOperationDetails> ScreenManager::mPrepList;
// 0 lets the next update carry out the queue; any other value holds it back.
ScreenManager::ScreenChangeMethod ScreenManager::mFlushMethod = 0;
std::multimap<unsigned, SharedPtr<Callback>> ScreenManager::mLoaderFunctions;
// Owned here. The first entry sets the phase for all of them.
std::vector<Transition*> ScreenManager::mTransitions;
unsigned ScreenManager::mCurrentTransitionPhase = ScreenManager::PHASE_NONE_YET;
// Number of drawing passes made over the whole stack.
int ScreenManager::mLayerCount = 1;
bool ScreenManager::mBackKeyPressed = false;
SharedPtr<Callback> ScreenManager::mPreUpdateCallback;
SharedPtr<Callback> ScreenManager::mPostUpdateCallback;
SharedPtr<Callback> ScreenManager::mPreDrawCallback;
SharedPtr<Callback> ScreenManager::mPostDrawCallback;
SharedPtr<Callback> ScreenManager::mTouchFirstResponderCallback;

// ---- loaders and queries ----

void ScreenManager::addScreenLoader(SharedPtr<Callback> loader, unsigned priority)
{
    // multimap inserts equal keys after the existing ones: registration order.
    mLoaderFunctions.insert(std::make_pair(priority, loader));
}

// Matches by pointer and removes one entry, so a loader registered twice has to be removed twice.
void ScreenManager::removeScreenLoader(SharedPtr<Callback> loader)
{
    for (auto it = mLoaderFunctions.begin(); it != mLoaderFunctions.end(); ++it) {
        if (it->second.get() == loader.get()) {
            mLoaderFunctions.erase(it);
            return;
        }
    }
}

GameScreen* ScreenManager::peekTop() { return mScreenStack.empty() ? nullptr : mScreenStack.back(); }

GameScreen* ScreenManager::getScreenAt(int index)
{
    if (index < 0 || index >= getScreenCount()) {
        return nullptr;
    }
    return mScreenStack[static_cast<size_t>(index)];
}

int ScreenManager::getScreenCount() { return static_cast<int>(mScreenStack.size()); }

// Searches from the bottom, so the lowest of several screens with the same name is returned.
GameScreen* ScreenManager::getScreenWithName(unsigned name)
{
    for (GameScreen* screen : mScreenStack) {
        if (screen->mName == name) {
            return screen;
        }
    }
    return nullptr;
}

bool ScreenManager::isTransitioning() { return !mTransitions.empty(); }

// ---- queueing ----

void ScreenManager::pushScreen(unsigned name) { pushScreen(name, PropertyList()); }

void ScreenManager::pushScreen(unsigned name, PropertyList const& properties)
{
    // With no loader registered the request is dropped, not kept for later.
    if (mLoaderFunctions.empty()) {
        return;
    }
    mPrepList.push_back(ScreenOperationDetails{SO_PUSH, 1, name, properties});
}

void ScreenManager::popScreen(bool force)
{
    mPrepList.push_back(ScreenOperationDetails{force ? SO_FORCE_POP : SO_POP, 1, 0, PropertyList()});
}

// The count is the stack depth at the time of this call, not at the flush: screens from pushes
// still in the queue are not included.
void ScreenManager::popAllScreens()
{
    mPrepList.push_back(ScreenOperationDetails{SO_FORCE_POP, getScreenCount(), 0, PropertyList()});
}

void ScreenManager::beginScreenChanges(ScreenChangeMethod method) { mFlushMethod = method; }

void ScreenManager::commitScreenChanges() { mFlushMethod = 0; }

void ScreenManager::commitScreenChanges(unsigned transitionID, float duration, PropertyList const& properties)
{
    commitScreenChanges(std::vector<unsigned>(1, transitionID), duration, properties);
}

// Starts the transitions but leaves mFlushMethod as it is. After beginScreenChanges has set a
// nonzero method, the queued changes therefore wait until the first transition has covered the
// picture.
void ScreenManager::commitScreenChanges(std::vector<unsigned> transitionIDs, float duration,
                                        PropertyList const& properties)
{
    for (unsigned id : transitionIDs) {
        Transition* transition = TransitionLoader::createTransition(id);
        // An id that no factory knows is skipped; the others still run.
        if (!transition) {
            continue;
        }
        mTransitions.push_back(transition);
        transition->setup(duration, properties);
    }
}

// ---- per frame ----

void ScreenManager::update(float dt)
{
    // The flush comes before anything else in the frame, so the new top screen already gets this
    // update. Requests made later in the frame wait for a later one.
    if (!mPrepList.empty() && mFlushMethod == 0) {
        _flushScreenChanges();
        // Closes the gate again: later requests wait until commitScreenChanges() or a covered
        // transition sets it back to 0.
        mFlushMethod = 1;
    }

    if (mPreUpdateCallback.get()) {
        mPreUpdateCallback->invoke(&dt);
    }

    GameScreen* top = peekTop();

    if (mBackKeyPressed) {
        // Cleared before the call, so a press recorded while the handler runs is kept for the next
        // update. Without a screen the press is dropped.
        mBackKeyPressed = false;
        if (top) {
            top->backKeyPressed();
        }
    }

    // Goes from the top down and stops below the first screen that does not allow updates under
    // it. The second argument is true for the top screen alone.
    for (size_t i = mScreenStack.size(); i-- > 0;) {
        GameScreen* screen = mScreenStack[i];
        screen->update(dt, i + 1 == mScreenStack.size());
        if (!screen->mAllowUpdateBelow) {
            break;
        }
    }

    if (mPostUpdateCallback.get()) {
        mPostUpdateCallback->invoke(&dt);
    }

    // A top screen can freeze the transitions with mHoldTransitions; mForceTransitions overrides
    // that. With an empty stack they always advance.
    if (!mTransitions.empty() && (!top || !top->mHoldTransitions || top->mForceTransitions)) {
        _updateTransitions(dt);
    }
}

void ScreenManager::_updateTransitions(float dt)
{
    // Taken before the updates, so a transition added during them gets its first update in the
    // next frame.
    size_t running = mTransitions.size();
    unsigned phase = mTransitions[0]->update(dt);
    for (size_t i = 1; i < running; ++i) {
        mTransitions[i]->update(dt);
    }

    // Screens hear of a phase once, when it changes, and from the top down.
    if (phase != mCurrentTransitionPhase) {
        for (size_t i = mScreenStack.size(); i-- > 0;) {
            mScreenStack[i]->notifyTransitionPhaseChange(phase);
        }
    }

    // The first transition ends the whole group: the others are deleted with it, even if they are
    // not finished.
    if (phase == PHASE_DONE) {
        for (size_t i = mTransitions.size(); i-- > 0;) {
            delete mTransitions[i];
        }
        mTransitions.clear();
    } else if (phase == PHASE_COVERED) {
        // The stack changes at the start of the next update, while the covering picture hides the
        // swap.
        mFlushMethod = 0;
    }
    mCurrentTransitionPhase = phase;
}

void ScreenManager::_flushScreenChanges()
{
    // By index and re-reading the size: requests made during the flush (a
    // screen's enter() pushing another) are carried out in this same flush.
    for (size_t i = 0; i < mPrepList.size(); ++i) {
        // Copied because a request made during the operation can grow mPrepList and move its
        // elements.
        ScreenOperationDetails op = mPrepList[i];
        switch (op.operation) {
        case SO_POP:
        case SO_FORCE_POP:
            for (int n = 0; n < op.count; ++n) {
                _popScreen(op.operation == SO_FORCE_POP);
            }
            break;
        case SO_PUSH: {
            GameScreen* screen = _loadScreen(op.screenName);
            if (!screen) {
                Logger::printf("Ostra", Logger::SV_FATAL,
                               "ERROR loading screen with name [%d], loader returned NULL.",
                               static_cast<int>(op.screenName));
                break;
            }
            // Properties are loaded before _pushScreen, so enter() can already use them.
            screen->loadPropertyList(op.properties);
            _pushScreen(screen);
            break;
        }
        default:
            break;
        }
    }
    mPrepList.clear();
    mFlushMethod = 0;
}

GameScreen* ScreenManager::_loadScreen(unsigned name)
{
    // A copy: a loader may add or remove loaders while it runs.
    std::multimap<unsigned, SharedPtr<Callback>> loaders = mLoaderFunctions;
    for (auto const& entry : loaders) {
        ScreenLoaderParameters params{name, nullptr};
        entry.second->invoke(&params);
        if (params.screen) {
            return params.screen;
        }
    }
    return nullptr;
}

void ScreenManager::_pushScreen(GameScreen* screen)
{
    // enter() runs while the screen is not yet on the stack, so peekTop() still gives the previous
    // top there. The previous top learns that it is covered after that.
    screen->enter();
    if (!mScreenStack.empty()) {
        mScreenStack.back()->beingStacked();
    }
    mScreenStack.push_back(screen);
}

void ScreenManager::_popScreen(bool force)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "ScreenManager::_popScreen\n");
    if (mScreenStack.empty()) {
        return;
    }
    GameScreen* top = mScreenStack.back();
    if (force || top->mPoppable) {
        // exit() runs while the screen is still on the stack.
        top->exit();
        delete top;
        mScreenStack.pop_back();
        TextureManager::getManager()->memoryWarning(false);
        SoundManager::getInstancePtr()->optimize(false);
    }
    if (!mScreenStack.empty()) {
        mScreenStack.back()->regainedTop();
    }
}

// Each bit of mode enables one part, so a caller can draw the parts in separate calls.
void ScreenManager::draw(DrawMode mode)
{
    if ((mode & DRAW_PRE_CALLBACK) && mPreDrawCallback.get()) {
        mPreDrawCallback->invoke(nullptr);
    }
    if (mode & DRAW_SCREENS) {
        // Layers are the outer loop: with two layers and screens A below B the order is A0, B0,
        // A1, B1, so layer 1 of A lies over layer 0 of B.
        for (int layer = 0; layer < mLayerCount; ++layer) {
            for (GameScreen* screen : mScreenStack) {
                screen->draw(layer);
            }
        }
    }
    if (mode & DRAW_TRANSITIONS) {
        // Drawn in reverse, so the first transition ends up on top.
        for (size_t i = mTransitions.size(); i-- > 0;) {
            mTransitions[i]->draw();
        }
    }
    if ((mode & DRAW_POST_CALLBACK) && mPostDrawCallback.get()) {
        mPostDrawCallback->invoke(nullptr);
    }
}

// ---- input ----

template <typename Deliver>
void ScreenManager::_routeTouch(TouchResponderParameters& record, Deliver deliver)
{
    // The callback sees each touch before the screens do, even during a transition. It gets the
    // record itself, and delivery reads the positions from that record afterwards, so a position
    // it changes reaches the screens.
    if (mTouchFirstResponderCallback.get()) {
        mTouchFirstResponderCallback->invoke(&record);
        if (record.consumed) {
            return;
        }
    }
    if (isTransitioning()) {
        return;
    }
    for (size_t i = mScreenStack.size(); i-- > 0;) {
        GameScreen* screen = mScreenStack[i];
        // The screen gets the touch before it is asked whether to stop it, so a screen that
        // consumes input has still received the event.
        deliver(screen);
        if (screen->consumesInput()) {
            return;
        }
    }
}

void ScreenManager::touchDown(int fingerID, Vector2 position)
{
    // Positions come in as fractions of the screen: x = 0.5 on a width of 320 becomes 160. The
    // leading number tells the callback the kind of touch: 0 down, 1 moved, 2 up.
    TouchResponderParameters record{0, position * ScreenCoord::sScreenSize, Vector2::Zero, fingerID, false};
    _routeTouch(record, [&](GameScreen* s) { s->touchDown(fingerID, record.position); });
}

void ScreenManager::touchMoved(int fingerID, Vector2 position, Vector2 previousPosition)
{
    TouchResponderParameters record{1, position * ScreenCoord::sScreenSize,
                                    previousPosition * ScreenCoord::sScreenSize, fingerID, false};
    _routeTouch(record, [&](GameScreen* s) { s->touchMoved(fingerID, record.position, record.previousPosition); });
}

void ScreenManager::touchUp(int fingerID, Vector2 position)
{
    TouchResponderParameters record{2, position * ScreenCoord::sScreenSize, Vector2::Zero, fingerID, false};
    _routeTouch(record, [&](GameScreen* s) { s->touchUp(fingerID, record.position); });
}

// Unlike touches, this skips the first-responder callback and is also delivered during a
// transition.
void ScreenManager::accelerometerChanged(float x, float y, float z)
{
    for (size_t i = mScreenStack.size(); i-- > 0;) {
        GameScreen* screen = mScreenStack[i];
        screen->accelerometerChanged(x, y, z);
        if (screen->consumesInput()) {
            return;
        }
    }
}

// Brings the static state back to its starting values. Screens are deleted from the top down
// without a call to exit().
void ScreenManager::resetForTests()
{
    for (size_t i = mScreenStack.size(); i-- > 0;) {
        delete mScreenStack[i];
    }
    mScreenStack.clear();
    for (size_t i = mTransitions.size(); i-- > 0;) {
        delete mTransitions[i];
    }
    mTransitions.clear();
    mPrepList.clear();
    mFlushMethod = 0;
    mLoaderFunctions.clear();
    mCurrentTransitionPhase = PHASE_NONE_YET;
    mLayerCount = 1;
    mBackKeyPressed = false;
    mPreUpdateCallback = SharedPtr<Callback>();
    mPostUpdateCallback = SharedPtr<Callback>();
    mPreDrawCallback = SharedPtr<Callback>();
    mPostDrawCallback = SharedPtr<Callback>();
    mTouchFirstResponderCallback = SharedPtr<Callback>();
}

}  // namespace Ostra
