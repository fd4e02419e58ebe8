// Every shipped level fills the phone's view: the program plays each level
// with a scripted solution headless, untouched, until the camera has come to
// rest, and its screenshot may hold no band of rows that shows nothing, taller
// than a few rows: neither a strip of one colour (a flat slab, an empty band
// below the level) nor rows that repeat one another (a picture stretched
// across the band because it was clamped at its edge rather than tiled).
#include "ProgramRun.h"
#include "TestSupport.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

// Rows of a 480-row view that may look alike in a row: a ledge's edge, a
// water surface. Eight rows are two cells of the level.
int const kMostDeadRows = 8;

struct View {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;  // rows from the top
    unsigned char const* at(int x, int y) const { return &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3]; }
};

// A row is dead when all its pixels are nearly one colour, or when it is
// nearly the row above it, pixel for pixel.
bool deadRow(View const& view, int y)
{
    int low[3] = {255, 255, 255};
    int high[3] = {0, 0, 0};
    long difference = 0;
    for (int x = 0; x < view.width; ++x) {
        unsigned char const* p = view.at(x, y);
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], int(p[c]));
            high[c] = std::max(high[c], int(p[c]));
            if (y > 0) {
                difference += std::abs(int(p[c]) - int(view.at(x, y - 1)[c]));
            }
        }
    }
    bool const flat = high[0] - low[0] <= 16 && high[1] - low[1] <= 16 && high[2] - low[2] <= 16;
    bool const repeated = y > 0 && difference < long(view.width);
    return flat || repeated;
}

// The first row and the length of the longest run of dead rows.
std::pair<int, int> longestDeadBand(View const& view)
{
    std::pair<int, int> longest{0, 0};
    int start = 0;
    for (int y = 0; y <= view.height; ++y) {
        if (y < view.height && deadRow(view, y)) {
            continue;
        }
        if (y - start > longest.second) {
            longest = {start, y - start};
        }
        start = y + 1;
    }
    return longest;
}

View viewOf(std::vector<unsigned char> const& rgb, int width, int height)
{
    View view;
    view.width = width;
    view.height = height;
    view.rgb = rgb;
    return view;
}

TEST(LevelViewBands, AFlatStripAndAStretchedStripAreFoundAndAScatteredViewIsNot)
{
    int const w = 40;
    int const h = 60;
    std::vector<unsigned char> rgb(size_t(w * h * 3));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            for (int c = 0; c < 3; ++c) {
                rgb[size_t((y * w + x) * 3 + c)] = static_cast<unsigned char>((x * 37 + y * 91 + c * 53) % 200);
            }
        }
    }
    EXPECT_LT(longestDeadBand(viewOf(rgb, w, h)).second, 3);

    std::vector<unsigned char> flat = rgb;
    for (int y = 20; y < 32; ++y) {
        for (int x = 0; x < w; ++x) {
            flat[size_t((y * w + x) * 3)] = static_cast<unsigned char>(30 + x % 5);
            flat[size_t((y * w + x) * 3 + 1)] = 28;
            flat[size_t((y * w + x) * 3 + 2)] = 36;
        }
    }
    EXPECT_EQ(longestDeadBand(viewOf(flat, w, h)), std::make_pair(20, 12));

    // Columns of every colour, each the same all the way down: not one
    // colour, but a picture pulled out of its edge.
    std::vector<unsigned char> stretched = rgb;
    for (int y = 45; y < h; ++y) {
        std::copy(rgb.begin() + 44 * w * 3, rgb.begin() + 45 * w * 3, stretched.begin() + y * w * 3);
    }
    EXPECT_EQ(longestDeadBand(viewOf(stretched, w, h)), std::make_pair(45, 15));
}

// The levels that ship with a scripted solution, by name.
std::vector<std::string> shippedLevels()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (auto const& entry : fs::directory_iterator(kContent + "/Tarrow/Levels", ec)) {
        if (entry.path().extension() == ".input") {
            names.push_back(entry.path().stem().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Runs the program on the level, untouched, and returns its last frame.
View restingView(std::string const& level, OstraTest::TempDir const& scratch, std::string& err)
{
    std::string const shot = scratch.file("view.png");
    fs::create_directories(scratch.file("user"));
    // The first level of a pack holds the camera on the hero for about five
    // seconds before it glides home.
    OstraTest::ProgramRun const run = OstraTest::runProgram(
        scratch,
        {"--content", kContent, "--user", scratch.file("user"), "--headless", "--level", "/Tarrow/Levels/" + level,
         "--frames", "420", "--screenshot", shot},
        OstraTest::offlineEnvironment());
    View view;
    err = run.err;
    std::string const bytes = OstraTest::readWholeFile(shot);
    int channels = 0;
    unsigned char* pixels =
        stbi_load_from_memory(reinterpret_cast<unsigned char const*>(bytes.data()), int(bytes.size()), &view.width,
                              &view.height, &channels, 3);
    if (pixels) {
        view.rgb.assign(pixels, pixels + size_t(view.width) * size_t(view.height) * 3);
        stbi_image_free(pixels);
    }
    return view;
}

class LevelView : public ::testing::TestWithParam<std::string> {};

TEST_P(LevelView, FillsTheViewWithNoDeadBand)
{
    OstraTest::TempDir scratch;
    std::string err;
    View const view = restingView(GetParam(), scratch, err);
    ASSERT_EQ(view.width, 320) << err;
    ASSERT_EQ(view.height, 480) << err;
    std::pair<int, int> const band = longestDeadBand(view);
    EXPECT_LE(band.second, kMostDeadRows) << "rows " << band.first << " to " << band.first + band.second - 1
                                          << " of the view show nothing";
}

INSTANTIATE_TEST_SUITE_P(ShippedLevels, LevelView, ::testing::ValuesIn(shippedLevels()),
                         [](::testing::TestParamInfo<std::string> const& info) { return info.param; });

}  // namespace
