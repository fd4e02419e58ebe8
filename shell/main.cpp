// The Tarrow program. It mounts the content tree the way start-up will, then
// shows a scene (the engine showcase, the widget test screen, or the demo
// scene) in a window (default) or offscreen, or lists or reads files through
// the engine's file access.
#include "ContentTour.h"
#include "FrameLoop.h"
#include "Screens.h"

#include "Ostra/Utilities/Logger.h"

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
    "  --list          list every content file and how it is found\n"
    "  --read PATH     write one content path, e.g. /Tarrow/Data/ContentInfo.xml, to standard output\n"
    "  --headless      draw offscreen instead of in a window (no display needed)\n"
    "  --frames N      stop after N frames (default: until the window closes; headless: 1)\n"
    "  --screenshot F  write the last frame to the PNG file F\n"
    "  --scene NAME    showcase (default: the engine showcase), widgets (the widget\n"
    "                  test screen) or demo\n"
    "  --start STOP    the showcase's first screen: menu (default), pip or comic\n"
    "  --tap X,Y       a scripted finger taps the point X,Y (points of the 320 x 480 view);\n"
    "                  repeatable, one tap per two frames from the first frame\n"
    "  --verbose       print the engine's debug log\n"
    "  --help          show this text\n";

struct Options {
    enum Mode { WINDOW, HEADLESS, LIST, READ };
    Mode mode = WINDOW;
    std::string content = "Content";
    Shell::DeviceKind device = Shell::DeviceKind::Phone;
    std::string readPath;
    Shell::FrameOptions frames;
    bool verbose = false;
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
        } else if (arg == "--start") {
            if (!value(options.frames.start)) return 2;
            Shell::Stop stop;
            if (!Shell::parseStop(options.frames.start, stop) || stop == Shell::Stop::WidgetTest) {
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
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else {
            std::fprintf(stderr, "tarrow: unknown option '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (!options.frames.start.empty() && options.frames.scene != "showcase") {
        std::fprintf(stderr, "tarrow: --start is for --scene showcase\n%s", kUsage);
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    Options options;
    int status = parseOptions(argc, argv, options);
    if (status != 0) {
        return status < 0 ? 0 : status;
    }

    // As at start-up: only errors unless asked for more.
    Ostra::Logger::mMinimalSeverityToLog = options.verbose ? Ostra::Logger::SV_VERBOSE : Ostra::Logger::SV_ERROR;
    Shell::mountContent(options.content, options.device);

    if (options.mode == Options::WINDOW) {
        return Shell::runWindow(options.frames);
    }
    if (options.mode == Options::HEADLESS) {
        return Shell::runHeadless(options.frames);
    }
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
