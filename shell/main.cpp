// The Tarrow program. It runs start-up over the content tree and the user's
// folder, then shows the game (or a development scene: the engine showcase,
// the widget test screen, the demo scene) in a window (default) or offscreen;
// or it mounts the content tree alone to list or read files through the
// engine's file access. With --level it plays one level and reports at exit
// how that level went.
#include "ContentTour.h"
#include "FrameLoop.h"
#include "GameScene.h"
#include "GameViewController.h"
#include "KesselScene.h"
#include "Screens.h"
#include "Showcase.h"

#include "game/screens/LevelOutcome.h"
#include "services/OperationQueue.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"
#include "Platform/DeviceInfo.h"
#include "Platform/GLContext.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

const char* const kUsage =
    "usage: tarrow [options]\n"
    "  --content DIR   the content tree (default: ./Content)\n"
    "  --device KIND   phone (default), phone-hd, tablet or tablet-hd\n"
    "  --model ID      the device's hardware model, e.g. iPod2,1 (default: this machine's)\n"
    "  --user DIR      the user's folder: save database, levels, downloads (default:\n"
    "                  $XDG_DATA_HOME/tarrow or ~/.local/share/tarrow; made when missing)\n"
    "  --locale NAME   the user's language and region, e.g. es_ES (default: from\n"
    "                  LANGUAGE, LC_ALL, LC_MESSAGES or LANG)\n"
    "  --list          list every content file and how it is found\n"
    "  --read PATH     write one content path, e.g. /Tarrow/Data/ContentInfo.xml, to standard output\n"
    "  --headless      draw offscreen instead of in a window (no display needed); random\n"
    "                  numbers start from a fixed seed and sound follows the frames, so\n"
    "                  a scripted run replays alike\n"
    "  --frames N      stop after N frames (default: until the window closes; headless: 1)\n"
    "  --screenshot F  write the last frame to the PNG file F\n"
    "  --scene NAME    game (default: the game from its main menu), or a development\n"
    "                  scene: kessel (the earlier game at once, from the shipped demo\n"
    "                  archive, at its main menu), showcase (the engine showcase),\n"
    "                  widgets (the widget test screen) or demo\n"
    "  --start STOP    with --scene showcase, its first screen: menu (default), pip or comic\n"
    "  --animation-viewer  (development) with --scene kessel, open the earlier game's\n"
    "                  animation viewer over its main menu\n"
    "  --level NAME    play a level file at once (implies --scene game unless --scene\n"
    "                  kessel is given), e.g.\n"
    "                  /Tarrow/Levels/sample_cavern; at exit one line on standard output:\n"
    "                  level NAME: won|lost|unfinished, stars N, score S;\n"
    "                  after --scene kessel an earlier-game level, e.g.\n"
    "                  /Levels/puddles/first_drip, reported the same way\n"
    "  --editor        (development) open the level editor's list of the level folder\n"
    "                  instead of the main menu (implies --scene game); levels saved\n"
    "                  there go to the user's Tarrow/Levels and are found before the bundle's\n"
    "  --tap X,Y       a scripted finger taps the point X,Y (points of the 320 x 480 view);\n"
    "                  repeatable, one tap per two frames from the first frame\n"
    "  --input FILE    replay scripted touches from FILE, one a line:\n"
    "                  <frame> <finger> <down|move|up> <x> <y>  (# starts a comment),\n"
    "                  or <frame> back: the phone's back key\n"
    "  --cloud         (development) mirror progress to the stand-in cloud store, kept in\n"
    "                  the user's folder; without it the program never touches that store\n"
    "  --dev-source    (development) read content from the developer's cloud folder at\n"
    "                  OSTRA_DEV_SOURCE_URL ahead of the bundle\n"
    "  --backend       let analytics, interstitials and the referral store use the network\n"
    "                  (keys from TARROW_ANALYTICS_KEY and friends); off, nothing is sent\n"
    "  --asset-server URL  the downloadable-content service's base address, ending in /\n"
    "                  (default: a placeholder that reaches nothing)\n"
    "  --network-host HOST the host reachability asks about, HOST or HOST:PORT\n"
    "                  (default: a placeholder that reaches nothing)\n"
    "  --stats         at exit, print frame time percentiles (p50, p95, max, in ms) of\n"
    "                  update, draw, present and the whole frame; the log shows its\n"
    "                  info lines (start-up and level-load times)\n"
    "  --open-url URL  hand the program an address once it is up, as a phone\n"
    "                  opens one in an application: <scheme>://saveimage?url=<https\n"
    "                  address> saves that picture (only from the maker's hosts,\n"
    "                  TARROW_IMAGE_HOSTS), the social network's login callback\n"
    "                  signs in\n"
    "  --verbose       print the engine's debug log\n"
    "  --help          show this text\n";

struct Options {
    enum Mode { WINDOW, HEADLESS, LIST, READ };
    Mode mode = WINDOW;
    std::string content = "Content";
    Shell::DeviceKind device = Shell::DeviceKind::Phone;
    std::string model;  // empty: this machine's
    bool hasModel = false;
    std::string user;   // empty: the default folder
    std::string locale;
    bool hasLocale = false;
    std::string readPath;
    Shell::FrameOptions frames;
    bool cloud = false;
    bool devSource = false;
    bool backend = false;
    std::string assetServer;  // empty: the placeholder
    std::string networkHost;  // empty: the placeholder
    bool verbose = false;
    std::string level;  // --level: played at once by the game or the earlier game
    bool editor = false;  // --editor: the level editor's list instead of the main menu
    bool animationViewer = false;  // --animation-viewer: the earlier game's viewer over its menu
};

// Returns 0 to go on, or the exit status to leave with.
int parseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tarrow: %s needs a value\n%s", arg.c_str(), kUsage);
                return false;
            }
            out = argv[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return -1;
        } else if (arg == "--content") {
            if (!value(options.content)) return 2;
        } else if (arg == "--device") {
            if (!value(text)) return 2;
            if (!Shell::parseDeviceKind(text, options.device)) {
                std::fprintf(stderr, "tarrow: unknown device '%s'\n%s", text.c_str(), kUsage);
                return 2;
            }
        } else if (arg == "--model") {
            if (!value(options.model)) return 2;
            options.hasModel = true;
        } else if (arg == "--user") {
            if (!value(options.user)) return 2;
            if (options.user.empty()) {
                std::fprintf(stderr, "tarrow: --user needs a folder\n%s", kUsage);
                return 2;
            }
        } else if (arg == "--locale") {
            if (!value(options.locale)) return 2;
            options.hasLocale = true;
        } else if (arg == "--read") {
            if (!value(options.readPath)) return 2;
            options.mode = Options::READ;
        } else if (arg == "--list") {
            options.mode = Options::LIST;
        } else if (arg == "--headless") {
            options.mode = Options::HEADLESS;
        } else if (arg == "--frames") {
            if (!value(text)) return 2;
            char* end = nullptr;
            long frames = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || frames < 1 || frames > 1000000) {
                std::fprintf(stderr, "tarrow: --frames needs a number from 1 to 1000000\n%s", kUsage);
                return 2;
            }
            options.frames.frames = static_cast<int>(frames);
        } else if (arg == "--screenshot") {
            if (!value(options.frames.screenshot)) return 2;
        } else if (arg == "--scene") {
            if (!value(options.frames.scene)) return 2;
        } else if (arg == "--animation-viewer") {
            options.animationViewer = true;
        } else if (arg == "--start") {
            if (!value(options.frames.start)) return 2;
            Showcase::Stop stop;
            if (!Showcase::parseStop(options.frames.start, stop) || stop == Showcase::Stop::WidgetTest) {
                std::fprintf(stderr, "tarrow: unknown start '%s'\n%s", options.frames.start.c_str(), kUsage);
                return 2;
            }
        } else if (arg == "--tap") {
            if (!value(text)) return 2;
            float x = 0.0f, y = 0.0f;
            char rest = 0;
            if (std::sscanf(text.c_str(), "%f,%f%c", &x, &y, &rest) != 2) {
                std::fprintf(stderr, "tarrow: --tap needs X,Y\n%s", kUsage);
                return 2;
            }
            options.frames.taps.push_back(Ostra::Vector2(x, y));
        } else if (arg == "--input") {
            if (!value(text)) return 2;
            std::string error;
            if (!Shell::loadScriptedInput(text, options.frames.script, error)) {
                std::fprintf(stderr, "tarrow: %s\n", error.c_str());
                return 2;
            }
        } else if (arg == "--level") {
            if (!value(options.level)) return 2;
        } else if (arg == "--editor") {
            options.editor = true;
        } else if (arg == "--cloud") {
            options.cloud = true;
        } else if (arg == "--dev-source") {
            options.devSource = true;
        } else if (arg == "--backend") {
            options.backend = true;
        } else if (arg == "--asset-server") {
            if (!value(options.assetServer)) return 2;
        } else if (arg == "--network-host") {
            if (!value(options.networkHost)) return 2;
        } else if (arg == "--stats") {
            options.frames.stats = true;
        } else if (arg == "--open-url") {
            if (!value(options.frames.openURL)) return 2;
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr, "tarrow: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (!options.level.empty()) {
        // A level is the game's, unless the earlier game is asked for.
        if (options.frames.scene == "kessel") {
            Shell::KesselScene::sStartLevel = options.level;
        } else {
            Shell::GameScene::sStartLevel = options.level;
            options.frames.scene = "game";
        }
    }
    if (options.editor) {
        if (options.frames.scene != "game" || !options.level.empty()) {
            std::fprintf(stderr, "tarrow: --editor is for the game, without --level\n%s", kUsage);
            return 2;
        }
        Shell::GameScene::sStartEditor = true;
    }
    if (options.animationViewer) {
        if (options.frames.scene != "kessel" || !options.level.empty()) {
            std::fprintf(stderr, "tarrow: --animation-viewer is for --scene kessel, without --level\n%s", kUsage);
            return 2;
        }
        Shell::KesselScene::sStartAnimationViewer = true;
    }
    if (!options.frames.start.empty() && options.frames.scene != "showcase") {
        std::fprintf(stderr, "tarrow: --start is for --scene showcase\n%s", kUsage);
        return 2;
    }
    return 0;
}

// The device the shell believes it runs on.
Platform::DeviceInfo deviceInfo(Options const& options)
{
    Platform::DeviceInfo info = Platform::DeviceInfo::host();
    bool const tablet = options.device == Shell::DeviceKind::Tablet || options.device == Shell::DeviceKind::TabletHD;
    bool const hd = options.device == Shell::DeviceKind::PhoneHD || options.device == Shell::DeviceKind::TabletHD;
    info.idiom = tablet ? Platform::UserInterfaceIdiom::Tablet : Platform::UserInterfaceIdiom::Phone;
    info.screenScale = hd ? 2.0f : 1.0f;
    if (options.hasModel) {
        info.hardwareModel = options.model;
    }
    return info;
}

// The least severe log lines printed: everything with --verbose; with --stats
// the info lines too (start-up and level-load times); otherwise errors only.
Ostra::Logger::Severity logSeverity(Options const& options)
{
    if (options.verbose) {
        return Ostra::Logger::SV_VERBOSE;
    }
    return options.frames.stats ? Ostra::Logger::SV_INFO : Ostra::Logger::SV_ERROR;
}

// Why `folder` cannot be the content tree the program starts from; "" when it
// can. Every scene reads the game's content, so its description is the mark of
// a content tree: without it start-up would only log a screen of missing files.
std::string contentFolderProblem(std::string const& folder)
{
    char const* const description = "Tarrow/Data/ContentInfo.xml";
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return "content folder " + folder + " cannot be opened: " + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "content folder " + folder + " is not a folder";
    }
    std::string const path = folder + "/" + description;
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return "content folder " + folder + " has no " + description +
               " (the content description): not a content tree";
    }
    return std::string();
}

// Any fixed value serves; the same one every run.
unsigned const kHeadlessRandomSeed = 20261214u;

// What start-up needs of the platform, from the options and the environment.
Shell::StartupOptions startupOptions(Options const& options)
{
    Shell::StartupOptions startup;
    startup.bundleContentDir = options.content;
    startup.libraryDir = options.user.empty() ? Shell::defaultLibraryFolder() : options.user;
    Shell::languageFromLocaleName(options.hasLocale ? options.locale : Shell::localeNameFromEnvironment(),
                                  startup.preferredLanguage, startup.localeIdentifier);
    startup.logSeverity = logSeverity(options);
    if (options.mode == Options::HEADLESS) {
        startup.randomSeed = kHeadlessRandomSeed;
    }
    startup.enableCloudMirror = options.cloud;
    startup.enableDevelopmentSource = options.devSource;
    startup.allowBackendNetwork = options.backend;
    if (!options.assetServer.empty()) {
        startup.assetServiceURL = options.assetServer;
    }
    if (!options.networkHost.empty()) {
        startup.makerWebHost = options.networkHost;
        startup.reachabilityHost = options.networkHost;
    } else if (!options.backend) {
        // Watching a host means name lookups and connections at every probe;
        // without a switch that allows the network, none is watched.
        startup.reachabilityHost.clear();
    }
    return startup;
}

}  // namespace

int main(int argc, char** argv)
{
    Showcase::registerScenes();
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status != 0) {
        return status < 0 ? 0 : status;
    }

    // As at start-up: only errors unless asked for more.
    Ostra::Logger::mMinimalSeverityToLog = logSeverity(options);
    Platform::DeviceInfo::set(deviceInfo(options));

    if (options.mode == Options::WINDOW || options.mode == Options::HEADLESS) {
        std::string const problem = contentFolderProblem(options.content);
        if (!problem.empty()) {
            std::fprintf(stderr, "tarrow: %s\n", problem.c_str());
            return 1;
        }
        Platform::spareSoftwareRasterThread();
        options.frames.startup = startupOptions(options);
        status = options.mode == Options::WINDOW ? Shell::runWindow(options.frames) : Shell::runHeadless(options.frames);
        // Transfers still running stop here: none may outlive main into the
        // libraries' clean-up at exit.
        Services::OperationQueue::shutdownAll();
        std::string const& level = options.level;
        if (level.empty()) {
            return status;
        }
        Tarrow::LevelOutcome const outcome = Tarrow::LevelOutcome::of(level);
        if (outcome.result == Tarrow::LevelOutcome::Failed) {
            std::fprintf(stderr, "tarrow: level %s could not be loaded: %s\n",
                         Ostra::StringHelper::printable(level).c_str(), outcome.reason.c_str());
            return status != 0 ? status : 1;
        }
        // Scripts that play a level read how it went from this one line.
        std::cout << Tarrow::LevelOutcome::describe(level) << std::endl;
        return status;
    }

    // Listing and reading need the content tree only: no start-up, nothing
    // written to the user's folder.
    Shell::mountContent(options.content, options.device);
    if (options.mode == Options::READ) {
        if (!Shell::readContent(options.readPath, std::cout)) {
            std::fprintf(stderr, "tarrow: not found: %s\n", options.readPath.c_str());
            return 1;
        }
        return 0;
    }

    std::string about = Shell::describeContent();
    if (about.empty()) {
        std::fprintf(stderr, "tarrow: no content description at /Tarrow/Data/ContentInfo.xml under %s\n",
                     options.content.c_str());
        return 1;
    }
    std::cout << about << "\n";
    int missing = Shell::listContent(options.content, std::cout);
    return missing == 0 ? 0 : 1;
}
