/*
 * Walks a folder recursively and returns the relative names found, sorted for comparison.
 */
#include "ServicesTestSupport.h"

#include "CachesFolderEnvironment.h"

#include <algorithm>
#include <filesystem>

namespace ServicesTest {

std::vector<std::string> listTree(std::string const& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    std::error_code ec;
    // An error ends the walk without throwing; a missing folder gives an empty list.
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        out.push_back(it->path().lexically_relative(folder).string());
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace ServicesTest

