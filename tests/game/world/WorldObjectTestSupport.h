// What the World's frame, step, collision and explosion tests share: a probe
// object that records what the World asks of it, and a kind bridge that lets
// probes stand in for bombs, switches, balloons and the other kinds, and
// records every kind operation the World performs; and an audio system mixed
// by hand for the World's loop sounds.
#pragma once

#include "WorldTestSupport.h"

#include "game/objects/InteractiveObject.h"
#include "Ostra/Sound/SoundEffectInstance.h"
#include "Ostra/Sound/SoundManager.h"
#include "Ostra/Utilities/Logger.h"

#include <gtest/gtest.h>

#include <cstdint>

#include <map>
#include <string>
#include <vector>

namespace WorldTest {

// A square object of half size `half` at `centre`; records touches, updates
// and destruction notices in `log` (shared by several probes when wanted).
class ProbeObject : public Tarrow::InteractiveObject {
public:
    ProbeObject(std::vector<std::string>* log, std::string name, Ostra::Vector2 centre, float half, int kind,
                bool interactive = true)
        : InteractiveObject(centre, 0.0f, Ostra::Vector2(1.0f, 1.0f), true, interactive), mLog(log), mName(name)
    {
        mType = kind;
        if (half > 0.0f) {
            addShape({Ostra::Vector2(-half, -half), Ostra::Vector2(half, -half), Ostra::Vector2(half, half),
                      Ostra::Vector2(-half, half)});
        }
    }
    ~ProbeObject() override { note("deleted"); }

    void handleTouchDown(Ostra::Vector2 const&) override { note("down"); }
    void handleTouchMoved(Ostra::Vector2 const&, Ostra::Vector2 const&) override { note("moved"); }
    void handleTouchUp(Ostra::Vector2 const&) override { note("up"); }
    bool handleLostTouch() override { return keepsTouch; }
    float getTouchRadiusSlop() override { return slop; }
    void update(float) override
    {
        note("update");
        if (dieInUpdate) {
            mDead = true;
        }
    }
    void notifyObjectDestroyed(InteractiveObject* object) override
    {
        auto* probe = dynamic_cast<ProbeObject*>(object);
        note("notified:" + (probe ? probe->mName : std::string("?")));
    }

    void note(std::string const& what)
    {
        if (mLog) {
            mLog->push_back(mName + " " + what);
        }
    }

    std::vector<std::string>* mLog;
    std::string mName;
    bool keepsTouch = true;
    bool dieInUpdate = false;
    float slop = TC::INTERACTIVE_OBJECT_TOUCH_SLOP_RADIUS;
};

// Kind operations as text, and the probes that stand for typed objects: a
// typed pointer handed to the World is the probe reinterpreted, and comes back
// as the same probe.
class RecordingKinds : public Tarrow::World::ObjectKinds {
public:
    template <class K>
    static K* as(Tarrow::InteractiveObject* object)
    {
        return reinterpret_cast<K*>(object);
    }
    template <class K>
    static Tarrow::InteractiveObject* back(K* typed)
    {
        return reinterpret_cast<Tarrow::InteractiveObject*>(typed);
    }

    Tarrow::InteractiveObject* objectOf(Tarrow::Bomb* b) override { return back(b); }
    Tarrow::InteractiveObject* objectOf(Tarrow::IcyHot* i) override { return back(i); }
    Tarrow::InteractiveObject* objectOf(Tarrow::Switch* s) override { return back(s); }
    Tarrow::InteractiveObject* objectOf(Tarrow::Portal* p) override { return back(p); }
    Tarrow::InteractiveObject* objectOf(Tarrow::StarSeed* s) override { return back(s); }
    Tarrow::InteractiveObject* objectOf(Tarrow::WaterBalloon* b) override { return back(b); }
    Tarrow::InteractiveObject* objectOf(Tarrow::PuffkinVacuum* v) override { return back(v); }

    int collectibleExposedState(Tarrow::InteractiveObject* o) override { return exposed[o]; }
    void setCollectibleExposed(Tarrow::InteractiveObject* o, int state) override
    {
        exposed[o] = state;
        log.push_back("exposed " + std::to_string(state));
    }

    std::vector<Tarrow::InteractiveObject*> switchConnectedObjects(Tarrow::Switch* s) override
    {
        return connected[back(s)];
    }
    int switchType(Tarrow::InteractiveObject*) override { return 0; }
    void triggerMomentary(Tarrow::InteractiveObject*, Ostra::Vector2 const&) override { log.push_back("momentary"); }

    float bombBlastRadius(Tarrow::InteractiveObject* o) override { return blastRadius[o]; }
    void setBombToExplode(Tarrow::InteractiveObject* o, bool immediately) override
    {
        log.push_back(name(o) + (immediately ? " armed at once" : " armed"));
    }
    void killStar(Tarrow::InteractiveObject* o) override { log.push_back(name(o) + " killed"); }
    void popBalloon(Tarrow::InteractiveObject* o, int reason) override
    {
        log.push_back(name(o) + " popped " + std::to_string(reason));
    }
    bool pipeEndPosition(Tarrow::InteractiveObject* o, int end, Ostra::Vector2& position) override
    {
        auto found = pipeEnds.find(o);
        if (found == pipeEnds.end()) {
            return false;
        }
        position = found->second[static_cast<size_t>(end)];
        return true;
    }
    void explodePipe(Tarrow::InteractiveObject* o, int end) override
    {
        log.push_back(name(o) + " burst " + std::to_string(end));
    }

    int rayTemperatureType(Tarrow::InteractiveObject* o) override
    {
        auto found = rayType.find(o);
        return found == rayType.end() ? -1 : found->second;
    }
    int rayBeamType(Tarrow::InteractiveObject*) override { return 0; }
    bool temperatureBallIsCold(Tarrow::InteractiveObject* o) override { return coldBall[o]; }
    void temperatureBallTouchedMaterial(Tarrow::InteractiveObject*, Tarrow::GridCell const&, int) override {}

    int spoutFluidTemperature(Tarrow::InteractiveObject*) override { return 0; }
    bool spoutIsTouch(Tarrow::InteractiveObject*) override { return false; }
    int spoutNextFluid(Tarrow::InteractiveObject*) override { return -1; }
    bool spoutIsEndlessOpen(Tarrow::InteractiveObject*) override { return false; }

    Ostra::ParticleSet* softBodyPoints(Tarrow::InteractiveObject* o) override
    {
        auto found = softBodies.find(o);
        return found == softBodies.end() ? nullptr : found->second;
    }
    float softBodyFriction(Tarrow::InteractiveObject*) override { return 0.5f; }
    float softBodyElasticity(Tarrow::InteractiveObject*) override { return 0.2f; }
    bool softBodyCollidesWith(Tarrow::InteractiveObject*, Tarrow::InteractiveObject*) override { return true; }

    static std::string name(Tarrow::InteractiveObject* o)
    {
        auto* probe = dynamic_cast<ProbeObject*>(o);
        return probe ? probe->mName : std::string("?");
    }

    std::vector<std::string> log;
    std::map<Tarrow::InteractiveObject*, int> exposed;
    std::map<Tarrow::InteractiveObject*, std::vector<Tarrow::InteractiveObject*>> connected;
    std::map<Tarrow::InteractiveObject*, float> blastRadius;
    std::map<Tarrow::InteractiveObject*, std::vector<Ostra::Vector2>> pipeEnds;
    std::map<Tarrow::InteractiveObject*, int> rayType;
    std::map<Tarrow::InteractiveObject*, bool> coldBall;
    std::map<Tarrow::InteractiveObject*, Ostra::ParticleSet*> softBodies;
};

// A World fixture whose World uses a RecordingKinds and holds probes.
class ObjectWorldFixture : public WorldFixture {
protected:
    // The World leaves its objects to the object loading code; the probes go here.
    void TearDown() override
    {
        if (world) {
            for (size_t i = world->mObjects.size(); i-- > 0;) {
                delete world->mObjects[i];
            }
            world->mObjects.clear();
        }
        WorldFixture::TearDown();
    }

    World* buildWithKinds(std::vector<std::string> const& rows)
    {
        World* w = build(rows);
        kinds = new RecordingKinds();
        w->setObjectKinds(kinds);
        return w;
    }

    // A probe appended to the World's objects (the World owns it).
    ProbeObject* addProbe(std::string const& name, Ostra::Vector2 centre, float half,
                          int kind = Tarrow::KIND_PLAIN, bool interactive = true)
    {
        auto* probe = new ProbeObject(&log, name, centre, half, kind, interactive);
        probe->mWorld = world.get();
        world->mObjects.push_back(probe);
        return probe;
    }

    // The centre of cell (x, y).
    Ostra::Vector2 centreOf(int x, int y) const { return world->mGrid->getCellPos(Tarrow::GridCell(x, y)); }

    RecordingKinds* kinds = nullptr;  // owned by the World
    std::vector<std::string> log;
};

// Sounds for the World's loops over an audio system of the test's own, mixed
// by hand (no device). start() in SetUp, stop() after the World is gone.
class ManualLoopAudio {
public:
    void start()
    {
        mSeverity = Ostra::Logger::mMinimalSeverityToLog;
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_ERROR;
        ASSERT_EQ(Platform::AudioSystem::create(&mSystem), Platform::AudioResult::Ok);
        Platform::AudioInitOptions options;
        options.output = Platform::AudioOutput::Manual;
        options.sampleRate = 16000;
        ASSERT_EQ(mSystem->init(8, &options), Platform::AudioResult::Ok);
    }
    void stop()
    {
        Ostra::SoundManager::teardown();
        if (mSystem) {
            mSystem->release();
            mSystem = nullptr;
        }
        Ostra::Logger::mMinimalSeverityToLog = mSeverity;
    }

    // A looping instance of a short constant tone.
    Ostra::SharedPtr<Ostra::SoundEffectInstance> loop()
    {
        std::string data(3200, '\x10');
        auto u32 = [](uint32_t v) {
            return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                               static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
        };
        auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; };
        std::string wav = "RIFF" + u32(static_cast<uint32_t>(36 + data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) +
                          u16(1) + u32(16000) + u32(32000) + u16(2) + u16(16) + "data" +
                          u32(static_cast<uint32_t>(data.size())) + data;
        Platform::AudioSound* sound = nullptr;
        EXPECT_EQ(mSystem->createSound(wav.data(), wav.size(), Platform::AudioLoopMode::Normal, &sound),
                  Platform::AudioResult::Ok);
        Ostra::SharedPtr<Ostra::SoundResource> resource(new Ostra::SoundResource(sound));
        return Ostra::SharedPtr<Ostra::SoundEffectInstance>(
            new Ostra::SoundEffectInstance(resource, nullptr, 1.0f, ""));
    }

private:
    Platform::AudioSystem* mSystem = nullptr;
    int mSeverity = 0;
};

}  // namespace WorldTest
