// WAV and Ogg Vorbis decoding for the audio kit, from memory and from files.
//
// WAV: a RIFF "WAVE" file whose "fmt " chunk says PCM (tag 1, or the extensible
// tag 0xFFFE with a PCM sub-format), 1 or 2 channels, 8 (unsigned) or 16-bit
// (signed little-endian) samples. Chunks are walked in order, skipping unknown
// ones (each padded to an even size). A "data" chunk that claims more bytes than
// the file holds is cut to the whole frames present; a header cut short, a
// missing "fmt " or "data" chunk, or an unsupported format is an error.
// Ogg Vorbis lives in AudioVorbis.cpp.
#include "AudioInternal.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

namespace Platform {

namespace {

// Atomic because sounds may be accounted for from several threads without a shared lock.
std::atomic<long long> sMemoryCurrent{0};
std::atomic<long long> sMemoryMaximum{0};

// Random-access bytes: a memory image or an open file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::uint64_t size() const = 0;
    // Copies exactly `count` bytes at `offset`; false when they are not all there.
    virtual bool readAt(std::uint64_t offset, void* out, std::size_t count) = 0;
};

// Borrows the bytes: they must outlive the source.
class MemorySource : public ByteSource {
public:
    MemorySource(std::uint8_t const* data, std::size_t length) : mData(data), mLength(length) {}
    std::uint64_t size() const override { return mLength; }
    bool readAt(std::uint64_t offset, void* out, std::size_t count) override {
        // Written as a subtraction because offset + count could wrap around and pass the test; the
        // first half guarantees that mLength - offset does not go below zero.
        if (offset > mLength || count > mLength - offset) return false;
        std::memcpy(out, mData + offset, count);
        return true;
    }

private:
    std::uint8_t const* mData;
    std::size_t mLength;
};

// Borrows the open file and never closes it. The size is measured once; if that fails it stays 0,
// and every read of one byte or more is refused.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : mFile(file) {
        if (std::fseek(mFile, 0, SEEK_END) == 0) {
            long end = std::ftell(mFile);
            mSize = end > 0 ? static_cast<std::uint64_t>(end) : 0;
        }
    }
    std::uint64_t size() const override { return mSize; }
    bool readAt(std::uint64_t offset, void* out, std::size_t count) override {
        if (offset > mSize || count > mSize - offset) return false;
        // Each read seeks first, so it does not matter where earlier reads left the file position.
        if (std::fseek(mFile, static_cast<long>(offset), SEEK_SET) != 0) return false;
        return std::fread(out, 1, count, mFile) == count;
    }

private:
    std::FILE* mFile;
    std::uint64_t mSize = 0;
};

// Built byte by byte, so the result depends on neither the host's byte order nor the pointer's
// alignment: 44 AC 00 00 gives 44100.
std::uint32_t le32(std::uint8_t const* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint16_t le16(std::uint8_t const* p) { return std::uint16_t(p[0] | p[1] << 8); }

// What parseWav() learns from the headers. dataOffset counts from the start of the file, and
// frames is already cut to what is present.
struct WavLayout {
    int channels = 0;
    int sampleRate = 0;
    int bytesPerSample = 0;
    std::uint64_t dataOffset = 0;
    std::uint32_t frames = 0;
};

// Reads headers only and stops at the first "data" chunk, leaving the samples to the caller. When
// the chunks run out, the error tells how far it got: Format if no "fmt " chunk was seen, FileBad
// if only the data is missing. On an error the layout may be partly filled.
AudioResult parseWav(ByteSource& source, WavLayout* layout) {
    std::uint8_t riff[12];
    if (!source.readAt(0, riff, sizeof riff)) return AudioResult::FileBad;
    if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) return AudioResult::Format;

    bool haveFormat = false;
    std::uint64_t offset = 12;
    // The real size sets the limit; the length stated in the RIFF header is not consulted.
    std::uint64_t const end = source.size();
    while (true) {
        std::uint8_t header[8];
        if (!source.readAt(offset, header, sizeof header)) return haveFormat ? AudioResult::FileBad : AudioResult::Format;
        std::uint32_t const chunkSize = le32(header + 4);
        std::uint64_t const body = offset + 8;
        if (std::memcmp(header, "fmt ", 4) == 0) {
            // At most 40 bytes are read, enough for the extensible form; a plain 16-byte chunk
            // leaves the rest zero.
            std::uint8_t fmt[40] = {};
            if (chunkSize < 16 || !source.readAt(body, fmt, std::min<std::uint32_t>(chunkSize, sizeof fmt)))
                return AudioResult::FileBad;
            std::uint16_t tag = le16(fmt);
            if (tag == 0xFFFE) {
                // Extensible: the sub-format GUID starts with the plain format tag.
                if (chunkSize < 40) return AudioResult::FileBad;
                tag = le16(fmt + 24);
            }
            int const channels = le16(fmt + 2);
            std::uint32_t const rate = le32(fmt + 4);
            int const bits = le16(fmt + 14);
            // The rate is checked while still unsigned, so the later cast to int cannot turn it
            // negative.
            if (tag != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 ||
                rate > 384000)
                return AudioResult::Format;
            layout->channels = channels;
            layout->sampleRate = static_cast<int>(rate);
            layout->bytesPerSample = bits / 8;
            haveFormat = true;
        } else if (std::memcmp(header, "data", 4) == 0) {
            // The frame size comes from "fmt ", so that chunk has to come first; this also keeps
            // the division below from dividing by zero.
            if (!haveFormat) return AudioResult::Format;
            std::uint64_t const available = end > body ? end - body : 0;
            std::uint64_t const bytes = std::min<std::uint64_t>(chunkSize, available);
            // Division drops a partial last frame: 16-bit stereo claiming 1000 bytes with 403
            // present gives 403 / 4 = 100 frames.
            std::uint64_t const frames = bytes / std::uint64_t(layout->channels * layout->bytesPerSample);
            layout->dataOffset = body;
            layout->frames = static_cast<std::uint32_t>(std::min<std::uint64_t>(frames, 0xFFFFFFFFu));
            return AudioResult::Ok;
        }
        // An odd chunk has one padding byte: a 5-byte body at 44 puts the next header at 50. The
        // sum is 64-bit, so a huge chunk size cannot wrap it, and each turn advances at least 8
        // bytes, so the walk ends.
        offset = body + chunkSize + (chunkSize & 1u);
        if (offset >= end) return haveFormat ? AudioResult::FileBad : AudioResult::Format;
    }
}

// Raw WAV sample bytes to float; `count` samples.
void wavToFloat(std::uint8_t const* raw, int bytesPerSample, std::size_t count, float* out) {
    for (std::size_t i = 0; i < count; ++i) {
        // Both forms land in -1 up to just under 1. Unsigned 8-bit is centred on 128, so 0 gives
        // -1, 128 gives 0 and 255 gives about 0.992; 16-bit is divided by 32768.
        if (bytesPerSample == 1)
            out[i] = (float(raw[i]) - 128.0f) / 128.0f;
        else
            out[i] = float(std::int16_t(le16(raw + 2 * i))) / 32768.0f;
    }
}

// Owns the file and closes it when destroyed; mSource only borrows the same handle. mNext is the
// frame the next read starts at.
class WavStream : public AudioStreamDecoder {
public:
    WavStream(std::FILE* file, WavLayout const& layout) : mFile(file), mSource(file), mLayout(layout) {
        mChannels = layout.channels;
        mSampleRate = layout.sampleRate;
        mTotalFrames = layout.frames;
    }
    ~WavStream() override { std::fclose(mFile); }
    int read(float* out, int frames) override {
        std::uint32_t const left = mTotalFrames - std::min(mNext, mTotalFrames);
        // With 1000 frames in total and mNext at 900, a request for 512 yields 100, and the next
        // one 0. `frames` must not be negative, since it is compared as unsigned.
        int const count = static_cast<int>(std::min<std::uint32_t>(left, static_cast<std::uint32_t>(frames)));
        if (count <= 0) return 0;
        std::size_t const frameBytes = std::size_t(mChannels) * mLayout.bytesPerSample;
        // The buffer keeps its capacity between calls, so reads of equal size allocate only once.
        mRaw.resize(std::size_t(count) * frameBytes);
        // On failure mNext stays put, so another read tries the same frames again.
        if (!mSource.readAt(mLayout.dataOffset + std::uint64_t(mNext) * frameBytes, mRaw.data(), mRaw.size()))
            return 0;
        wavToFloat(mRaw.data(), mLayout.bytesPerSample, std::size_t(count) * mChannels, out);
        mNext += static_cast<std::uint32_t>(count);
        return count;
    }
    bool seek(std::uint32_t frame) override {
        // Only the position is noted; the file is touched by the next read. Seeking to exactly the
        // end is allowed, and that read returns 0.
        if (frame > mTotalFrames) return false;
        mNext = frame;
        return true;
    }
    // Grows with the largest block read so far, because the raw buffer is counted by capacity.
    int memoryBytes() const override { return static_cast<int>(sizeof *this + mRaw.capacity()); }

private:
    std::FILE* mFile;
    FileSource mSource;
    WavLayout mLayout;
    std::uint32_t mNext = 0;
    std::vector<std::uint8_t> mRaw;
};

}  // namespace

// Takes a negative count when memory is given back. fetch_add returns the old value, hence the
// second addition.
void audioMemoryAdd(long long bytes) {
    long long const now = sMemoryCurrent.fetch_add(bytes) + bytes;
    long long peak = sMemoryMaximum.load();
    // A failed exchange reloads peak with the value another thread stored, so the loop ends once
    // the maximum is at least `now` and never lowers it.
    while (now > peak && !sMemoryMaximum.compare_exchange_weak(peak, now)) {
    }
}

AudioResult AudioSystem::getMemoryStats(int* current, int* maximum, bool resetMaximum) {
    long long const now = sMemoryCurrent.load();
    // Either pointer may be null. Totals above the int range are reported as its largest value.
    if (current) *current = static_cast<int>(std::min<long long>(now, 0x7FFFFFFF));
    if (maximum) *maximum = static_cast<int>(std::min<long long>(sMemoryMaximum.load(), 0x7FFFFFFF));
    // Comes after the maximum is reported, so the caller gets the old peak, and the new one starts
    // from current use.
    if (resetMaximum) sMemoryMaximum.store(now);
    return AudioResult::Ok;
}

// Leaves pcm untouched when the headers are refused.
AudioResult audioDecodeWav(std::uint8_t const* data, std::size_t length, AudioPcm* pcm) {
    MemorySource source(data, length);
    WavLayout layout;
    AudioResult const result = parseWav(source, &layout);
    if (result != AudioResult::Ok) return result;
    std::size_t const count = std::size_t(layout.frames) * layout.channels;
    pcm->samples.resize(count);
    std::uint8_t const* raw = data + layout.dataOffset;
    for (std::size_t i = 0; i < count; ++i) {
        // 8-bit samples are centred and widened to the 16-bit range: 0 becomes -32768, 128 becomes
        // 0 and 255 becomes 32512.
        pcm->samples[i] = layout.bytesPerSample == 1 ? std::int16_t((int(raw[i]) - 128) * 256)
                                                     : std::int16_t(le16(raw + 2 * i));
    }
    pcm->channels = layout.channels;
    pcm->sampleRate = layout.sampleRate;
    pcm->frames = layout.frames;
    return AudioResult::Ok;
}

AudioResult audioDecodeMemory(std::uint8_t const* data, std::size_t length, AudioPcm* pcm, std::size_t maxFrames) {
    // The length test also makes the four-byte comparisons below valid.
    if (!data || length < 4) return AudioResult::FileBad;
    if (std::memcmp(data, "RIFF", 4) == 0) {
        // A WAV's frames are all in the buffer, so only the limit itself is checked here.
        AudioResult const result = audioDecodeWav(data, length, pcm);
        if (result == AudioResult::Ok && pcm->frames > maxFrames) {
            pcm->samples.clear();
            // clear() alone would keep the storage; this asks for the refused sound's memory to be
            // released.
            pcm->samples.shrink_to_fit();
            return AudioResult::Memory;
        }
        return result;
    }
    if (std::memcmp(data, "OggS", 4) == 0) return audioDecodeVorbis(data, length, pcm, maxFrames);
    return AudioResult::Format;
}

// The file has one owner at a time: this function closes it on every path except a good WAV, where
// the new stream takes it over.
AudioResult audioOpenStream(char const* path, std::unique_ptr<AudioStreamDecoder>* decoder) {
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return AudioResult::FileNotFound;
    char magic[4] = {};
    if (std::fread(magic, 1, 4, file) != 4) {
        std::fclose(file);
        return AudioResult::FileBad;
    }
    if (std::memcmp(magic, "RIFF", 4) == 0) {
        // A temporary source for the headers; its end leaves the file open for the stream, which
        // makes its own.
        FileSource source(file);
        WavLayout layout;
        AudioResult const result = parseWav(source, &layout);
        if (result != AudioResult::Ok) {
            std::fclose(file);
            return result;
        }
        decoder->reset(new WavStream(file, layout));
        return AudioResult::Ok;
    }
    // The Vorbis opener is given the path, not this handle, so the file is finished with here.
    std::fclose(file);
    if (std::memcmp(magic, "OggS", 4) != 0) return AudioResult::Format;
    return audioOpenVorbisStream(path, decoder);
}

}  // namespace Platform
