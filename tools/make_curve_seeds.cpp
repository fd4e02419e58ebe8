// Packs the sample curve files of Content/Tarrow/Curves/ into binary curve
// collections: the sample collection Content/Tarrow/Curves/SampleCurves.bin,
// the sample character's collection Content/Tarrow/Curves/PipCurves.bin (the
// curves its animations name), the game's shared collections GameCurves.bin
// (the menus' easing and bounce curves) and plinkett.bin (the curves the play
// screens bounce and fade with), and the seed corpus of the curve fuzz target,
// fuzz/corpus/curves/ (one collection per version and compression layout).
//
//   build/<dir>/tools/make_curve_seeds [repository root, default "."]
//
// Run it again after changing the curve files or this program; the outputs are
// committed. Collections are little-endian, as the engine reads them.
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace Ostra;

namespace {

struct NamedCurve {
    std::string name;
    std::unique_ptr<Curve> curve;
};

std::vector<char const*> const kCurveFiles = {"FadeIn", "NoticeSlide", "StarPulse", "HopArc"};
// The sample character's curves (see tools/make_tarrow_character.py).
std::vector<char const*> const kCharacterCurveFiles = {"PipBobX", "PipBobY", "PipHeadSway", "PipWave", "PipArmRest"};
// The collections the main menu loads during its first load.
std::vector<char const*> const kGameCurveFiles = {"brick_bounce", "one_to_one_bounce_fade", "zero_to_one_with_bounce",
                                                  "ease_in_out"};
std::vector<char const*> const kPlayCurveFiles = {"one_to_one_bounce_fade", "zero_to_one_with_bounce", "FadeIn"};

class Bytes {
public:
    void u8(unsigned v) { mBytes.push_back(static_cast<char>(v & 0xFF)); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            u8(v >> (8 * i));
        }
    }
    void f32(float f)
    {
        char buffer[4];
        char* out = buffer;
        CurveBinary::putFloat(out, f);
        mBytes.insert(mBytes.end(), buffer, buffer + 4);
    }
    void name(std::string const& n)
    {
        u32(static_cast<uint32_t>(n.size() + 1));
        mBytes.insert(mBytes.end(), n.begin(), n.end());
        u8(0);
    }
    // Appends `size` bytes that `write` fills; checks the count it reports.
    template <typename Write>
    bool body(unsigned size, Write write)
    {
        size_t const at = mBytes.size();
        mBytes.resize(at + size);
        return write(mBytes.data() + at) == size;
    }
    std::vector<char> const& bytes() const { return mBytes; }

private:
    std::vector<char> mBytes;
};

bool loadCurves(std::string const& folder, std::vector<char const*> const& names, std::vector<NamedCurve>& out)
{
    for (char const* name : names) {
        std::string const path = folder + "/" + name + ".xml";
        xmlDoc* doc = xmlReadFile(path.c_str(), nullptr, XML_PARSE_NONET);
        Curve* curve = Curve::loadFromXml(doc != nullptr ? xmlDocGetRootElement(doc) : nullptr);
        xmlFreeDoc(doc);
        if (curve == nullptr) {
            std::fprintf(stderr, "%s: not a curve file\n", path.c_str());
            return false;
        }
        out.push_back(NamedCurve{name, std::unique_ptr<Curve>(curve)});
    }
    return true;
}

CompressionRecord unite(CompressionRecord a, CompressionRecord b)
{
    return CompressionRecord{std::min(a.min, b.min), std::max(a.max, b.max)};
}

// Version 1: uncompressed bodies; tweened curves carry durations and 32-bit types.
std::vector<char> versionOne(std::vector<NamedCurve> const& curves)
{
    Bytes b;
    b.u32(CurveManager::kMagicV1);
    b.u32(static_cast<uint32_t>(curves.size()));
    for (NamedCurve const& c : curves) {
        b.name(c.name);
        b.u32(static_cast<uint32_t>(c.curve->getKind()));
        Curve const& curve = *c.curve;
        b.body(curve.Curve::getWriteSize(0), [&curve](char* out) { return curve.Curve::writeToBuffer(out); });
        if (curve.getKind() == Curve::Kind_TweenedLinear) {
            auto const& tweened = static_cast<TweenedLinearCurve const&>(curve);
            for (unsigned i = 0; i < curve.getKeyCount(); ++i) {
                b.f32(tweened.getDuration(i).change);
                b.f32(tweened.getDuration(i).duration);
            }
            for (unsigned i = 0; i < curve.getKeyCount(); ++i) {
                b.u32(static_cast<uint32_t>(Tweens::getTweenTypeForEasingFunction(tweened.getEasing(i))));
            }
        }
    }
    return b.bytes();
}

// Version 2 with `flags`. With a range table, curve i takes its values from range
// id i % 3 (selector i % 3 + 1), so every selector occurs.
std::vector<char> versionTwo(std::vector<NamedCurve> const& curves, unsigned flags)
{
    CompressionRecord positions = curves.front().curve->getMinMaxKeyPosition();
    CompressionRecord values = curves.front().curve->getMinMaxNonTimeValue();
    std::vector<CompressionRecord> perId(3, CompressionRecord{0.0f, 0.0f});
    std::vector<bool> idUsed(3, false);
    for (size_t i = 0; i < curves.size(); ++i) {
        positions = unite(positions, curves[i].curve->getMinMaxKeyPosition());
        CompressionRecord const v = curves[i].curve->getMinMaxNonTimeValue();
        values = unite(values, v);
        size_t const id = i % 3;
        perId[id] = idUsed[id] ? unite(perId[id], v) : v;
        idUsed[id] = true;
    }

    Bytes b;
    b.u32(CurveManager::kMagicV2);
    b.u32(0);  // reserved
    b.u32(static_cast<uint32_t>(curves.size()));
    b.u32(flags);
    if (flags & CCF_POSITION_AND_VALUE) {
        b.u32(4);
        for (unsigned id = 0; id < 3; ++id) {
            b.u8(id);
            b.f32(perId[id].min);
            b.f32(perId[id].max);
        }
        b.u8(3);
        b.f32(positions.min);
        b.f32(positions.max);
    } else if (flags != 0) {
        b.f32(values.min);
        b.f32(values.max);
        b.f32(positions.min);
        b.f32(positions.max);
    }
    for (size_t i = 0; i < curves.size(); ++i) {
        Curve const& curve = *curves[i].curve;
        b.name(curves[i].name);
        b.u8(static_cast<unsigned>(curve.getKind()));
        CompressionRecord range = values;
        if (flags & CCF_POSITION_AND_VALUE) {
            b.u8(static_cast<unsigned>(i % 3 + 1));
            range = perId[i % 3];
        }
        bool const ok = b.body(curve.getWriteSize(flags), [&](char* out) {
            return curve.writeToBuffer(out, flags, positions, range);
        });
        if (!ok) {
            std::fprintf(stderr, "%s: writer and size query disagree\n", curves[i].name.c_str());
            return std::vector<char>();
        }
    }
    return b.bytes();
}

bool writeFile(std::string const& path, std::vector<char> const& bytes)
{
    if (bytes.empty()) {
        return false;
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) {
        ok = std::fclose(f) == 0 && ok;
    }
    std::printf("%s: %zu bytes%s\n", path.c_str(), bytes.size(), ok ? "" : " (FAILED)");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    Logger::mMinimalSeverityToLog = Logger::SV_WARN;
    std::string const root = argc > 1 ? argv[1] : ".";
    std::string const curveFolder = root + "/Content/Tarrow/Curves";
    std::string const corpus = root + "/fuzz/corpus/curves";

    std::vector<NamedCurve> curves;
    std::vector<NamedCurve> characterCurves;
    std::vector<NamedCurve> gameCurves;
    std::vector<NamedCurve> playCurves;
    if (!loadCurves(curveFolder, kCurveFiles, curves) ||
        !loadCurves(curveFolder, kCharacterCurveFiles, characterCurves) ||
        !loadCurves(curveFolder, kGameCurveFiles, gameCurves) || !loadCurves(curveFolder, kPlayCurveFiles, playCurves)) {
        return 1;
    }

    bool ok = writeFile(curveFolder + "/SampleCurves.bin", versionTwo(curves, 0));
    ok = writeFile(curveFolder + "/PipCurves.bin", versionTwo(characterCurves, 0)) && ok;
    ok = writeFile(curveFolder + "/GameCurves.bin", versionTwo(gameCurves, 0)) && ok;
    ok = writeFile(curveFolder + "/plinkett.bin", versionTwo(playCurves, 0)) && ok;
    ok = writeFile(corpus + "/v1.bin", versionOne(curves)) && ok;
    for (unsigned flags : {0u, 1u, 2u, 4u, 5u, 6u}) {
        ok = writeFile(corpus + "/v2_flags" + std::to_string(flags) + ".bin", versionTwo(curves, flags)) && ok;
    }
    return ok ? 0 : 1;
}
