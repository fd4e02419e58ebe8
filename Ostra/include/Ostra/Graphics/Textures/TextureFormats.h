// Texture file readers and the CPU-side pixel work done before an upload.
//
// Readers take a whole file in memory and return a pointer INTO it (the caller
// keeps ownership of the buffer), or null when the file is not accepted. Both
// check that the buffer holds the header and all the pixel data they report,
// so a short or hostile file is a decode error, never a read past its end.
//
// Raw texture (".ostex"), little-endian: "OSTX", version byte 1, colour space
// byte (0..3), width and height (16-bit), 6 reserved bytes, then the pixels of
// the whole power-of-two rectangle (2 bytes a pixel for colour spaces 1..3, 4
// for 0 and any other value, which uploads as RGBA8), rows from the top, packed.
//
// PVR version 2 (".pvr"): the 52-byte header (height at 4, width at 8, pixel
// format in the low byte of the flags at 16, data size at 20, alpha mask at 40,
// tag "PVR!" at 44), PVRTC 2 or 4 bits per pixel only; the top level follows.
#pragma once

#include "Ostra/Graphics/Textures/TextureSettings.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace Ostra {

// Why the image decoder's last decode on this thread failed; the decoder
// gives none for some damaged files (a PNG without its end chunk), and then
// this says so in words of its own.
char const* imageDecodeFailureReason();

// The smallest power of two not below v (32 -> 32, 33 -> 64); 1 for v <= 1.
int nextPowerOfTwo(int v);

// Bytes a pixel takes in GL memory: 4 for TIMC_R8G8B8A8, 2 for the others.
int bytesPerPixel(TextureInMemoryColorspace colorspace);

// Largest width or height a reader accepts.
constexpr int kMaxTextureFileDimension = 16384;

// Pixels a decoder made, freed by that decoder's own release.
using DecodedPixels = std::unique_ptr<unsigned char, void (*)(void*)>;

// Decodes a picture file in memory to RGBA8 rows from the top: WebP when the
// bytes open with "RIFF", a size and "WEBP", else whatever the PNG/JPEG decoder
// takes. Null for a file no decoder accepts, one of no pixels, or one wider
// or higher than kMaxTextureFileDimension; `reason`, when given, then says why in words fit
// for a log. A worker thread passes none: the PNG decoder keeps its reason in
// a global that the main thread reads.
DecodedPixels decodePictureFile(unsigned char const* bytes, size_t size, int& width, int& height,
                                char const** reason = nullptr);

// Returns the first byte of the top-level PVRTC image, with width, height, the
// GL compressed format (RGBA form when the alpha mask is set) and the byte size
// of the top level (0 when the header says 0). Null for a short buffer, a wrong
// tag, another pixel format, a zero or oversized dimension, or data that does
// not fit the buffer.
unsigned char* loadPVR(unsigned char* data, unsigned size, int& width, int& height, unsigned& glFormat,
                       unsigned& dataSize);

// Returns the first pixel byte, with width, height and the colour space of the
// header. Null for a short buffer, a wrong magic or version, a zero width or
// height, or pixel data shorter than the power-of-two rectangle.
unsigned char* loadOSTX(unsigned char* data, unsigned size, int& width, int& height,
                        TextureInMemoryColorspace& colorspace);

// Makes a grey picture: R = G = B = trunc(R*0.3 + G*0.59 + B*0.11); alpha kept.
void greyscalePixels(unsigned char* rgba, int pixelCount);

// Premultiplies one RGBA8 pixel in place. The factor is A/255 (with A's low
// four bits cleared first for TIMC_R4G4B4A4); when alphaScale < 1 and A <= 253,
// A becomes trunc(A * alphaScale) and the factor is scaled too.
void premultiplyPixel(unsigned char* rgba, float alphaScale, TextureInMemoryColorspace colorspace);

// One RGBA8 pixel packed into a 16-bit colour space (1..3); 0 for others.
uint16_t packPixel16(unsigned char const* rgba, TextureInMemoryColorspace colorspace);

// The pixel work on a decoded w x h RGBA8 image (rows from the top), in order:
// grey scale, premultiplication (both in place on `rgba`, as the settings ask),
// then conversion to the settings' colour space in a zero-filled buffer of the
// power-of-two size W x H. The result holds W*H*bytesPerPixel bytes; 16-bit
// values are in machine byte order, as GL takes them.
std::vector<unsigned char> convertDecodedImage(unsigned char* rgba, int w, int h, TextureSettings const& settings);

}  // namespace Ostra
