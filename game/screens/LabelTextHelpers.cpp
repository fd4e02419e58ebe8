// The text helpers of Tarrow::ScreenSettings.
#include "game/screens/LabelTextHelpers.h"

#include "game/world/TC.h"
#include "game/screens/ScreenSettings.h"
#include "Ostra/Graphics/GUI/WidgetManager.h"
#include "Ostra/Graphics/GUI/Widget_Label.h"
#include "Ostra/Graphics/GUI/Widget_PushButton.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/ScreenCoord.h"
#include "Ostra/Text/FontManager.h"
#include "Ostra/Text/TextManager.h"
#include "Ostra/Utilities/Logger.h"
#include "Ostra/Utilities/StringHelper.h"

#include <algorithm>

namespace Tarrow {

namespace LabelText {

// Grows text linearly with screen width, from 1 at 320 or less up to a ceiling of 2. A width of
// 544 gives 1 + 224 * 0.002232143, about 1.5, and the ceiling is reached at about 768. The negated
// test also sends a NaN width to 1.
float deviceTextFactor(float screenWidth)
{
    if (!(screenWidth > 320.0f)) {
        return 1.0f;
    }
    return 1.0f + std::min(1.0f, (screenWidth - 320.0f) * 0.002232143f);
}

float deviceTextFactor() { return deviceTextFactor(Ostra::ScreenCoord::sScreenSize.X); }

}  // namespace LabelText

namespace {

Ostra::SharedPtr<Ostra::Texture> uiTexture(std::string const& name)
{
    // The callback is empty, so the copy helpers assign the returned texture without being told
    // when its read ends.
    return Ostra::TextureManager::getManager()->getTexture(LabelText::kTextureFolder + name,
                                                           Ostra::SharedPtr<Ostra::Callback>(),
                                                           Ostra::FileManager::PP_USE_TAGS, false);
}

std::string shownText(std::string const& text, bool localize)
{
    // With localize set, the text is a key for the text manager; otherwise it is shown as given.
    return localize ? Ostra::TextManager::getString(text) : text;
}

// Copies carry the template's tree links; a template with children would
// share them with its copies, and whoever deletes a copy's subtree would
// delete the template's children.
bool usableTemplate(Ostra::Widget const* tmpl)
{
    if (!tmpl) {
        return false;
    }
    if (tmpl->getFirstChild()) {
        Ostra::Logger::printf("ZKT", Ostra::Logger::SV_ERROR, "[ScreenSettings] template widget %s has children\n",
                              tmpl->getName());
        return false;
    }
    return true;
}

}  // namespace

// Replaces the label's text with its wrapped form, so a second call starts from the wrapped text
// and not from the original string. With a missing label or font, or a line height that is not
// positive, the label stays untouched.
void ScreenSettings::wrapTextInLabel(Ostra::Widget_Label* label, float textSize)
{
    Ostra::BitmapFont* font = Ostra::FontManager::getInstancePtr()->getFont(LabelText::kWrapFont);
    if (!label || !font || !(font->mLineHeight > 0.0f)) {
        return;
    }
    Ostra::Vector2 const size = label->getSize();
    Ostra::Vector2 const box(size.X - label->getPaddingLeft() - label->getPaddingRight(),
                             size.Y - label->getPaddingTop() - label->getPaddingBottom());
    // Dividing by the font's own line height makes the result independent of the size the font was
    // drawn at. If textSize times the desired height is 20 and the font's line height is 40, the
    // scale is 0.5 on a 320 wide screen and about 1 on a 768 wide one.
    float const startScale =
        textSize * TC::DESIRED_TEXT_LINE_HEIGHT / font->mLineHeight * LabelText::deviceTextFactor();
    // Kept apart from startScale because the wrap call receives both, and the label takes this one
    // afterwards.
    float scale = startScale;
    std::string const wrapped = font->wrapStringInSize(scale, label->getText(), startScale, box);
    label->setText(wrapped);
    label->setTextScale(scale);
}

// Works in two passes over the inclusive id range: the first finds the smallest scale, the second
// applies it. Ids without a widget are skipped. A which of -1 takes labels and buttons together; a
// value matching neither type changes nothing.
void ScreenSettings::setTextToSmallestScale(Ostra::WidgetManager* manager, int firstId, int lastId, int which)
{
    if (!manager || lastId < firstId) {
        return;
    }
    bool const labels = which == -1 || which == Ostra::WT_LABEL;
    bool const buttons = which == -1 || which == Ostra::WT_PUSH_BUTTON;
    bool found = false;
    float smallest = 0.0f;
    auto offer = [&](float scale) {
        // The first scale offered is taken as it is, so no artificial starting maximum is needed.
        smallest = found ? std::min(smallest, scale) : scale;
        found = true;
    };
    for (int id = firstId; id <= lastId; ++id) {
        Ostra::Widget* widget = manager->getWidget(id);
        if (!widget) {
            continue;
        }
        if (labels && widget->getWidgetType() == Ostra::WT_LABEL) {
            auto* label = static_cast<Ostra::Widget_Label*>(widget);
            // Widgets without text have no say in the minimum but still receive it. With scales
            // 0.8 and 0.6 on filled labels and 0.5 on an empty one, all three end at 0.6.
            if (!label->getText().empty()) {
                offer(label->getTextScale());
            }
        } else if (buttons && widget->getWidgetType() == Ostra::WT_PUSH_BUTTON) {
            auto* button = static_cast<Ostra::Widget_PushButton*>(widget);
            if (!button->getText().empty()) {
                offer(button->getTextScale());
            }
        }
    }
    // Without this exit a range with no text at all would be set to the initial scale of 0.
    if (!found) {
        return;
    }
    for (int id = firstId; id <= lastId; ++id) {
        Ostra::Widget* widget = manager->getWidget(id);
        if (widget && labels && widget->getWidgetType() == Ostra::WT_LABEL) {
            static_cast<Ostra::Widget_Label*>(widget)->setTextScale(smallest);
        } else if (widget && buttons && widget->getWidgetType() == Ostra::WT_PUSH_BUTTON) {
            static_cast<Ostra::Widget_PushButton*>(widget)->setTextScale(smallest);
        }
    }
}

// Returns a new label that is not added to any manager here, so the caller has to take charge of
// it. The result is null when a required text or texture is empty or the template is unusable, so
// callers must test it.
Ostra::Widget_Label* ScreenSettings::copyAndFormatLabel(Ostra::Widget_Label* tmpl, int newId, int index,
                                                        Ostra::Vector2 const& offset, std::string const& text,
                                                        std::string const& bgTexture, bool textRequired,
                                                        bool textureRequired, bool localize)
{
    if ((textRequired && text.empty()) || (textureRequired && bgTexture.empty()) || !usableTemplate(tmpl)) {
        return nullptr;
    }
    auto* copy = new Ostra::Widget_Label(*tmpl);
    copy->setName(Ostra::StringHelper::intToStr(newId));
    // The offset is multiplied by the index, which lays copies out in a row: with (0, 40), index 3
    // moves the copy by (0, 120) and index 0 leaves it on the template.
    copy->applyPositionOffset(offset * static_cast<float>(index));
    if (!bgTexture.empty()) {
        copy->setBGTexture(uiTexture(bgTexture));
    }
    // An empty optional argument keeps what was copied from the template. The test looks at the
    // argument and not at the localized string, so textRequired does not catch a key whose
    // translation is empty.
    if (!text.empty()) {
        copy->setText(shownText(text, localize));
    }
    return copy;
}

// Follows the same pattern as copyAndFormatLabel, including the null result and the unattached
// copy, but has no flag that makes a texture mandatory.
Ostra::Widget_PushButton* ScreenSettings::copyAndFormatButton(Ostra::Widget_PushButton* tmpl, int newId, int index,
                                                              Ostra::Vector2 const& offset, std::string const& text,
                                                              std::string const& normalTexture,
                                                              std::string const& highlightTexture, bool textRequired,
                                                              bool localize)
{
    if ((textRequired && text.empty()) || !usableTemplate(tmpl)) {
        return nullptr;
    }
    auto* copy = new Ostra::Widget_PushButton(*tmpl);
    copy->setName(Ostra::StringHelper::intToStr(newId));
    copy->applyPositionOffset(offset * static_cast<float>(index));
    if (!normalTexture.empty()) {
        copy->setNormalTexture(uiTexture(normalTexture));
        // The tile step follows each texture change and is skipped when that texture is left as
        // copied.
        copy->_applyTile();
    }
    if (!highlightTexture.empty()) {
        copy->setHilightTexture(uiTexture(highlightTexture));
        copy->_applyTile();
    }
    if (!text.empty()) {
        copy->setText(shownText(text, localize));
        // Runs after the new text is set, so that the font is resized for that text and not for
        // the template's.
        copy->_resizeFont();
    }
    return copy;
}

}  // namespace Tarrow
