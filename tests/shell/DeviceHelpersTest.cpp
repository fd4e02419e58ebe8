/*
 * Checks the questions the shell asks about its device: model name, tablet or phone, physical
 * screen size and scale. Each test but the last writes a made-up record with pretend() and reads
 * it back through Shell::DeviceHelpers; the last reads the record that reset() leaves. That record
 * is static and shared by the whole process, so the fixture resets it after each test.
 */
#include "DeviceHelpers.h"

#include "Platform/DeviceInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

class DeviceHelpersTest : public ::testing::Test {
protected:
    void TearDown() override { Platform::DeviceInfo::reset(); }

    // Replaces the whole record, so a field not set here has a fresh DeviceInfo's value and not
    // one from an earlier call.
    static void pretend(Platform::UserInterfaceIdiom idiom, float scale, std::string const& model)
    {
        Platform::DeviceInfo info;
        info.idiom = idiom;
        info.screenScale = scale;
        info.hardwareModel = model;
        Platform::DeviceInfo::set(info);
    }
};

TEST_F(DeviceHelpersTest, ModelNames)
{
    struct Case {
        char const* identifier;
        // An optional keeps "no name" apart from an empty name, which a plain string could not.
        std::optional<std::string> name;
    };
    Case const cases[] = {
        {"iPhone1,1", "iPhone 1G"},
        {"iPhone1,2", "iPhone 3G"},
        {"iPhone2,1", "iPhone 3GS"},
        {"iPhone3,1", "iPhone 4G"},
        {"iPhone3,2", "iPhone 4G"},
        {"iPod1,1", "iPod touch 1G"},
        {"iPod2,1", "iPod touch 2G"},
        {"iPod3,1", "iPod touch 3G"},
        {"iPod4,1", "iPod touch 4G"},
        {"iPad1,1", "iPad 1G"},
        {"iPad2,1", "iPad 2G"},
        {"iPad2,3", "iPad 2G"},
        {"iPad3,1", "iPad 3G"},
        {"iPad3,3", "iPad 3G"},
        {"i386", "Simulator"},
        {"x86_64", "Simulator"},
        // Unknown models have no name at all (not an empty one); matching is exact.
        {"iPhone3,3", std::nullopt},
        {"iPad2,4", std::nullopt},
        {"iphone3,1", std::nullopt},
        {"iPhone3,1 ", std::nullopt},
        {"aarch64", std::nullopt},
        {"", std::nullopt},
    };
    for (Case const& c : cases) {
        // The idiom stays Phone even for the iPad rows, so the name can come only from the
        // identifier.
        pretend(Platform::UserInterfaceIdiom::Phone, 1.0f, c.identifier);
        EXPECT_EQ(c.identifier, Shell::DeviceHelpers::platform());
        EXPECT_EQ(c.name, Shell::DeviceHelpers::platformString()) << "identifier '" << c.identifier << "'";
    }
}

TEST_F(DeviceHelpersTest, ScreenSizesFollowTheIdiom)
{
    pretend(Platform::UserInterfaceIdiom::Tablet, 2.0f, "iPad3,1");
    EXPECT_TRUE(Shell::DeviceHelpers::isIpad());
    EXPECT_FLOAT_EQ(147.8f, Shell::DeviceHelpers::screenDimensionsInMMPortrait().X);
    EXPECT_FLOAT_EQ(197.1f, Shell::DeviceHelpers::screenDimensionsInMMPortrait().Y);
    // The same two lengths with X and Y exchanged: 147.8 x 197.1 mm upright is 197.1 x 147.8 on
    // its side.
    EXPECT_FLOAT_EQ(197.1f, Shell::DeviceHelpers::screenDimensionsInMMLandscape().X);
    EXPECT_FLOAT_EQ(147.8f, Shell::DeviceHelpers::screenDimensionsInMMLandscape().Y);
    EXPECT_FLOAT_EQ(2.0f, Shell::DeviceHelpers::screenScale());

    // A second record within one test also shows that the helpers read it at each call and keep no
    // earlier answer.
    pretend(Platform::UserInterfaceIdiom::Phone, 1.0f, "iPhone2,1");
    EXPECT_FALSE(Shell::DeviceHelpers::isIpad());
    EXPECT_FLOAT_EQ(50.8f, Shell::DeviceHelpers::screenDimensionsInMMPortrait().X);
    EXPECT_FLOAT_EQ(76.2f, Shell::DeviceHelpers::screenDimensionsInMMPortrait().Y);
    EXPECT_FLOAT_EQ(76.2f, Shell::DeviceHelpers::screenDimensionsInMMLandscape().X);
    EXPECT_FLOAT_EQ(50.8f, Shell::DeviceHelpers::screenDimensionsInMMLandscape().Y);
    EXPECT_FLOAT_EQ(1.0f, Shell::DeviceHelpers::screenScale());
}

TEST_F(DeviceHelpersTest, AScreenWithoutAUsableScaleCountsAsOrdinary)
{
    pretend(Platform::UserInterfaceIdiom::Phone, 0.0f, "iPhone3,1");
    EXPECT_FLOAT_EQ(1.0f, Shell::DeviceHelpers::screenScale());
}

TEST_F(DeviceHelpersTest, ThisMachineIsAPhoneNamedAfterUname)
{
    Platform::DeviceInfo::reset();
    EXPECT_FALSE(Shell::DeviceHelpers::isIpad());
    EXPECT_FLOAT_EQ(1.0f, Shell::DeviceHelpers::screenScale());
    // The model differs between machines, so it is compared with host(); the check below keeps two
    // empty strings from passing as equal.
    EXPECT_EQ(Platform::DeviceInfo::host().hardwareModel, Shell::DeviceHelpers::platform());
    EXPECT_FALSE(Shell::DeviceHelpers::platform().empty());
}

}  // namespace
