// Every title, caption and button text of the results popups, the pause menus
// and the settings page, in every language the text table offers, measured
// with that language's own font as the game loads it: the text stays inside
// its own box, inside the frame it is drawn on, clear of the pictures drawn
// over it, large enough to read, and texts of one kind share one size.
#include "../Ostra/Graphics/GLTestFixture.h"
#include "TestSupport.h"
#include "game/progress/GameSettings.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/Screen_LevelResults.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Ostra::Vector2;

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";
Vector2 const kScreen(320, 480);

// The smallest line a player reads without effort on the 320 x 480 view, in
// view units, and the share of a frame's width and height its border takes.
float const kMinLineHeight = 13.0f;
float const kFrameBorderX = 0.05f;
float const kFrameBorderY = 0.03f;
// Texts of one kind read as one size while the largest is at most this much
// larger than the smallest (a long caption may give a little).
float const kSameSize = 1.2f;

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The languages of the text table's header, as the engine names them.
std::vector<Ostra::Language> offeredLanguages()
{
    std::string const table = readFile(kContent + "/Tarrow/Script/KS.txt");
    std::istringstream header(table.substr(0, table.find('\n')));
    std::vector<Ostra::Language> languages;
    for (std::string column; std::getline(header, column, '\t');) {
        column.erase(std::remove(column.begin(), column.end(), '\r'), column.end());
        Ostra::Language language;
        if (Ostra::TextManager::stringToLanguage(column, language)) {
            languages.push_back(language);
        }
    }
    return languages;
}

// The text ids of the shipped levels' names (the seed script's LevelInfo rows).
std::vector<std::string> levelNames()
{
    std::string const seed = readFile(kContent + "/Tarrow/Data/tarrow-Lite.sql");
    std::regex const row(R"(\(\d+, '([^']+)', '/Tarrow/Levels/)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(seed.begin(), seed.end(), row), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

struct Box {
    Vector2 min;
    Vector2 max;

    bool contains(Box const& o, float slack = 0.5f) const
    {
        return o.min.X >= min.X - slack && o.min.Y >= min.Y - slack && o.max.X <= max.X + slack &&
               o.max.Y <= max.Y + slack;
    }
    bool overlaps(Box const& o) const
    {
        return o.min.X < max.X && min.X < o.max.X && o.min.Y < max.Y && min.Y < o.max.Y;
    }
};

std::ostream& operator<<(std::ostream& out, Box const& b)
{
    return out << "(" << b.min.X << ", " << b.min.Y << ")..(" << b.max.X << ", " << b.max.Y << ")";
}

Box boxOf(Ostra::Widget* widget)
{
    Vector2 const c = widget->getWorldPosition();
    Vector2 const half = widget->getSize() * 0.5f;
    return {c - half, c + half};
}

// Where a label or push button draws its text, as their draw operations place it.
struct DrawnText {
    std::string text;
    float scale = 0;
    float lineHeight = 0;
    Box box;
};

bool drawnText(Ostra::Widget* widget, DrawnText& out)
{
    Ostra::BitmapFont* font = widget->getFont();
    if (!font || !widget->isVisible()) {
        return false;
    }
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(widget)) {
        if (button->getText().empty()) {
            return false;
        }
        Vector2 const m = font->measureString(button->getText(), 1.0f);
        out.text = button->getText();
        out.scale = button->getTextScale();
        Vector2 const topLeft = widget->getWorldPosition() + button->getTextOffset() - m * out.scale * 0.5f;
        out.box = {topLeft, topLeft + m * out.scale};
    } else if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
        if (label->getText().empty()) {
            return false;
        }
        Vector2 const scale = label->getLocalScale();
        out.text = label->getText();
        out.scale = std::min(scale.X, scale.Y) * label->getTextScale();
        Vector2 const size = font->measureString(label->getText(), out.scale);
        Vector2 const anchor = widget->getWorldPosition() - label->getTextOffset() + widget->getDrawOffset();
        float left = anchor.X;  // left-aligned text starts at its anchor
        if (label->getHAlign() == 1) {
            left = anchor.X - size.X * 0.5f;
        } else if (label->getHAlign() == 2) {
            left = anchor.X - size.X;
        }
        out.box = {Vector2(left, anchor.Y), Vector2(left + size.X, anchor.Y + size.Y)};
    } else {
        return false;
    }
    out.lineHeight = font->mLineHeight * out.scale;
    return true;
}

// A picture drawn by a label with no text of its own.
bool isPicture(Ostra::Widget* widget)
{
    auto* label = dynamic_cast<Ostra::Widget_Label*>(widget);
    return label && widget->isVisible() && label->getBGTexture().get() && label->getText().empty();
}

struct Layout {
    char const* path;
    int frameId;  // the framed panel the texts lie on; 0: the whole view
    // Widgets outside the frame (the results' buttons below the panel).
    std::vector<int> outsideFrame;
    // Widgets the screen hides once the layout is in.
    std::vector<int> hidden;
    // Texts of one kind, which share one size.
    std::vector<std::vector<int>> kinds;
    // Writes one variant of the screen's own texts (`variant` counts from 0);
    // false when there are no more.
    std::function<bool(Ostra::WidgetManager&, size_t variant)> fill;
};

void setLabel(Ostra::WidgetManager& manager, int id, std::string const& text)
{
    if (auto* label = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(id))) {
        label->setText(text);
        label->_setTextTopLeft();
    }
}

std::string text(char const* id) { return Ostra::TextManager::getString(id); }

bool isEastAsian(Ostra::Language language)
{
    return language == Ostra::LANGUAGE_JAPANESE || language == Ostra::LANGUAGE_KOREAN ||
           language == Ostra::LANGUAGE_CHINESE_SIMPLIFIED || language == Ostra::LANGUAGE_CHINESE_TRADITIONAL;
}

// The results popup as it stands once its layout has loaded: the four titles
// by stars, the result texts one after another, the largest counts.
bool fillResults(Ostra::WidgetManager& manager, size_t variant)
{
    char const* const titles[] = {"ZERO_STAR_WIN", "ONE_STAR_WIN", "TWO_STAR_WIN", "THREE_STAR_WIN"};
    std::string const tallies[] = {text("BONUS_TIME") + " 10:00", text("HI_SCORE"), text("FIRST_COLLECTIBLE")};
    if (variant >= 4) {
        return false;
    }
    if (isEastAsian(Ostra::TextManager::mCurrentLanguage)) {
        for (int id : {140, 141, 142, 143, 150, 151, 152, 153}) {
            if (Ostra::Widget* widget = manager.getWidget(id)) {
                Vector2 const base = widget->getBaseSize();
                widget->setBaseSize(Vector2(base.X, base.Y * 0.675f));
                if (auto* label = dynamic_cast<Ostra::Widget_Label*>(widget)) {
                    label->setText(label->getText());
                    label->_setTextTopLeft();
                }
            }
        }
    }
    setLabel(manager, 110, text(titles[variant]));
    if (auto* heading = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(101))) {
        Tarrow::Screen_Popup::showPanelText(heading, heading->getText());
    }
    if (auto* tally = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(170))) {
        Tarrow::Screen_Popup::showPanelText(tally, tallies[variant % 3]);
    }
    for (int id : {150, 151, 152, 153}) {
        setLabel(manager, id, "99999");
    }
    return true;
}

// The pause menu: "<pack>-<level>: <name>" for every shipped level, and
// switches on and off.
bool fillPause(Ostra::WidgetManager& manager, size_t variant)
{
    static std::vector<std::string> const names = levelNames();
    if (variant >= names.size()) {
        return false;
    }
    std::string const prefix = Tarrow::GameSettings::levelShorthand(8, 8, 1000, false, false);
    std::string const separator = Ostra::TextManager::mCurrentLanguage == Ostra::LANGUAGE_FRENCH_PAL ? " : " : ": ";
    setLabel(manager, 100, prefix + separator + text(names[variant].c_str()));
    for (int id : {310, 311, 312, 313}) {
        setLabel(manager, id, text(variant % 2 ? "ON" : "OFF"));
    }
    Tarrow::ScreenSettings::setTextToSmallestScale(&manager, 0, manager.mHighestWidgetId, Ostra::WT_PUSH_BUTTON);
    return true;
}

bool fillSettings(Ostra::WidgetManager& manager, size_t variant)
{
    if (variant >= 2) {
        return false;
    }
    if (auto* button = dynamic_cast<Ostra::Widget_PushButton*>(manager.getWidget(120))) {
        button->setText(text("LANGUAGE_BUTTON"));
    }
    Tarrow::ScreenSettings::setTextToSmallestScale(&manager, 0, manager.mHighestWidgetId, Ostra::WT_PUSH_BUTTON);
    for (int id : {310, 311, 312, 313}) {
        setLabel(manager, id, text(variant ? "ON" : "OFF"));
    }
    return true;
}

std::vector<Layout> const& layouts()
{
    static std::vector<int> const resultButtons{300, 301, 302, 303, 304};
    // The like button and its count, and on a bonus level the find's picture.
    static std::vector<int> const resultHidden{180, 181};
    static std::vector<int> const bonusHidden{180, 181, 310};
    static std::vector<std::vector<int>> const resultKinds{
        {140, 141, 142, 143}, {150, 151, 152, 153}, {300, 301, 302, 303, 304}};
    static std::vector<std::vector<int>> const pauseKinds{{10, 11, 12, 13}, {500, 501, 502, 503}, {310, 311, 312, 313}};
    static std::vector<std::vector<int>> const settingsKinds{
        {10, 11, 12, 13}, {120, 121, 122, 100}, {310, 311, 312, 313}};
    static std::vector<Layout> const all{
        {"/Tarrow/Data/SN_Popup.xml", 100, resultButtons, resultHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_Popup_Bonus.xml", 100, resultButtons, bonusHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_Popup_Secret.xml", 100, resultButtons, resultHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_MenuOverlay.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_MenuOverlay_Bonus.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_MenuOverlay_Secret.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_Settings.xml", 0, {}, {}, settingsKinds, fillSettings},
    };
    return all;
}

class LayoutTextFitTest : public OstraTest::GLDrawingTest {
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

    // Every check of one layout in its current state.
    void checkTexts(Layout const& layout, Ostra::WidgetManager& manager, std::string const& where)
    {
        std::vector<Ostra::Widget*> widgets;
        for (int id = 0; id <= manager.mHighestWidgetId; ++id) {
            if (Ostra::Widget* widget = manager.getWidget(id)) {
                widgets.push_back(widget);
            }
        }
        Box frame{Vector2(0, 0), kScreen};
        if (Ostra::Widget* framed = layout.frameId ? manager.getWidget(layout.frameId) : nullptr) {
            Box const outer = boxOf(framed);
            Vector2 const inset((outer.max.X - outer.min.X) * kFrameBorderX, (outer.max.Y - outer.min.Y) * kFrameBorderY);
            frame = {outer.min + inset, outer.max - inset};
        }
        for (Ostra::Widget* widget : widgets) {
            DrawnText drawn;
            if (!drawnText(widget, drawn)) {
                continue;
            }
            int const id = widget->getWidgetNameAsInt();
            std::string const what = where + " widget " + std::to_string(id) + " \"" + drawn.text + "\"";
            Box const own = boxOf(widget);
            EXPECT_TRUE(own.contains(drawn.box)) << what << ": text " << drawn.box << " outside its box " << own;
            bool const outside = std::count(layout.outsideFrame.begin(), layout.outsideFrame.end(), id) > 0;
            Box const bounds = outside ? Box{Vector2(0, 0), kScreen} : frame;
            EXPECT_TRUE(bounds.contains(drawn.box, 0.0f))
                << what << ": text " << drawn.box << " outside the frame's inside " << bounds;
            EXPECT_GE(drawn.lineHeight, kMinLineHeight) << what << ": drawn at scale " << drawn.scale;
            for (Ostra::Widget* other : widgets) {
                if (other == widget || !isPicture(other) || other->getLayer() < widget->getLayer()) {
                    continue;
                }
                Box const picture = boxOf(other);
                EXPECT_FALSE(picture.overlaps(drawn.box) && !picture.contains(drawn.box))
                    << what << ": text " << drawn.box << " under picture " << other->getWidgetNameAsInt() << " "
                    << picture;
            }
        }
        for (std::vector<int> const& kind : layout.kinds) {
            float smallest = 0;
            float largest = 0;
            std::string sizes;
            for (int id : kind) {
                Ostra::Widget* widget = manager.getWidget(id);
                DrawnText drawn;
                if (!widget || !drawnText(widget, drawn)) {
                    continue;
                }
                smallest = smallest == 0 ? drawn.scale : std::min(smallest, drawn.scale);
                largest = std::max(largest, drawn.scale);
                sizes += " " + std::to_string(id) + ":" + std::to_string(drawn.scale);
            }
            EXPECT_LE(largest, smallest * kSameSize) << where << ": one kind of text at different sizes:" << sizes;
        }
    }
};

TEST_F(LayoutTextFitTest, EveryTextFitsItsFrameInEveryOfferedLanguage)
{
    std::vector<Ostra::Language> const languages = offeredLanguages();
    ASSERT_GE(languages.size(), 13u);
    for (Ostra::Language language : languages) {
        useLanguage(language);
        ASSERT_NE(Ostra::FontManager::getInstancePtr()->getFont("normal"), nullptr) << language;
        for (Layout const& layout : layouts()) {
            for (size_t variant = 0;; ++variant) {
                Ostra::WidgetManager manager(nullptr, kScreen);
                Ostra::WidgetHelper::loadWidgetsXML(layout.path, &manager, Ostra::SharedPtr<Ostra::Callback>());
                ASSERT_NE(manager.getWidget(layout.frameId ? layout.frameId : 10), nullptr) << layout.path;
                for (int id : layout.hidden) {
                    if (Ostra::Widget* widget = manager.getWidget(id)) {
                        widget->setVisible(false);
                    }
                }
                if (!layout.fill(manager, variant)) {
                    break;
                }
                std::string const where = Ostra::TextManager::languageToString(language) + " " + layout.path +
                                          " case " + std::to_string(variant);
                checkTexts(layout, manager, where);
                if (HasFailure()) {
                    return;  // one language and layout at a time is enough to read
                }
            }
        }
    }
}

}  // namespace
