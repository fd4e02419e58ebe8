// The earlier game's level grid and the platform: sharing a complete pack
// (availability 50/57 -> 51/58, the connection 27 -> 28, the tweet's fade and
// screenshot 56, the post's login 61 -> 60 -> 63, the network dialogue), the
// rebuild message 76, the developers' level browser (3 -> 4, folders), and
// the four storylines drawn offscreen at the phone's size (set
// KESSEL_LEVEL_SELECT_SHOTS to a folder to keep the pictures).
#include "KesselLevelSelectFixture.h"
#include "LogCapture.h"

#include "Ostra/Graphics/GUI/Widget_IconList.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GraphicsGL.h"
#include "Platform/GLContext.h"

#include <cstdlib>

namespace {

using namespace KesselLevelSelect;

// Two shortcuts shared by these tests: one hands the grid a platform reply directly, the other
// fetches a share button so its visibility and colours can be read.
class KesselLevelSelectMessagesTest : public Fixture {
protected:
    // Builds a reply carrying one integer under the given key and calls messageRx itself, so the
    // result tells whether the grid kept the message or left it to others.
    static bool consumed(Screen_LevelSelect* grid, int id, char const* key, int value)
    {
        Ostra::Message message(16, id);
        message.mProperties.setValueForKey(key, Ostra::Property(value));
        return grid->messageRx(message);
    }

    // The cast gives null when the id is absent or is not a push button. The tests use the result
    // unchecked, so pass only ids the layout has, here 200 and 201.
    static Ostra::Widget_PushButton* share(Screen_LevelSelect* grid, int id)
    {
        return dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(id));
    }
};

TEST_F(KesselLevelSelectMessagesTest, ACompletePackAsksWhetherItCanBeShared)
{
    struct Case {
        char const* what;
        char const* pack;
        int storyline;
        char const* sql;
        bool complete;
    } const cases[] = {
        {"every star", "LP_MAIN", 0, "UPDATE LevelInfo SET Stars = 3 WHERE PackName = 'LP_MAIN'", true},
        {"a star short", "LP_MAIN", 0, "UPDATE LevelInfo SET Stars = 3 - (ID = 1) WHERE PackName = 'LP_MAIN'",
         false},
        {"one a level on the stage", "LP_STAGE_QUORREL", 3, "UPDATE LevelInfo SET Stars = 1 WHERE ID = 52", true},
        {"a stage level without", "LP_STAGE_QUORREL", 3, "UPDATE LevelInfo SET Stars = 0 WHERE ID = 52", false},
        {"no levels at all", "LP_EMPTY", 0,
         "INSERT INTO LevelPackInfo (ID, PackName, Unlocked) VALUES (8, 'LP_EMPTY', 1)", true},
    };
    // In the second case (ID = 1) counts as 1 for level 1 and 0 for the rest, so level 1 gets 3 -
    // 1 = 2 stars and the others keep 3. One missing star is enough to stop the question. A pack
    // without levels has nothing missing and counts as complete.
    for (Case const& c : cases) {
        restartStack();
        // The rows must change before the grid opens, because the questions 50 and 57 are expected
        // as soon as openPack returns.
        exec(c.sql);
        Screen_LevelSelect* grid = openPack(c.pack, c.storyline);
        ASSERT_TRUE(grid) << c.what;
        // The counts are absolute, 1 or 0, so nothing heard in an earlier case may still be
        // recorded here.
        EXPECT_EQ(heard.count(50), c.complete ? 1 : 0) << c.what;
        EXPECT_EQ(heard.count(57), c.complete ? 1 : 0) << c.what;
        // For a complete pack nothing is claimed about the buttons yet, since their visibility
        // depends on the replies 51 and 58.
        if (!c.complete) {
            EXPECT_FALSE(share(grid, 200)->isVisible()) << c.what;
            EXPECT_FALSE(share(grid, 201)->isVisible()) << c.what;
        }
    }
}

TEST_F(KesselLevelSelectMessagesTest, AvailabilityRepliesShowAndHideTheShareButtons)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    struct Case {
        int id;
        int available;
        int button;
        // Reply 51 changes its button and is still passed on, while 58 is kept. The return value
        // therefore does not say whether the grid acted on a message.
        bool consumed;
    } const cases[] = {
        {51, 1, 200, false}, {51, 0, 200, false}, {58, 1, 201, true}, {58, 0, 201, true},
    };
    // The order matters: each button is shown first, so the reply with 0 has something visible to
    // hide.
    for (Case const& c : cases) {
        EXPECT_EQ(consumed(grid, c.id, "isAvailable", c.available), c.consumed) << c.id;
        EXPECT_EQ(share(grid, c.button)->isVisible(), c.available != 0) << c.id << " " << c.available;
    }
    // A connection reply nobody asked for is left to others.
    EXPECT_FALSE(consumed(grid, 28, "IsConnected", 1));
    EXPECT_FALSE(grid->mShareActive);
}

TEST_F(KesselLevelSelectMessagesTest, ATweetFadesTheShareButtonsOutForItsScreenshot)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    // The tweet button stays hidden until this reply, so it has to come before the tap.
    consumed(grid, 51, "isAvailable", 1);
    tap(grid, 200);
    ASSERT_EQ(heard.count(11), 2);  // the screen's entry, then the share
    EXPECT_EQ(heard.last(11)->intForKey("ZaduvuzTweet", 0), 1);
    // The tap only asks for the connection. The fade waits for reply 28, which the grid now keeps
    // because mTweetRequested is set; without a request it declines the same reply.
    EXPECT_EQ(heard.count(27), 1);
    EXPECT_TRUE(grid->mTweetRequested);
    EXPECT_TRUE(consumed(grid, 28, "IsConnected", 1));
    EXPECT_TRUE(grid->mShareActive);
    EXPECT_EQ(grid->mShareState, 1);
    // At 60 frames a second 40 frames are about 0.67 s, just past the 0.6 s fade. The screenshot
    // has not been asked for yet, so the buttons are gone before it is taken.
    for (int i = 0; i < 40; ++i) {
        frame();
    }
    EXPECT_EQ(share(grid, 200)->getColor().A, 0);  // gone within 0.6 s
    EXPECT_EQ(heard.count(56), 0);
    // 40 + 23 = 63 frames, about 1.05 s since the reply: message 56 must go out in these last 23
    // frames, and once.
    for (int i = 0; i < 23; ++i) {
        frame();
    }
    ASSERT_EQ(heard.count(56), 1);
    Ostra::PropertyList const& tweet = *heard.last(56);
    EXPECT_EQ(tweet.intForKey("capture_screen", 0), 1);
    // The pack's title is looked up instead of written out, so the expected text follows whatever
    // the text table holds.
    std::string const title = Ostra::TextManager::getString("LP_MAIN");
    EXPECT_EQ(tweet.stringForKey("message"),
              std::string(Screen_LevelSelect::kHeroHandle) + " I earned every star of " + title + "! #kesselhunt");
    // The post's button fades along with the tweet's, although only the tweet was tapped.
    EXPECT_EQ(share(grid, 201)->getColor().A, 0);
    // Another 70 frames, about 1.17 s, cover the fade back in and the return to state 0.
    for (int i = 0; i < 70; ++i) {
        frame();
    }
    EXPECT_FALSE(grid->mShareActive);
    EXPECT_EQ(grid->mShareState, 0);
    EXPECT_EQ(share(grid, 200)->getColor().A, 255);
    // The caption returns to the alpha kept in mShareColor, which need not be the 255 the button
    // itself returns to.
    EXPECT_EQ(share(grid, 200)->getTextColor().A, grid->mShareColor.A);
}

TEST_F(KesselLevelSelectMessagesTest, APostAsksForTheLoginAndSendsOnlyWhenLoggedIn)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    consumed(grid, 58, "isAvailable", 1);
    tap(grid, 201);
    EXPECT_EQ(heard.last(11)->intForKey("ZaduvuzFacebook", 0), 1);
    EXPECT_EQ(heard.count(27), 1);
    EXPECT_TRUE(consumed(grid, 28, "IsConnected", 1));
    EXPECT_EQ(heard.count(61), 1);
    EXPECT_FALSE(grid->mShareActive);  // no fade for a post
    // A refusal is kept by the grid but sends nothing. It does not end the request either: the
    // later reply with 1 still sends the post, without another tap.
    EXPECT_TRUE(consumed(grid, 60, "isLoggedIn", 0));
    EXPECT_EQ(heard.count(63), 0);
    EXPECT_TRUE(consumed(grid, 60, "isLoggedIn", 1));
    ASSERT_EQ(heard.count(63), 1);
    // Unlike the tweet, the post has neither the handle in front nor the tag behind.
    EXPECT_EQ(heard.last(63)->stringForKey("message"),
              "I earned every star of " + Ostra::TextManager::getString("LP_MAIN") + "!");
    EXPECT_EQ(heard.last(63)->intForKey("capture_screen", 0), 1);
}

TEST_F(KesselLevelSelectMessagesTest, NoConnectionShowsTheNetworkDialogue)
{
    for (int id : {200, 201}) {
        restartStack();
        Screen_LevelSelect* grid = openPack("LP_MAIN");
        ASSERT_TRUE(grid);
        // No availability reply has shown the button here, so it is pressed by its id where the
        // tests above tap it.
        press(grid, id);
        EXPECT_TRUE(consumed(grid, 28, "IsConnected", 0)) << id;
        EXPECT_FALSE(grid->mTweetRequested || grid->mFacebookRequested) << id;
        EXPECT_FALSE(grid->mShareActive) << id;
        // The dialogue is looked for after a frame, once the requested screen change has taken
        // place.
        frame();
        auto* dialogue = top<KesselMenus::StandIn>();
        ASSERT_NE(dialogue, nullptr) << id;
        EXPECT_EQ(dialogue->mName, 12u);
        EXPECT_EQ(dialogue->mList.intForKey("ID", 0), 6);
        // The fallback is -1 because 0 is the expected value: with a fallback of 0 a missing key
        // would pass unnoticed.
        EXPECT_EQ(dialogue->mList.intForKey("DialogueType", -1), 0);
        EXPECT_EQ(dialogue->mList.stringForKey("Header"), "Whoops");
        EXPECT_TRUE(soundPlayed(11)) << id;
    }
}

// A screen built anew may take the freed one's address: the old one is told
// apart by a widget only it carries.
constexpr int kOldScreenMarker = 98765;

void markOld(Screen_LevelSelect* screen)
{
    screen->mWidgetManager->addWidget(
        new Ostra::Widget_Label(kOldScreenMarker, Ostra::Vector2(0.0f, 0.0f), Ostra::Vector2(1.0f, 1.0f)), 0);
}

bool isMarkedOld(Screen_LevelSelect* screen) { return screen->mWidgetManager->getWidget(kOldScreenMarker) != nullptr; }

TEST_F(KesselLevelSelectMessagesTest, MessageSeventySixBuildsTheScreenAgain)
{
    Screen_LevelSelect* grid = openPack("LP_MAIN");
    ASSERT_TRUE(grid);
    markOld(grid);
    size_t const fadesBefore = fades.size();
    reply(76);
    settle();
    EXPECT_EQ(fades.size(), fadesBefore) << "built again at once, without a fade";
    // From here on grid may point to a freed screen, so the test continues with the one now on
    // top.
    Screen_LevelSelect* again = top<Screen_LevelSelect>();
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(isMarkedOld(again)) << "the same screen, not a new one";
    // One screen in all shows that the old one was replaced and not merely covered.
    EXPECT_EQ(Ostra::ScreenManager::getScreenCount(), 1);
}

TEST_F(KesselLevelSelectMessagesTest, TheLevelBrowserListsAFolderAndOpensItsSubFolders)
{
    // The folder path travels as a count and numbered keys: FolderSize 2 with Folder0 and Folder1
    // becomes puddles/old below the levels' root.
    Ostra::PropertyList inside;
    inside.setValueForKey("FolderSize", Ostra::Property(2));
    inside.setValueForKey("Folder0", Ostra::Property("puddles"));
    inside.setValueForKey("Folder1", Ostra::Property("old"));
    GS::currentLevelIndex = -1;
    Screen_LevelSelect* grid = openPack("", 0, inside);
    ASSERT_TRUE(grid);
    ASSERT_EQ(heard.count(3), 1);
    EXPECT_EQ(heard.last(3)->stringForKey("dir"), "/Content/Levels/puddles/old");
    EXPECT_EQ(heard.last(3)->stringForKey("extension"), "png");
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(button(grid, i)->isVisible()) << i;
    }

    Ostra::Message listing(16, 4);
    // Two entries carry the names of the root and of the open folder and must not appear as sub
    // folders, which leaves deeper. Of a file's path only the last part counts: /x/drip.png is
    // stored under the browser's own path as /Levels/puddles/old/drip.png.
    char const* entries[] = {"/x/Levels", "/x/old", "/x/deeper", "/x/drip.png", "/x/chute.png"};
    listing.mProperties.setValueForKey("count", Ostra::Property(5));
    for (int k = 0; k < 5; ++k) {
        listing.mProperties.setValueForKey(std::to_string(k), Ostra::Property(entries[k]));
    }
    EXPECT_TRUE(grid->messageRx(listing));
    EXPECT_EQ(grid->mSubFolders, std::vector<std::string>{"deeper"});
    EXPECT_EQ(GS::mLevelList,
              (std::vector<std::string>{"/Levels/puddles/old/drip.png", "/Levels/puddles/old/chute.png"}));
    // Folders first, then files without their extension.
    char const* captions[] = {"deeper", "drip", "chute"};
    // Entry ids run on from 703 across both kinds: 703 is the folder, 704 and 705 are the files.
    for (int k = 0; k < 3; ++k) {
        auto* entry = dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(703 + k));
        ASSERT_NE(entry, nullptr) << k;
        EXPECT_EQ(entry->getText(), captions[k]);
        EXPECT_TRUE(entry->isVisible());
        EXPECT_EQ(entry->getLayer(), 5);
    }
    EXPECT_NE(grid->mWidgetManager->getWidget(699), nullptr);
    EXPECT_NE(grid->mWidgetManager->getWidget(701), nullptr);
    auto* icons = dynamic_cast<Ostra::Widget_IconList*>(grid->mWidgetManager->getWidget(0));
    ASSERT_NE(icons, nullptr);
    // The icon list holds the two files and leaves the folder out.
    EXPECT_EQ(icons->getIcons().size(), 2u);
    EXPECT_FALSE(icons->isVisible());
    auto* toggle = dynamic_cast<Ostra::Widget_PushButton*>(grid->mWidgetManager->getWidget(700));
    EXPECT_EQ(toggle->getText(), "ICONS");
    EXPECT_TRUE(toggle->isEnabled());

    // A file starts its level (from the browser's own list) on the next frame.
    press(grid, 705);
    // The folder takes the first id, so 705 - 703 - 1 = 1, the second file of mLevelList. The
    // index is set at once, while the start itself waits for the next frame.
    EXPECT_EQ(GS::currentLevelIndex, 1);
    EXPECT_TRUE(grid->levelStartPending());
    frame();
    EXPECT_FALSE(grid->levelStartPending());

    // A folder opens the browser inside it.
    restartStack();
    grid = openPack("", 0, inside);
    // The new screen needs its own listing before 703 stands for a folder.
    grid->messageRx(listing);
    markOld(grid);
    press(grid, 703);
    settle();
    Screen_LevelSelect* deeper = top<Screen_LevelSelect>();
    ASSERT_NE(deeper, nullptr);
    EXPECT_FALSE(isMarkedOld(deeper)) << "the same screen, not a new one";
    EXPECT_EQ(deeper->mFolderPath, (std::vector<std::string>{"puddles", "old", "deeper"}));
    EXPECT_EQ(GS::currentLevelIndex, -1);
    EXPECT_EQ(heard.last(3)->stringForKey("dir"), "/Content/Levels/puddles/old/deeper");
}

// A level file picked in the browser starts that level, looked up by its name.
TEST_F(KesselLevelSelectMessagesTest, ALevelPickedInTheBrowserStarts)
{
    Ostra::PropertyList inside;
    inside.setValueForKey("FolderSize", Ostra::Property(1));
    inside.setValueForKey("Folder0", Ostra::Property("puddles"));
    GS::currentLevelIndex = -1;
    Screen_LevelSelect* grid = openPack("", 0, inside);
    ASSERT_TRUE(grid);
    Ostra::Message listing(16, 4);
    listing.mProperties.setValueForKey("count", Ostra::Property(2));
    listing.mProperties.setValueForKey("0", Ostra::Property("/x/first_drip.png"));
    listing.mProperties.setValueForKey("1", Ostra::Property("/x/down_the_chute.png"));
    EXPECT_TRUE(grid->messageRx(listing));
    // An entry past the folder and its two files picks nothing.
    press(grid, 706);
    // Without sub folders the files start at 703, so 706 would be index 3 in a list of two.
    EXPECT_EQ(GS::currentLevelIndex, -1);
    EXPECT_FALSE(grid->levelStartPending());

    // The frame belongs inside the capture, because the level starts there and a failed lookup
    // would be logged at that moment. Entry 704 is index 1, down_the_chute.png.
    std::string const log = OstraTest::captureLog([&] {
        press(grid, 704);
        frame();
    });
    EXPECT_EQ(log.find("Level file not found"), std::string::npos) << log;
    // The level's own pack and place in it, from the lookup.
    EXPECT_EQ(GS::currentLevelPackName, "LP_MAIN");
    EXPECT_EQ(GS::currentLevelIndex, 1);
}

// The four storylines drawn at the phone's size: each its own backdrop
// colour, the hero's multiplied by its lighting overlay, the characters
// standing where they stand.
TEST_F(KesselLevelSelectMessagesTest, EachStorylineDrawsItsOwnGrid)
{
    std::unique_ptr<Platform::GLContext> phone = makePhone();
    ASSERT_TRUE(phone);
    // Null when the variable is not set; the pixel checks then run without writing pictures.
    char const* const folder = std::getenv("KESSEL_LEVEL_SELECT_SHOTS");

    struct Case {
        char const* pack;
        int storyline;
        char const* name;
    } const cases[] = {
        {"LP_MAIN", 0, "main"}, {"LP_BOG", 1, "grumbo"}, {"LP_LOST", 2, "lost"}, {"LP_STAGE_QUORREL", 3, "quorrel"},
    };
    // Kept in the order of the cases, so the index of a picture equals its storyline.
    std::vector<std::vector<unsigned char>> shots;
    // Clears to black first, so nothing of an earlier picture shows through, then draws both
    // passes and reads the result back.
    auto shoot = [&](Screen_LevelSelect* grid) {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        grid->draw(0);
        grid->draw(1);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return phone->readPixels();
    };
    // Four bytes a pixel in rows of 320, so (314, 250) starts at (250 * 320 + 314) * 4 = 321256.
    // Alpha is set to 255 and not read.
    auto at = [](std::vector<unsigned char> const& image, int x, int y) {
        size_t const i = (size_t(y) * 320 + size_t(x)) * 4;
        return Ostra::Color(image[i], image[i + 1], image[i + 2], 255);
    };
    for (Case const& c : cases) {
        restartStack();
        Screen_LevelSelect* grid = openPack(c.pack, c.storyline);
        ASSERT_TRUE(grid);
        // Two and a half seconds, so that entrance fades are over before the picture is taken.
        for (int i = 0; i < 150; ++i) {
            frame();
        }
        shots.push_back(shoot(grid));
        if (folder) {
            Platform::writePNG(std::string(folder) + "/level_select_" + c.name + ".png", 320, 480,
                               shots.back().data());
        }
        if (c.storyline == 0) {
            // Without the overlay the backdrop is brighter.
            grid->mWidgetManager->getWidget(4000)->setVisible(false);
            // The bare picture stays out of shots, which would otherwise shift the indices used
            // below.
            std::vector<unsigned char> bare = shoot(grid);
            Ostra::Color const lit = at(shots.back(), 314, 250);
            Ostra::Color const plain = at(bare, 314, 250);
            EXPECT_LT(lit.R + lit.G + lit.B + 20, plain.R + plain.G + plain.B);
        }
    }
    // A backdrop pixel between the right column and the edge.
    Ostra::Color const bog = at(shots[1], 314, 250);
    // The checks compare channels with each other instead of exact colours, so small differences
    // in rendering do not fail them.
    Ostra::Color const deep = at(shots[2], 314, 250);
    Ostra::Color const stage = at(shots[3], 314, 250);
    EXPECT_GT(bog.G, bog.B);
    EXPECT_GT(deep.B, deep.R + 30);
    EXPECT_GT(stage.B, stage.G);
    EXPECT_GT(stage.R, stage.G);
    // Mudlin stands in the middle below the grid: mud brown over the slate.
    Ostra::Color const mudlin = at(shots[0], 160, 350);
    EXPECT_GT(mudlin.R, mudlin.B + 20);
    // The Lost chest stands at its place.
    Ostra::Color const chest = at(shots[2], int(0.62f * 320), int(0.87f * 480));
    // The place is given in parts of the screen: 0.62 * 320 and 0.87 * 480 cut down to pixel (198,
    // 417).
    EXPECT_GT(chest.R, chest.B + 20);
    leavePhone();
}

}  // namespace
