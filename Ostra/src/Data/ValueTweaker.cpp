/*
 * Keeps a shared table of named, typed values held as text and copies them into bound variables.
 * loadFromText cuts semicolon-separated lines apart and hands them to setTweakableValue, which
 * stores or updates an entry; the typed readers parse the text again at each read. A variable
 * bound through mapTweakableValue is written at once, and again whenever a later set is accepted.
 * Binding to an unknown name does nothing, so values have to be loaded before variables are
 * mapped.
 */
#include "Ostra/Data/ValueTweaker.h"

#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace Ostra {

std::map<std::string, ValueTweaker::TweakableValue> ValueTweaker::mTweakables;

namespace {

// Reads up to `count` whitespace-separated decimal ints, as "%d %d ..." would,
// but clamps out-of-range numbers instead of leaving them undefined. Returns
// how many were read; the rest of `out` is untouched.
int readInts(std::string const& text, int* out, int count)
{
    char const* cursor = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        long const value = std::strtol(cursor, &end, 10);
        // No digits were found at the cursor, so "7 x 9" with a count of 3 stores 7 and returns 1.
        if (end == cursor) {
            return i;
        }
        // Where long has 64 bits, "3000000000" is stored as 2147483647; where it has 32, strtol
        // has already limited the value.
        out[i] = value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
        cursor = end;
    }
    return count;
}

// The same for floats ("%f %f ...").
int readFloats(std::string const& text, float* out, int count)
{
    char const* cursor = text.c_str();
    for (int i = 0; i < count; ++i) {
        char* end = nullptr;
        float const value = std::strtof(cursor, &end);
        if (end == cursor) {
            return i;
        }
        out[i] = value;
        cursor = end;
    }
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// TweakableValue

int ValueTweaker::TweakableValue::asInt() const
{
    int result = 0;
    if (type == VT_Int) {
        readInts(value, &result, 1);
    }
    return result;
}

// An entry of another type, or text without a number, reads as 0; int entries are not converted to
// float, nor the reverse.
float ValueTweaker::TweakableValue::asFloat() const
{
    float result = 0.0f;
    if (type == VT_Float) {
        readFloats(value, &result, 1);
    }
    return result;
}

Vector2 ValueTweaker::TweakableValue::asVector2() const
{
    float xy[2] = {0.0f, 0.0f};
    if (type == VT_Vector2) {
        readFloats(value, xy, 2);
    }
    return Vector2(xy[0], xy[1]);
}

Rect ValueTweaker::TweakableValue::asRect() const
{
    // A short value keeps the remaining defaults: "5 6" gives (5, 6, 1, 1).
    float r[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    if (type == VT_Rect) {
        readFloats(value, r, 4);
    }
    return Rect(r[0], r[1], r[2], r[3]);
}

Color ValueTweaker::TweakableValue::asColor() const
{
    // A value with three numbers keeps the last 255, so "10 20 30" gives 10, 20, 30, 255.
    int c[4] = {255, 255, 255, 255};
    if (type == VT_Color) {
        readInts(value, c, 4);
    }
    return Color(c[0], c[1], c[2], c[3]);
}

// Writes through raw pointers, so a bound variable must outlive its mapping. The casts hold
// because _map lets in only a variable whose type equals that of the entry.
void ValueTweaker::TweakableValue::_fireMappings()
{
    // Only ints, floats and Vector2s can be bound (see mapTweakableValue).
    for (std::map<void*, void*>::iterator it = mappings.begin(); it != mappings.end(); ++it) {
        switch (type) {
        case VT_Int:
            *static_cast<int*>(it->second) = asInt();
            break;
        case VT_Float:
            *static_cast<float*>(it->second) = asFloat();
            break;
        case VT_Vector2:
            *static_cast<Vector2*>(it->second) = asVector2();
            break;
        default:
            break;
        }
    }
}

void ValueTweaker::TweakableValue::removeMappingForOwner(void* owner)
{
    mappings.erase(owner);
}

// ---------------------------------------------------------------------------
// ValueTweaker

void ValueTweaker::loadFromFile(std::string path)
{
    std::ifstream file(path.c_str(), std::ios::in | std::ios::binary);
    // A file that cannot be opened leaves the table as it was.
    if (!file) {
        return;
    }
    std::ostringstream text;
    text << file.rdbuf();
    loadFromText(text.str());
}

void ValueTweaker::loadFromText(std::string const& text)
{
    std::vector<std::string> lines = StringHelper::split(text, '\n');
    // Starts at 1, so the first line is not read as an entry.
    for (size_t i = 1; i < lines.size(); ++i) {
        // Only the LF ends a line: in a CRLF file the value keeps its CR, which
        // the number readers pass over.
        std::vector<std::string> fields = StringHelper::split(lines[i], ';');
        // A value that itself contains a semicolon yields more than three fields, and its whole
        // line is dropped.
        if (fields.size() != 3) {
            continue;
        }
        Logger::printf("Ostra", Logger::SV_DEBUG, "got elements! name[%s]  datatype[%s]  value[%s]\n",
                       fields[0].c_str(), fields[1].c_str(), fields[2].c_str());
        // The order on a line is name, type, value, as in "speed;float;2.5".
        setTweakableValue(fields[0], fields[2], _StringToValueType(fields[1]));
    }
}

// The first set fixes the type of an entry. A later set with another type is ignored without a
// message, which keeps the casts in _fireMappings valid.
void ValueTweaker::setTweakableValue(std::string name, std::string value, ValueDataType type)
{
    std::map<std::string, TweakableValue>::iterator it = mTweakables.find(name);
    if (it == mTweakables.end()) {
        TweakableValue tweakable;
        tweakable.type = type;
        tweakable.value = value;
        mTweakables[name] = tweakable;
        return;
    }
    if (it->second.type != type) {
        return;
    }
    it->second.value = value;
    it->second._fireMappings();
}

void ValueTweaker::_map(std::string const& name, void* variable, void* owner, ValueDataType type, char const* what)
{
    std::map<std::string, TweakableValue>::iterator it = mTweakables.find(name);
    if (it == mTweakables.end()) {
        return;
    }
    if (it->second.type != type) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "Error!  trying to map %s to a tweakable (%s) with mismatched type: %d\n", what, name.c_str(),
                       static_cast<int>(it->second.type));
        return;
    }
    // The owner is the key, so an owner has at most one variable per entry: a second mapping
    // replaces the first, which then gets no more updates.
    it->second.mappings[owner] = variable;
    it->second._fireMappings();
}

void ValueTweaker::mapTweakableValue(std::string name, int* variable, void* owner)
{
    _map(name, variable, owner, VT_Int, "a int");
}

void ValueTweaker::mapTweakableValue(std::string name, float* variable, void* owner)
{
    _map(name, variable, owner, VT_Float, "a float");
}

void ValueTweaker::mapTweakableValue(std::string name, Vector2* variable, void* owner)
{
    _map(name, variable, owner, VT_Vector2, "a Vector2");
}

// An owner has to call this before its bound variables go away, or the next set would write to
// dead memory.
void ValueTweaker::removeMappingsForOwner(void* owner)
{
    for (std::map<std::string, TweakableValue>::iterator it = mTweakables.begin(); it != mTweakables.end(); ++it) {
        it->second.removeMappingForOwner(owner);
    }
}

// Points into the table. std::map leaves entries in place when others are added, so the pointer
// holds until resetForTests clears the table, and later sets show through it.
ValueTweaker::TweakableValue const* ValueTweaker::getTweakableValue(std::string const& name)
{
    std::map<std::string, TweakableValue>::const_iterator it = mTweakables.find(name);
    return it == mTweakables.end() ? nullptr : &it->second;
}

// Case is ignored. An unknown word becomes VT_String: the entry is still stored, but the numeric
// readers return their defaults for it.
ValueTweaker::ValueDataType ValueTweaker::_StringToValueType(std::string word)
{
    std::string const lower = StringHelper::toLower(word);
    if (lower == "int") {
        return VT_Int;
    }
    if (lower == "float") {
        return VT_Float;
    }
    if (lower == "vector2") {
        return VT_Vector2;
    }
    if (lower == "rect") {
        return VT_Rect;
    }
    if (lower == "color") {
        return VT_Color;
    }
    return VT_String;
}

void ValueTweaker::resetForTests()
{
    mTweakables.clear();
}

}  // namespace Ostra
