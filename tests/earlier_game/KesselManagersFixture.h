// A fixture for tests of the earlier game's objects that need no content
// folder: the engine log quietened to fatal messages (hostile cases log by
// design), and the value tweaker, file, texture and curve managers fresh
// before and after each test, so that no cached curve or texture leaks from
// one test to the next. Derived fixtures call these first (SetUp) and last
// (TearDown).
#pragma once

#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

namespace KesselTest {

class ManagersFixture : public testing::Test {
protected:
    void SetUp() override
    {
        mSavedSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        reset();
    }
    void TearDown() override
    {
        reset();
        Ostra::Logger::mMinimalSeverityToLog = mSavedSeverity;
    }

private:
    static void reset()
    {
        Ostra::ValueTweaker::resetForTests();
        Ostra::FileManager::resetForTests();
        Ostra::TextureManager::resetForTests();
        Ostra::CurveManager::resetForTests();
    }

    int mSavedSeverity = 0;
};

}  // namespace KesselTest
