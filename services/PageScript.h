// Services::escapeForScriptString — how the services put a value of ours into
// a page script. Every text spliced into a script goes between double quotes
// through this function, so no value (a device name, a page's own answer fed
// back to it) can end the string and run as script.
//
// Thread: any; pure.
#pragma once

#include <string>

namespace Services {

// `text` escaped for the inside of a double- or single-quoted script string:
// backslash, both quotes, control characters, "<", ">" and "&" (so the text
// cannot close a script element either) and the two Unicode line separators
// become escapes; everything else is kept.
std::string escapeForScriptString(std::string const& text);

}  // namespace Services
