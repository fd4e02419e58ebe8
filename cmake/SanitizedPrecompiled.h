// The standard headers most of the program's sources include, parsed once for
// each library and test program of the sanitized test build instead of once
// for each source. The release build does without, so that it still shows a
// source that forgets an include.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>
