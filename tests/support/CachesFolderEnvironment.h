// Included by each test program whose tests reach the URL copier: the copier
// makes its response-cache folder once per run, and in tests it goes under a
// folder of the test program's own, never the user's caches.
#pragma once

#include "services/EasyCache.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace OstraTest {

class CachesFolderEnvironment : public ::testing::Environment {
public:
    void SetUp() override { EasyCache::setCachesFolder(processTempDir()); }
};

// One registration per program, however many files include this.
inline ::testing::Environment* const kCachesFolderEnvironment =
    ::testing::AddGlobalTestEnvironment(new CachesFolderEnvironment);

}  // namespace OstraTest
