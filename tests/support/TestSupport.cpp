/*
 * Gives tests scratch folders on disk and whole-file byte access; `write` resolves its path
 * through `file`, so both create missing parents.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace OstraTest {

TempDir::TempDir()
{
    std::string pattern = (fs::temp_directory_path() / "ostra-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs this writable buffer.
    char* made = mkdtemp(pattern.data());
    mPath = made ? made : pattern;
}

std::string const& processTempDir()
{
    // Built on the first call and destroyed at program exit, so the returned reference stays valid
    // between.
    static TempDir const folder;
    return folder.path();
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(mPath, ec);
}

std::string TempDir::file(std::string const& relative) const
{
    // Engine names start with '/'; joined as they are, they would replace the
    // temp folder instead of landing inside it.
    std::string inside = relative;
    while (!inside.empty() && inside.front() == '/') {
        inside.erase(0, 1);
    }
    fs::path p = fs::path(mPath) / inside;
    // For "/Tarrow/a.xml" this makes Tarrow but not a.xml.
    fs::create_directories(p.parent_path());
    return p.string();
}

std::string TempDir::write(std::string const& relative, std::string const& bytes) const
{
    std::string p = file(relative);
    std::ofstream out(p, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return p;
}

std::string readWholeFile(std::string const& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace OstraTest
