// The two things that drive the audio kit's mixer by themselves: an SDL2 audio
// device (its callback mixes straight into the device buffer) and, when there is
// no device, a thread that mixes into a scratch buffer at the same pace, so a
// silent run behaves exactly like an audible one.
#include "AudioInternal.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace Platform {

namespace {

class DeviceBackend : public AudioBackend {
public:
    explicit DeviceBackend(SDL_AudioDeviceID device) : mDevice(device) {}
    ~DeviceBackend() override {
        // Closing waits for a running callback, so no mix happens after this.
        SDL_CloseAudioDevice(mDevice);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    static void callback(void* user, Uint8* stream, int bytes) {
        auto* core = static_cast<AudioCore*>(user);
        core->mix(reinterpret_cast<float*>(stream), bytes / int(2 * sizeof(float)));
    }

private:
    SDL_AudioDeviceID mDevice;
};

class SilentBackend : public AudioBackend {
public:
    SilentBackend(AudioCore* core, int sampleRate, int bufferFrames)
        : mCore(core), mSampleRate(sampleRate), mScratch(std::size_t(bufferFrames) * 2) {
        mThread = std::thread([this] { run(); });
    }
    ~SilentBackend() override {
        {
            std::lock_guard<std::mutex> lock(mWakeMutex);
            mQuit = true;
        }
        mWake.notify_all();
        mThread.join();
    }

private:
    // Mixes as many frames as wall time says are due, a buffer at a time, then sleeps a little.
    void run() {
        using Clock = std::chrono::steady_clock;
        Clock::time_point const start = Clock::now();
        long long mixed = 0;
        int const chunk = static_cast<int>(mScratch.size() / 2);
        std::unique_lock<std::mutex> lock(mWakeMutex);
        while (!mQuit) {
            double const elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            long long const due = static_cast<long long>(elapsed * mSampleRate);
            lock.unlock();
            while (mixed < due) {
                int const frames = static_cast<int>(std::min<long long>(chunk, due - mixed));
                mCore->mix(mScratch.data(), frames);
                mixed += frames;
            }
            lock.lock();
            mWake.wait_for(lock, std::chrono::milliseconds(5), [this] { return mQuit; });
        }
    }

    AudioCore* mCore;
    int mSampleRate;
    std::vector<float> mScratch;
    std::mutex mWakeMutex;
    std::condition_variable mWake;
    bool mQuit = false;
    std::thread mThread;
};

}  // namespace

std::unique_ptr<AudioBackend> audioOpenDeviceBackend(AudioCore* core, int sampleRate, int bufferFrames) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioSpec want;
    std::memset(&want, 0, sizeof want);
    want.freq = sampleRate;
    want.format = AUDIO_F32SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(bufferFrames);
    want.callback = &DeviceBackend::callback;
    want.userdata = core;
    SDL_AudioSpec have;
    // No allowed changes: SDL converts our stereo float at our rate to whatever the device takes.
    SDL_AudioDeviceID const device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device == 0) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return nullptr;
    }
    std::unique_ptr<AudioBackend> backend(new DeviceBackend(device));
    SDL_PauseAudioDevice(device, 0);
    return backend;
}

std::unique_ptr<AudioBackend> audioOpenSilentBackend(AudioCore* core, int sampleRate, int bufferFrames) {
    return std::unique_ptr<AudioBackend>(new SilentBackend(core, sampleRate, bufferFrames));
}

}  // namespace Platform
