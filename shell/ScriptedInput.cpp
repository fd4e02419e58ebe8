/*
 * Turns the text of a touch script into a checked list of events, stopping at the first fault.
 * loadScriptedInput reads the bytes and passes them to parseScriptedInput, with the path as the
 * name used in messages. The parser carries two things from line to line, the last frame and the
 * fingers now down, which let it refuse events out of order and fill in each touch's previous
 * position.
 */
#include "ScriptedInput.h"

#include "Ostra/Utilities/StringHelper.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace Shell {

namespace {

// Splits a line (comment already cut) at blanks and tabs.
std::vector<std::string> fields(std::string const& line)
{
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string field;
    // Extraction skips runs of white space, a trailing carriage return included, so no empty field
    // comes out and a blank line gives an empty list.
    while (in >> field) {
        out.push_back(field);
    }
    return out;
}

// A whole number from `low` to `high`.
bool parseInteger(std::string const& text, int low, int high, int& out)
{
    int value = 0;
    // Both bounds are inclusive, and `out` is written only on success.
    if (!Ostra::StringHelper::parseInt(text, value) || value < low || value > high) {
        return false;
    }
    out = value;
    return true;
}

bool parseVerb(std::string const& text, ScriptedTouch::Verb& out)
{
    if (text == "down") {
        out = ScriptedTouch::Down;
    } else if (text == "move") {
        out = ScriptedTouch::Move;
    } else if (text == "up") {
        out = ScriptedTouch::Up;
    } else {
        return false;
    }
    return true;
}

}  // namespace

bool parseScriptedInput(std::string const& text, std::string const& name, std::vector<ScriptedTouch>& events,
                        std::string& error)
{
    // This also catches an oversized file, since the loader passes on one byte more than the
    // limit.
    if (text.size() > kMaxScriptBytes) {
        error = name + ": larger than " + std::to_string(kMaxScriptBytes) + " bytes";
        return false;
    }
    std::vector<ScriptedTouch> parsed;
    std::map<int, Ostra::Vector2> down;  // fingers on the screen, at their last position
    int lastFrame = 0;
    std::istringstream in(text);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Captures by reference, so the message carries the current line number. It returns false
        // so that a check can report and leave in one statement.
        auto fail = [&](std::string const& what) {
            error = name + ":" + std::to_string(number) + ": " + Ostra::StringHelper::printable(what);
            return false;
        };
        if (line.size() > kMaxScriptLineBytes) {
            return fail("line longer than " + std::to_string(kMaxScriptLineBytes) + " bytes");
        }
        std::string::size_type const hash = line.find('#');
        if (hash != std::string::npos) {
            line.erase(hash);
        }
        std::vector<std::string> const words = fields(line);
        if (words.empty()) {
            continue;
        }
        // The key press is told by its two fields alone: `12 back` passes, while `12 0 back 5 5`
        // goes on as a touch and fails in parseVerb.
        bool const back = words.size() == 2 && words[1] == "back";
        if (words.size() != 5 && !back) {
            return fail("expected '<frame> <finger> <down|move|up> <x> <y>' or '<frame> back'");
        }
        ScriptedTouch touch;
        if (!parseInteger(words[0], 0, 100000000, touch.frame)) {
            return fail("bad frame '" + words[0] + "'");
        }
        // Equal frames pass, so several events can share one: 10, 10, 12 is accepted, 10, 9 is
        // not.
        if (touch.frame < lastFrame) {
            return fail("frame " + words[0] + " comes after frame " + std::to_string(lastFrame));
        }
        // A key press keeps the default finger and position and leaves `down` alone, so held
        // fingers stay held. It must update lastFrame itself because it skips the touch path
        // below.
        if (back) {
            lastFrame = touch.frame;
            touch.verb = ScriptedTouch::Back;
            parsed.push_back(touch);
            continue;
        }
        if (!parseInteger(words[1], 0, kMaxScriptedFinger, touch.finger)) {
            return fail("bad finger '" + words[1] + "' (0 to " + std::to_string(kMaxScriptedFinger) + ")");
        }
        if (!parseVerb(words[2], touch.verb)) {
            return fail("unknown action '" + words[2] + "' (down, move or up)");
        }
        float x = 0.0f, y = 0.0f;
        if (!Ostra::StringHelper::parseFloat(words[3], x) || !Ostra::StringHelper::parseFloat(words[4], y)) {
            return fail("bad position '" + words[3] + " " + words[4] + "'");
        }
        lastFrame = touch.frame;
        touch.position = Ostra::Vector2(x, y);
        // Looked up before any change, so the iterator tells whether the finger was down and gives
        // its last position. For down at (10,20), move to (30,20) and up at (30,25), `previous` is
        // (10,20), (10,20) and (30,20).
        auto const finger = down.find(touch.finger);
        if (touch.verb == ScriptedTouch::Down) {
            if (finger != down.end()) {
                return fail("finger " + words[1] + " is already down");
            }
            touch.previous = touch.position;
            down[touch.finger] = touch.position;
        } else {
            if (finger == down.end()) {
                return fail("finger " + words[1] + " is not down");
            }
            touch.previous = finger->second;
            if (touch.verb == ScriptedTouch::Move) {
                finger->second = touch.position;
            } else {
                down.erase(finger);
            }
        }
        parsed.push_back(touch);
    }
    // Reached only when every line passed, so on failure the caller's list is untouched; on
    // success its old contents are replaced. Fingers still down at the end are accepted.
    events.swap(parsed);
    return true;
}

bool loadScriptedInput(std::string const& path, std::vector<ScriptedTouch>& events, std::string& error)
{
    // A folder opens like a file on Linux and reads as empty: refuse it first.
    std::error_code ignored;
    std::ifstream file;
    if (!std::filesystem::is_directory(path, ignored)) {
        file.open(path, std::ios::binary);
    }
    if (!file.is_open() || !file) {
        error = path + ": could not be read";
        return false;
    }
    // One byte past the limit is enough to tell a script that is too large,
    // and an endless source (a device, a pipe) is never read further.
    std::string text(kMaxScriptBytes + 1, '\0');
    file.read(&text[0], static_cast<std::streamsize>(text.size()));
    // A file shorter than the buffer sets the end and fail flags, which is normal here; only the
    // bad flag means a read error.
    if (file.bad()) {
        error = path + ": could not be read";
        return false;
    }
    // Cuts the zero filling down to the bytes really read. An empty file becomes empty text, which
    // parses to no events and succeeds.
    text.resize(static_cast<size_t>(file.gcount()));
    return parseScriptedInput(text, path, events, error);
}

}  // namespace Shell
