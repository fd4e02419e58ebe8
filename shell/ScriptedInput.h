// Scripted touches read from a text file (`--input FILE`), replayed by the
// frame loop so that a run plays the same way on every machine.
//
// One event a line: `<frame> <finger> <down|move|up> <x> <y>`. `frame` is the
// 0-based frame at whose start the event is delivered (never decreasing; the
// events of one frame go out in file order), `finger` an id from 0 to 99, and
// x y a point of the view (points, origin top left). `<frame> back` presses
// the phone's back key. `#` starts a comment;
// blank lines are ignored. A finger goes down before it moves or lifts, and
// lifts before it goes down again.
//
// Parsing is all or nothing: the first fault ends it with a message naming the
// file and the line, and nothing is returned. A script is at most
// kMaxScriptBytes long and each line at most kMaxScriptLineBytes; a longer one
// is a fault too, found without reading more than one byte past the limit.
#pragma once

#include "Ostra/Math/Vector2.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Shell {

struct ScriptedTouch {
    enum Verb { Down, Move, Up, Back };  // Back: the phone's back key (no finger, no position)
    int frame = 0;
    int finger = 0;  // 0..99, as written
    Verb verb = Down;
    Ostra::Vector2 position;
    Ostra::Vector2 previous;  // where the finger was before: the position itself for Down
};

// The highest finger id a script may use.
constexpr int kMaxScriptedFinger = 99;
// The largest script and the longest line (comment included), in bytes: far
// above an hour of play at one event a frame, far below what hurts memory.
constexpr size_t kMaxScriptBytes = 16u << 20;
constexpr size_t kMaxScriptLineBytes = 1024;

// Parses the text of a script named `name` (used in messages). True with the
// events in `events`; false with `error` as "<name>:<line>: <what is wrong>".
bool parseScriptedInput(std::string const& text, std::string const& name, std::vector<ScriptedTouch>& events,
                        std::string& error);

// Reads and parses the file at `path`; an unreadable file is an error too.
bool loadScriptedInput(std::string const& path, std::vector<ScriptedTouch>& events, std::string& error);

}  // namespace Shell
