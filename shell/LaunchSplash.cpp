/*
 * Decodes the launch picture on the first draw, uploads it as one texture padded to powers of two,
 * and lays it over the view as a strip of two triangles. draw calls _load at most once, and
 * mTexture then decides whether there is anything to show. hide and the destructor free the
 * texture but leave mTried set, so a hidden or undecodable picture is not loaded again.
 */
#include "LaunchSplash.h"

#include "PagePanel.h"

#include "services/EasyURLDownloader.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Utilities/Logger.h"

#include <GLES/gl.h>

#include <vector>

namespace Shell {

namespace {

char const* const kLogTag = "LaunchSplash";
int const kMaxSide = 4096;

int powerOfTwoAtLeast(int value)
{
    // Doubling from 1 gives 512 for 512 and 1024 for 600.
    int size = 1;
    while (size < value) {
        size *= 2;
    }
    return size;
}

}  // namespace

LaunchSplash::~LaunchSplash() { hide(); }

void LaunchSplash::hide()
{
    if (mTexture != 0) {
        Ostra::GraphicsGL::deleteTexture(mTexture);
        mTexture = 0;
    }
}

bool LaunchSplash::_load(std::string const& picture)
{
    // Set before decoding, so a failure is not tried and logged again on every frame.
    mTried = true;
    EasyURLImage image;
    if (!EasyURLDecodeImage(picture, kMaxSide, image)) {
        Ostra::Logger::printf(kLogTag, Ostra::Logger::SV_WARN, "the sponsor picture cannot be shown\n");
        return false;
    }
    int const width = powerOfTwoAtLeast(image.width);
    int const height = powerOfTwoAtLeast(image.height);
    // Rows are copied one by one because the padded rows are longer: at 600 pixels wide a source
    // row takes 2400 bytes and a padded one 4096.
    std::vector<unsigned char> padded(static_cast<std::size_t>(width) * height * 4, 0);
    for (int row = 0; row < image.height; ++row) {
        std::copy(image.rgba.begin() + static_cast<std::ptrdiff_t>(row) * image.width * 4,
                  image.rgba.begin() + static_cast<std::ptrdiff_t>(row + 1) * image.width * 4,
                  padded.begin() + static_cast<std::ptrdiff_t>(row) * width * 4);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::bindTexture(name);
    // Only level 0 is uploaded, and the default minifying filter would need mipmaps.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, padded.data());
    mTexture = name;
    // Half a texel in, so linear filtering never reaches the padding.
    mRight = (float(image.width) - 0.5f) / float(width);
    // A side of 600 in 1024 gives 599.5 / 1024, about 0.585.
    mBottom = (float(image.height) - 0.5f) / float(height);
    return true;
}

void LaunchSplash::draw(std::string const& picture, float viewWidth, float viewHeight)
{
    if (!mTried) {
        _load(picture);
    }
    if (mTexture == 0) {
        return;
    }
    ViewPointsProjection const projection(viewWidth, viewHeight);
    // Unit 0 is made active last, since the bind and environment calls below act on the active
    // unit.
    Ostra::GraphicsGL::setActiveTexture(1);
    Ostra::GraphicsGL::setTextureEnabled(false);
    Ostra::GraphicsGL::setActiveTexture(0);
    Ostra::GraphicsGL::setTextureEnabled(true);
    Ostra::GraphicsGL::bindTexture(mTexture);
    Ostra::GraphicsGL::setTextureEnvironmentMode(Ostra::VCBM_MODULATE);
    Ostra::GraphicsGL::setAlphaBlending(true, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    Ostra::GraphicsGL::enableVertexClientState();
    Ostra::GraphicsGL::enableTextureClientState();
    Ostra::GraphicsGL::disableColorClientState();

    float const vertices[] = {0.0f, 0.0f, viewWidth, 0.0f, 0.0f, viewHeight, viewWidth, viewHeight};
    float const coordinates[] = {0.0f, 0.0f, mRight, 0.0f, 0.0f, mBottom, mRight, mBottom};
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glVertexPointer(2, GL_FLOAT, 0, vertices);
    glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    Ostra::GraphicsGL::disableTextureClientState();
    Ostra::GraphicsGL::setTextureEnabled(false);
}

}  // namespace Shell
