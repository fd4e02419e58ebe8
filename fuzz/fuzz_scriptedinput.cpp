// Feeds arbitrary bytes to the scripted-touch reader and checks what it
// accepts: frames never go back, fingers stay in range, every move or lift
// belongs to a finger that is down (a back key press touches no finger), and
// a failure names the script.
#include "ScriptedInput.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string const text(reinterpret_cast<char const*>(data), size);
    std::vector<Shell::ScriptedTouch> events;
    std::string error;
    if (!Shell::parseScriptedInput(text, "fuzz.input", events, error)) {
        if (error.rfind("fuzz.input:", 0) != 0 || !events.empty()) {
            std::abort();
        }
        return 0;
    }
    std::set<int> down;
    int frame = 0;
    for (Shell::ScriptedTouch const& event : events) {
        if (event.frame < frame || event.finger < 0 || event.finger > Shell::kMaxScriptedFinger) {
            std::abort();
        }
        frame = event.frame;
        if (event.verb == Shell::ScriptedTouch::Back) {
            continue;  // the back key: no finger of its own, no finger changes
        }
        bool const wasDown = down.count(event.finger) != 0;
        if ((event.verb == Shell::ScriptedTouch::Down) == wasDown) {
            std::abort();
        }
        if (event.verb == Shell::ScriptedTouch::Down) {
            down.insert(event.finger);
        } else if (event.verb == Shell::ScriptedTouch::Up) {
            down.erase(event.finger);
        }
    }
    return 0;
}
