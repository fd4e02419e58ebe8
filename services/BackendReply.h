// The reply of a backend call: a property list, XML or binary ("bplist00"),
// whose top level should be a dictionary {"status": {"code", "reason"},
// "content"}. Replies come from the network and are read strictly: anything
// malformed, truncated, cyclic, nested deeper than PlistValue::kMaxDepth or
// larger than its own bytes could hold is refused, never trusted in part.
//
// Thread: XML replies are read with libxml2, so parse on the main thread.
#pragma once

#include "services/PlistFile.h"

#include <cstddef>

namespace Services {

// Parses an XML or binary property list into `out`; false (and `out` Null)
// when it is neither or does not parse.
bool parseBackendReply(char const* data, std::size_t length, PlistValue& out);

// Parses a binary property list ("bplist00"); false when malformed.
bool parseBinaryPropertyList(char const* data, std::size_t length, PlistValue& out);

}  // namespace Services
