// Pictures decoded on a worker thread before anyone asks for them.
//
// A big atlas takes far longer to inflate than to upload; when the program
// knows early which picture a later screen needs, the decoding runs beside
// whatever the main thread does meanwhile. The texture that later reads the
// file takes the decoded pixels only when the file it read is byte for byte
// the file that was decoded, so a picture changed on disk since (a download,
// an edited level) is decoded afresh and never served stale.
//
// One worker decodes the pictures in the order they were asked for (see
// Ostra::DecodeAhead). A picture asked for before the worker reached it is
// decoded by its texture as usual.
//
// Everything but the decoding itself happens on the calling (GL) thread.
#pragma once

#include "Ostra/Utilities/DecodeAhead.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace Ostra {

class ImageDecodeAhead {
public:
    // Pixels as stb decodes them: RGBA8, rows from the top.
    struct Image {
        std::vector<unsigned char> rgba;
        int width = 0;
        int height = 0;
    };

    static ImageDecodeAhead& instance();

    // Queues a copy of `bytes` for decoding as `path`; a decoding already
    // known for `path` is replaced.
    void start(std::string const& path, unsigned char const* bytes, size_t size);

    // True while a decoding for `path` waits to be taken.
    bool holds(std::string const& path) const;
    // True when the decoding for `path` has finished (take() would not wait).
    bool ready(std::string const& path) const;

    // The decoded pixels for `path` when its decoding was started from exactly
    // these bytes (waits while the worker is on it); false otherwise, when the
    // worker has not begun it, or when the bytes did not decode. Either way
    // the entry is gone after.
    bool take(std::string const& path, unsigned char const* bytes, size_t size, Image& out);

    // Waits until the worker has decoded everything queued so far.
    void finishQueued();

    // Forgets every entry (waiting for the one being decoded).
    void clear();

    // Runs `task` on the worker thread when it is idle with nothing queued,
    // and waits for it; false, without running it, otherwise.
    bool runWhileIdle(std::function<void()> task);

private:
    ImageDecodeAhead();

    DecodeAhead<Image> mDecoder;
};

}  // namespace Ostra
