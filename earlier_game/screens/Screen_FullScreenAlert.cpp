/*
 * Runs a modal notice as a timed swing: the properties are read, enter() asks for the easing
 * curve, and the curve's arrival builds the layout, fits the text and starts the timer. From then
 * on update() drives opening and closing with one timer and one eased value, which fades widgets,
 * turns and grows the panel and slides the button and title. Resting angle, colour, text scale and
 * positions are saved while loading, and each frame is computed from them, so errors do not add up
 * over frames.
 */
#include "earlier_game/screens/Screen_FullScreenAlert.h"

#include "earlier_game/screens/KesselScreenIds.h"
#include "earlier_game/world/KesselConstants.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/CurveManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Screens/ScreenManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"

#include <algorithm>

namespace Kessel {

namespace {

float const kSwingAngle = 0.3f;
float const kWidthFactorStep = 0.0022321429f;  // 1 / 448: from 320 to 768 points the factor doubles
Ostra::Color const kFullScreenTextColor(36, 17, 31, 255);
Ostra::Color const kTitleColor(26, 77, 43, 255);

Ostra::SharedPtr<Ostra::Texture> texture(std::string const& name)
{
    // Nothing but the folder is put in front, so the property value has to carry the file
    // extension itself.
    return Ostra::TextureManager::getManager()->getTexture("/Textures/" + name, Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

Ostra::Color scaled(Ostra::Color const& c, float f)
{
    // Alpha shrinks with the colour channels, so their ratio holds while fading. Products are cut
    // to whole numbers (17 at 0.5 gives 8), and the caller keeps f between 0 and 1.
    return Ostra::Color(int(c.R * f), int(c.G * f), int(c.B * f), int(c.A * f));
}

}  // namespace

char const* const Screen_FullScreenAlert::kCurvePath = "/Curves/ease_in_out.xml";

Screen_FullScreenAlert::Screen_FullScreenAlert()
    : KSScreen(SCREEN_FULL_SCREEN_ALERT),
      mBackground(nullptr),
      mPanel(nullptr),
      mCloseButton(nullptr),
      mImageFullScreen(false),
      mImageAspectRatio(-1.0f),
      mTimer(-1.0f),
      mClosing(false),
      mSavedTextColor(Ostra::Color::White),
      mSavedAngle(0.0f),
      mTextScale(1.0f),
      mDismissed(false)
{
}

void Screen_FullScreenAlert::loadPropertyList(Ostra::PropertyList const& p)
{
    // A missing key leaves the member as the constructor set it, which is why the image names are
    // later tested for being empty.
    auto text = [&p](char const* key, std::string& out) {
        if (Ostra::Property const* value = p.getValueForKey(key)) {
            out = value->asString();
        }
    };
    text("Text", mText);
    text("Text1", mText1);
    text("Text2", mText2);
    text("Image", mImage);
    text("BGImage", mBGImage);
    if (Ostra::Property const* full = p.getValueForKey("ImageFullScreen")) {
        mImageFullScreen = full->asInt() != 0;
    }
    if (Ostra::Property const* ratio = p.getValueForKey("ImageAspectRatio")) {
        mImageAspectRatio = ratio->asFloat();
    }
}

void Screen_FullScreenAlert::enter()
{
    mCurveRequest.request(kCurvePath, Ostra::makeCallback(this, &Screen_FullScreenAlert::_curveLoadCallback));
}

void Screen_FullScreenAlert::_curveLoadCallback(void* data)
{
    auto const* loaded = static_cast<Ostra::CurveLoadedCallbackParameters*>(data);
    // An answer without data, or for another path, must not build the UI.
    if (!loaded || loaded->path != kCurvePath) {
        return;
    }
    mCurve = loaded->curve;
    _buildUI();
}

void Screen_FullScreenAlert::_buildUI()
{
    // The flag is passed by address and lives just for this call; the handler reads it at once and
    // does not keep the pointer.
    bool loaded = loadKesselLayout("FullScreenAlert");
    _finishedLoadingWidgets(&loaded);
}

float Screen_FullScreenAlert::screenFactor(float width)
{
    // Halfway, at 544 points, extra is 224 / 448 = 0.5 and the factor 1.5. Narrower screens give a
    // negative extra and stay at 1.
    float const extra = (width - 320.0f) * kWidthFactorStep;
    return extra > 0.0f ? 1.0f + std::min(1.0f, extra) : 1.0f;
}

void Screen_FullScreenAlert::_finishedLoadingWidgets(void* data)
{
    // On failure mTimer stays at -1 and the widget pointers stay null, so update() returns early
    // until backKeyPressed() sets the timer.
    if (!layoutLoadedFlag(data)) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    mBackground = mWidgetManager->getWidget(kBackground);
    mPanel = dynamic_cast<Ostra::Widget_Label*>(mWidgetManager->getWidget(kPanel));
    mCloseButton = mWidgetManager->getWidget(kCloseButton);
    // "Image" wins over "BGImage": the background picture is looked at when no panel picture was
    // named.
    if (!mImage.empty()) {
        if (mPanel) {
            mPanel->setBGTexture(texture(mImage));
        }
    } else if (!mBGImage.empty()) {
        if (auto* background = dynamic_cast<Ostra::Widget_Label*>(mBackground)) {
            background->setBGTexture(texture(mBGImage));
        }
    }
    if (mImageFullScreen && mPanel) {
        Ostra::Vector2 base(1.01f * screen.X, 1.01f * screen.Y);
        // -1 is the constructor's mark for "not given" and makes the panel follow the screen's own
        // shape. A ratio of 1.5 on a 768-high screen gives a height of 775.68 and a width of
        // 1163.52.
        if (mImageAspectRatio != -1.0f) {
            base = Ostra::Vector2(mImageAspectRatio * base.Y, base.Y);
        }
        mPanel->setBaseSize(base);
        mPanel->setLocalPosition(Ostra::Vector2(0.5f * screen.X, 0.5f * screen.Y));
        mPanel->setLocalAngle(0.0f);
        // Paddings are fractions of the panel's size.
        mPanel->setPadding(0.16f, 0.16f, 0.2f, 0.1f);
        mPanel->setFont("normal");
        mPanel->setTextColor(kFullScreenTextColor);
        mPanel->setHAlign(Ostra::Widget_Label::HA_LEFT);
        if (mCloseButton) {
            mCloseButton->setLocalPosition(Ostra::Vector2(0.7f * screen.X, mCloseButton->getLocalPosition().Y));
        }
    }
    if (mPanel) {
        // Taken after the full-screen block, so the swing comes to rest on the angle and colour
        // set there and not on the layout's.
        mSavedAngle = mPanel->getLocalAngle();
        mSavedTextColor = mPanel->getTextColor();
    }
    mTimer = kSwingSeconds;
    if (mCloseButton) {
        mCloseButtonPos = mCloseButton->getWorldPosition();
    }
    _layOutText();
}

void Screen_FullScreenAlert::_layOutText()
{
    Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont("normal");
    // The negated comparison also turns away a NaN line height; the division for the scale below
    // needs a positive one.
    if (!mPanel || !font || !(font->mLineHeight > 0.0f)) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    Ostra::Vector2 const size = mPanel->getSize();
    float const available = size.X * (1.0f - mPanel->getPaddingLeft() - mPanel->getPaddingRight());
    float const scale = KesselConstants::DESIRED_TEXT_LINE_HEIGHT / font->mLineHeight * screenFactor(screen.X);
    if (mImageFullScreen) {
        // Starts at the wanted scale and is handed to the wrapping call; what it holds afterwards
        // is used for drawing and kept in mTextScale, which update() multiplies during the swing.
        float fitted = scale;
        std::string const wrapped =
            font->wrapStringInSize(fitted, mText1 + "\n \n" + mText2, scale, Ostra::Vector2(available, 0.3f * size.Y));
        mPanel->setText(wrapped);
        mPanel->setTextScale(fitted);
        mTextScale = fitted;
        // Its id lies just past the range that update() fades, so the title moves but keeps its
        // full colour.
        auto* title = new Ostra::Widget_Label(kTitle, Ostra::Vector2(0.5f * screen.X, 0.07f * screen.Y),
                                              Ostra::Vector2(0.9f * screen.X, 0.1f * screen.Y),
                                              Ostra::SharedPtr<Ostra::Texture>(), mText, "outlined", 0.0f,
                                              Ostra::Widget_Label::VA_CENTER, Ostra::Widget_Label::HA_CENTER);
        title->setTextColor(kTitleColor);
        if (mCloseButton) {
            title->setLayer(mCloseButton->getLayer());
        }
        mWidgetManager->addWidget(title, 1);
        mTitlePos = title->getWorldPosition();
    } else {
        mPanel->setText(font->wrapString(mText, scale, available));
        mPanel->setTextScale(scale);
        mTextScale = scale;
    }
}

// A curve file that does not read arrives as the curve manager's keyless
// default, flat at 0: swinging on it would leave the alert transparent, half
// size and its close button off screen, so the swing runs straight instead.
float Screen_FullScreenAlert::_curveAt(float t) const
{
    return mCurve.get() && mCurve->getKeyCount() > 0 ? mCurve->evaluate(t) : t;
}

void Screen_FullScreenAlert::update(float dt, bool isTop)
{
    // While another screen lies on top the timer stands still, and the swing goes on from the same
    // point afterwards.
    if (!isTop) {
        return;
    }
    mWidgetManager->update(dt);
    if (!(mTimer > 0.0f)) {
        return;
    }
    mTimer -= dt;
    if (mTimer < 0.0f) {
        // Held at 0 so that the last frame evaluates the curve exactly at its end: at 1 after
        // opening, at 0 after closing.
        mTimer = 0.0f;
        if (mClosing) {
            Ostra::ScreenManager::popScreen(false);
            Ostra::ScreenManager::commitScreenChanges();
        }
    }
    if (!mCurve.get()) {
        return;
    }
    Ostra::Vector2 const screen = Ostra::ScreenCoord::sScreenSize;
    // The factor 2 maps the half second onto 0 to 1. With 0.3 s left, opening evaluates at 0.4 and
    // closing at 0.6, so closing runs the same path backwards.
    float const c = _curveAt(2.0f * (mClosing ? mTimer : kSwingSeconds - mTimer));
    // The curve may leave 0 to 1. Colours are clamped, while the movements below use c as it is
    // and can overshoot.
    int const a = c >= 1.0f ? 255 : int(255.0f * c);
    Ostra::Color const fade = c > 0.0f ? Ostra::Color(a, a, a, a) : Ostra::Color(0, 0, 0, 0);
    Ostra::Color const text = scaled(mSavedTextColor, c > 0.0f ? std::min(c, 1.0f) : 0.0f);
    for (int id = kBackground; id <= kPanel; ++id) {
        Ostra::Widget* widget = mWidgetManager->getWidget(id);
        if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
            label->setBGColor(fade);
            label->setTextColor(text);
        } else if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
            button->setColor(fade);
            button->setTextColor(text);
        }
    }
    if (mPanel) {
        // The curve is applied a second time to the eased value, so growth from half to full size
        // runs on a steeper course than the fade.
        float const grow = 0.5f + 0.5f * _curveAt(c);
        mPanel->setLocalAngle(mSavedAngle - kSwingAngle + kSwingAngle * c);
        mPanel->setTextScale(mTextScale * grow);
        mPanel->setLocalScale(Ostra::Vector2(grow, grow));
    }
    if (mCloseButton) {
        // The button starts one and a half screen widths from the left. On a 320-wide screen with
        // a rest at 280, c = 0.5 puts it at 480 + 0.5 * (280 - 480) = 380.
        float const off = 1.5f * screen.X;
        mCloseButton->setLocalPosition(Ostra::Vector2(off + c * (mCloseButtonPos.X - off), mCloseButtonPos.Y));
    }
    if (Ostra::Widget* title = mWidgetManager->getWidget(kTitle)) {
        float const top = -0.2f * screen.Y;
        title->setLocalPosition(Ostra::Vector2(mTitlePos.X, top + c * (mTitlePos.Y - top)));
    }
}

void Screen_FullScreenAlert::draw(int layer) { _drawWidgetPass(layer); }

void Screen_FullScreenAlert::backKeyPressed()
{
    // Without this guard a second tap would set the timer back to its full length and start the
    // closing swing again.
    if (mDismissed) {
        return;
    }
    mDismissed = true;
    mClosing = true;
    mTimer = kSwingSeconds;
}

void Screen_FullScreenAlert::handleEvent(int widgetId, Ostra::Widget::WidgetActionRet const&, Ostra::Widget*)
{
    if (widgetId == kCloseButton) {
        backKeyPressed();
    }
}

}  // namespace Kessel
