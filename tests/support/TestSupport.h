// Helpers shared by the engine tests.
#pragma once

#include <string>

namespace OstraTest {

// A fresh empty directory under the system temp folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;

    std::string const& path() const { return mPath; }
    // path() + "/" + relative (leading slashes dropped, so engine names such as
    // "/Tarrow/a.xml" stay inside); creates missing parent folders.
    std::string file(std::string const& relative) const;
    // Writes `bytes` to the relative path (parents created) and returns the full path.
    std::string write(std::string const& relative, std::string const& bytes) const;

private:
    std::string mPath;
};

// One temporary folder for the whole test program, removed at its exit: for
// process-wide services that set themselves up once per run.
std::string const& processTempDir();

// Everything the function writes to standard error while it runs.
template <typename F>
std::string captureStderr(F&& fn);

std::string readWholeFile(std::string const& path);

}  // namespace OstraTest

#include "TestSupport.inl"
