// Runs the built program (<build>/shell/tarrow) as a child process, its
// output and errors caught in files of a test's own scratch folder.
#pragma once

#include "TestSupport.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace OstraTest {

struct ProgramRun {
    int status = -1;  // exit code, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

inline std::string programPath()
{
    // The test programs are built in <build>/tests, the program in <build>/shell.
    std::error_code ec;
    std::filesystem::path const self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return (self.parent_path().parent_path() / "shell" / "tarrow").string();
}

// This process's environment as NAME=value entries.
inline std::vector<std::string> parentEnvironment()
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
        entries.push_back(*entry);
    }
    return entries;
}

// This process's environment with the program's sound silent and its network
// services pointed at a closed port of this machine: a run as a player would
// start it, that reaches no one.
inline std::vector<std::string> offlineEnvironment()
{
    std::vector<std::string> entries = parentEnvironment();
    for (char const* extra : {"SDL_AUDIODRIVER=dummy", "OSTRA_ANALYTICS_URL=https://127.0.0.1:9",
                              "OSTRA_BACKEND_APP_HOST=https://127.0.0.1:9"}) {
        entries.push_back(extra);
    }
    return entries;
}

// The program run with `arguments` under exactly `environment`; waits for its end.
inline ProgramRun runProgram(TempDir const& scratch, std::vector<std::string> const& arguments,
                             std::vector<std::string> environment)
{
    std::vector<char*> envp;
    for (std::string& text : environment) {
        envp.push_back(text.data());
    }
    envp.push_back(nullptr);

    std::string const program = programPath();
    std::vector<std::string> argumentTexts = {program};
    argumentTexts.insert(argumentTexts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& text : argumentTexts) {
        argv.push_back(text.data());
    }
    argv.push_back(nullptr);

    std::string const outPath = scratch.file("stdout.txt");
    std::string const errPath = scratch.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t child = -1;
    ProgramRun run;
    int const spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        run.err = "cannot start " + program + ": " + std::strerror(spawned);
        return run;
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    return run;
}

}  // namespace OstraTest
