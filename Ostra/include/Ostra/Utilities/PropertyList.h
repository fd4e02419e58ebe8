// Ostra::Property and Ostra::PropertyList — the engine's universal parameter bag.
//
// A Property is a typed value kept as text, so any value can go to XML or a
// database and come back, and a value read from a file as text can be asked for
// as any type. A typed property reads only as a string or as its own type; other
// getters give the neutral value (0, Vector2::Zero, Rect::UnitRect, Color::White).
//
// A PropertyList maps keys (byte-wise ordered, case-sensitive; the empty key is
// allowed) to Properties. Readers test keyExists() and only then use operator[];
// a missing key given to operator[] is an assertion.
#pragma once

#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/Vector2.h"

#include <map>
#include <string>

namespace Ostra {

enum PropertyType {
    PT_String = 0,
    PT_Int = 1,
    PT_Float = 2,
    PT_Vector2 = 3,
    PT_Rect = 4,
    PT_Color = 5,
};

class Property {
public:
    Property();  // an empty string
    Property(std::string const& value);
    Property(char const* value);
    Property(int value);
    Property(float value);
    Property(Vector2 const& value);
    Property(Rect const& value);
    Property(Color const& value);

    void setValue(std::string const& value);
    void setValue(char const* value);
    void setValue(int value);
    void setValue(float value);
    void setValue(Vector2 const& value);
    void setValue(Rect const& value);
    void setValue(Color const& value);

    PropertyType getType() const { return mType; }

    std::string asString() const { return mValue; }
    int asInt() const;          // string, int: "%d"; else 0
    float asFloat() const;      // string, float: "%f"; else 0
    Vector2 asVector2() const;  // string, Vector2: "%f %f" over (0,0); else Vector2::Zero
    Rect asRect() const;        // string, Rect: "%f %f %f %f" over (0,0,1,1); else Rect::UnitRect
    Color asColor() const;      // string, Color: "%d %d %d %d" clamped; else Color::White

private:
    PropertyType mType;
    std::string mValue;
};

class PropertyList {
public:
    typedef std::map<std::string, Property> Map;
    typedef Map::const_iterator const_iterator;

    bool keyExists(std::string const& key) const;
    void setValueForKey(std::string const& key, Property const& value);
    // The stored value or null; changing it through the non-const form changes the list.
    Property const* getValueForKey(std::string const& key) const;
    Property* getValueForKey(std::string const& key);
    void removeValueForKey(std::string const& key);
    // The value under `key` read by asInt / asFloat / asString; `fallback` when
    // the key is absent.
    int intForKey(std::string const& key, int fallback = 0) const;
    float floatForKey(std::string const& key, float fallback = 0.0f) const;
    std::string stringForKey(std::string const& key, std::string const& fallback = std::string()) const;
    // Asserts that the key exists.
    Property const& operator[](std::string const& key) const;

    bool empty() const { return mPropertyMap.empty(); }
    size_t size() const { return mPropertyMap.size(); }

    // Ascending key order.
    const_iterator begin() const { return mPropertyMap.begin(); }
    const_iterator end() const { return mPropertyMap.end(); }

private:
    Map mPropertyMap;
};

}  // namespace Ostra
