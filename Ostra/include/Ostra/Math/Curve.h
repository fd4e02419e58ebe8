// Ostra::Curve — a function of one float (in practice time in seconds) given by
// keys, plus two loop rules for positions before the first and after the last key.
//
// Four kinds differ only in how they join two neighbouring keys: HermiteCurve
// (tangents and step keys), LinearCurve (straight lines), BezierCurve (handles)
// and TweenedLinearCurve (an easing function per segment). Curves are made by
// Curve::loadFromXml from a curve file or by the binary collection reader of the
// CurveManager, and shared as SharedPtr<Curve>; a curve is filled once and
// read-only afterwards. Users only call evaluate() and getLastTime().
//
// Failures are logged and leave the curve as it was (a key out of order is
// refused); nothing throws. Engine thread only.
#pragma once

#include "Ostra/Containers/DynamicArray.h"
#include "Ostra/Math/CurveBinary.h"

#include <cstdint>
#include <string>

struct _xmlNode;

namespace Ostra {

enum CurveContinuity : int {
    CurveContinuity_Smooth = 0,
    CurveContinuity_Step = 1,
};

// What happens outside the keys.
enum CurveLoopType : int {
    CurveLoopType_Constant = 0,    // hold the nearest end key's value
    CurveLoopType_Cycle = 1,       // repeat the key range
    CurveLoopType_CycleOffset = 2, // repeat, each repetition shifted by last − first value
    CurveLoopType_Oscillate = 3,   // repeat, every odd repetition mirrored in time
    CurveLoopType_Linear = 4,      // extend the end key along its tangent
};

// One key, 24 bytes of plain data, stored in collections exactly like this.
// In a BezierCurve, tangentIn/tangentOut are the left handle (x, y) and
// continuity/extra hold the bit patterns of the right handle's x and y.
struct CurveKey {
    float position = 0.0f;
    float value = 0.0f;
    float tangentIn = 0.0f;
    float tangentOut = 0.0f;
    int32_t continuity = CurveContinuity_Smooth;
    int32_t extra = 0;

    CurveKey() {}
    CurveKey(float position_, float value_, float tangentIn_ = 0.0f, float tangentOut_ = 0.0f,
             int32_t continuity_ = CurveContinuity_Smooth)
        : position(position_), value(value_), tangentIn(tangentIn_), tangentOut(tangentOut_), continuity(continuity_)
    {
    }

    // 1 (step) for exactly "Step", 0 (smooth) for any other text.
    static int curveContinuityFromString(std::string const& text);
};

static_assert(sizeof(CurveKey) == 24, "CurveKey is a 24-byte file record");

class Curve {
public:
    // The kind numbers used in binary collections.
    enum Kind : int {
        Kind_Hermite = 0,
        Kind_Bezier = 1,
        Kind_Linear = 2,
        Kind_TweenedLinear = 3,
    };

    // No keys, both loop rules Constant, length 0.
    Curve();
    // Reads an uncompressed body (key count, keys, loop rules, length, inverse
    // length). On a short buffer `in` is marked failed and the curve has no keys.
    explicit Curve(CurveBinaryReader& in);
    // Reads a compressed body in the layout `flags` gives (see getWriteSize);
    // loop rules Constant, length 0. Failure as above.
    Curve(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
          CompressionRecord const& valueRange);
    virtual ~Curve();

    // Creates the kind that the root element names ("XnaContent": Hermite;
    // "Curve" with type "linear", "tweenedlinear" or "bezier", any case) and fills
    // it. The caller owns the result. Null for a null root, any other root, an
    // unknown type or a file the kind refuses.
    static Curve* loadFromXml(_xmlNode* root);
    // The loop rule of a word ("Constant", "Cycle", "CycleOffset", "Oscillate",
    // "Linear", case-sensitive); 0 (Constant) for any other text.
    static int curveLoopTypeFromString(std::string const& word);

    // Reads keys and loop rules from the element the kind's file layout puts them
    // under. False when the element is not a curve of this kind (logged).
    virtual bool loadFromXmlNode(_xmlNode* node) = 0;
    // The kind number written into collections.
    virtual Kind getKind() const = 0;

    // The curve's value at `position`; 0 without keys. Allocates nothing.
    float evaluate(float position) const;
    // Position of the last key; 0 without keys.
    float getLastTime() const;
    // Appends a key whose position is greater than the last key's; otherwise logs
    // an error, leaves the curve unchanged and returns false.
    bool addCurveKey(CurveKey key);
    // Derives tangents from the keys where the kind does so (the linear kinds).
    virtual void computeTangents();

    // Ranges for choosing compression ranges, as (min, max); (0, 0) without keys.
    // Non-time values: the first key's value, then value and tangents (Bézier:
    // handles) of every further key.
    virtual CompressionRecord getMinMaxNonTimeValue() const;
    virtual CompressionRecord getMinMaxKeyValue() const;
    virtual CompressionRecord getMinMaxKeyPosition() const;

    // Bytes the body takes with these compression flags (see CurveCompressionFlags):
    // 0: 20 + 24n; position-and-value: 4 + n × (2, 4 or 8); else 8-bit: 4 + 5n;
    // 16-bit: 4 + 9n; other non-zero flags: 0 (no such layout).
    virtual unsigned getWriteSize(unsigned flags) const;
    // Writes the uncompressed body; `buffer` must hold getWriteSize(0) bytes.
    // Returns the bytes written.
    virtual unsigned writeToBuffer(char* buffer) const;
    // Writes the body in the layout `flags` gives, with codes spread over the
    // ranges; `buffer` must hold getWriteSize(flags) bytes. Returns the bytes written.
    virtual unsigned writeToBuffer(char* buffer, unsigned flags, CompressionRecord const& positionRange,
                                   CompressionRecord const& valueRange) const;

    unsigned getKeyCount() const { return mKeys.size(); }
    // Asserts that `index` < getKeyCount().
    CurveKey const& getKey(unsigned index) const { return mKeys[index]; }
    int getPreLoop() const { return mPreLoop; }
    int getPostLoop() const { return mPostLoop; }
    void setPreLoop(int loop) { mPreLoop = loop; }
    void setPostLoop(int loop) { mPostLoop = loop; }
    float getLength() const { return mLength; }
    float getInvLength() const { return mInvLength; }

protected:
    // The repetition that `position` falls in: (position − first) / length,
    // truncated toward zero after subtracting 1 from negative values.
    float calcCycle(float position) const;
    // The segment holding `position` and the fraction through it.
    float findSegment(float position, int& fromIndex, int& toIndex) const;
    // The value within the key range, plus `offset` (CycleOffset's shift).
    virtual float _evaluateCurve(float position, float offset) const = 0;

    // Shared by the kinds' readers and writers.
    // The loop word in the element's "value" attribute (logged when `log`).
    static int readLoopElement(_xmlNode* node, bool pre, bool log);
    static void logLoop(bool pre, std::string const& word, int loop);
    // The attribute read with "%f"; 0 when missing or unreadable.
    static float readFloatAttribute(_xmlNode* node, char const* name);
    static bool isElement(_xmlNode* node, char const* name);
    void writeCompressedKeys(char*& out, unsigned flags, CompressionRecord const& positionRange,
                             CompressionRecord const& valueRange) const;
    void readCompressedKeys(CurveBinaryReader& in, unsigned flags, CompressionRecord const& positionRange,
                            CompressionRecord const& valueRange);
    void updateLength();

    DynamicArray<CurveKey> mKeys;
    int mPreLoop;
    int mPostLoop;
    float mLength;
    float mInvLength;
};

}  // namespace Ostra
