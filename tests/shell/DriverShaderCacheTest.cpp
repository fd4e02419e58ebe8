// A level drawn in full after a run that drew it with Mesa's texture sampling
// left out (LP_PERF=no_tex, as the scripted level runs draw) still shows its
// ground. Mesa's software rasteriser keeps compiled shaders on disk under a
// key of the processor, the number of cores the process may use among it, but
// not of LP_PERF: shaders kept by such a run sample every texture as white,
// and every later run on as many cores that reads them draws its levels as a
// white field. The program keeps no shaders while LP_PERF is set, and keeps
// its own in its caches folder, never in the desktop's shared cache (which
// another program may have filled so). Each case runs the pair on a set of
// cores: six, as the machine where the white levels were seen gave it, and
// all this process may use.
#include "ProgramRun.h"
#include "TestSupport.h"

#include <stb/stb_image.h>

#include <gtest/gtest.h>

#include <sched.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
// Past the level's fade in, while the camera still rests on the hero.
char const* const kFrames = "60";
// The HUD's row of buttons and stars, left out of the play field.
int const kHudRows = 60;

// Whatever in this process's environment chooses a shader cache or changes
// what the driver draws: each run here chooses its own.
bool choosesTheDriversCache(std::string const& entry)
{
    for (char const* name : {"MESA_SHADER_CACHE_", "MESA_GLSL_CACHE_", "LP_PERF=", "XDG_CACHE_HOME=",
                             "OSTRA_CACHES_DIR="}) {
        if (entry.compare(0, std::strlen(name), name) == 0) {
            return true;
        }
    }
    return false;
}

// Near-white pixels (each channel above 235) in the play field of an RGB
// screenshot, as a share of its pixels; -1 when it cannot be read.
double whiteShare(std::string const& png, std::vector<unsigned char>* pixelsOut = nullptr)
{
    std::string const bytes = OstraTest::readWholeFile(png);
    int width = 0;
    int height = 0;
    int channels = 0;
    unsigned char* pixels = stbi_load_from_memory(reinterpret_cast<unsigned char const*>(bytes.data()),
                                                  int(bytes.size()), &width, &height, &channels, 3);
    if (!pixels || height <= kHudRows) {
        stbi_image_free(pixels);
        return -1.0;
    }
    long white = 0;
    for (int y = kHudRows; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            unsigned char const* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 3;
            white += p[0] > 235 && p[1] > 235 && p[2] > 235;
        }
    }
    if (pixelsOut) {
        pixelsOut->assign(pixels, pixels + size_t(width) * size_t(height) * 3);
    }
    stbi_image_free(pixels);
    return double(white) / double(long(width) * long(height - kHudRows));
}

bool holdsFiles(std::string const& folder)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            return true;
        }
    }
    return false;
}

// The child processes started while it lives run on the first `count` cores
// this thread may use (all of them when `count` is 0).
class Cores {
public:
    explicit Cores(int count)
    {
        CPU_ZERO(&mSaved);
        if (sched_getaffinity(0, sizeof mSaved, &mSaved) != 0) {
            return;
        }
        mAvailable = CPU_COUNT(&mSaved);
        if (count == 0 || count > mAvailable) {
            mPinned = count == 0;
            return;
        }
        cpu_set_t chosen;
        CPU_ZERO(&chosen);
        for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
            if (CPU_ISSET(cpu, &mSaved)) {
                CPU_SET(cpu, &chosen);
                ++taken;
            }
        }
        mPinned = sched_setaffinity(0, sizeof chosen, &chosen) == 0;
        mChanged = mPinned;
    }
    ~Cores()
    {
        if (mChanged) {
            sched_setaffinity(0, sizeof mSaved, &mSaved);
        }
    }
    Cores(Cores const&) = delete;
    Cores& operator=(Cores const&) = delete;

    bool pinned() const { return mPinned; }
    int available() const { return mAvailable; }

private:
    cpu_set_t mSaved;
    int mAvailable = 0;
    bool mPinned = false;
    bool mChanged = false;
};

class DriverShaderCache : public ::testing::TestWithParam<int> {};

TEST_P(DriverShaderCache, ALevelDrawnAfterARunWithoutTexturesShowsItsGround)
{
    Cores const cores(GetParam());
    if (!cores.pinned()) {
        GTEST_SKIP() << "this machine gives the tests " << cores.available() << " cores, not " << GetParam();
    }
    OstraTest::TempDir scratch;
    std::string const user = scratch.file("user");
    std::string const desktopCache = scratch.file("desktop_cache");
    fs::create_directories(user);
    fs::create_directories(desktopCache);
    std::vector<std::string> environment;
    for (std::string const& entry : OstraTest::offlineEnvironment()) {
        if (!choosesTheDriversCache(entry)) {
            environment.push_back(entry);
        }
    }
    environment.push_back("XDG_CACHE_HOME=" + desktopCache);
    std::vector<std::string> withoutTextures = environment;
    withoutTextures.push_back("LP_PERF=no_tex");
    auto play = [&](std::vector<std::string> const& env, std::string const& shot) {
        std::vector<std::string> arguments = {"--content", kContent, "--user", user, "--headless", "--level",
                                              "/Tarrow/Levels/springs_01", "--frames", kFrames};
        if (!shot.empty()) {
            arguments.push_back("--screenshot");
            arguments.push_back(shot);
        }
        return OstraTest::runProgram(scratch, arguments, env);
    };
    std::string const shaders = user + "/Caches/mesa_shader_cache";

    OstraTest::ProgramRun const flat = play(withoutTextures, "");
    ASSERT_EQ(0, flat.status) << flat.err;
    EXPECT_FALSE(holdsFiles(shaders)) << "a run without textures kept its shaders";

    std::string const first = scratch.file("first.png");
    OstraTest::ProgramRun const full = play(environment, first);
    ASSERT_EQ(0, full.status) << full.err;
    std::vector<unsigned char> firstPixels;
    double const white = whiteShare(first, &firstPixels);
    ASSERT_GE(white, 0.0) << "no screenshot: " << full.err;
    EXPECT_LT(white, 0.2) << "the play field is " << int(white * 100) << "% white";
    EXPECT_TRUE(holdsFiles(shaders)) << "the program kept no shaders in its caches folder";
    EXPECT_FALSE(holdsFiles(desktopCache)) << "the program kept shaders in the desktop's shared cache";

    if (GetParam() != 0) {
        return;
    }
    // The shaders kept draw what freshly compiled ones drew.
    std::string const again = scratch.file("again.png");
    OstraTest::ProgramRun const warm = play(environment, again);
    ASSERT_EQ(0, warm.status) << warm.err;
    std::vector<unsigned char> againPixels;
    ASSERT_GE(whiteShare(again, &againPixels), 0.0) << warm.err;
    EXPECT_TRUE(againPixels == firstPixels) << "a run with the kept shaders drew other pixels";
}

// A caches folder that cannot be made (a file stands in its place) leaves the
// driver without a cache rather than on the shared one, and the warning that
// says so is in the verbose log only: a normal run prints errors alone.
TEST(DriverShaderCacheFolder, OneThatCannotBeMadeKeepsNoShadersAndIsToldInTheVerboseLog)
{
    OstraTest::TempDir scratch;
    std::string const user = scratch.file("user");
    std::string const desktopCache = scratch.file("desktop_cache");
    fs::create_directories(desktopCache);
    scratch.write("user/Caches", "a file where the folder would be");
    std::vector<std::string> environment;
    for (std::string const& entry : OstraTest::offlineEnvironment()) {
        if (!choosesTheDriversCache(entry)) {
            environment.push_back(entry);
        }
    }
    environment.push_back("XDG_CACHE_HOME=" + desktopCache);
    for (bool const verbose : {false, true}) {
        SCOPED_TRACE(verbose ? "--verbose" : "a normal run");
        std::vector<std::string> arguments = {"--content", kContent, "--user", user, "--headless", "--frames", "2"};
        if (verbose) {
            arguments.push_back("--verbose");
        }
        OstraTest::ProgramRun const run = OstraTest::runProgram(scratch, arguments, environment);
        EXPECT_EQ(0, run.status) << run.err;
        bool const told = run.err.find("WARN:The driver's shaders are not kept: ") != std::string::npos;
        EXPECT_EQ(verbose, told) << run.err;
        if (!verbose) {
            EXPECT_EQ(std::string::npos, run.err.find("] WARN:")) << run.err;
        }
        EXPECT_FALSE(holdsFiles(desktopCache)) << "the shared cache took the shaders";
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, DriverShaderCache, ::testing::Values(6, 0),
                         [](::testing::TestParamInfo<int> const& info) {
                             return info.param == 0 ? std::string("AllThisProcessMayUse") : "Six";
                         });

}  // namespace
