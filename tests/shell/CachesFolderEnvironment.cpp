#include "CachesFolderEnvironment.h"
