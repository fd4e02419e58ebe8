// Shell::LaunchSplash — the sponsor picture laid over the whole game view at
// launch (PlatformServices::sponsorSplashImage says which file, and for how
// long). The picture is stretched to the view's bounds; the game goes on
// beneath it and still takes the player's touches.
//
// The picture is decoded on the first draw (PNG or JPEG, at most 4096
// pixels a side); one that cannot be decoded draws nothing and is logged
// once. One object shows one splash: make a new one for another picture. Draw on the main thread with the view's context current; drawing
// leaves the matrices as it found them and the engine's state cache in step.
// The texture is freed with the object (context still current) or by hide().
#pragma once

#include <cstdint>
#include <string>

namespace Shell {

class LaunchSplash {
public:
    LaunchSplash() = default;
    ~LaunchSplash();
    LaunchSplash(LaunchSplash const&) = delete;
    LaunchSplash& operator=(LaunchSplash const&) = delete;

    // Draws the picture (its file's bytes) over a view of the given size in points.
    void draw(std::string const& picture, float viewWidth, float viewHeight);
    // Frees the picture (the splash is over).
    void hide();

    bool loaded() const { return mTexture != 0; }

private:
    bool _load(std::string const& picture);

    bool mTried = false;  // the picture was decoded, or failed to be
    uint32_t mTexture = 0;
    float mRight = 1.0f;   // texture coordinates of the picture's far corner
    float mBottom = 1.0f;  // (the texture is padded to powers of two)
};

}  // namespace Shell
