// The offer of the earlier game: its entrance, the download asked for only
// through the connection answer to its own question, the progress shown but
// never taken for completion, a failure leading back to the offer, the
// separate ready message leading on to the hand-over screen, and closing once.
#include "game/screens/Screen_DeruzEzuv.h"

#include "MenuScreenFixture.h"
#include "game/screens/ScreenTypes.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_ProgressBar.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Platform/GLContext.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

namespace {

using namespace Ostra;
using Tarrow::Screen_DeruzEzuv;

// Stands in for the shell: answers the connection question at once, as the
// shell's forwarder does (a broadcast from inside the delivery of another).
class FakeShell : public MessageReceiver {
public:
    FakeShell() : MessageReceiver(16) {}
    // The answer is sent before this returns, so the whole exchange of question and answer
    // finishes inside the press that started it. Returning false leaves message 29 for the
    // receivers after this one.
    bool messageRx(Message const& message) override
    {
        if (message.mID != 29) {
            return false;
        }
        Message answer(16, 30);
        answer.mProperties.setValueForKey("IsConnected", Property(connected));
        BroadcastManager::getInstancePtr()->messageTx(answer);
        return false;  // left for the test's log too
    }
    // Read anew for each question, so a test can change it any time before the press.
    int connected = 1;
};

// Drives the screen through its handlers and through broadcasts, then judges it by three things:
// the messages it sent, the screens it queued and which widgets are visible.
class Screen_DeruzEzuvTest : public MenuTest::MenuScreenTest {
protected:
    void SetUp() override
    {
        MenuTest::MenuScreenTest::SetUp();
        // A global that the screen sets while downloading; a test that ends in the middle of a
        // download would otherwise pass it on to the next.
        Tarrow::downloading = false;
        mShell.reset(new FakeShell());
    }
    void TearDown() override
    {
        // The reverse of SetUp: the shell goes before the base fixture is taken down.
        mShell.reset();
        MenuTest::MenuScreenTest::TearDown();
    }

    // Pushing merely queues the screen, the commit creates it and the frame gives it a first
    // update, so the entrance has already begun when this returns. The result may be null, hence
    // the ASSERT in each test.
    Screen_DeruzEzuv* open()
    {
        ScreenManager::pushScreen(Tarrow::ST_DERUZ_EZUV);
        ScreenManager::commitScreenChanges();
        frame();
        auto* screen = dynamic_cast<Screen_DeruzEzuv*>(ScreenManager::getScreenWithName(Tarrow::ST_DERUZ_EZUV));
        EXPECT_TRUE(screen && screen->mLayoutLoaded);
        return screen;
    }
    static void broadcast(int id, PropertyList const& properties = PropertyList())
    {
        Message message(16, id);
        message.mProperties = properties;
        BroadcastManager::getInstancePtr()->messageTx(message);
    }
    // Message 49 with a value that is passed on as it is, out of range or not a number included.
    static void progress(float value)
    {
        PropertyList p;
        p.setValueForKey("downloadProgress", Property(value));
        broadcast(49, p);
    }
    static Widget* widget(Screen_DeruzEzuv* screen, int id) { return screen->mWidgetManager->getWidget(id); }
    static float barValue(Screen_DeruzEzuv* screen)
    {
        return dynamic_cast<Widget_ProgressBar*>(widget(screen, Screen_DeruzEzuv::kProgressBar))->getValue();
    }
    // This and showsOffer each test all three widgets and are not opposites: a half-switched
    // screen, say with bar and button both visible, satisfies neither.
    static bool showsDownload(Screen_DeruzEzuv* screen)
    {
        return widget(screen, Screen_DeruzEzuv::kProgressBar)->isVisible() &&
               widget(screen, Screen_DeruzEzuv::kSpinner)->isVisible() &&
               !widget(screen, Screen_DeruzEzuv::kDownloadButton)->isVisible();
    }
    static bool showsOffer(Screen_DeruzEzuv* screen)
    {
        return !widget(screen, Screen_DeruzEzuv::kProgressBar)->isVisible() &&
               !widget(screen, Screen_DeruzEzuv::kSpinner)->isVisible() &&
               widget(screen, Screen_DeruzEzuv::kDownloadButton)->isVisible();
    }
    // Calls the handler directly, with no hit test. That lets a test press the button again while
    // it is hidden, so that the screen's own check against a second request is what gets tested.
    static void pressDownload(Screen_DeruzEzuv* screen)
    {
        screen->handleEvent(Screen_DeruzEzuv::kDownloadButton, Widget::WidgetActionRet(),
                            widget(screen, Screen_DeruzEzuv::kDownloadButton));
    }

    // Held by pointer so that its life starts after the base SetUp and ends before the base
    // TearDown.
    std::unique_ptr<FakeShell> mShell;
};

TEST_F(Screen_DeruzEzuvTest, EntersWithTheOfferAndItsWidgetsComingHome)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(showsOffer(screen));
    EXPECT_EQ(sent(48), 0) << "nothing is downloaded before the player asks";
    EXPECT_EQ(sent(29), 0);

    // Fading 0, 2, 7 (7 also scales); everything else slides from off screen.
    auto const& transitions = screen->transitions();
    // The screen keys its transitions by widget pointer; they are keyed again by id here so that
    // the layout's numbers can be used.
    std::map<int, Screen_DeruzEzuv::TransitionInfo> byId;
    for (auto const& entry : transitions) {
        byId[entry.first->getWidgetNameAsInt()] = entry.second;
    }
    // A missing id is caught by the ASSERT, because operator[] below would quietly insert a
    // default entry for it.
    for (int id : {0, 1, 2, 3, 5, 6, 7, 8}) {
        ASSERT_TRUE(byId.count(id)) << id;
        EXPECT_TRUE(byId[id].isEntering);
        EXPECT_FLOAT_EQ(byId[id].duration, 0.5f);
    }
    using T = Screen_DeruzEzuv;
    EXPECT_EQ(byId[0].types, (std::vector<T::TransitionType>{T::TT_FADE}));
    EXPECT_EQ(byId[2].types, (std::vector<T::TransitionType>{T::TT_FADE}));
    EXPECT_EQ(byId[7].types, (std::vector<T::TransitionType>{T::TT_FADE, T::TT_SCALE}));
    EXPECT_EQ(byId[1].types, (std::vector<T::TransitionType>{T::TT_SLIDE}));
    EXPECT_EQ(byId[5].types, (std::vector<T::TransitionType>{T::TT_SLIDE}));
    // The picture sits in the upper half, centred: it comes down from above.
    EXPECT_LT(byId[1].offscreenPosition.Y, 0.0f);
    // The close button sits low: it comes up from below.
    EXPECT_GT(byId[5].offscreenPosition.Y, 480.0f);

    Widget* title = widget(screen, T::kTitle);
    Widget* picture = widget(screen, T::kPicture);
    EXPECT_LT(title->getLocalScale().X, 1.0f);
    // One update has already run, so the picture is on its way but not yet home.
    EXPECT_NE(picture->getLocalPosition().Y, byId[1].homePosition.Y);
    // Enough frames to outlast the entrance of 0.5 s; afterwards scale, position and colour must
    // be exactly those of the layout, with no remainder left over.
    frames(40);
    EXPECT_FLOAT_EQ(title->getLocalScale().X, 1.0f);
    EXPECT_FLOAT_EQ(picture->getLocalPosition().Y, byId[1].homePosition.Y);
    auto* text = dynamic_cast<Widget_Label*>(widget(screen, T::kOfferText));
    EXPECT_EQ(text->getTextColor().A, byId[2].textColor.A);
    EXPECT_EQ(text->getTextColor().R, byId[2].textColor.R);
}

TEST_F(Screen_DeruzEzuvTest, DownloadStartsOnceOnTheAnswerToItsOwnQuestion)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);

    // An answer nobody here asked for starts nothing and is left to others.
    Message stray(16, 30);
    stray.mProperties.setValueForKey("IsConnected", Property(1));
    // Returning false as well as ignoring the message matters: another screen may have asked the
    // question and still needs the answer.
    EXPECT_FALSE(screen->messageRx(stray));
    EXPECT_EQ(sent(48), 0);

    pressDownload(screen);
    EXPECT_EQ(sent(29), 1);
    // No frame is needed in between, because the fake shell answers while the question is still
    // being delivered.
    ASSERT_EQ(sent(48), 1);
    EXPECT_EQ(lastSent(48).stringForKey("AssetName"), "Deruz-Ezuv-Content");
    PropertyList const analytics = lastSent(13);
    EXPECT_EQ(analytics.stringForKey("Event"), "game_action");
    EXPECT_EQ(analytics.stringForKey("context"), "deruz_ezuv");
    EXPECT_EQ(analytics.stringForKey("action"), "download_assets");
    EXPECT_TRUE(screen->isDownloadRequested());
    EXPECT_TRUE(Tarrow::downloading);
    EXPECT_TRUE(showsDownload(screen));

    // A second press, or another answer, asks for nothing more.
    pressDownload(screen);
    // The question has been answered already, so this second answer counts as stray, although a
    // download is running.
    screen->messageRx(stray);
    EXPECT_EQ(sent(48), 1);

    // The spinner turns a fixed step per update, whatever the frame's length.
    Widget* spinner = widget(screen, Screen_DeruzEzuv::kSpinner);
    float const before = spinner->getLocalAngle();
    frame(0.001f);
    frame(0.2f);
    // Two updates of 2 degrees each make 4 degrees, about 0.0698 radians. A turn based on time
    // would depend on the lengths 0.001 and 0.2 instead.
    EXPECT_NEAR(spinner->getLocalAngle() - before, 2.0f * 0.0174532925f * 2.0f, 1e-4f);
}

TEST_F(Screen_DeruzEzuvTest, WithoutAConnectionTheNetworkDialogueShowsAndNothingIsAsked)
{
    // The shell still answers, but with 0. This is the case of a negative answer, not of one that
    // never comes.
    mShell->connected = 0;
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    pressDownload(screen);
    EXPECT_EQ(sent(48), 0);
    // The request has to be withdrawn as well, or a later press would be taken for a repeat and
    // ignored.
    EXPECT_FALSE(screen->isDownloadRequested());
    EXPECT_TRUE(showsOffer(screen));
    // The push is still queued here, as no frame has run since the press.
    ASSERT_EQ(queuedPushes(), std::vector<unsigned>{Tarrow::ST_DIALOGUE});
    PropertyList const dialogue = queuedProperties(Tarrow::ST_DIALOGUE);
    EXPECT_EQ(dialogue.intForKey("DialogueType", -1), 0);
    EXPECT_EQ(dialogue.stringForKey("Header"), TextManager::getString("WHOOPS"));
    EXPECT_EQ(dialogue.stringForKey("Body"), TextManager::getString("ERROR_NETWORK"));
}

TEST_F(Screen_DeruzEzuvTest, ProgressIsOnlyShownAndAFullBarDoesNotMoveOn)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    pressDownload(screen);
    // Values are clamped to the range 0 to 1, so -3 shows 0 and 7 shows 1. Not-a-number needs its
    // own row because every ordered comparison with it is false, so a plain clamp can let it
    // through; it is shown as 0. The 0.9999 must not be rounded up to a full bar.
    struct Case {
        float sent;
        float shown;
    } const cases[] = {
        {0.25f, 0.25f}, {0.9999f, 0.9999f}, {1.0f, 1.0f}, {-3.0f, 0.0f}, {7.0f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    };
    for (Case const& c : cases) {
        progress(c.sent);
        EXPECT_FLOAT_EQ(barValue(screen), c.shown) << c.sent;
    }
    // A few updates give a hand-over that waits for the next frame the chance to show itself.
    frames(3);
    EXPECT_TRUE(queuedPushes().empty());
    EXPECT_EQ(ScreenManager::peekTop(), screen);
    EXPECT_TRUE(showsDownload(screen));
}

TEST_F(Screen_DeruzEzuvTest, AFailureLeadsBackToTheOfferAndTheDownloadCanBeAskedAgain)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    pressDownload(screen);
    progress(0.5f);
    broadcast(51);
    EXPECT_TRUE(showsOffer(screen));
    // The bar stood at 0.5, so the next attempt would start half full if it were not emptied.
    EXPECT_FLOAT_EQ(barValue(screen), 0.0f);
    EXPECT_FALSE(Tarrow::downloading);
    EXPECT_FALSE(screen->isDownloadRequested());

    pressDownload(screen);
    // The failure cleared the request, which is what lets the same button ask a second time.
    EXPECT_EQ(sent(48), 2);
    EXPECT_TRUE(showsDownload(screen));
}

TEST_F(Screen_DeruzEzuvTest, TheReadyMessageHandsOverToTheTransitionScreenOnce)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    pressDownload(screen);
    // A full bar comes first, as it would in a real download, but it is message 52 that moves the
    // screen on.
    progress(1.0f);
    broadcast(52);
    // Sent before any frame has run, so the screen still exists and receives it; it must not queue
    // a second hand-over.
    broadcast(52);
    ASSERT_EQ(queuedPushes(), std::vector<unsigned>{Tarrow::ST_GAME_TRANSITION});
    EXPECT_EQ(queuedProperties(Tarrow::ST_GAME_TRANSITION).intForKey("UnloadCharacters", 0), 1);
    EXPECT_FALSE(Tarrow::downloading);
    frame();
    EXPECT_EQ(ScreenManager::getScreenWithName(Tarrow::ST_DERUZ_EZUV), nullptr);
    ASSERT_NE(ScreenManager::peekTop(), nullptr);
    EXPECT_EQ(ScreenManager::peekTop()->mName, unsigned(Tarrow::ST_GAME_TRANSITION));
    // A count of 1 shows that the new screen replaced the offer and was not laid over it.
    EXPECT_EQ(ScreenManager::getScreenCount(), 1);
}

TEST_F(Screen_DeruzEzuvTest, ClosingStopsTheDownloadOnceAndReturnsToTheWorldSelect)
{
    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    pressDownload(screen);
    // Passes no widget, so the close handler has to work from the id alone.
    screen->handleEvent(Screen_DeruzEzuv::kCloseButton, Widget::WidgetActionRet(), nullptr);
    // The back key leads to the same way out; message 50 and the two pushes must not be repeated.
    screen->backKeyPressed();
    EXPECT_EQ(sent(50), 1);
    EXPECT_FALSE(Tarrow::downloading);
    EXPECT_EQ(queuedPushes(), (std::vector<unsigned>{Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_WORLD_SELECT}));
    // The entries that brought the widgets in are reused for the way out: their direction is
    // turned and their time set again. A timeLeft above 0 means that the exit is still to be
    // played.
    for (auto const& entry : screen->transitions()) {
        EXPECT_FALSE(entry.second.isEntering);
        EXPECT_GT(entry.second.timeLeft, 0.0f);
    }
    // A late ready message no longer moves anything.
    broadcast(52);
    EXPECT_EQ(queuedPushes(), (std::vector<unsigned>{Tarrow::ST_MENU_BACKGROUND, Tarrow::ST_WORLD_SELECT}));
}

TEST_F(Screen_DeruzEzuvTest, DrawsTheOfferOverItsBackdrop)
{
    // A context the size of the view, so one pixel is one point.
    std::unique_ptr<Platform::GLContext> view = Platform::createOffscreenContext(320, 480);
    ASSERT_TRUE(view);
    // The context has to be current before the settings are loaded and the screen opens, as GL
    // calls act on the current context.
    view->makeCurrent();
    GraphicsGL::resetState();
    // The program's texture settings (premultiplied font pages among them).
    TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/textureSettings.xml");
    TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    ScreenManager::mLayerCount = 2;
    // Clears to opaque black first, so an area that nothing was drawn on reads as zero brightness
    // and fails the backdrop check.
    auto drawFrame = [&]() {
        GraphicsGL::setViewport(0, 0, 320, 480);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SpriteBatch::setDefaultProjectionMatrix();
        // Colours are premultiplied, so the source is added whole and only the background is
        // scaled by the remaining alpha.
        GraphicsGL::setAlphaBlending(true, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        ScreenManager::draw(ScreenManager::DRAW_SCREENS);
        return view->readPixels();
    };
    // Four bytes per pixel in rows of 320: the point (6, 470) starts at byte (470 * 320 + 6) * 4 =
    // 601624.
    auto pixel = [](std::vector<unsigned char> const& rgba, int x, int y) {
        size_t const i = static_cast<size_t>((y * 320 + x) * 4);
        return Color(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    };
    // The sum runs from 0 to 765. The conversion to int keeps it from being cut to the width of a
    // channel.
    auto brightness = [](Color const& c) { return int(c.R) + int(c.G) + int(c.B); };

    Screen_DeruzEzuv* screen = open();
    ASSERT_TRUE(screen);
    frames(40);  // the entrance is over
    std::vector<unsigned char> const drawn = drawFrame();
    // An ASSERT, because the look-ups below index the buffer without checking its size.
    ASSERT_EQ(drawn.size(), size_t(320 * 480 * 4));
    // The backdrop is slate: neither black nor bright.
    Color const corner = pixel(drawn, 6, 470);
    EXPECT_GT(brightness(corner), 60);
    EXPECT_LT(brightness(corner), 400);
    // The picture's warm earth at its upper left, its water in the pool.
    Color const earth = pixel(drawn, 50, 100);
    // Channels are compared with each other by a margin, not with exact values, so filtering and
    // small changes to the picture do not break the test.
    EXPECT_GT(earth.R, earth.B + 30);
    Color const water = pixel(drawn, 160, 230);
    EXPECT_GT(water.B, water.R + 40);
    // The download button's warm face where the progress bar would be.
    Color const button = pixel(drawn, 100, 374);
    EXPECT_GT(button.R, button.B + 60);
}

TEST(Screen_DeruzEzuvRules, WidgetsSlideFromTheNearestEdge)
{
    Vector2 const screen(320, 480);
    Vector2 const size(100, 40);
    // On a view 320 wide the centre band runs from 144 to 176. Left of it a widget starts at minus
    // its width, here -100; right of it at 320 + 100 = 420. Inside the band it moves vertically,
    // to -40 from the upper half or 480 + 40 = 520 from the lower. The other coordinate stays that
    // of the home position.
    struct Case {
        Vector2 home;
        Vector2 expected;
    } const cases[] = {
        {{100, 200}, {-100, 200}},  // left of 0.45 W
        {{250, 200}, {420, 200}},   // right of 0.55 W
        {{160, 100}, {160, -40}},   // centred, upper half
        {{160, 400}, {160, 520}},   // centred, lower half
        {{144, 240}, {144, 520}},   // exactly 0.45 W is centred; exactly half height goes down
    };
    for (Case const& c : cases) {
        Vector2 const got = Screen_DeruzEzuv::offscreenPosition(c.home, size, screen);
        EXPECT_FLOAT_EQ(got.X, c.expected.X) << c.home.X << "," << c.home.Y;
        EXPECT_FLOAT_EQ(got.Y, c.expected.Y) << c.home.X << "," << c.home.Y;
    }
}

TEST(Screen_DeruzEzuvRules, ThePictureIsLocalizedExceptInEnglishAndDutch)
{
    std::string const picture = "/Tarrow/Textures/Demo/offer.png";
    std::string const french = TextManager::getISOCodeForLanguage(LANGUAGE_FRENCH_NTSC);
    std::string const spanish = TextManager::getISOCodeForLanguage(LANGUAGE_SPANISH_NTSC);
    // The language code goes between the name and its extension, and an empty result means that
    // there is no localized name. Castilian Spanish shares the code of the other Spanish. In the
    // last case the dot belongs to a directory, so the file has no extension and nothing may be
    // inserted.
    struct Case {
        std::string name;
        Language language;
        std::string expected;
    } const cases[] = {
        {picture, LANGUAGE_ENGLISH_NTSC, ""},
        {picture, LANGUAGE_DUTCH, ""},
        {picture, LANGUAGE_FRENCH_NTSC, "/Tarrow/Textures/Demo/offer-" + french + ".png"},
        {picture, LANGUAGE_CASTILIAN_SPANISH, "/Tarrow/Textures/Demo/offer-" + spanish + ".png"},
        {"/Tarrow/Textures/Demo.d/offer", LANGUAGE_FRENCH_NTSC, ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(Screen_DeruzEzuv::localizedPictureName(c.name, c.language), c.expected) << c.language;
    }
}

TEST(Screen_DeruzEzuvRules, FadeAndScaleRunBetweenNothingAndTheLayout)
{
    Color const c(200, 100, 3, 255);
    // The second argument is the distance from the layout's look: 1 is fully gone, 0 is fully
    // there.
    Color const none = Screen_DeruzEzuv::fadedColor(c, 1.0f);
    Color const all = Screen_DeruzEzuv::fadedColor(c, 0.0f);
    Color const half = Screen_DeruzEzuv::fadedColor(c, 0.5f);
    EXPECT_EQ((std::vector<int>{none.R, none.G, none.B, none.A}), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ((std::vector<int>{all.R, all.G, all.B, all.A}), (std::vector<int>{200, 100, 3, 255}));
    // All four channels are scaled together, which premultiplied colours need. Halves round up: 3
    // becomes 1.5 and then 2, and 255 becomes 127.5 and then 128.
    EXPECT_EQ((std::vector<int>{half.R, half.G, half.B, half.A}), (std::vector<int>{100, 50, 2, 128}));
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::scaleAt(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::scaleAt(1.0f), 0.5f);
    // The scale falls linearly from 1 to 0.5, so halfway it is 1 - 0.5 * 0.5 = 0.75.
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::scaleAt(0.5f), 0.75f);

    Screen_DeruzEzuv::TransitionInfo info;
    info.duration = 0.5f;
    info.timeLeft = 0.5f;
    // A new TransitionInfo counts as entering. With all of its time left it stands at 1, the far
    // end from the layout.
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::animationProgress(info), 1.0f);
    info.isEntering = false;
    // Leaving runs the other way: the same full 0.5 s now means that the widget is still at home.
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::animationProgress(info), 0.0f);
    info.timeLeft = -0.1f;
    // A frame may overshoot the end. Unclamped, -0.1 of 0.5 s would give 1.2 and carry the widget
    // past its target; the result is held at 1.
    EXPECT_FLOAT_EQ(Screen_DeruzEzuv::animationProgress(info), 1.0f);
}

}  // namespace
