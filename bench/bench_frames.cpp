// Whole frames of the program: every shipped level of the game played
// headless from its solution script for a fixed number of frames, at the
// phone's 320 x 480 and at twice that (`--device phone-hd`), plus the worst
// level image there can be, a picture of random colours at the level size cap.
// Each run is the real program (`tarrow --stats`) in its own user folder; its
// frame time percentiles and the logged level load become counters:
//   update_*, draw_*, present_*, total_*   p50 / p95 / max of a frame, in ms
//   load_ms                                a level's push to its first drawn frame (for
//                                          Play/first_level: Play tapped on a fresh save)
//   menu_ms                                start to the main menu's first frame
//   start_ms                               (Start/<level>) start of a --level run to its
//                                          first frame drawn, which it saves as a screenshot
//   rss_mb                                 the run's peak memory
// The program's exit ends each iteration; the iteration time is the run's wall time.
//
// Run from a release build, on two cores like a phone-class machine:
//   cmake -S . -B build/rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DOSTRA_BENCH=ON
//   cmake --build build/rel --target tarrow bench_frames
//   taskset -c 0,1 build/rel/bench/bench_frames --benchmark_filter=phone-hd
// TARROW_BENCH_FRAMES sets the frames per run (default 300); TARROW_BENCH_PROGRAM
// runs another build of the program instead (to compare two builds), and
// TARROW_BENCH_CONTENT another content tree (an older commit's, with its program).
#include "game/world/World.h"

#include "Platform/GLContext.h"

#include <benchmark/benchmark.h>

#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string contentTree()
{
    char const* other = std::getenv("TARROW_BENCH_CONTENT");
    return other && *other ? std::string(other) : std::string(OSTRA_SOURCE_DIR) + "/Content";
}

std::string const kContent = contentTree();

int framesPerRun()
{
    char const* text = std::getenv("TARROW_BENCH_FRAMES");
    int const frames = text ? std::atoi(text) : 0;
    return frames > 0 ? frames : 300;
}

// A fresh folder under the system's temp folder, removed with the object.
class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "tarrow_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) {
            mPath = pattern;
        }
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        if (!mPath.empty()) {
            fs::remove_all(mPath, ignored);
        }
    }
    std::string const& path() const { return mPath; }

private:
    std::string mPath;
};

std::string readAll(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The compiled shaders every run keeps and finds, in a folder of the bench's
// own: as a player's program finds those of its earlier starts, and as an
// older build, which kept them in the desktop's shared cache, found them.
// Unless the environment names a cache or turns it off.
void shareDriverShaders()
{
    static ScratchFolder const folder;
    if (!folder.path().empty() && !std::getenv("MESA_SHADER_CACHE_DIR") && !std::getenv("MESA_SHADER_CACHE_DISABLE")) {
        setenv("MESA_SHADER_CACHE_DIR", folder.path().c_str(), 1);
    }
}

struct Run {
    bool ok = false;
    std::string out, err;
    double rssMegabytes = 0.0;
};

// Runs the program with `arguments`, its output kept in `folder`;
// `whileRunning`, when given, is called with the child's id once it is started.
Run runProgram(std::vector<std::string> const& arguments, std::string const& folder,
               std::function<void(pid_t)> const& whileRunning = {})
{
    Run run;
    char const* other = std::getenv("TARROW_BENCH_PROGRAM");
    std::vector<std::string> all{other && *other ? other : TARROW_PROGRAM};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : all) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::string const outPath = folder + "/out.txt", errPath = folder + "/err.txt";
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    shareDriverShaders();
    pid_t child = 0;
    int const spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned != 0) {
        run.err = "could not start " + all[0];
        return run;
    }
    if (whileRunning) {
        whileRunning(child);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.rssMegabytes = double(usage.ru_maxrss) / 1024.0;
    run.out = readAll(outPath);
    run.err = readAll(errPath);
    return run;
}

// The number after `key` on the first line holding it; -1 when absent.
double numberAfter(std::string const& text, std::string const& key)
{
    size_t const at = text.find(key);
    return at == std::string::npos ? -1.0 : std::atof(text.c_str() + at + key.size());
}

// The counters of a run's `--stats` lines and timing log lines.
void report(benchmark::State& state, Run const& run)
{
    for (char const* phase : {"update", "draw", "present", "total"}) {
        size_t const line = run.out.find(std::string("stats ") + phase);
        if (line == std::string::npos) {
            state.SkipWithError("no frame statistics in the program's output");
            return;
        }
        std::string const rest = run.out.substr(line, run.out.find('\n', line) - line);
        state.counters[std::string(phase) + "_p50"] = numberAfter(rest, " p50 ");
        state.counters[std::string(phase) + "_p95"] = numberAfter(rest, " p95 ");
        state.counters[std::string(phase) + "_max"] = numberAfter(rest, " max ");
    }
    // The level line names the level in quotes: "... .png' first drawn N ms after its push".
    state.counters["load_ms"] = numberAfter(run.err, "' first drawn ");
    state.counters["rss_mb"] = run.rssMegabytes;
}

// Runs the program in `user` as one timed iteration and reports its counters;
// when it failed (run.ok false) the iteration is skipped with the reason instead.
Run runAndReport(benchmark::State& state, std::vector<std::string> const& arguments, std::string const& user)
{
    auto const started = std::chrono::steady_clock::now();
    Run const run = runProgram(arguments, user);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    if (!run.ok) {
        state.SkipWithError(("the program failed: " + run.err.substr(0, 300)).c_str());
    } else {
        report(state, run);
    }
    return run;
}

// One level at one device size: the program plays it for the frames.
void playLevel(benchmark::State& state, std::string level, std::string input, std::string device,
               std::string userLevels)
{
    for (auto _ : state) {
        ScratchFolder user;
        if (!userLevels.empty()) {
            fs::create_directories(user.path() + "/Tarrow");
            fs::copy(userLevels, user.path() + "/Tarrow/Levels", fs::copy_options::recursive);
        }
        std::vector<std::string> arguments{"--content", kContent,  "--user",   user.path(),
                                           "--headless", "--level", level,      "--frames",
                                           std::to_string(framesPerRun()), "--device", device, "--stats"};
        if (!input.empty()) {
            arguments.insert(arguments.end(), {"--input", input});
        }
        if (!runAndReport(state, arguments, user.path()).ok) {
            return;
        }
    }
}

// Start to the main menu's first frame, at both sizes.
void reachMenu(benchmark::State& state, std::string device)
{
    for (auto _ : state) {
        ScratchFolder user;
        Run const run = runAndReport(state,
                                     {"--content", kContent, "--user", user.path(), "--headless", "--frames", "30",
                                      "--device", device, "--stats"},
                                     user.path());
        if (!run.ok) {
            return;
        }
        state.counters["menu_ms"] = numberAfter(run.err, "main menu first drawn ");
    }
}

// Play tapped on the main menu of a fresh save, as a new player opens the
// first level: its load_ms is that push, the way players meet it (a --level
// run pushes its level in the program's first frames instead).
void playFromMenu(benchmark::State& state, std::string device)
{
    for (auto _ : state) {
        ScratchFolder user;
        std::string const input = user.path() + "/play.input";
        std::ofstream(input) << "240 0 down 160 215\n243 0 up 160 215\n";
        if (!runAndReport(state,
                          {"--content", kContent, "--user", user.path(), "--headless", "--frames", "420", "--device",
                           device, "--input", input, "--stats"},
                          user.path())
                 .ok) {
            return;
        }
    }
}

// Whether the child `child` has ended, leaving it to be waited for.
bool childEnded(pid_t child)
{
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) != 0 || info.si_pid != 0;
}

// Start of a --level run to its first drawn frame. The run saves that frame
// as a screenshot, read back from the finished frame before it is shown, and
// the clock stops when the file appears in the user's folder: no log line of
// the program's own is needed, so an older build is timed the same way.
void startLevel(benchmark::State& state, std::string level, std::string device)
{
    for (auto _ : state) {
        ScratchFolder user;
        std::string const stem = "first_frame";
        int const watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || inotify_add_watch(watch, user.path().c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
            if (watch >= 0) {
                close(watch);
            }
            state.SkipWithError("cannot watch the user's folder");
            return;
        }
        double startMs = -1.0;
        auto const started = std::chrono::steady_clock::now();
        auto waitForFrame = [&](pid_t child) {
            alignas(inotify_event) char events[4096];
            while (startMs < 0.0 && !childEnded(child)) {
                pollfd ready{watch, POLLIN, 0};
                if (poll(&ready, 1, 5) <= 0) {
                    continue;
                }
                auto const now = std::chrono::steady_clock::now();
                ssize_t const length = read(watch, events, sizeof(events));
                for (ssize_t at = 0; at < length;) {
                    inotify_event const* event = reinterpret_cast<inotify_event const*>(events + at);
                    // The screenshot may be written under a temporary name first.
                    if (event->len > 0 && std::string(event->name).rfind(stem, 0) == 0) {
                        startMs = std::chrono::duration<double, std::milli>(now - started).count();
                    }
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                }
            }
        };
        // No --stats: an older build may not know it.
        Run const run = runProgram({"--content", kContent, "--user", user.path(), "--headless", "--level", level,
                                    "--frames", "1", "--device", device, "--screenshot", user.path() + "/" + stem + ".png"},
                                   user.path(), waitForFrame);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        close(watch);
        if (!run.ok || startMs < 0.0) {
            state.SkipWithError(("no first frame was saved: " + run.err.substr(0, 300)).c_str());
            return;
        }
        state.counters["start_ms"] = startMs;
        state.counters["rss_mb"] = run.rssMegabytes;
    }
}

// A level of random colours at the size cap: every cell differs from its
// neighbours, the most terrain edges, fluid and dots an image can ask for.
// Made once in a folder that lives as long as the program.
std::string const& noiseLevelFolder()
{
    static ScratchFolder folder;
    static bool made = false;
    if (!made) {
        made = true;
        int const side = Tarrow::World::kMaxLevelImageSide;
        std::mt19937 random(24);
        std::vector<unsigned char> rgba(size_t(side) * size_t(side) * 4);
        for (size_t i = 0; i < rgba.size(); ++i) {
            rgba[i] = i % 4 == 3 ? 255 : static_cast<unsigned char>(random() & 255u);
        }
        Platform::writePNG(folder.path() + "/noise_cap.png", side, side, rgba.data());
        std::ofstream(folder.path() + "/noise_cap.xml") << "<Objects></Objects>\n";
    }
    return folder.path();
}

// Every level with an object file; its solution script when it has one.
struct Registrar {
    Registrar()
    {
        std::vector<std::string> names;
        for (auto const& entry : fs::directory_iterator(kContent + "/Tarrow/Levels")) {
            if (entry.path().extension() == ".xml") {
                names.push_back(entry.path().stem().string());
            }
        }
        std::sort(names.begin(), names.end());
        for (char const* device : {"phone", "phone-hd"}) {
            benchmark::RegisterBenchmark((std::string("Menu/") + device).c_str(), reachMenu, std::string(device))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark((std::string("Play/first_level/") + device).c_str(), playFromMenu,
                                         std::string(device))
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
            for (std::string const& name : names) {
                benchmark::RegisterBenchmark(("Start/" + name + "/" + device).c_str(), startLevel,
                                             "/Tarrow/Levels/" + name, std::string(device))
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
                std::string const script = kContent + "/Tarrow/Levels/" + name + ".input";
                benchmark::RegisterBenchmark(("Level/" + name + "/" + device).c_str(), playLevel,
                                             "/Tarrow/Levels/" + name, fs::exists(script) ? script : std::string(),
                                             std::string(device), std::string())
                    ->UseManualTime()
                    ->Iterations(1)
                    ->Unit(benchmark::kMillisecond);
            }
            benchmark::RegisterBenchmark((std::string("Level/noise_at_size_cap/") + device).c_str(),
                                         [device](benchmark::State& state) {
                                             playLevel(state, "/Tarrow/Levels/noise_cap", std::string(),
                                                       device, noiseLevelFolder());
                                         })
                ->UseManualTime()
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
        }
    }
} sRegistrar;

}  // namespace
