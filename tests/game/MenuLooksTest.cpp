// The front-end menus as the shipped content lays them out on the 320 x 480
// view: the title screen's bottom row reads at one size in every language and
// its title in the bold face; the goblin stands on grass at each of the places
// the title screen puts him, whole inside the scene, on scenery that grows from
// the ground; the title scene's and the menu backdrop's tiles
// repeat rather than smear their last column; and a level pack's few levels
// spread down the level select instead of filling one row at its top.
#include "../Ostra/Graphics/GLTestFixture.h"
#include "ShippedLanguages.h"
#include "TestSupport.h"
#include "WidgetBoxes.h"
#include "game/progress/GameSettings.h"
#include "game/screens/Screen_MainMenu.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using LayoutTest::Box;
using LayoutTest::boxOf;
using Ostra::Vector2;

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
Vector2 const kScreen(320, 480);

// The smallest line a player reads without effort on the 320 x 480 view.
float const kMinLineHeight = 13.0f;
// The goblin's frames are 48 pixels tall and the title screen draws them at
// half size around his place: his feet are this far below it.
float const kGoblinFeet = 12.0f;
// A pack of a few levels shows them over at least this share of the view's
// height (one row of buttons is a tenth of it).
float const kLevelSpread = 0.45f;
// Letters of a bold face have stems at least this share as thick as those of
// the Latin languages' face (a regular face's are about two thirds).
float const kBoldStems = 0.85f;

std::string name(Ostra::Language language) { return Ostra::TextManager::languageToString(language); }

// An RGBA picture of the content tree, rows from the top.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba;

    unsigned char const* at(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Picture readPicture(std::string const& contentPath)
{
    Picture picture;
    int channels = 0;
    std::string const path = kContent + contentPath;
    std::unique_ptr<unsigned char, void (*)(void*)> pixels(
        stbi_load(path.c_str(), &picture.width, &picture.height, &channels, 4), stbi_image_free);
    if (pixels) {
        picture.rgba.assign(pixels.get(), pixels.get() + size_t(picture.width) * picture.height * 4);
    }
    return picture;
}

bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

class MenuLooksTest : public OstraTest::GLDrawingTest {
protected:
    void SetUp() override
    {
        OstraTest::GLDrawingTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        Ostra::Logger::mMinimalSeverityToLog = Ostra::Logger::SV_FATAL;
        Ostra::FileManager::getInstancePtr()->mDefaultHandler->addBasePath(kContent, 2);
        Ostra::ScreenCoord::sScreenSize = kScreen;
        Ostra::TextManager::resetForTests();
        useLanguage(Ostra::LANGUAGE_ENGLISH_NTSC);
    }
    void TearDown() override
    {
        Ostra::TextManager::resetForTests();
        Ostra::TextManager::mCurrentLanguage = Ostra::LANGUAGE_ENGLISH_NTSC;
        OstraTest::GLDrawingTest::TearDown();
    }

    void useLanguage(Ostra::Language language)
    {
        Ostra::TextManager::resetForTests();
        std::vector<Ostra::Language> only{language};
        Ostra::TextManager::loadScriptFromTSV("/Tarrow/Script/KS.txt", only);
        Ostra::TextManager::mCurrentLanguage = language;
        Ostra::FontManager::getInstancePtr()->removeAllFonts();
        Tarrow::GameSettings::loadGameFonts(language);
    }

    std::unique_ptr<Ostra::WidgetManager> load(char const* layout)
    {
        auto manager = std::make_unique<Ostra::WidgetManager>(nullptr, kScreen);
        Ostra::WidgetHelper::loadWidgetsXML(layout, manager.get(), Ostra::SharedPtr<Ostra::Callback>());
        return manager;
    }
};

TEST_F(MenuLooksTest, TitleScreenBottomRowReadsAtOneSizeInEveryLanguage)
{
    std::vector<Ostra::Language> const languages = OstraTest::shippedLanguages();
    ASSERT_GE(languages.size(), 13u);
    for (Ostra::Language language : languages) {
        useLanguage(language);
        auto manager = load("/Tarrow/Data/SN_MainMenu.xml");
        float smallest = 0;
        float largest = 0;
        std::string sizes;
        for (int id : {201, 202, 210, 211}) {
            auto* button = dynamic_cast<Ostra::Widget_PushButton*>(manager->getWidget(id));
            ASSERT_NE(button, nullptr) << id;
            Ostra::BitmapFont* font = button->getFont();
            ASSERT_NE(font, nullptr) << id;
            ASSERT_FALSE(button->getText().empty()) << name(language) << " widget " << id;
            float const scale = button->getTextScale();
            Vector2 const drawn = font->measureString(button->getText(), scale);
            Box const own = boxOf(button);
            Vector2 const c = button->getWorldPosition();
            Box const text{c - drawn * 0.5f, c + drawn * 0.5f};
            EXPECT_TRUE(own.contains(text)) << name(language) << " widget " << id << " \"" << button->getText()
                                            << "\": text " << text << " outside its button " << own;
            EXPECT_GE(font->mLineHeight * scale, kMinLineHeight)
                << name(language) << " widget " << id << " \"" << button->getText() << "\" at scale " << scale;
            smallest = smallest == 0 ? scale : std::min(smallest, scale);
            largest = std::max(largest, scale);
            sizes += " \"" + button->getText() + "\":" + std::to_string(scale);
        }
        EXPECT_LE(largest, smallest * 1.001f) << name(language) << ": the bottom row at different sizes:" << sizes;
    }
}

// Horizontal runs of ink (alpha at least half) in the glyphs of `text` of a
// font file, on average: how thick the letters' stems are drawn.
float meanStem(std::string const& fontFile, std::string const& text)
{
    std::string const font = OstraTest::readWholeFile(kContent + fontFile);
    std::smatch page;
    if (!std::regex_search(font, page, std::regex(R"re(<page id="0" file="([^"]+)")re"))) {
        return 0;
    }
    std::string const folder = fontFile.substr(0, fontFile.rfind('/') + 1);
    Picture const picture = readPicture(folder + page[1].str());
    if (picture.rgba.empty()) {
        return 0;
    }
    long runs = 0;
    long inked = 0;
    for (char letter : text) {
        std::smatch glyph;
        std::regex const pattern("<char id=\"" + std::to_string(int(letter)) +
                                 R"re(" x="(\d+)" y="(\d+)" width="(\d+)" height="(\d+)")re");
        if (!std::regex_search(font, glyph, pattern)) {
            return 0;
        }
        int const x0 = std::stoi(glyph[1]);
        int const y0 = std::stoi(glyph[2]);
        int const w = std::stoi(glyph[3]);
        int const h = std::stoi(glyph[4]);
        for (int y = y0; y < y0 + h && y < picture.height; ++y) {
            bool inside = false;
            for (int x = x0; x < x0 + w && x < picture.width; ++x) {
                bool const ink = picture.at(x, y)[3] >= 128;
                runs += ink && !inside;
                inked += ink;
                inside = ink;
            }
        }
    }
    return runs ? float(inked) / float(runs) : 0.0f;
}

TEST_F(MenuLooksTest, TitleIsDrawnInTheBoldFaceInEveryLanguage)
{
    std::string const title = Ostra::TextManager::getString("MENU_TITLE");
    ASSERT_FALSE(title.empty());
    float const latin = meanStem(Tarrow::GameSettings::fontFilesFor(Ostra::LANGUAGE_ENGLISH_NTSC).normal, title);
    ASSERT_GT(latin, 0.0f);
    for (Ostra::Language language : OstraTest::shippedLanguages()) {
        useLanguage(language);
        std::string const text = Ostra::TextManager::getString("MENU_TITLE");
        std::string const file = Tarrow::GameSettings::fontFilesFor(language).normal;
        float const stem = meanStem(file, text);
        EXPECT_GE(stem, latin * kBoldStems)
            << name(language) << ": \"" << text << "\" in " << file << " has stems " << stem << " pixels thick, "
            << "the Latin face's " << latin;
    }
}

// The colour `label`, showing `picture` (its own texture, tiled as the label
// asks), has under `point`; false outside the label's box.
bool labelColour(Ostra::Widget_Label& label, Picture const& picture, Vector2 const& point, unsigned char rgba[4])
{
    Box const box = boxOf(&label);
    if (picture.rgba.empty() || !box.holds(point)) {
        return false;
    }
    Vector2 const f((point.X - box.min.X) / (box.max.X - box.min.X), (point.Y - box.min.Y) / (box.max.Y - box.min.Y));
    Ostra::Rect const& uv = label.getUVRect();
    float u = uv.upperLeft.X + f.X * uv.size.X;
    float v = uv.upperLeft.Y + f.Y * uv.size.Y;
    u -= std::floor(u);
    v -= std::floor(v);
    unsigned char const* p = picture.at(std::min(picture.width - 1, int(u * picture.width)),
                                        std::min(picture.height - 1, int(v * picture.height)));
    std::copy(p, p + 4, rgba);
    return true;
}

// The textured label of the title scene's scenery (ids 11 to 19) drawn on top
// under `point`, and the colour its texture shows there. Labels that overlap
// there on one layer have no order the layout promises: that fails.
bool sceneryColour(Ostra::WidgetManager& manager, Vector2 const& point, int& id, unsigned char rgba[4])
{
    Ostra::Widget_Label* top = nullptr;
    bool tied = false;
    for (int candidate = 11; candidate <= 19; ++candidate) {
        auto* label = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(candidate));
        if (!label || !label->isVisible() || !label->getBGTexture().get() || !boxOf(label).holds(point)) {
            continue;
        }
        if (top && label->getLayer() == top->getLayer()) {
            tied = true;
        }
        if (!top || label->getLayer() > top->getLayer()) {
            top = label;
            tied = false;
            id = candidate;
        }
    }
    EXPECT_FALSE(tied) << "scenery labels overlap on layer " << (top ? top->getLayer() : 0) << " at (" << point.X
                       << ", " << point.Y << ")";
    return top && !tied && labelColour(*top, readPicture(top->getBGTexture()->getFileName()), point, rgba);
}

TEST_F(MenuLooksTest, GoblinStandsOnGrassAtEveryPlace)
{
    auto manager = load("/Tarrow/Data/SN_MainMenu.xml");
    for (int place = 0; place < 3; ++place) {
        Vector2 const spot = Tarrow::Screen_MainMenu::goblinPlace(place);
        // Just above his feet, and a little to either side of them.
        for (float dx : {-3.0f, 0.0f, 3.0f}) {
            Vector2 const ground(spot.X + dx, spot.Y + kGoblinFeet - 1.0f);
            int id = 0;
            unsigned char c[4] = {};
            ASSERT_TRUE(sceneryColour(*manager, ground, id, c))
                << "place " << place << ": no scenery under (" << ground.X << ", " << ground.Y << ")";
            bool const grass = c[3] > 200 && c[1] > c[0] + 10 && c[1] > c[2] + 10;
            EXPECT_TRUE(grass) << "place " << place << ": the goblin's feet at (" << ground.X << ", " << ground.Y
                               << ") on label " << id << " colour (" << int(c[0]) << ", " << int(c[1]) << ", "
                               << int(c[2]) << ", " << int(c[3]) << "), not grass";
        }
    }
}

// Each place shows the whole goblin inside the scene, over the slab or over
// scenery, never over the dark beyond the slab's edge; and what he stands on
// is joined to the ground through its own picture (the ground, the floor, or
// a piece that grows out of them), never a block hanging on the slab.
TEST_F(MenuLooksTest, GoblinPlacesLieInTheSceneOnGroundedScenery)
{
    auto manager = load("/Tarrow/Data/SN_MainMenu.xml");
    Ostra::Widget* slab = manager->getWidget(10);
    ASSERT_NE(slab, nullptr);
    Box const scene = boxOf(slab);
    std::map<int, Picture> pictures;
    auto opaque = [&](int id, Vector2 const& point) {
        auto* label = dynamic_cast<Ostra::Widget_Label*>(manager->getWidget(id));
        if (!label || !label->isVisible() || !label->getBGTexture().get()) {
            return false;
        }
        if (!pictures.count(id)) {
            pictures[id] = readPicture(label->getBGTexture()->getFileName());
        }
        unsigned char c[4] = {};
        return labelColour(*label, pictures[id], point, c) && c[3] > 128;
    };
    auto onScenery = [&](Vector2 const& point) {
        for (int id = 11; id <= 19; ++id) {
            if (opaque(id, point)) {
                return true;
            }
        }
        return false;
    };
    // The two pieces that run the scene's width; everything else must reach one of them.
    int const grounds[] = {11, 13};

    struct Case {
        int place;
        char const* where;
    };
    Case const cases[] = {{0, "the floor at the left"}, {1, "the ground beside the hero"}, {2, "the tree"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.where);
        Vector2 const spot = Tarrow::Screen_MainMenu::goblinPlace(c.place);
        for (float dy = -kGoblinFeet; dy <= kGoblinFeet; dy += 4.0f) {
            for (float dx = -kGoblinFeet; dx <= kGoblinFeet; dx += 4.0f) {
                Vector2 const p(spot.X + dx, spot.Y + dy);
                EXPECT_TRUE(p.X >= 0 && p.Y >= 0 && p.X < kScreen.X && p.Y < kScreen.Y && (scene.holds(p) || onScenery(p)))
                    << "place " << c.place << ": the goblin's (" << p.X << ", " << p.Y << ") lies outside the scene "
                    << scene;
            }
        }

        // The piece under his feet, and its opaque pixels reachable from there.
        Vector2 const feet(spot.X, spot.Y + kGoblinFeet - 1.0f);
        int holder = 0;
        for (int id = 11; id <= 19; ++id) {
            auto* label = manager->getWidget(id);
            if (opaque(id, feet) && (!holder || label->getLayer() > manager->getWidget(holder)->getLayer())) {
                holder = id;
            }
        }
        ASSERT_NE(holder, 0) << "place " << c.place << ": nothing under his feet";
        Box const box = boxOf(manager->getWidget(holder));
        int const w = int(box.max.X - box.min.X) + 1;
        int const h = int(box.max.Y - box.min.Y) + 1;
        std::vector<char> seen(size_t(w) * h, 0);
        std::vector<std::pair<int, int>> todo{{int(feet.X - box.min.X), int(feet.Y - box.min.Y)}};
        bool grounded = std::count(std::begin(grounds), std::end(grounds), holder) > 0;
        while (!todo.empty() && !grounded) {
            auto const [x, y] = todo.back();
            todo.pop_back();
            if (x < 0 || y < 0 || x >= w || y >= h || seen[size_t(y) * w + x]) {
                continue;
            }
            seen[size_t(y) * w + x] = 1;
            Vector2 const p(box.min.X + x + 0.5f, box.min.Y + y + 0.5f);
            if (!opaque(holder, p)) {
                continue;
            }
            for (int ground : grounds) {
                grounded = grounded || opaque(ground, p);
            }
            todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
        }
        EXPECT_TRUE(grounded) << "place " << c.place << ": label " << holder << " " << box
                              << " under his feet reaches neither the ground nor the floor";
    }
}

// A label that shows its texture more than once across an axis needs that
// texture to repeat there; otherwise every copy after the first is its last
// row or column of pixels stretched. A repeated picture's sides are powers of
// two.
TEST_F(MenuLooksTest, MenuSceneryTilesRepeat)
{
    Ostra::TextureManager::getManager()->loadTextureSettings("/Tarrow/Data/uiTextureSettings.xml");
    int tiled = 0;
    for (char const* layout : {"/Tarrow/Data/SN_MainMenu.xml", "/Tarrow/Data/SN_MenuBackground.xml"}) {
        auto manager = load(layout);
        for (int id = 0; id <= manager->mHighestWidgetId; ++id) {
            auto* label = dynamic_cast<Ostra::Widget_Label*>(manager->getWidget(id));
            if (!label || !label->getBGTexture().get()) {
                continue;
            }
            Vector2 const tiles = label->getTile();
            if (tiles.X <= 1.0f && tiles.Y <= 1.0f) {
                continue;
            }
            ++tiled;
            std::string const file = label->getBGTexture()->getFileName();
            std::string const what = std::string(layout) + " label " + std::to_string(id) + " " + file;
            Ostra::TextureSettings settings;
            ASSERT_TRUE(Ostra::TextureManager::getManager()->getTextureSettings(file, settings)) << what;
            if (tiles.X > 1.0f) {
                EXPECT_EQ(settings.wrapU, GLenum(GL_REPEAT)) << what << " across";
            }
            if (tiles.Y > 1.0f) {
                EXPECT_EQ(settings.wrapV, GLenum(GL_REPEAT)) << what << " up and down";
            }
            Picture const picture = readPicture(file);
            EXPECT_TRUE(isPowerOfTwo(picture.width) && isPowerOfTwo(picture.height))
                << what << " is " << picture.width << " x " << picture.height;
        }
    }
    EXPECT_GE(tiled, 5);
}

// The number of levels of every pack of the seed script.
std::map<std::string, int> packSizes()
{
    std::string const seed = OstraTest::readWholeFile(kContent + "/Tarrow/Data/tarrow-Lite.sql");
    std::regex const row(R"re('/Tarrow/Levels/[^']+', '([A-Z_0-9]+)')re");
    std::map<std::string, int> sizes;
    for (std::sregex_iterator it(seed.begin(), seed.end(), row), end; it != end; ++it) {
        ++sizes[(*it)[1]];
    }
    return sizes;
}

TEST_F(MenuLooksTest, LevelSelectSpreadsAPackDownTheView)
{
    auto manager = load("/Tarrow/Data/SN_LevelSelect.xml");
    std::vector<Box> buttons;
    for (int id = 300; id < 320; ++id) {
        Ostra::Widget* button = manager->getWidget(id);
        ASSERT_NE(button, nullptr) << id;
        buttons.push_back(boxOf(button));
    }
    // Every one of the twenty places lies in the view, apart from the others
    // and from the title, the stars, back and the two share buttons.
    Box const view{Vector2(0, 0), kScreen};
    for (size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_TRUE(view.contains(buttons[i], 0.0f)) << "level button " << 300 + i << " " << buttons[i];
        for (size_t j = i + 1; j < buttons.size(); ++j) {
            EXPECT_FALSE(buttons[i].overlaps(buttons[j]))
                << "level buttons " << 300 + i << " " << buttons[i] << " and " << 300 + j << " " << buttons[j];
        }
        for (int other : {100, 110, 200, 210, 211}) {
            Ostra::Widget* widget = manager->getWidget(other);
            ASSERT_NE(widget, nullptr) << other;
            EXPECT_FALSE(buttons[i].overlaps(boxOf(widget)))
                << "level button " << 300 + i << " " << buttons[i] << " under widget " << other << " "
                << boxOf(widget);
        }
    }
    std::map<std::string, int> const packs = packSizes();
    ASSERT_FALSE(packs.empty());
    for (auto const& pack : packs) {
        if (pack.second < 3) {
            continue;  // one or two buttons cannot spread far
        }
        ASSERT_LE(pack.second, 20) << pack.first;
        float top = kScreen.Y;
        float bottom = 0;
        for (int i = 0; i < pack.second; ++i) {
            top = std::min(top, buttons[i].min.Y);
            bottom = std::max(bottom, buttons[i].max.Y);
        }
        EXPECT_GE(bottom - top, kScreen.Y * kLevelSpread)
            << pack.first << "'s " << pack.second << " levels lie between " << top << " and " << bottom;
    }
}

}  // namespace
