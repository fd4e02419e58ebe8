// Ostra::Vector2 — two single-precision floats, passed by value everywhere.
// Arithmetic is component-wise in float, in the order the formulas are written.
#pragma once

#include <cmath>

namespace Ostra {

struct Vector2 {
    float X;
    float Y;

    Vector2() : X(0.0f), Y(0.0f) {}
    Vector2(float x, float y) : X(x), Y(y) {}

    static const Vector2 Zero;   // (0, 0)
    static const Vector2 One;    // (1, 1)
    static const Vector2 UnitX;  // (1, 0)
    static const Vector2 UnitY;  // (0, 1)

    Vector2 operator+(Vector2 const& o) const { return Vector2(X + o.X, Y + o.Y); }
    Vector2 operator-(Vector2 const& o) const { return Vector2(X - o.X, Y - o.Y); }
    Vector2 operator-() const { return Vector2(-X, -Y); }
    Vector2 operator*(float s) const { return Vector2(X * s, Y * s); }
    Vector2 operator/(float s) const { return Vector2(X / s, Y / s); }
    // Component-wise product, used to scale by a size.
    Vector2 operator*(Vector2 const& o) const { return Vector2(X * o.X, Y * o.Y); }
    Vector2 operator/(Vector2 const& o) const { return Vector2(X / o.X, Y / o.Y); }

    Vector2& operator+=(Vector2 const& o) { X += o.X; Y += o.Y; return *this; }
    Vector2& operator-=(Vector2 const& o) { X -= o.X; Y -= o.Y; return *this; }
    Vector2& operator*=(float s) { X *= s; Y *= s; return *this; }
    Vector2& operator/=(float s) { X /= s; Y /= s; return *this; }

    bool operator==(Vector2 const& o) const { return X == o.X && Y == o.Y; }
    bool operator!=(Vector2 const& o) const { return !(*this == o); }

    float dot(Vector2 const& o) const { return X * o.X + Y * o.Y; }
    float length() const { return std::sqrt(X * X + Y * Y); }
    float lengthSquared() const { return X * X + Y * Y; }

    // Scales to unit length when the length exceeds 1e-8 (else leaves the vector
    // as it is) and returns the length it had.
    float normalise()
    {
        float len = length();
        if (len > 1e-8f) {
            float inv = 1.0f / len;
            X *= inv;
            Y *= inv;
        }
        return len;
    }

    // The left normal (-Y, X).
    Vector2 getPerpendicular() const { return Vector2(-Y, X); }
};

inline Vector2 operator*(float s, Vector2 const& v) { return v * s; }

}  // namespace Ostra
