/*
 * Stores settings as typed values under string keys. A Property keeps its value as text with a
 * type tag: the setValue overloads write both, and the as... readers parse the text back when the
 * tag fits. PropertyList maps keys to such values and offers lookups that return a pointer, a
 * fallback or an asserted reference.
 */
#include "Ostra/Utilities/PropertyList.h"

#include "Ostra/Utilities/Assert.h"

#include <cstdio>
#include <sstream>

namespace Ostra {

namespace {

// Floats are written the way a default-configured stream writes them (%g-like,
// six significant digits), so 0.5 -> "0.5" and 100.0 -> "100".
std::string floatsToText(float const* values, int count)
{
    // Six digits lose precision on large values: 1234567 is written as "1.23457e+06" and reads
    // back as 1234570.
    std::ostringstream out;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            out << ' ';
        }
        out << values[i];
    }
    return out.str();
}

}  // namespace

Property::Property() : mType(PT_String) {}
Property::Property(std::string const& value) { setValue(value); }
Property::Property(char const* value) { setValue(value); }
Property::Property(int value) { setValue(value); }
Property::Property(float value) { setValue(value); }
Property::Property(Vector2 const& value) { setValue(value); }
Property::Property(Rect const& value) { setValue(value); }
Property::Property(Color const& value) { setValue(value); }

void Property::setValue(std::string const& value)
{
    mType = PT_String;
    mValue = value;
}

void Property::setValue(char const* value)
{
    // The explicit std::string picks the string overload; passing the bare pointer would call this
    // same function again without end. Null is stored as empty text.
    setValue(std::string(value ? value : ""));
}

void Property::setValue(int value)
{
    mType = PT_Int;
    mValue = std::to_string(value);
}

void Property::setValue(float value)
{
    mType = PT_Float;
    mValue = floatsToText(&value, 1);
}

void Property::setValue(Vector2 const& value)
{
    mType = PT_Vector2;
    float v[2] = {value.X, value.Y};
    mValue = floatsToText(v, 2);
}

void Property::setValue(Rect const& value)
{
    mType = PT_Rect;
    // The order, corner first and then size, must match the one asRect scans.
    float v[4] = {value.upperLeft.X, value.upperLeft.Y, value.size.X, value.size.Y};
    mValue = floatsToText(v, 4);
}

void Property::setValue(Color const& value)
{
    mType = PT_Color;
    mValue = std::to_string(value.R) + ' ' + std::to_string(value.G) + ' ' + std::to_string(value.B) + ' ' +
             std::to_string(value.A);
}

// Only text and int values are parsed; any other type gives 0, as nothing converts between numeric
// types. A value set as the float 2.5 therefore reads as 0 here, while the text "12px" reads as
// 12.
int Property::asInt() const
{
    if (mType != PT_String && mType != PT_Int) {
        return 0;
    }
    int result = 0;
    // A failed scan leaves the result untouched, so its initial value is the answer for text that
    // is no number.
    std::sscanf(mValue.c_str(), "%d", &result);
    return result;
}

float Property::asFloat() const
{
    if (mType != PT_String && mType != PT_Float) {
        return 0.0f;
    }
    float result = 0.0f;
    std::sscanf(mValue.c_str(), "%f", &result);
    return result;
}

Vector2 Property::asVector2() const
{
    if (mType != PT_String && mType != PT_Vector2) {
        return Vector2::Zero;
    }
    // Scanning fills the components from left to right, so the text "3" sets X and leaves Y as it
    // is in Vector2::Zero.
    Vector2 result = Vector2::Zero;
    std::sscanf(mValue.c_str(), "%f %f", &result.X, &result.Y);
    return result;
}

Rect Property::asRect() const
{
    if (mType != PT_String && mType != PT_Rect) {
        return Rect::UnitRect;
    }
    Rect result = Rect::UnitRect;
    std::sscanf(mValue.c_str(), "%f %f %f %f", &result.upperLeft.X, &result.upperLeft.Y, &result.size.X,
                &result.size.Y);
    return result;
}

Color Property::asColor() const
{
    // The tag is checked before parsing, so a number or a rectangle gives white rather than a
    // misread colour.
    if (mType != PT_String && mType != PT_Color) {
        return Color::White;
    }
    return Color::parseColorFromStringRGBA(mValue);
}

bool PropertyList::keyExists(std::string const& key) const
{
    return mPropertyMap.find(key) != mPropertyMap.end();
}

void PropertyList::setValueForKey(std::string const& key, Property const& value)
{
    mPropertyMap[key] = value;
}

// Returns a pointer into the list's own storage, or null for an absent key. Removing the key ends
// the pointer's life.
Property const* PropertyList::getValueForKey(std::string const& key) const
{
    Map::const_iterator it = mPropertyMap.find(key);
    return it == mPropertyMap.end() ? nullptr : &it->second;
}

Property* PropertyList::getValueForKey(std::string const& key)
{
    Map::iterator it = mPropertyMap.find(key);
    return it == mPropertyMap.end() ? nullptr : &it->second;
}

// The fallback covers only an absent key. A key that is present but holds another type gives
// asInt's 0 instead.
int PropertyList::intForKey(std::string const& key, int fallback) const
{
    Property const* value = getValueForKey(key);
    return value ? value->asInt() : fallback;
}

float PropertyList::floatForKey(std::string const& key, float fallback) const
{
    Property const* value = getValueForKey(key);
    return value ? value->asFloat() : fallback;
}

std::string PropertyList::stringForKey(std::string const& key, std::string const& fallback) const
{
    Property const* value = getValueForKey(key);
    return value ? value->asString() : fallback;
}

void PropertyList::removeValueForKey(std::string const& key)
{
    mPropertyMap.erase(key);
}

// For keys that must exist: a missing one trips the assertion, and nothing is inserted. Use
// getValueForKey where absence is normal.
Property const& PropertyList::operator[](std::string const& key) const
{
    Map::const_iterator it = mPropertyMap.find(key);
    OSTRA_ASSERT_AT(it != mPropertyMap.end(), "mPropertyMap.find(key) != mPropertyMap.end()",
                    "Ostra/src/Utilities/PropertyList");
    return it->second;
}

}  // namespace Ostra
