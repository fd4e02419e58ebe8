// Ogg Vorbis for the audio kit: whole sounds from memory and streams from files.
//
// Decoded with libvorbisfile, the reference decoder: it rejects damaged files
// cleanly. (stb_vorbis from libstb was tried first; fuzzing showed it writing
// out of bounds or crashing on some damaged setup headers, and sounds can come
// from downloaded content.) At most the first two channels are kept.
#include "AudioInternal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace Platform {

namespace {

constexpr int kMaxRate = 384000;
constexpr int kBlockFrames = 4096;

struct MemoryReader {
    std::uint8_t const* data;
    std::size_t length;
    std::size_t position;
};

std::size_t memoryRead(void* out, std::size_t size, std::size_t count, void* source) {
    auto* reader = static_cast<MemoryReader*>(source);
    if (size == 0) return 0;
    std::size_t const items = std::min(count, (reader->length - reader->position) / size);
    std::memcpy(out, reader->data + reader->position, items * size);
    reader->position += items * size;
    return items;
}

int memorySeek(void* source, ogg_int64_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR) base = static_cast<ogg_int64_t>(reader->position);
    if (whence == SEEK_END) base = static_cast<ogg_int64_t>(reader->length);
    ogg_int64_t const target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(reader->length)) return -1;
    reader->position = static_cast<std::size_t>(target);
    return 0;
}

long memoryTell(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

// Decodes up to `frames` frames as float, keeping `channels` (1 or 2) of each;
// a link with fewer channels repeats its last one. Returns frames, 0 at the end or on a hard error.
int readFloat(OggVorbis_File* file, int channels, float* out, int frames) {
    int holes = 0;
    while (true) {
        float** pcm = nullptr;
        int link = 0;
        long const got = ov_read_float(file, &pcm, frames, &link);
        if (got == OV_HOLE && ++holes < 64) continue;  // a gap in the data: decoding goes on after it
        if (got <= 0) return 0;
        vorbis_info const* info = ov_info(file, link);
        int const have = info ? info->channels : 0;
        if (have < 1) return 0;
        for (long f = 0; f < got; ++f)
            for (int c = 0; c < channels; ++c) out[f * channels + c] = pcm[std::min(c, have - 1)][f];
        return static_cast<int>(got);
    }
}

// A file the kit can play: at least one channel at a rate it mixes.
bool usable(OggVorbis_File* file) {
    vorbis_info const* info = ov_info(file, -1);
    return info && info->channels >= 1 && info->rate > 0 && info->rate <= kMaxRate;
}

// Opened in place: an OggVorbis_File points into itself and must not be copied.
class VorbisStream : public AudioStreamDecoder {
public:
    AudioResult open(char const* path) {
        if (ov_fopen(path, &mFile) != 0) return AudioResult::Format;
        mOpen = true;
        if (!usable(&mFile)) return AudioResult::Format;
        vorbis_info const* info = ov_info(&mFile, -1);
        mChannels = std::min(info->channels, 2);
        mSampleRate = static_cast<int>(info->rate);
        ogg_int64_t const total = ov_pcm_total(&mFile, -1);
        mTotalFrames = total > 0 ? static_cast<std::uint32_t>(std::min<ogg_int64_t>(total, 0xFFFFFFFF)) : 0;
        return AudioResult::Ok;
    }
    ~VorbisStream() override {
        if (mOpen) ov_clear(&mFile);
    }
    int read(float* out, int frames) override { return readFloat(&mFile, mChannels, out, frames); }
    bool seek(std::uint32_t frame) override { return ov_pcm_seek(&mFile, frame) == 0; }
    int memoryBytes() const override { return static_cast<int>(sizeof *this); }

private:
    OggVorbis_File mFile;
    bool mOpen = false;
};

}  // namespace

AudioResult audioDecodeVorbis(std::uint8_t const* data, std::size_t length, AudioPcm* pcm, std::size_t maxFrames) {
    MemoryReader reader{data, length, 0};
    ov_callbacks const callbacks{memoryRead, memorySeek, nullptr, memoryTell};
    OggVorbis_File file;
    if (ov_open_callbacks(&reader, &file, nullptr, 0, callbacks) != 0) return AudioResult::Format;
    if (!usable(&file)) {
        ov_clear(&file);
        return AudioResult::Format;
    }
    int const channels = std::min(ov_info(&file, -1)->channels, 2);
    int const rate = static_cast<int>(ov_info(&file, -1)->rate);
    std::vector<float> block(std::size_t(kBlockFrames) * 2);
    pcm->samples.clear();
    std::size_t frames = 0;
    for (;;) {
        int const got = readFloat(&file, channels, block.data(), kBlockFrames);
        if (got <= 0) break;
        if (frames + std::size_t(got) > maxFrames) {
            ov_clear(&file);
            pcm->samples.clear();
            pcm->samples.shrink_to_fit();
            return AudioResult::Memory;
        }
        for (std::size_t i = 0; i < std::size_t(got) * channels; ++i) {
            float const v = std::max(-1.0f, std::min(1.0f, block[i]));
            pcm->samples.push_back(static_cast<std::int16_t>(v * 32767.0f));
        }
        frames += std::size_t(got);
    }
    ov_clear(&file);
    pcm->channels = channels;
    pcm->sampleRate = rate;
    pcm->frames = static_cast<std::uint32_t>(frames);
    return AudioResult::Ok;
}

AudioResult audioOpenVorbisStream(char const* path, std::unique_ptr<AudioStreamDecoder>* decoder) {
    std::unique_ptr<VorbisStream> stream(new VorbisStream());
    AudioResult const result = stream->open(path);
    if (result == AudioResult::Ok) decoder->reset(stream.release());
    return result;
}

}  // namespace Platform
