// Packs curve files of the earlier game's content (Content/Kessel/Curves/)
// into the two binary curve collections its title screen loads during its
// first load:
//   Curves/GameCurves.bin  the menus' easing, bounce and notice curves
//   Curves/plinkett.bin    the curves the play screen and its results pop and
//                          rock with
// Each curve is named by the path a screen asks for it by
// ("/Curves/ease_in_out.xml"), so once a collection is in, those requests are
// answered from the curve cache without reading the file.
//
//   build/<dir>/tools/make_kessel_curve_collections [repository root, default "."]
//
// Run it again after changing the curve files; the outputs are committed.
// Version-2 collections without compression, little-endian, as the engine
// reads them. Deterministic.
#include "Ostra/Math/Curve.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/parser.h>

#include <cstdint>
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

std::vector<char const*> const kGameCurves = {"ease_in_out",   "ease_out",           "one_to_one_bounce_fade",
                                              "brick_bounce",  "zero_to_one_with_bounce",
                                              "Notifications/SlideInBottomPosY"};
std::vector<char const*> const kPlayCurves = {"StarScaleCurve", "rocking_curve", "test_curve_1"};

class Bytes {
public:
    void u8(unsigned v) { mBytes.push_back(static_cast<char>(v & 0xFF)); }
    void u32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) {
            u8(v >> (8 * i));
        }
    }
    void name(std::string const& n)
    {
        u32(static_cast<uint32_t>(n.size() + 1));
        mBytes.insert(mBytes.end(), n.begin(), n.end());
        u8(0);
    }
    bool body(Curve const& curve)
    {
        unsigned const size = curve.getWriteSize(0);
        size_t const at = mBytes.size();
        mBytes.resize(at + size);
        CompressionRecord const none{0.0f, 0.0f};
        return curve.writeToBuffer(mBytes.data() + at, 0, none, none) == size;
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
        out.push_back(NamedCurve{std::string("/Curves/") + name + ".xml", std::unique_ptr<Curve>(curve)});
    }
    return true;
}

std::vector<char> collection(std::vector<NamedCurve> const& curves)
{
    Bytes b;
    b.u32(CurveManager::kMagicV2);
    b.u32(0);  // reserved
    b.u32(static_cast<uint32_t>(curves.size()));
    b.u32(0);  // no compression
    for (NamedCurve const& c : curves) {
        b.name(c.name);
        b.u8(static_cast<unsigned>(c.curve->getKind()));
        if (!b.body(*c.curve)) {
            std::fprintf(stderr, "%s: writer and size query disagree\n", c.name.c_str());
            return std::vector<char>();
        }
    }
    return b.bytes();
}

// Written beside the target and renamed over it, so a reader never sees half a file.
bool writeFile(std::string const& path, std::vector<char> const& bytes)
{
    if (bytes.empty()) {
        return false;
    }
    std::string const temporary = path + ".new";
    FILE* f = std::fopen(temporary.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f != nullptr) {
        ok = std::fclose(f) == 0 && ok;
    }
    ok = ok && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        std::remove(temporary.c_str());
    }
    std::printf("%s: %zu bytes%s\n", path.c_str(), bytes.size(), ok ? "" : " (FAILED)");
    return ok;
}

}  // namespace

int main(int argc, char** argv)
{
    Logger::mMinimalSeverityToLog = Logger::SV_WARN;
    std::string const root = argc > 1 ? argv[1] : ".";
    std::string const folder = root + "/Content/Kessel/Curves";
    std::vector<NamedCurve> game;
    std::vector<NamedCurve> play;
    if (!loadCurves(folder, kGameCurves, game) || !loadCurves(folder, kPlayCurves, play)) {
        return 1;
    }
    bool ok = writeFile(folder + "/GameCurves.bin", collection(game));
    ok = writeFile(folder + "/plinkett.bin", collection(play)) && ok;
    return ok ? 0 : 1;
}
