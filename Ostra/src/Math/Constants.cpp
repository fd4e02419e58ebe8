// The named constants of the value types and the screen statics. They live in one
// file so that every constant is defined exactly once, next to the others.
#include "Ostra/Math/Color.h"
#include "Ostra/Math/Rect.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Math/Vector2.h"

namespace Ostra {

const Vector2 Vector2::Zero(0.0f, 0.0f);
const Vector2 Vector2::One(1.0f, 1.0f);
const Vector2 Vector2::UnitX(1.0f, 0.0f);
const Vector2 Vector2::UnitY(0.0f, 1.0f);

const Rect Rect::UnitRect(0.0f, 0.0f, 1.0f, 1.0f);

const Color Color::Red(255, 0, 0, 255);
const Color Color::Green(0, 255, 0, 255);
const Color Color::Blue(0, 0, 255, 255);
const Color Color::White(255, 255, 255, 255);
const Color Color::Black(0, 0, 0, 255);
const Color Color::Cyan(0, 255, 255, 255);
const Color Color::Yellow(255, 255, 0, 255);
const Color Color::Magenta(255, 0, 255, 255);
const Color Color::Grey(128, 128, 128, 255);
const Color Color::Purple(155, 0, 255, 255);

// Zero until the shell measures the view at start-up.
Vector2 ScreenCoord::sScreenSize;
Vector2 ScreenCoord::sDesignRes;
Vector2 ScreenCoord::sResConvert;
Vector2 ScreenCoord::sRealScreenSize;
Vector2 ScreenCoord::sRealScreenConvert;

}  // namespace Ostra
