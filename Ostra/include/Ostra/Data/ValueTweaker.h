// Ostra::ValueTweaker — named tuning values that can change without a rebuild.
//
// Game objects bind their own variables (int, float, Vector2) to named
// tweakables; whenever a value is set, the tweaker writes it into every bound
// variable. Values come from the tuning file, a semicolon-separated text file
// ("<content folder>/Tarrow/Data/tweakables.csv"):
//   - the first line is a header and is skipped;
//   - every other line is split at ';' and must have exactly three fields:
//     name;type;value. Other lines are skipped. Only the LF ends a line, so
//     in a CRLF file the value keeps its '\r' (number parsing ignores it);
//   - type words, in any case: int, float, vector2, rect, color; any other
//     word means string. Values: int "%d", float "%f", vector2 "x y",
//     rect "x y width height", color "r g b a" (0..255).
// A name's type is fixed by its first definition; a later value of another
// type is ignored. A variable bound to a name the file does not define keeps
// its built-in default, so the program runs without the file.
//
// The tweaker writes through the addresses it was given: an owner must call
// removeMappingsForOwner before the bound variables go away. Everything is
// static; main thread only.
#pragma once

#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <map>
#include <string>

namespace Ostra {

class ValueTweaker {
public:
    enum ValueDataType {
        VT_String = 0,
        VT_Int = 1,
        VT_Float = 2,
        VT_Vector2 = 3,
        VT_Rect = 4,
        VT_Color = 5,
    };

    struct TweakableValue {
        ValueDataType type;
        std::map<void*, void*> mappings;  // owner -> bound variable of the matching type
        std::string value;                // the value as text

        // Writes the current value into every bound variable.
        void _fireMappings();
        void removeMappingForOwner(void* owner);

        // The value read as its own type; a tweakable of another type gives the
        // neutral value (0, 0.0, (0,0), (0,0,1,1), Color::White), and text that
        // does not parse leaves that neutral value (or the parts that did parse).
        int asInt() const;
        float asFloat() const;
        Vector2 asVector2() const;
        Rect asRect() const;
        Color asColor() const;
    };

    // Reads the tuning file at the file-system path `path`; an unreadable file changes nothing.
    static void loadFromFile(std::string path);
    // Applies the text of a tuning file (header line included).
    static void loadFromText(std::string const& text);

    // Defines `name` with `type`, or gives a known name a new value and writes
    // it to its bound variables. A known name of another type is left alone.
    static void setTweakableValue(std::string name, std::string value, ValueDataType type);

    // Binds `variable` under `owner` (any address used as a key; one variable
    // per owner and name) and writes the current value into it at once. An
    // undefined name binds nothing; a name of another type prints an error
    // and binds nothing.
    static void mapTweakableValue(std::string name, int* variable, void* owner);
    static void mapTweakableValue(std::string name, float* variable, void* owner);
    static void mapTweakableValue(std::string name, Vector2* variable, void* owner);

    // Drops every binding of `owner`.
    static void removeMappingsForOwner(void* owner);

    // The tweakable called `name`, or null.
    static TweakableValue const* getTweakableValue(std::string const& name);

    // "int", "float", "vector2", "rect", "color" in any case; anything else is a string.
    static ValueDataType _StringToValueType(std::string word);

    // For tests and tools: forgets every tweakable and binding.
    static void resetForTests();

private:
    static void _map(std::string const& name, void* variable, void* owner, ValueDataType type, char const* what);

    static std::map<std::string, TweakableValue> mTweakables;
};

}  // namespace Ostra
