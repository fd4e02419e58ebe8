// Test screens and a test transition that write what happens to them into one
// shared journal, and the loaders that make them.
#pragma once

#include "Ostra/Containers/Callback.h"
#include "Ostra/Screens/GameScreen.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Screens/Transition.h"
#include "Ostra/Screens/TransitionLoader.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace OstraTest {

// Records what screens, loaders and transitions are asked to do as an ordered list of strings, so
// a test can compare a whole sequence at once. The loader and the factory answer a request by
// filling in the struct behind a void pointer, and what they make writes to the same journal they
// hold. That journal is held by reference and also written from destructors, so it must outlive
// the screens and transitions.
typedef std::vector<std::string> Journal;

inline std::string str(Ostra::Vector2 v)
{
    // %g keeps six significant digits and drops trailing zeros, so (1.5, 2.0) becomes "(1.5,2)";
    // expected entries must be written that way.
    char text[64];
    std::snprintf(text, sizeof text, "(%g,%g)", v.X, v.Y);
    return text;
}

// A screen named by a letter ('A' + name id). Every call is journalled as
// "<letter>.<what>"; hooks let a test act from inside a call.
class ProbeScreen : public Ostra::GameScreen {
public:
    // Id 0 gives "A" and id 25 gives "Z"; higher ids run past the capital letters.
    ProbeScreen(unsigned name, Journal& journal)
        : GameScreen(name), mLetter(std::string(1, static_cast<char>('A' + name))), mJournal(journal)
    {
    }
    ~ProbeScreen() override { log("deleted"); }

    void enter() override
    {
        // Journalled before the hook runs, so whatever the hook sets off appears after this entry.
        log("enter");
        if (onEnter) {
            onEnter();
        }
    }
    void exit() override { log("exit"); }
    void beingStacked() override { log("stacked"); }
    void regainedTop() override { log("regainedTop"); }
    void update(float dt, bool isTop) override { log(std::string(isTop ? "updateTop " : "update ") + fmt(dt)); }
    void draw(int layer) override { log("draw" + std::to_string(layer)); }
    void loadPropertyList(Ostra::PropertyList const& properties) override
    {
        // Without the key "word" the pointer is null and the entry reads "load -".
        Ostra::Property const* p = properties.getValueForKey("word");
        log("load " + (p ? p->asString() : std::string("-")));
    }
    void touchDown(int finger, Ostra::Vector2 p) override { log("down " + std::to_string(finger) + str(p)); }
    void touchMoved(int finger, Ostra::Vector2 p, Ostra::Vector2 prev) override
    {
        log("moved " + std::to_string(finger) + str(p) + str(prev));
    }
    void touchUp(int finger, Ostra::Vector2 p) override { log("up " + std::to_string(finger) + str(p)); }
    void backKeyPressed() override { log("back"); }
    void accelerometerChanged(float x, float y, float z) override
    {
        log("accel " + fmt(x) + "," + fmt(y) + "," + fmt(z));
    }
    // Answers without a journal entry, so expected sequences don't depend on how often it is
    // asked.
    bool consumesInput() override { return mConsumes; }
    void notifyTransitionPhaseChange(unsigned phase) override
    {
        log("phase" + std::to_string(phase));
        if (onPhase) {
            onPhase(phase);
        }
    }

    bool mConsumes = true;
    std::function<void()> onEnter;
    std::function<void(unsigned)> onPhase;

private:
    static std::string fmt(float v)
    {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v);
        return text;
    }
    void log(std::string const& what) { mJournal.push_back(mLetter + "." + what); }

    std::string mLetter;
    Journal& mJournal;
};

// A callback that runs a lambda.
class LambdaCallback : public Ostra::Callback {
public:
    explicit LambdaCallback(std::function<void(void*)> fn) : mFn(std::move(fn)) {}
    // The lambda gets the raw pointer and must cast it to the type the caller passes.
    void invoke(void* data) override { mFn(data); }

private:
    std::function<void(void*)> mFn;
};

inline Ostra::SharedPtr<Ostra::Callback> lambdaCallback(std::function<void(void*)> fn)
{
    return Ostra::SharedPtr<Ostra::Callback>(new LambdaCallback(std::move(fn)));
}

// A screen loader for a set of name ids; with a tag, journals "loader<tag> <id>" per question.
class ProbeLoader {
public:
    ProbeLoader(Journal& journal, std::vector<unsigned> names, std::string tag = "")
        : mJournal(journal), mNames(std::move(names)), mTag(std::move(tag))
    {
    }

    void load(void* data)
    {
        auto* params = static_cast<Ostra::ScreenManager::ScreenLoaderParameters*>(data);
        if (!mTag.empty()) {
            mJournal.push_back("loader" + mTag + " " + std::to_string(params->screenName));
        }
        // Cleared first, so an id that is not in mNames is answered with null.
        params->screen = nullptr;
        // The loop does not stop at a match, so list each id once: a repeated id would make a
        // second screen that replaces the first one here and in made.
        for (unsigned name : mNames) {
            if (name == params->screenName) {
                ProbeScreen* screen = new ProbeScreen(name, mJournal);
                made[name] = screen;
                // Runs before the screen is handed over, so a test can set onEnter or mConsumes
                // before the requester uses it.
                if (onMake) {
                    onMake(screen);
                }
                params->screen = screen;
            }
        }
    }

    Ostra::SharedPtr<Ostra::Callback> callback() { return Ostra::makeCallback(this, &ProbeLoader::load); }

    // These pointers do not own the screens, and entries stay after a screen is deleted.
    std::map<unsigned, ProbeScreen*> made;  // the last screen made per id
    std::function<void(ProbeScreen*)> onMake;

private:
    Journal& mJournal;
    std::vector<unsigned> mNames;
    std::string mTag;
};

// A transition that reports a scripted list of phases (the last one repeats)
// and journals "T<n>.<what>".
class ScriptedTransition : public Ostra::Transition {
public:
    ScriptedTransition(int number, std::vector<unsigned> script, Journal& journal)
        : mNumber(number), mScript(std::move(script)), mJournal(journal)
    {
    }
    ~ScriptedTransition() override { log("deleted"); }

    void setup(float duration, Ostra::PropertyList const& properties) override
    {
        Transition::setup(duration, properties);
        mDuration = duration;
        log("setup");
    }
    unsigned update(float) override
    {
        // The step counts calls, not time: the script {1, 2, 4} gives 1, 2, 4, 4 and so on. The
        // script needs at least one phase, because size() - 1 wraps around for an empty one and
        // the index would be out of range.
        unsigned phase = mScript[std::min(mStep, mScript.size() - 1)];
        ++mStep;
        log("update " + std::to_string(phase));
        return phase;
    }
    void draw() override { log("draw"); }

private:
    void log(std::string const& what) { mJournal.push_back("T" + std::to_string(mNumber) + "." + what); }

    int mNumber;
    std::vector<unsigned> mScript;
    size_t mStep = 0;
    Journal& mJournal;
};

// A game's transition factory: makes a ScriptedTransition for each id it was given a script for.
class ScriptedTransitionFactory {
public:
    explicit ScriptedTransitionFactory(Journal& journal) : mJournal(journal) {}

    void make(void* data)
    {
        auto* params = static_cast<Ostra::TransitionLoader::TransitionLoaderParameters*>(data);
        params->transition = nullptr;
        auto it = scripts.find(params->transitionID);
        if (it != scripts.end()) {
            // Only an id with a script takes a number, so the first transition made is T1. The
            // script is copied, so a later transition for the same id starts again from its first
            // phase.
            params->transition = new ScriptedTransition(++mMade, it->second, mJournal);
        }
    }

    std::map<unsigned, std::vector<unsigned>> scripts;

private:
    Journal& mJournal;
    int mMade = 0;
};

}  // namespace OstraTest
