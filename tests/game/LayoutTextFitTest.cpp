// Every title, caption and button text of the results popups, the pause menus,
// the settings page, the credits and the play screen's first-level hint, in
// every language the text table offers, measured with that language's own
// font as the game loads it: the text stays inside its own box, inside the
// frame it is drawn on, clear of the pictures drawn over it, large enough to
// read, and texts of one kind share one size.
// And the results popups' buttons stay clear of every line the hero's voice
// subtitles, which the overlay shows at the bottom of the view.
#include "../Ostra/Graphics/GLTestFixture.h"
#include "ShippedLanguages.h"
#include "TestSupport.h"
#include "WidgetBoxes.h"
#include "game/progress/GameSettings.h"
#include "game/screens/Notifications.h"
#include "game/screens/ScreenSettings.h"
#include "game/screens/Screen_Credits.h"
#include "game/screens/Screen_LevelResults.h"
#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Text/BitmapFont.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Message.h"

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

using LayoutTest::Box;
using LayoutTest::boxOf;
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

// The text ids of the shipped levels' names (the seed script's LevelInfo rows).
std::vector<std::string> levelNames()
{
    std::string const seed = OstraTest::readWholeFile(kContent + "/Tarrow/Data/tarrow-Lite.sql");
    std::regex const row(R"(\(\d+, '([^']+)', '/Tarrow/Levels/)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(seed.begin(), seed.end(), row), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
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

// The credits as the screen shows them: the version in its line, and the
// thanks, the two questions and the help button at one scale.
bool fillCredits(Ostra::WidgetManager& manager, size_t variant)
{
    if (variant >= 1) {
        return false;
    }
    if (auto* version = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(Tarrow::Screen_Credits::kVersionLabel))) {
        setLabel(manager, Tarrow::Screen_Credits::kVersionLabel,
                 Tarrow::Screen_Credits::formatVersion(version->getText(), "10.10.10"));
    }
    Tarrow::ScreenSettings::setTextToSmallestScale(&manager, Tarrow::Screen_Credits::kFirstSharedScale,
                                                   Tarrow::Screen_Credits::kLastSharedScale, -1);
    return true;
}

// The play screen's first-level hint as the screen shows it: visible, its
// text wrapped to the panel it lies on at the size the screen asks for.
bool fillGameHint(Ostra::WidgetManager& manager, size_t variant)
{
    auto* hint = dynamic_cast<Ostra::Widget_Label*>(manager.getWidget(290));
    if (variant >= 1 || !hint) {
        return false;
    }
    hint->setVisible(true);
    Tarrow::ScreenSettings::wrapTextInLabel(hint, 1.5f);
    hint->_setTextTopLeft();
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
    // Roles, names, the thanks and questions, the two wide buttons, the three small ones.
    static std::vector<std::vector<int>> const creditsKinds{
        {10, 12}, {11, 13}, {400, 401, 403}, {402, 30}, {300, 301, 50}};
    static std::vector<Layout> const all{
        {"/Tarrow/Data/SN_Popup.xml", 100, resultButtons, resultHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_Popup_Bonus.xml", 100, resultButtons, bonusHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_Popup_Secret.xml", 100, resultButtons, resultHidden, resultKinds, fillResults},
        {"/Tarrow/Data/SN_MenuOverlay.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_MenuOverlay_Bonus.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_MenuOverlay_Secret.xml", 3, {}, {}, pauseKinds, fillPause},
        {"/Tarrow/Data/SN_Settings.xml", 0, {}, {}, settingsKinds, fillSettings},
        {"/Tarrow/Data/SN_Game.xml", 290, {}, {}, {}, fillGameHint},
        {"/Tarrow/Data/SN_Credits.xml", 0, {}, {}, creditsKinds, fillCredits},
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
    std::vector<Ostra::Language> const languages = OstraTest::shippedLanguages();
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

// Answers the overlay's banner question as the shell does where no banner
// shows: height 0, during the send.
class NoBannerShell : public Ostra::MessageReceiver {
public:
    NoBannerShell() : Ostra::MessageReceiver(kGameMessages) {}
    bool messageRx(Ostra::Message const& message) override
    {
        if (message.mID != Tarrow::NotificationSingleton::kBannerHeightQuestion) {
            return false;
        }
        Ostra::Message answer(kGameMessages, Tarrow::NotificationSingleton::kBannerHeightAnswer);
        answer.mProperties.setValueForKey("height", Ostra::Property(0));
        Ostra::BroadcastManager::getInstancePtr()->messageTx(answer);
        return true;
    }
    static constexpr int kGameMessages = 16;
};

// The overlay lays a subtitle along the bottom of the view when it shows, and
// above the banner band once the shell has answered its question; a results
// button under either would be hidden while the hero speaks.
TEST_F(LayoutTextFitTest, ResultButtonsStayClearOfEverySubtitleLine)
{
    NoBannerShell shell;
    bool const subtitlesWere = Tarrow::GameSettings::subtitlesOn;
    Tarrow::GameSettings::subtitlesOn = true;
    std::vector<int> buttons{300, 301, 302, 303, 304, 310};
    for (Ostra::Language language : OstraTest::shippedLanguages()) {
        useLanguage(language);
        std::vector<Ostra::Language> only{language};
        Ostra::TextManager::loadSubtitlesFromTSV("/Tarrow/Script/VO.txt", only);
        auto const& lines = Ostra::TextManager::mSubtitles[language];
        ASSERT_FALSE(lines.empty()) << Ostra::TextManager::languageToString(language);
        Tarrow::NotificationSingleton::resetForTests();
        Tarrow::NotificationSingleton* overlay = Tarrow::NotificationSingleton::getInstancePtr();
        auto* band = dynamic_cast<Ostra::Widget_Label*>(overlay->mSubtitleWidgets->getWidget(0));
        ASSERT_NE(band, nullptr);
        auto show = [&](std::string const& text) {
            overlay->mSubtitleText = text;  // as the sound's subtitle callback sets it
            overlay->showSubtitle(text, 3.0f, Ostra::Color::White);
            std::string const wrapped = band->getText();
            return std::count(wrapped.begin(), wrapped.end(), '\n') + 1;
        };
        // Every line of the table, and the longest run of them that the overlay
        // still breaks into two lines (a longer line may come with new voices).
        std::vector<std::string> texts;
        std::string twoLines;
        for (auto const& line : lines) {
            texts.push_back(line.second.text);
            std::string const longer = twoLines.empty() ? line.second.text : twoLines + " " + line.second.text;
            if (show(longer) <= 2) {
                twoLines = longer;
            }
        }
        ASSERT_EQ(show(twoLines), 2) << Ostra::TextManager::languageToString(language) << " \"" << twoLines << "\"";
        texts.push_back(twoLines);
        float top = kScreen.Y;
        std::string highest;
        for (std::string const& text : texts) {
            show(text);
            for (int frame = 0; frame < 2; ++frame) {
                Box const box = boxOf(band);
                if (box.min.Y < top) {
                    top = box.min.Y;
                    highest = text;
                }
                float dt = 1.0f / 60.0f;
                overlay->update(&dt);
            }
        }
        for (char const* path :
             {"/Tarrow/Data/SN_Popup.xml", "/Tarrow/Data/SN_Popup_Bonus.xml", "/Tarrow/Data/SN_Popup_Secret.xml"}) {
            Ostra::WidgetManager manager(nullptr, kScreen);
            Ostra::WidgetHelper::loadWidgetsXML(path, &manager, Ostra::SharedPtr<Ostra::Callback>());
            for (int id : buttons) {
                Ostra::Widget* widget = manager.getWidget(id);
                ASSERT_NE(widget, nullptr) << path << " widget " << id;
                EXPECT_LE(boxOf(widget).max.Y, top)
                    << Ostra::TextManager::languageToString(language) << " " << path << " widget " << id << " "
                    << boxOf(widget) << " under the subtitle \"" << highest << "\"";
            }
        }
    }
    Tarrow::NotificationSingleton::resetForTests();
    Tarrow::GameSettings::subtitlesOn = subtitlesWere;
}

}  // namespace
