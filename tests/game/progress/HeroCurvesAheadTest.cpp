// A level opened at start-up has the bundle's copies of the hero's curves
// parsed on a worker before the file sources exist; the hero's load takes
// them only for identical bytes, and what it leaves is let go.
#include "game/progress/GameSettings.h"
#include "Ostra/Math/CurveManager.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using Ostra::CurveManager;

std::string const kBundle = std::string(OSTRA_SOURCE_DIR) + "/Content";
char const* const kBreathe = "/Tarrow/Curves/Hero/idle_breathe_hip_x.xml";

class HeroCurvesAheadTest : public ::testing::Test {
protected:
    void TearDown() override { CurveManager::dropParsedAhead(); }
};

TEST_F(HeroCurvesAheadTest, TheBundlesHeroCurvesAreParsedUnderTheirContentNames)
{
    Tarrow::GameSettings::parseHeroCurvesFromBundle(kBundle);
    EXPECT_TRUE(CurveManager::holdsParsedAhead(kBreathe));
    // Other curve folders are not the hero's.
    EXPECT_FALSE(CurveManager::holdsParsedAhead("/Tarrow/Curves/FadeIn.xml"));

    Tarrow::GameSettings::dropHeroCurvesParsedAhead();
    EXPECT_FALSE(CurveManager::holdsParsedAhead(kBreathe));
}

TEST_F(HeroCurvesAheadTest, OnlyTheFolderCurveFilesStartAnything)
{
    // A bundle without the folder, then one holding a curve and a stray file.
    OstraTest::TempDir bundle;
    Tarrow::GameSettings::parseHeroCurvesFromBundle(bundle.path());
    EXPECT_FALSE(CurveManager::holdsParsedAhead(kBreathe));

    std::filesystem::create_directories(bundle.file("Tarrow/Curves/Hero"));
    bundle.write("Tarrow/Curves/Hero/idle_breathe_hip_x.xml", OstraTest::readWholeFile(kBundle + kBreathe));
    bundle.write("Tarrow/Curves/Hero/notes.txt", "not a curve");
    Tarrow::GameSettings::parseHeroCurvesFromBundle(bundle.path());
    EXPECT_TRUE(CurveManager::holdsParsedAhead(kBreathe));
    EXPECT_FALSE(CurveManager::holdsParsedAhead("/Tarrow/Curves/Hero/notes.txt"));
}

}  // namespace
