#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"

#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Utilities/Logger.h"

#include <stb/stb_image.h>

#include <climits>
#include <cstring>

namespace Ostra {

namespace {

// Runs on the worker with bytes nobody else touches meanwhile (stb's failure
// reason is the one global it writes, and the worker never reads it).
std::unique_ptr<ImageDecodeAhead::Image> decode(std::vector<unsigned char> const& bytes)
{
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        return nullptr;
    }
    int w = 0, h = 0, channels = 0;
    unsigned char* pixels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        return nullptr;
    }
    std::unique_ptr<ImageDecodeAhead::Image> image;
    if (w <= kMaxTextureFileDimension && h <= kMaxTextureFileDimension) {
        image.reset(new ImageDecodeAhead::Image);
        image->width = w;
        image->height = h;
        image->rgba.assign(pixels, pixels + static_cast<size_t>(w) * h * 4);
    }
    stbi_image_free(pixels);
    return image;
}

}  // namespace

ImageDecodeAhead& ImageDecodeAhead::instance()
{
    static ImageDecodeAhead sInstance;
    return sInstance;
}

ImageDecodeAhead::~ImageDecodeAhead()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mQueue.clear();
    }
    mChanged.notify_all();
    if (mWorker.joinable()) {
        mWorker.join();
    }
}

void ImageDecodeAhead::_work()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        mChanged.wait(lock, [this] { return mStopping || !mQueue.empty(); });
        if (mStopping) {
            return;
        }
        std::shared_ptr<Entry> entry = mQueue.front();
        mQueue.pop_front();
        entry->state = DECODING;
        lock.unlock();
        std::unique_ptr<Image> image = decode(entry->bytes);
        lock.lock();
        entry->image = std::move(image);
        entry->state = DONE;
        mChanged.notify_all();
    }
}

void ImageDecodeAhead::_waitIdle(std::unique_lock<std::mutex>& lock, Entry const& entry)
{
    mChanged.wait(lock, [&entry] { return entry.state != DECODING; });
}

void ImageDecodeAhead::_unqueue(std::shared_ptr<Entry> const& entry)
{
    for (auto queued = mQueue.begin(); queued != mQueue.end(); ++queued) {
        if (*queued == entry) {
            mQueue.erase(queued);
            return;
        }
    }
}

void ImageDecodeAhead::start(std::string const& path, unsigned char const* bytes, size_t size)
{
    if (!bytes || size == 0) {
        return;
    }
    std::shared_ptr<Entry> entry(new Entry);
    entry->bytes.assign(bytes, bytes + size);
    {
        std::lock_guard<std::mutex> lock(mMutex);
        auto old = mEntries.find(path);
        if (old != mEntries.end()) {
            _unqueue(old->second);  // one being decoded finishes unseen
        }
        mEntries[path] = entry;
        mQueue.push_back(entry);
        if (!mWorker.joinable()) {
            mWorker = std::thread(&ImageDecodeAhead::_work, this);
        }
    }
    mChanged.notify_all();
}

bool ImageDecodeAhead::holds(std::string const& path) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mEntries.count(path) != 0;
}

bool ImageDecodeAhead::take(std::string const& path, unsigned char const* bytes, size_t size, Image& out)
{
    std::shared_ptr<Entry> entry;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        auto found = mEntries.find(path);
        if (found == mEntries.end()) {
            return false;
        }
        entry = found->second;
        mEntries.erase(found);
        if (entry->state == QUEUED) {
            // Not begun: the caller decodes it now rather than wait behind others.
            _unqueue(entry);
            return false;
        }
        _waitIdle(lock, *entry);
    }
    bool const same = bytes && entry->bytes.size() == size && std::memcmp(entry->bytes.data(), bytes, size) == 0;
    if (!same || !entry->image) {
        return false;
    }
    out = std::move(*entry->image);
    Logger::printf("Ostra", Logger::SV_DEBUG, "picture '%s' was decoded ahead\n", path.c_str());
    return true;
}

void ImageDecodeAhead::finishQueued()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mChanged.wait(lock, [this] {
        for (auto const& pair : mEntries) {
            if (pair.second->state != DONE) {
                return false;
            }
        }
        return true;
    });
}

void ImageDecodeAhead::clear()
{
    std::unique_lock<std::mutex> lock(mMutex);
    mQueue.clear();
    for (auto& pair : mEntries) {
        _waitIdle(lock, *pair.second);
    }
    mEntries.clear();
}

}  // namespace Ostra
