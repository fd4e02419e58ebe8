/*
 * Loads a picture file into a GL texture and, on request, keeps a copy of its pixels that can be
 * edited. loadFromFile and _getData both read the file and finish in _fileLoaded, where the flags
 * init_tex and keep_buffer decide whether the GL texture is created or imageBuffer_ is filled.
 * Both setData forms change imageBuffer_ and upload it whole, so a _getData read has to come
 * first. name_ is NO_TEXTURE as long as there is no GL texture, and the GL steps depend on that.
 */
#include "Ostra/Graphics/Textures/Texture2D.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/ImageDecodeAhead.h"
#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/Graphics/Textures/TextureGeneration.h"
#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <GLES/glext.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace Ostra {

namespace {

// Chosen by file extension; what is neither .pvr nor .ostex counts as SK_DECODED. Only that kind
// can fill imageBuffer_.
enum SourceKind { SK_DECODED = 0, SK_PVR = 1, SK_OSTX = 2 };

char const* const kPlaceholderName = "NO_TEX.png";

// A missing key reads as 0, which leaves the flag switched off.
int userInt(PropertyList const& userData, char const* key)
{
    Property const* p = userData.getValueForKey(key);
    return p ? p->asInt() : 0;
}

GLenum uploadType(TextureInMemoryColorspace colorspace)
{
    switch (colorspace) {
        case TIMC_R5G6B5: return GL_UNSIGNED_SHORT_5_6_5;
        case TIMC_R5G5B5A1: return GL_UNSIGNED_SHORT_5_5_5_1;
        case TIMC_R4G4B4A4: return GL_UNSIGNED_SHORT_4_4_4_4;
        default: return GL_UNSIGNED_BYTE;
    }
}

// Rows of packed pixels: 16-bit rows of odd width are not 4-byte aligned.
void texImage(GLenum format, int width, int height, GLenum type, void const* pixels)
{
    GLint alignment = 4;
    // A 16-bit row one pixel wide takes 2 bytes; at alignment 4 GL would step 4 bytes per row and
    // run past the pixels. The former value is put back so that other uploads keep theirs.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, format, type, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    noteTextureContentChanged();
}

}  // namespace

Texture2D::Texture2D(std::string const& fileName, TextureSettings const& settings)
    : Texture(fileName, settings, TT_TEXTURE_2D), platformPolicy_(FileManager::PP_USE_TAGS), sourceFormat_(SK_DECODED)
{
}

Texture2D::~Texture2D()
{
    if (name_ != NO_TEXTURE) {
        GraphicsGL::deleteTexture(name_);
    }
}

SharedPtr<Texture2D> createTexture2D(std::string const& fileName)
{
    return SharedPtr<Texture2D>(new Texture2D(fileName, TextureSettings()));
}

SharedPtr<Texture2D> createTexture2D(std::string const& fileName, TextureSettings settings)
{
    return SharedPtr<Texture2D>(new Texture2D(fileName, settings));
}

void Texture2D::loadFromFile(SharedPtr<Callback> callback, FileManager::PlatformPolicy policy)
{
    loadCallback_ = callback;
    platformPolicy_ = policy;
    // _fileLoaded sets the other kinds but never sets this one back, so an earlier .pvr load would
    // otherwise stick.
    sourceFormat_ = SK_DECODED;
    initFromFileName();
}

void Texture2D::initFromFileName()
{
    PropertyList userData;
    // Create the GL texture, keep no pixel copy; _getData asks for the reverse.
    userData.setValueForKey("init_tex", Property(1));
    userData.setValueForKey("keep_buffer", Property(0));
    FileManager::getInstancePtr()->readFile(fileName_, makeCallback(this, &Texture2D::_fileLoaded), userData,
                                            platformPolicy_);
}

void Texture2D::reload(SharedPtr<Callback> callback, FileManager::PlatformPolicy policy)
{
    Logger::printf("Ostra", Logger::SV_DEBUG, "Texture2D::reload( %s )\n", fileName_.c_str());
    if (name_ != NO_TEXTURE) {
        GraphicsGL::deleteTexture(name_);
    }
    // Has to be cleared before the load, because _fileLoaded asserts that no name exists when it
    // creates one.
    name_ = NO_TEXTURE;
    loadFromFile(callback, policy);
}

// Finishes both kinds of read. Once a buffer has arrived, each way out of this method frees it
// with delete[] and nulls the pointer in the record.
void Texture2D::_fileLoaded(void* data)
{
    auto* record = static_cast<FileManager::ReadFileCallbackParameters*>(data);
    Logger::printf("Ostra", Logger::SV_DEBUG, "texture file loaded (%s)\n", fileName_.c_str());

    std::string const& path = record->path;
    auto readPlaceholder = [&]() {
        // The same user data goes along, so the placeholder is loaded for the same purpose as the
        // file it replaces.
        FileManager::getInstancePtr()->readFile(StringHelper::getPath(path) + kPlaceholderName,
                                                makeCallback(this, &Texture2D::_fileLoaded), record->userData,
                                                FileManager::PP_USE_TAGS);
    };

    if (!record->buffer) {
        // The placeholder itself is missing. Asking for it again would repeat without end, so
        // loading stops here and no callback is invoked.
        if (StringHelper::stringContains(path, kPlaceholderName)) {
            return;
        }
        Logger::printf("Ostra", Logger::SV_DEBUG, "FAILED TO FIND TEXTURE: %s\n", path.c_str());
        readPlaceholder();
        return;
    }

    std::string extension = StringHelper::getExtension(path);
    if (extension == ".pvr") {
        sourceFormat_ = SK_PVR;
    } else if (extension == ".ostex") {
        sourceFormat_ = SK_OSTX;
    }
    int kind = sourceFormat_;

    bool initTexture = userInt(record->userData, "init_tex") == 1;
    bool keepBuffer = userInt(record->userData, "keep_buffer") == 1;
    // bufferFromImageData copies 4 bytes per pixel. A 4 by 4 picture in a 16-bit format has 32
    // bytes, and the copy would read 64.
    if (keepBuffer && (settings_.colorspace != TIMC_R8G8B8A8 || kind == SK_PVR)) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "ERROR!  cannot keep buffer on image with colorspace that is not R8G8B8A8!\n");
        keepBuffer = false;
    }
    if (kind == SK_OSTX) {
        keepBuffer = false;
    }

    // The file buffer is ours (new[]); the upload takes the decoded pixels, or
    // their converted copy in `pixels`.
    unsigned char* fileBytes = reinterpret_cast<unsigned char*>(record->buffer);
    // The PVR and OSTX loaders are given an unsigned size. Clamping keeps an oversized length from
    // wrapping round to a small number.
    unsigned fileSize = record->length > UINT_MAX ? UINT_MAX : static_cast<unsigned>(record->length);
    std::vector<unsigned char> pixels;
    ImageDecodeAhead::Image ahead;
    DecodedPixels decodedPixels(nullptr, &std::free);
    // Owns nothing: it points into one of the holders above or at what a loader returned, so these
    // must outlive the upload and the pixel copy.
    unsigned char const* uploadBytes = nullptr;
    int w = 0, h = 0;
    unsigned pvrFormat = 0, pvrSize = 0;
    TextureInMemoryColorspace uploadColorspace = settings_.colorspace;

    if (kind == SK_DECODED) {
        char const* reason = nullptr;
        if (ImageDecodeAhead::instance().take(path, fileBytes, record->length, ahead)) {
            w = ahead.width;
            h = ahead.height;
        } else {
            decodedPixels = decodePictureFile(fileBytes, record->length, w, h, &reason);
        }
        // Both branches leave their pixels in memory of their own, so the file bytes can go before
        // the conversion needs more.
        delete[] record->buffer;
        record->buffer = nullptr;
        // At most one of the two sources is filled; both empty means that decoding failed.
        if (!decodedPixels && ahead.rgba.empty()) {
            Logger::printf("Ostra", Logger::SV_ERROR, "error loading image!  reason: %s\n  --> filename:%s\n",
                           reason ? reason : "unknown", path.c_str());
            return;
        }
        unsigned char* source = decodedPixels ? decodedPixels.get() : ahead.rgba.data();
        // A power-of-two RGBA picture needing no pixel work goes to GL as decoded.
        bool const asDecoded = !settings_.greyscale && !settings_.premultiplyAlpha &&
                               settings_.colorspace == TIMC_R8G8B8A8 && w == nextPowerOfTwo(w) &&
                               h == nextPowerOfTwo(h);
        if (asDecoded) {
            uploadBytes = source;
        } else {
            // The upload below reads a full power-of-two image from this result: a 300 by 200
            // picture is uploaded as 512 by 256.
            pixels = convertDecodedImage(source, w, h, settings_);
            // Releases the unconverted pixels now, so they don't take up memory during the upload.
            decodedPixels.reset();
            uploadBytes = pixels.data();
        }
    } else if (kind == SK_PVR) {
        uploadBytes = loadPVR(fileBytes, fileSize, w, h, pvrFormat, pvrSize);
        if (!uploadBytes) {
            Logger::printf("Ostra", Logger::SV_ERROR, "error loading compressed image! --> filename:%s\n",
                           path.c_str());
            delete[] record->buffer;
            record->buffer = nullptr;
            return;
        }
    } else {
        TextureInMemoryColorspace fileColorspace = TIMC_R8G8B8A8;
        uploadBytes = loadOSTX(fileBytes, fileSize, w, h, fileColorspace);
        if (!uploadBytes) {
            Logger::printf("Ostra", Logger::SV_ERROR, "error loading ostra raw texture --> filename:%s\n",
                           path.c_str());
            delete[] record->buffer;
            record->buffer = nullptr;
            return;
        }
        // The file's own pixel format wins over the requested one, and settings_ is brought into
        // line with it.
        if (fileColorspace != settings_.colorspace) {
            settings_.colorspace = fileColorspace;
            settings_.reloadNeeded = true;
        }
        uploadColorspace = fileColorspace;
    }

    int W = nextPowerOfTwo(w);
    int H = nextPowerOfTwo(h);
    SharedPtr<Callback> loadCallback;
    if (initTexture) {
        // A second load without the delete in reload would overwrite the name and leak the GL
        // texture.
        OSTRA_ASSERT(name_ == NO_TEXTURE);
        glGenTextures(1, &name_);
        // Must follow glGenTextures, since it does nothing without a name. It also binds the new
        // texture, and the uploads below rely on that binding.
        _applySettings();
        if (kind == SK_PVR) {
            glCompressedTexImage2D(GL_TEXTURE_2D, 0, pvrFormat, W, H, 0, static_cast<GLsizei>(pvrSize), uploadBytes);
            noteTextureContentChanged();
            // An error is only logged: the sizes are still set and the load callback still runs.
            GLenum error = glGetError();
            if (error != GL_NO_ERROR) {
                Logger::printf("Ostra", Logger::SV_ERROR,
                               "Error creating gl texture from compressed data for file '%s' --> 0x%04X\n",
                               fileName_.c_str(), error);
            }
        } else {
            // GL accepts the 5-6-5 type only with GL_RGB; the other types used here go with
            // GL_RGBA.
            GLenum format = uploadColorspace == TIMC_R5G6B5 ? GL_RGB : GL_RGBA;
            texImage(format, W, H, uploadType(uploadColorspace), uploadBytes);
        }
        contentSize_ = Vector2(static_cast<float>(w), static_cast<float>(h));
        width_ = W;
        height_ = H;
        // The picture's far corner inside the enlarged texture: 300 by 200 in 512 by 256 gives
        // about 0.586 and 0.781.
        maxUV_ = Vector2(static_cast<float>(w) / W, static_cast<float>(h) / H);
        // Taken only when the texture is created, so a later _getData read does not invoke the
        // load callback again.
        loadCallback = loadCallback_;
    }
    SharedPtr<Callback> dataCallback;
    SharedPtr<std::vector<Color>> buffer;
    if (keepBuffer && kind == SK_DECODED) {
        imageBuffer_ = bufferFromImageData(uploadBytes, W, H);
        // A second handle keeps the pixels alive even if the load callback destroys this texture.
        buffer = imageBuffer_;
        dataCallback = dataCallback_;
    }
    // For these kinds uploadBytes came from a loader working on the file buffer, so that buffer
    // has to stay until the upload is done.
    if (kind != SK_DECODED) {
        delete[] record->buffer;
        record->buffer = nullptr;
    }

    // A callback may drop the last handle on this texture: nothing below
    // touches a member.
    Texture2D* self = this;
    if (loadCallback.get()) {
        // The callback receives a pointer to this copy, which stays valid even if the texture and
        // its fileName_ are gone.
        std::string fileName = fileName_;
        loadCallback->invoke(&fileName);
    }
    if (dataCallback.get()) {
        TextureDataCallbackParameters parameters{self, buffer};
        dataCallback->invoke(&parameters);
    }
}

void Texture2D::_getData(SharedPtr<Callback> callback)
{
    if (sourceFormat_ == SK_PVR) {
        Logger::printf("Ostra", Logger::SV_ERROR, "cannot get data on compressed texture '%s'!\n", fileName_.c_str());
        return;
    }
    // With a copy in memory the callback runs before this method returns; otherwise it waits in
    // dataCallback_ until the file is read.
    if (imageBuffer_.get()) {
        Logger::printf("Ostra", Logger::SV_DEBUG, "Texture2D::_getData() - returning EXISTING data\n");
        if (callback.get()) {
            TextureDataCallbackParameters parameters{this, imageBuffer_};
            callback->invoke(&parameters);
        }
        return;
    }
    Logger::printf("Ostra", Logger::SV_DEBUG, "Texture2D::_getData() - reading data from disk\n");
    dataCallback_ = callback;
    PropertyList userData;
    // Leaves the existing GL texture and its sizes alone; the read only fills imageBuffer_.
    userData.setValueForKey("init_tex", Property(0));
    userData.setValueForKey("keep_buffer", Property(1));
    FileManager::getInstancePtr()->readFile(fileName_, makeCallback(this, &Texture2D::_fileLoaded), userData,
                                            platformPolicy_);
}

void Texture2D::setData(SharedPtr<std::vector<Color>> data)
{
    if (sourceFormat_ == SK_PVR) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Cannot set data on compressed texture '%s'!\n", fileName_.c_str());
        return;
    }
    // The texture keeps its size, so the new pixels must match the present copy in number. Their
    // values are copied, and the caller's vector stays separate.
    OSTRA_ASSERT(data.get() && imageBuffer_.get() && !data->empty() && data->size() == imageBuffer_->size());
    *imageBuffer_ = *data;
    _uploadWholeBuffer();
}

void Texture2D::setData(SharedPtr<std::vector<Color>> data, int s_x, int s_y, int d_x, int d_y, int width,
                        int height, int s_width)
{
    if (sourceFormat_ == SK_PVR) {
        Logger::printf("Ostra", Logger::SV_ERROR, "Cannot set data on compressed texture '%s'!\n", fileName_.c_str());
        return;
    }
    // 64-bit sums: the arguments come from callers' arithmetic and may be wild.
    typedef long long i64;
    // The handles are tested first because later terms look inside them. Negative values are ruled
    // out before the sums and the casts to size_t.
    bool fits = data.get() && imageBuffer_.get() && s_x >= 0 && s_y >= 0 && d_x >= 0 && d_y >= 0 &&
                width >= 0 && height >= 0 && s_width >= 0 &&
                static_cast<i64>(imageBuffer_->size()) >= static_cast<i64>(width_) * height_ &&
                static_cast<i64>(d_x) + width < width_ && static_cast<i64>(d_y) + height <= height_;
    if (fits && width > 0 && height > 0) {
        // The last source row need only reach the rectangle's right edge. With s_x 2, s_y 1, width
        // 4, height 3 and rows of 10, the source needs (1 + 3 - 1) * 10 + 2 + 4 = 36 pixels, not
        // 40. An empty rectangle reads nothing and skips this test.
        fits = static_cast<i64>(s_x) + width <= s_width &&
               (static_cast<i64>(s_y) + height - 1) * s_width + s_x + width <= static_cast<i64>(data->size());
    }
    if (!fits) {
        Logger::printf("Ostra", Logger::SV_ERROR,
                       "setData: rectangle %d,%d %dx%d (from %d,%d of rows of %d) does not fit texture '%s'\n", d_x,
                       d_y, width, height, s_x, s_y, s_width, fileName_.c_str());
        return;
    }
    std::vector<Color>& target = *imageBuffer_;
    std::vector<Color> const& source = *data;
    // In the same example the rows start at 12, 22 and 32, and the last copy ends at 36. The
    // source advances by s_width, the target by width_.
    size_t sourceIndex = static_cast<size_t>(s_y) * s_width + s_x;
    for (int i = 0; i < height; ++i) {
        size_t targetIndex = static_cast<size_t>(d_y + i) * width_ + d_x;
        std::copy(source.begin() + sourceIndex, source.begin() + sourceIndex + width, target.begin() + targetIndex);
        sourceIndex += s_width;
    }
    _uploadWholeBuffer();
}

void Texture2D::_uploadWholeBuffer()
{
    // Without a GL texture the change stays in imageBuffer_ alone.
    if (name_ == NO_TEXTURE) {
        return;
    }
    // The copy may come from a later read of a file that changed size; GL
    // must never read past it.
    if (imageBuffer_->size() != static_cast<size_t>(width_) * height_) {
        Logger::printf("Ostra", Logger::SV_ERROR, "pixel copy of '%s' does not match its texture size\n",
                       fileName_.c_str());
        return;
    }
    // texImage writes to whichever texture is bound.
    GraphicsGL::bindTexture(name_);
    texImage(GL_RGBA, width_, height_, GL_UNSIGNED_BYTE, imageBuffer_->data());
}

void Texture2D::_applySettings()
{
    // Settings changed before the load are not lost: _fileLoaded calls this again once the name
    // exists.
    if (name_ == NO_TEXTURE) {
        return;
    }
    GraphicsGL::bindTexture(name_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(settings_.minFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(settings_.magFilter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLint>(settings_.wrapU));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, static_cast<GLint>(settings_.wrapV));
    noteTextureContentChanged();
}

SharedPtr<std::vector<Color>> Texture2D::bufferFromImageData(unsigned char const* pixels, int width, int height)
{
    // The memcpy below fills the colours as raw bytes, so padding or a wider Color would misplace
    // every pixel after the first.
    static_assert(sizeof(Color) == 4, "Color must be four packed bytes");
    // A zero or negative side gives an empty buffer; a negative one cast to size_t would ask for a
    // huge allocation.
    size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * height : 0;
    SharedPtr<std::vector<Color>> buffer(new std::vector<Color>(count));
    // Without source pixels the buffer still has its full size, filled with default colours.
    if (pixels && count) {
        std::memcpy(buffer->data(), pixels, count * 4);
    }
    return buffer;
}

}  // namespace Ostra
