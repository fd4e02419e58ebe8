// The reply of a backend call: a property list, XML, binary ("bplist00") or the old text form,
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

// Parses an XML, binary or old text-form property list into `out`; false
// (and `out` Null) when it does not parse.
bool parseBackendReply(char const* data, std::size_t length, PlistValue& out);

// Parses a binary property list ("bplist00"); false when malformed.
bool parseBinaryPropertyList(char const* data, std::size_t length, PlistValue& out);

// Parses the old text form ("{ status = { code = 1; }; }"); every scalar is text.
bool parseTextPropertyList(char const* data, std::size_t length, PlistValue& out);

// The binary property-list form of `value` in `out`; false (and `out` left
// alone) when a text in it is not UTF-8.
bool writeBinaryPropertyList(PlistValue const& value, std::string& out);

}  // namespace Services
