// Nothing reaches the network without the switch that allows it, and the
// program ends cleanly with a request still on its way.
//
// The program tests run the real program headless, with every address it
// could use pointed at a local recorder: the backend's and the analytics'
// endpoints directly, every other host through the proxy variables libcurl
// honours. A run without a switch must leave the recorder untouched; the run
// with --backend shows that the recorder does see what is sent.
#include "services/BackendConnection.h"
#include "services/Digest.h"
#include "services/MainThreadQueue.h"
#include "services/OperationQueue.h"

#include "ProgramRun.h"
#include "ServicesTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A TCP socket listening on a free port of 127.0.0.1.
int listenOnFreePort(int& port)
{
    int const fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

// A peer that takes connections and never answers: whatever arrives stays on
// its way. Each connection is kept with its first bytes (the request line).
class Recorder {
public:
    Recorder()
    {
        mListener = listenOnFreePort(mPort);
        if (mListener < 0 || ::pipe2(mWake, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "no local listener: " << std::strerror(errno);
            return;
        }
        mThread = std::thread([this]() { run(); });
    }
    ~Recorder()
    {
        if (mThread.joinable()) {
            char const stop = 's';
            (void)!::write(mWake[1], &stop, 1);
            mThread.join();
        }
        for (int fd : {mListener, mWake[0], mWake[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int port() const { return mPort; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(mPort); }
    // What each connection sent first ("" for one that sent nothing).
    std::vector<std::string> connections() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        std::vector<std::string> firsts;
        for (Connection const& connection : mConnections) {
            firsts.push_back(connection.first);
        }
        return firsts;
    }

private:
    struct Connection {
        int fd;
        std::string first;
    };

    void run()
    {
        for (;;) {
            std::vector<pollfd> watched = {{mWake[0], POLLIN, 0}, {mListener, POLLIN, 0}};
            std::vector<std::size_t> which;
            {
                std::lock_guard<std::mutex> lock(mMutex);
                for (std::size_t i = 0; i < mConnections.size(); ++i) {
                    if (mConnections[i].fd >= 0) {
                        watched.push_back({mConnections[i].fd, POLLIN, 0});
                        which.push_back(i);
                    }
                }
            }
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR) {
                break;
            }
            if (watched[0].revents != 0) {
                break;
            }
            std::lock_guard<std::mutex> lock(mMutex);
            for (std::size_t k = 2; k < watched.size(); ++k) {
                if (watched[k].revents == 0) {
                    continue;
                }
                Connection& connection = mConnections[which[k - 2]];
                char bytes[256];
                ssize_t const got = ::read(connection.fd, bytes, sizeof bytes);
                if (got > 0 && connection.first.size() < 256) {
                    connection.first.append(bytes, static_cast<std::size_t>(got));
                } else if (got <= 0) {
                    // Closed by the program; it stays on the list.
                    ::close(connection.fd);
                    connection.fd = -1;
                }
            }
            if (watched[1].revents & POLLIN) {
                int const fd = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd >= 0) {
                    mConnections.push_back(Connection{fd, std::string()});
                }
            }
        }
        std::lock_guard<std::mutex> lock(mMutex);
        for (Connection& connection : mConnections) {
            if (connection.fd >= 0) {
                ::close(connection.fd);
                connection.fd = -1;
            }
        }
    }

    int mListener = -1;
    int mPort = 0;
    int mWake[2] = {-1, -1};
    std::thread mThread;
    mutable std::mutex mMutex;
    std::vector<Connection> mConnections;
};

// The threads of this process with the given name (the queues name their workers).
int threadsNamed(std::string const& name)
{
    int count = 0;
    std::error_code ec;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) {
        std::ifstream comm(it->path() / "comm");
        std::string line;
        std::getline(comm, line);
        count += line == name ? 1 : 0;
    }
    return count;
}

// Runs until cancelled.
class UntilCancelled : public Services::Operation {
public:
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};

protected:
    void main() override
    {
        started = true;
        while (!isCancelled()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ended = true;
    }
};

TEST(WorkerShutdown, AShutDownQueueCancelsWaitsForItsWorkJoinsAndTakesNoMore)
{
    Services::OperationQueue queue("shutdown-test", 1);
    auto const running = std::make_shared<UntilCancelled>();
    auto const waiting = std::make_shared<UntilCancelled>();
    queue.addOperation(running);
    queue.addOperation(waiting);
    for (int i = 0; i < 60000 && !running->started; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(running->started);
    EXPECT_EQ(1, threadsNamed("shutdown-test"));

    queue.shutdown();
    EXPECT_TRUE(running->ended);
    EXPECT_FALSE(waiting->started);
    EXPECT_EQ(0, threadsNamed("shutdown-test"));

    auto const late = std::make_shared<UntilCancelled>();
    queue.addOperation(late);
    EXPECT_EQ(0u, queue.operationCount());
    EXPECT_EQ(0, threadsNamed("shutdown-test"));
}

// A listener that never accepts: a connection waits in its backlog with the
// request sent and no answer ever coming. Needs no thread of the test's.
struct SilentPeer {
    SilentPeer() { fd = listenOnFreePort(port); }
    // Whether a connection has arrived; gives up after a generous time only so
    // that a broken build cannot hang.
    bool connectionArrived() const
    {
        pollfd waiting = {fd, POLLIN, 0};
        return fd >= 0 && ::poll(&waiting, 1, 60000) == 1;
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
    int fd = -1;
    int port = 0;
};

// Starts one backend call that the peer never answers and waits until it is
// on its way; exits with 4 when it never arrives.
std::shared_ptr<JXOBackendResponse> callInFlight(SilentPeer const& peer)
{
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(peer.url(), "key", "secret");
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("stalled", JXOParams());
    call->ignoreReturn();
    if (!peer.connectionArrived() || threadsNamed("backend") == 0) {
        std::_Exit(4);
    }
    return call;
}

[[noreturn]] void shutDownWithACallInFlightThenExit()
{
    SilentPeer const peer;
    std::shared_ptr<JXOBackendResponse> const call = callInFlight(peer);
    Services::OperationQueue::shutdownAll();
    int const left = threadsNamed("backend");
    // The cancelled call reports its end to the main thread, and lets go of itself.
    Services::MainThreadQueue::pump();
    std::exit(left == 0 && !call->loading() ? 0 : 3);
}

void failWhenABackendWorkerIsLeft()
{
    if (threadsNamed("backend") != 0) {
        std::_Exit(3);
    }
}

[[noreturn]] void exitWithACallInFlight()
{
    // Registered before the queue exists, so it runs after the queue's destructor.
    std::atexit(failWhenABackendWorkerIsLeft);
    SilentPeer const peer;
    std::shared_ptr<JXOBackendResponse> const call = callInFlight(peer);
    std::exit(0);
}

TEST(WorkerShutdown, TheExitPathStopsAndJoinsTheBackendWorkersWithACallInFlight)
{
    // A fresh process: the queues of this one have run other tests' transfers.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(shutDownWithACallInFlightThenExit(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkerShutdown, WithoutTheExitPathTheBackendQueueStillJoinsItsWorkersBeforeExitEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWithACallInFlight(), ::testing::ExitedWithCode(0), "");
}

// -- The real program

// Runs the program with `arguments` and an environment of the parent's minus
// everything that could point it elsewhere, plus `extra`.
OstraTest::ProgramRun runProgram(OstraTest::TempDir const& scratch, std::vector<std::string> const& arguments,
                                 std::map<std::string, std::string> const& extra)
{
    char const* const dropped[] = {"no_proxy", "NO_PROXY", "http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                   "all_proxy", "ALL_PROXY", "HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME",
                                   "XDG_CONFIG_HOME", "LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> environment;
    for (std::string const& text : OstraTest::parentEnvironment()) {
        std::string const name = text.substr(0, text.find('='));
        bool keep = name.rfind("OSTRA_", 0) != 0 && name.rfind("TARROW_", 0) != 0;
        for (char const* drop : dropped) {
            keep = keep && name != drop;
        }
        if (keep) {
            environment.push_back(text);
        }
    }
    for (auto const& entry : extra) {
        environment.push_back(entry.first + "=" + entry.second);
    }
    return OstraTest::runProgram(scratch, arguments, environment);
}

// Main menu, Settings, Language, French, OK, back to the main menu.
char const kChangeToFrench[] =
    "240 0 down 120 440\n243 0 up 120 440\n"
    "420 0 down 160 268\n423 0 up 160 268\n"
    "520 0 down 86 143\n523 0 up 86 143\n"
    "560 0 down 160 432\n563 0 up 160 432\n"
    "680 back\n";

struct NetworkCase {
    char const* name;
    std::vector<std::string> arguments;
    bool changeLanguage;
    bool backend;  // --backend with the promotion pair set: the log level is asked
};

// Test names and failure messages show the case by its name.
void PrintTo(NetworkCase const& c, std::ostream* out)
{
    *out << c.name;
}

std::string sanitizerReport(std::string const& err)
{
    for (char const* mark : {"AddressSanitizer", "LeakSanitizer", "runtime error:", "ThreadSanitizer"}) {
        std::size_t const at = err.find(mark);
        if (at != std::string::npos) {
            return err.substr(at > 200 ? at - 200 : 0, 2000);
        }
    }
    return std::string();
}

class ProgramNetworkTest : public ::testing::TestWithParam<NetworkCase> {};

TEST_P(ProgramNetworkTest, NothingIsSentWithoutItsSwitchAndTheExitIsClean)
{
    NetworkCase const& c = GetParam();
    OstraTest::TempDir scratch;
    Recorder recorder;
    std::string const proxy = recorder.url();
    std::map<std::string, std::string> environment = {
        {"http_proxy", proxy},
        {"https_proxy", proxy},
        {"HTTPS_PROXY", proxy},
        {"all_proxy", proxy},
        {"ALL_PROXY", proxy},
        {"OSTRA_ANALYTICS_URL", recorder.url() + "/analytics"},
        {"OSTRA_BACKEND_APP_HOST", recorder.url()},
        {"HOME", scratch.file("home")},
        {"XDG_CACHE_HOME", scratch.file("cache")},
        {"SDL_AUDIODRIVER", "dummy"},
    };
    fs::create_directories(scratch.file("home"));
    fs::create_directories(scratch.file("cache"));
    std::vector<std::string> arguments = {"--content", std::string(OSTRA_SOURCE_DIR) + "/Content",
                                          "--user",    scratch.file("user"),
                                          "--headless"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    if (c.changeLanguage) {
        arguments.push_back("--input");
        arguments.push_back(scratch.write("french.input", kChangeToFrench));
    }
    if (c.backend) {
        environment["TARROW_PROMOTION_KEY"] = "promotionkey";
        environment["TARROW_PROMOTION_SECRET"] = "promotionsecret";
        arguments.push_back("--backend");
        arguments.push_back("--network-host");
        arguments.push_back("127.0.0.1:" + std::to_string(recorder.port()));
    }

    OstraTest::ProgramRun const run = runProgram(scratch, arguments, environment);
    std::vector<std::string> const seen = recorder.connections();

    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", sanitizerReport(run.err));
    EXPECT_EQ(std::string::npos, run.err.find("asset catalog")) << run.err;
    std::string requests;
    for (std::string const& first : seen) {
        requests += "\n  " + first.substr(0, first.find('\r'));
        // No switch names an asset service: its catalogue is never asked for.
        EXPECT_EQ(std::string::npos, first.find("valt.")) << first;
    }
    if (c.backend) {
        EXPECT_FALSE(seen.empty()) << "the recorder saw nothing of a run that may send";
    } else {
        EXPECT_TRUE(seen.empty()) << "connections without a network switch:" << requests;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramNetworkTest,
    ::testing::Values(NetworkCase{"FrenchFromTheStart", {"--locale", "fr_FR", "--frames", "300"}, false, false},
                      NetworkCase{"LanguageChangedToFrench", {"--locale", "en_US", "--frames", "760"}, true, false},
                      NetworkCase{"BackendWithACallInFlightAtExit", {"--locale", "fr_FR", "--frames", "300"}, false,
                                  true}),
    [](::testing::TestParamInfo<NetworkCase> const& info) { return std::string(info.param.name); });

// A catalogue service that is up before the program starts and stays up: the
// network never changes during the run, so only the first reachability
// answer can let the catalogue be asked for.
TEST(ProgramCatalogue, TheCatalogueIsAskedForOnANetworkThatWasUpFromTheStartAndNoCacheFolderIsMadeOutsideTheUser)
{
    OstraTest::TempDir scratch;
    std::string const pack = ServicesTest::zipBytes(scratch, {{"Content/readme.txt", "hello"}});
    std::string const listing =
        "{\"result\":{\"data\":[{\"asset\":\"Pack\",\"assetVersion\":\"1.0\",\"assetQuality\":\"HQ\",\"assetType\":\"dlc\","
        "\"deviceModel\":\"iphone\",\"fileName\":\"Pack.zip\",\"fileSize\":" + std::to_string(pack.size()) +
        ",\"fileSizeUncompressed\":" + std::to_string(pack.size()) +
        ",\"language\":\"ge\",\"screenSize\":\"0320x0480\",\"sha256\":\"" +
        Services::sha256Hex(pack.data(), pack.size()) + "\"}]}}";
    ServicesTest::LocalServer server;
    std::mutex mutex;
    std::vector<std::string> paths;
    server.server().Get(".*", [&](httplib::Request const& request, httplib::Response& response) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            paths.push_back(request.path);
        }
        if (request.path == "/valt/api//listassets/tarrowhunt-free") {
            response.set_content(listing, "application/json");
        } else if (request.path == "/valt/api//downloadasset/tarrowhunt-free/Pack") {
            response.set_content(pack, "application/octet-stream");
        } else {
            response.status = 404;
        }
    });
    server.start();

    std::map<std::string, std::string> const environment = {
        {"HOME", scratch.file("home")},
        {"XDG_CACHE_HOME", scratch.file("home/.cache")},
        {"SDL_AUDIODRIVER", "dummy"},
        // The GL driver's own shader cache is not the program's to place.
        {"MESA_SHADER_CACHE_DISABLE", "true"},
    };
    fs::create_directories(scratch.file("home/.cache"));
    std::vector<std::string> const arguments = {
        "--content",      std::string(OSTRA_SOURCE_DIR) + "/Content",
        "--user",         scratch.file("user"),
        "--headless",     "--frames",
        "600",            "--asset-server",
        server.url("/valt/api/"), "--network-host",
        server.hostAndPort()};
    OstraTest::ProgramRun const run = runProgram(scratch, arguments, environment);
    server.stop();

    EXPECT_EQ(0, run.status) << run.err;
    EXPECT_EQ("", sanitizerReport(run.err));
    std::string seen;
    for (std::string const& path : paths) {
        seen += "\n  " + path;
    }
    EXPECT_NE(paths.end(), std::find(paths.begin(), paths.end(), "/valt/api//listassets/tarrowhunt-free"))
        << "requests:" << seen;
    EXPECT_NE(paths.end(), std::find(paths.begin(), paths.end(), "/valt/api//downloadasset/tarrowhunt-free/Pack"))
        << "requests:" << seen;
    EXPECT_EQ("hello", OstraTest::readWholeFile(scratch.file("user/VALT/Content/readme.txt")));
    // The download run made its cache folder, if any, inside the user's folder only.
    EXPECT_TRUE(ServicesTest::listTree(scratch.file("home")).size() <= 1) << "only the empty .cache made here";
    EXPECT_FALSE(fs::exists(scratch.file("home/.cache/easycache")));
    EXPECT_FALSE(fs::exists(scratch.file("home/.cache/ostra")));
}

}  // namespace
