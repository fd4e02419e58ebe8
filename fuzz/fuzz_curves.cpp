// Feeds arbitrary bytes to the binary curve collection reader through the real
// road (FileManager -> CurveManager), then evaluates, re-writes and unloads
// whatever loaded. The same bytes also go straight to the per-curve body readers
// in every layout, as a corrupt collection's records would.
#include "MemoryFileSource.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Math/BezierCurve.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/HermiteCurve.h"
#include "Ostra/Math/LinearCurve.h"
#include "Ostra/Math/TweenedLinearCurve.h"
#include "Ostra/Utilities/Logger.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

MemoryFileSource* gHandler = nullptr;  // answers every read with the current input

void exercise(Ostra::Curve const& curve)
{
    float const probes[] = {-1e30f, -3.5f, -1.0f, 0.0f, 0.25f, 0.5f, 1.0f, 2.0f, 7.75f, 1e30f};
    float sink = 0.0f;
    for (float x : probes) {
        sink += curve.evaluate(x);
    }
    sink += curve.getLastTime();
    (void)sink;
    Ostra::CompressionRecord const positions = curve.getMinMaxKeyPosition();
    Ostra::CompressionRecord const values = curve.getMinMaxNonTimeValue();
    curve.getMinMaxKeyValue();
    for (unsigned flags : {0u, 1u, 2u, 4u, 5u, 6u, 8u}) {
        std::vector<char> buffer(curve.getWriteSize(flags) + 1);
        unsigned const written = curve.writeToBuffer(buffer.data(), flags, positions, values);
        if (written + 1 != buffer.size()) {
            __builtin_trap();  // writer and size query disagree
        }
    }
}

void readBodies(uint8_t const* data, size_t size)
{
    if (size < 2) {
        return;
    }
    unsigned const flags = data[0] & 0x0F;
    int const kind = data[1] & 3;
    Ostra::CompressionRecord const positions = {0.0f, 4.0f};
    Ostra::CompressionRecord const values = {-2.0f, 2.0f};
    Ostra::CurveBinaryReader in(reinterpret_cast<char const*>(data), size, 2);
    std::unique_ptr<Ostra::Curve> curve;
    switch (kind) {
    case 0: curve.reset(flags ? new Ostra::HermiteCurve(in, flags, positions, values) : new Ostra::HermiteCurve(in)); break;
    case 1: curve.reset(flags ? new Ostra::BezierCurve(in, flags, positions, values) : new Ostra::BezierCurve(in)); break;
    case 2: curve.reset(flags & 8 ? new Ostra::TweenedLinearCurve(in, true) : new Ostra::TweenedLinearCurve(in)); break;
    default:
        curve.reset(new Ostra::TweenedLinearCurve(in, flags | 1, positions, values));
        break;
    }
    exercise(*curve);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
    gHandler = new MemoryFileSource();
    Ostra::FileManager::getInstancePtr()->addFileHandler(0, gHandler);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    gHandler->serveInput(data, size);

    Ostra::CurveManager* manager = Ostra::CurveManager::getManager();
    bool loaded = false;
    struct Answer {
        bool* loaded;
        void on(void* p) { *loaded = static_cast<Ostra::CurveCollectionLoadedCallbackParameters*>(p)->loaded; }
    } answer{&loaded};
    manager->loadCurveCollection("/fuzz.bin", Ostra::makeCallback(&answer, &Answer::on));
    if (!loaded && !manager->getCachedNames().empty()) {
        __builtin_trap();  // a collection that did not load must cache nothing
    }
    if (loaded) {
        for (std::string const& name : manager->getCachedNames()) {
            Ostra::SharedPtr<Ostra::Curve> curve = manager->findCachedCurve(name);
            exercise(*curve);
        }
    }
    manager->unloadCurveCollection("/fuzz.bin");
    if (!manager->getCachedNames().empty() || !manager->getCollections().empty()) {
        // Failed loads leave records behind but never curves; keep runs independent.
        Ostra::CurveManager::resetForTests();
    }

    readBodies(data, size);
    return 0;
}
