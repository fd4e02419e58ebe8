// The game's transition factory: number 6 is the gadget, the engine keeps 0-5,
// and registering twice lists the factory once.
#include "game/screens/CustomTransitionLoader.h"

#include "game/screens/Transition_Gadget.h"
#include "Ostra/Screens/TransitionLoader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class CustomTransitionLoaderTest : public testing::Test {
protected:
    void SetUp() override { mSaved = Ostra::TransitionLoader::mTransitionFunctions; }
    void TearDown() override { Ostra::TransitionLoader::mTransitionFunctions = mSaved; }
    std::vector<Ostra::SharedPtr<Ostra::Callback>> mSaved;
};

TEST_F(CustomTransitionLoaderTest, SixIsTheGadgetAndTheEngineKeepsItsOwn)
{
    size_t const before = Ostra::TransitionLoader::mTransitionFunctions.size();
    Tarrow::CustomTransitionLoader::init();
    // The shell's start-up hook form, called a second time: still listed once.
    Ostra::makeCallback(&Tarrow::CustomTransitionLoader::startupHook)->invoke(nullptr);
    ASSERT_EQ(Ostra::TransitionLoader::mTransitionFunctions.size(), before + 1);

    std::unique_ptr<Ostra::Transition> gadget(Ostra::TransitionLoader::createTransition(6));
    EXPECT_NE(dynamic_cast<Tarrow::Transition_Gadget*>(gadget.get()), nullptr);
    // The engine's own numbers are left to the engine: the game's factory
    // makes nothing for them (asked directly, so no engine transition, and
    // none of the GL state it touches, is made here).
    Tarrow::CustomTransitionLoader loader;
    for (unsigned id = 0; id <= 5; ++id) {
        Ostra::TransitionLoader::TransitionLoaderParameters request{id, nullptr};
        loader.transitionFromName(&request);
        EXPECT_EQ(request.transition, nullptr) << id;
    }
    EXPECT_EQ(Ostra::TransitionLoader::createTransition(7), nullptr);
}

}  // namespace
