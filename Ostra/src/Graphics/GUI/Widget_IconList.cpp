/*
 * Scrolls a grid of icons inside a frame and reports the icon that a finger presses and lifts from
 * without moving. The finger callbacks record the press and shift a shared scroll offset, update
 * then coasts, springs back and hands out the pick, and draw lays out the cells from the same
 * offset. The offset falls from about 0 towards the negative mMinScroll as later rows come into
 * view. That limit is recomputed when an icon is added, so the sizes have to be set before the
 * icons.
 */
#include "Ostra/Graphics/GUI/Widget_IconList.h"

#include "Ostra/Graphics/GUI/WidgetHelper.h"
#include "Ostra/Graphics/SpriteBatch.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/Math/AABB.h"
#include "Ostra/Math/ScreenCoord.h"

#include <cmath>
#include <string>

namespace Ostra {

namespace {

const float kDegreesToRadians = 0.0174532924f;

Rect pictureRect(Texture* texture)
{
    return Rect(texture->getMinUV(), texture->getMaxUV() - texture->getMinUV());
}

// Rotates v about the origin: a quarter turn takes (1, 0) to (0, 1). For another pivot the caller
// subtracts it first, as draw does with the widget's centre.
Vector2 turned(Vector2 const& v, float radians)
{
    float c = std::cos(radians);
    float s = std::sin(radians);
    return Vector2(v.X * c - v.Y * s, v.X * s + v.Y * c);
}

}  // namespace

// selectedIcon and mPressedIcon are indices into mIcons, with -1 for none. Starting with one icon
// per row keeps the divisions by mIconsPerRow valid before any sizes are set.
Widget_IconList::Widget_IconList(int id, Vector2 position, Vector2 size)
    : Widget(id, WT_ICON_LIST, position, size, WO_PORTRAIT_UP, 1),
      selectedIcon(-1),
      scroll(0.0f),
      damping(0.9f),
      mIconsPerRow(1),
      mEdgePadding(0),
      mIconPadding(0),
      mSpeed(0.0f),
      mLastMove(0.0f),
      mMinScroll(0.0f),
      mPressedIcon(-1),
      mPicked(false),
      mFinger(nullptr)
{
}

Widget_IconList::~Widget_IconList() {}

void Widget_IconList::setIconListSizes(Vector2 iconSize, int iconsPerRow, int listHeight, int edgePadding,
                                       int iconPadding)
{
    // There is one gap fewer than there are columns. Three icons of 100 with edge padding 10 and
    // icon padding 5 give 300 + 20 + 10 = 330.
    float width = iconsPerRow * iconSize.X + 2.0f * edgePadding + (iconsPerRow - 1) * float(iconPadding);
    setBaseSize(Vector2(width, float(listHeight)));
    mIconSize = iconSize;
    mIconsPerRow = iconsPerRow;
    mEdgePadding = edgePadding;
    mIconPadding = iconPadding;
}

float Widget_IconList::getVisibleHeight() const { return getSize().Y - 2.0f * mEdgePadding; }

float Widget_IconList::getContentHeight() const
{
    // Adding 0.999 before truncating rounds a partly filled row up: 7 icons at 3 per row give 3.33
    // and so 3 rows, while 6 give 2.999 and stay at 2. Each row counts its padding, the last one
    // too.
    float rows = std::trunc(float(mIcons.size()) / float(mIconsPerRow) + 0.999f);
    return rows * (mIconSize.Y + mIconPadding);
}

void Widget_IconList::_updateMinScroll()
{
    float visible = getVisibleHeight();
    float content = getContentHeight();
    // A visible height of 300 and content of 500 give -200, the offset that brings the last row
    // fully into view. Content that fits gives 0, which draw reads as nothing to scroll.
    mMinScroll = content > visible ? visible - content : 0.0f;
}

void Widget_IconList::addIcon(SharedPtr<Texture> texture, int id)
{
    Icon icon(std::string(), id);
    icon.texture = texture;
    mIcons.push_back(icon);
    _updateMinScroll();
}

// Only the name is kept here; draw fetches the texture when the cell first comes into view.
void Widget_IconList::addIcon(std::string name, int id)
{
    mIcons.push_back(Icon(name, id));
    _updateMinScroll();
}

void Widget_IconList::setBGTexture(SharedPtr<Texture> texture)
{
    mBGTexture = texture;
    if (mBGTexture.get() != nullptr) {
        mBGUV = pictureRect(mBGTexture.get());
    }
}

void Widget_IconList::setScrollBarTexture(SharedPtr<Texture> texture)
{
    mScrollBarTexture = texture;
    if (mScrollBarTexture.get() != nullptr) {
        mScrollBarUV = pictureRect(mScrollBarTexture.get());
    }
}

void Widget_IconList::setIconHilightTexture(SharedPtr<Texture> texture)
{
    mHilightTexture = texture;
    if (mHilightTexture.get() != nullptr) {
        mHilightUV = pictureRect(mHilightTexture.get());
    }
}

// Angle of the orientation in radians. Touches are turned back by it and drags are projected with
// it, so both work in the upright frame in which the grid is laid out.
float Widget_IconList::_baseAngle() const
{
    switch (mOrientation) {
    case WO_PORTRAIT_DOWN:
        return 180.0f * kDegreesToRadians;
    case WO_LANDSCAPE_DOWN:
        return 270.0f * kDegreesToRadians;
    case WO_LANDSCAPE_UP:
        return 90.0f * kDegreesToRadians;
    default:
        return 0.0f;
    }
}

// Takes a point relative to the widget's centre, already turned upright, and returns an index into
// mIcons or -1. With a frame of 330 by 300, icons of 100, edge padding 10, icon padding 5 and no
// scroll, the centre lies (155, 140) from the grid's corner; the pitch of 105 makes that column 1,
// row 1, and with 3 per row index 4.
int Widget_IconList::_iconFromPos(Vector2 v) const
{
    Vector2 size = getSize();
    Vector2 origin(-size.X / 2.0f + mEdgePadding, scroll - size.Y / 2.0f + mEdgePadding);
    Vector2 r = v - origin;
    Vector2 pitch = mIconSize + Vector2(float(mIconPadding), float(mIconPadding));
    // Cells of no pitch (a layout's icons of no size and no padding) cannot
    // be counted.
    if (pitch.X == 0.0f || pitch.Y == 0.0f) {
        return -1;
    }
    // Truncation toward zero; the column is not compared with the row length,
    // so right of the last column the index runs on into the next row.
    double column = std::trunc(double(r.X) / pitch.X);
    double row = std::trunc(double(r.Y) / pitch.Y);
    double index = row * mIconsPerRow + column;
    // The negated range test turns NaN away too. It is done in double before the cast, as
    // converting an out-of-range value to int is undefined.
    if (!(index >= 0.0 && index < double(mIcons.size()))) {
        return -1;
    }
    return int(index);
}

void Widget_IconList::_updateFinger()
{
    if (mFinger == nullptr) {
        return;
    }
    float b = _baseAngle();
    // The list's own downward direction on the screen: (0, 1) when upright, (-1, 0) at 90 degrees.
    // The dot product below drops the sideways part of a drag.
    Vector2 axis(-std::sin(b), std::cos(b));
    float m = (mFinger->position - mFinger->previousPosition).dot(axis);
    mLastMove = m;
    float n = scroll + m;
    // Dragging further past either end moves the grid at half speed.
    if ((n > 0.0f && n > scroll) || (n < mMinScroll && n < scroll)) {
        // At offset 10 a move of 8 would reach 18, so the offset becomes 14 instead. Dragging back
        // towards the valid range fails the direction test and runs at full speed.
        scroll += m * 0.5f;
    } else {
        scroll = n;
    }
}

// One finger at a time drives the list. Its pointer is kept because _updateFinger reads the
// positions from it on later calls; the callbacks that end the touch clear it.
bool Widget_IconList::acceptNewFingerDown(int, FingerInfo* finger)
{
    if (mFinger != nullptr) {
        return false;
    }
    mFinger = finger;
    Vector2 d = turned(finger->position - getWorldPosition(), -_baseAngle());
    mPressedIcon = _iconFromPos(d);
    _updateFinger();
    return true;
}

bool Widget_IconList::acceptNewFingerEntered(int, FingerInfo*) { return false; }

bool Widget_IconList::releaseFingerStayed(int, FingerInfo*)
{
    _updateFinger();
    return false;
}

bool Widget_IconList::releaseFingerMoved(int, FingerInfo*)
{
    mPressedIcon = -1;  // any movement cancels the pick
    _updateFinger();
    return false;
}

// Only marks the pick; update reports it, since it has the WidgetActionRet to fill.
void Widget_IconList::releaseFingerUp(int, FingerInfo*)
{
    if (mPressedIcon != -1) {
        mPicked = true;
    }
    mFinger = nullptr;
}

// Leaving ends the drag without setting mPicked, so no icon is reported, while the speed last
// taken in update lets the list coast on.
bool Widget_IconList::releaseFingerLeft(int, FingerInfo*)
{
    mFinger = nullptr;
    return true;
}

void Widget_IconList::notifyFingerLost(int, FingerInfo*) { mFinger = nullptr; }

void Widget_IconList::reset() { mFinger = nullptr; }

bool Widget_IconList::update(float dt, WidgetActionRet& ret)
{
    if (mFinger != nullptr) {
        mSpeed = mLastMove / dt;
    } else {
        scroll += mSpeed * dt;
        // Applied once per update whatever dt is: with a damping of 0.9 a speed of 100 goes to 90,
        // then 81.
        mSpeed *= damping;
        // Spring back; the top rests at 1.
        float d = 0.0f;
        if (scroll > 1.0f) {
            d = 1.0f - scroll;
        } else if (scroll < mMinScroll) {
            d = mMinScroll - scroll;
        }
        if (d != 0.0f) {
            // A distance of 4 or more is halved at each update and a shorter one is closed in one
            // go. With no speed left, an offset of 21 goes to 11, 6, 3.5 and then 1.
            if (std::fabs(std::trunc(d)) > 3.0f) {
                d *= 0.5f;
            }
            scroll += d;
        }
    }
    if (!mPicked) {
        return false;
    }
    mPicked = false;
    // A finger that landed beside the icons after the lift, before this
    // update, leaves no icon to report.
    if (mPressedIcon < 0 || size_t(mPressedIcon) >= mIcons.size()) {
        mPressedIcon = -1;
        return false;
    }
    ret.boolValue = true;
    // The caller gets the id given to addIcon, while selectedIcon keeps the index, which draw
    // compares with its loop counter.
    ret.intValue1 = mIcons[size_t(mPressedIcon)].id;
    selectedIcon = mPressedIcon;
    mPressedIcon = -1;
    return true;
}

void Widget_IconList::draw(SpriteBatch* batch)
{
    Vector2 p = getWorldPosition() + mDrawOffset;
    Vector2 S = getSize();
    float a = _getAngle();
    int L = getLayer();
    float E = float(mEdgePadding);
    float P = float(mIconPadding);
    Vector2 I = mIconSize;
    // Cells are laid out and cut in this upright frame and only their finished centres are turned
    // about p, which keeps the clipping a plain comparison of coordinates.
    AABB W(p - S / 2.0f, p + S / 2.0f);
    const Color shade(0.0f, 0.0f, 0.0f, 0.6f);

    // The background reaches the edge padding beyond the frame, and 14 units
    // further on the right where the scroll bar is.
    if (mBGTexture.get() != nullptr) {
        AABB box(W.Min - Vector2(E, E), W.Max + Vector2(E + 14.0f, E));
        batch->drawQuad(L, mBGTexture, box.getCenter(), a, box.Max - box.Min, mBGUV, Color::White, VCBM_MODULATE);
    } else {
        batch->drawQuadColored(L, W.getCenter(), a, S, shade);
    }

    AABB C(W.Min + Vector2(E, E), W.Max - Vector2(E, E));
    Vector2 start = p + Vector2(-S.X / 2.0f + E + I.X / 2.0f, scroll - S.Y / 2.0f + E + I.Y / 2.0f);
    Vector2 c = start;
    for (size_t k = 0; k < mIcons.size(); ++k) {
        AABB B(c - I / 2.0f, c + I / 2.0f);
        Icon& icon = mIcons[k];
        if (B.intersects(C)) {
            if (icon.texture.get() == nullptr) {
                icon.texture = TextureManager::getManager()->getTexture(icon.textureName, SharedPtr<Callback>(),
                                                                         FileManager::PP_USE_TAGS, false);
            }
            float h = B.Max.Y - B.Min.Y;
            // Cut the cell and its texture to the frame's inner edge. The cut
            // is measured within the picture's own rectangle, which need not
            // start at 0 nor end at 1 (a picture padded to a power of two).
            Rect uv = pictureRect(icon.texture.get());
            if (B.Min.Y < C.Min.Y) {
                // A cell 100 high with 25 above the edge gives f = 0.25: the UV rectangle starts a
                // quarter further down and keeps three quarters of its height.
                float f = (C.Min.Y - B.Min.Y) / h;
                uv.upperLeft.Y += f * uv.size.Y;
                uv.size.Y *= 1.0f - f;
                B.Min.Y = C.Min.Y;
            }
            if (B.Max.Y > C.Max.Y) {
                // Measured on what the top cut left over, since uv.size.Y has already shrunk by
                // that. B.Max.Y changes afterwards because the ratio needs its old value.
                uv.size.Y *= (C.Max.Y - B.Min.Y) / (B.Max.Y - B.Min.Y);
                B.Max.Y = C.Max.Y;
            }
            Vector2 centre = p + turned(B.getCenter() - p, a);
            Vector2 size = B.Max - B.Min;
            if (int(k) == selectedIcon) {
                // Reaches one icon padding beyond the cell on each side and lies a layer below the
                // icon, so it shows as a border.
                Vector2 around = size + Vector2(2.0f * P, 2.0f * P);
                if (mHilightTexture.get() != nullptr) {
                    batch->drawQuad(L, mHilightTexture, centre, a, around, mHilightUV, Color::Red, VCBM_MODULATE);
                } else {
                    batch->drawQuadColored(L, centre, a, around, Color::Red);
                }
            }
            batch->drawQuad(L + 1, icon.texture, centre, a, size, uv, Color::White, VCBM_MODULATE);
        }
        c.X += I.X + P;
        if ((k + 1) % size_t(mIconsPerRow) == 0) {
            c.X = start.X;
            c.Y += I.Y + P;
        }
    }

    // The scroll bar's track runs down the frame's right edge.
    AABB T(Vector2(C.Max.X + E, W.Min.Y), Vector2(C.Max.X + E + 12.0f, W.Max.Y));
    if (mBGTexture.get() == nullptr) {
        batch->drawQuadColored(L, T.getCenter(), a, T.Max - T.Min, shade);
    }
    float v = S.Y - 2.0f * E;
    // w is the height out of view, so the bar gets the visible share of v: 300 and w = 200 give
    // 300 * 300 / 500 = 180, leaving 120 of travel.
    float w = std::fabs(std::trunc(mMinScroll));
    float bar = v + w > 0.0f ? v * v / (v + w) : 0.0f;
    float travel = v - bar;
    // With nothing to scroll the bar fills the track and stays put.
    float y = 0.0f;
    if (mMinScroll != 0.0f) {
        // The quotient runs from 0 at the top to 1 at the bottom, so a travel of 120 takes y from
        // -60 to 60. The clamp holds the bar in place while the list is pulled past an end.
        y = (scroll / mMinScroll - 0.5f) * travel;
        if (y < -travel / 2.0f) {
            y = -travel / 2.0f;
        } else if (y > travel / 2.0f) {
            y = travel / 2.0f;
        }
    }
    Vector2 barCentre = T.getCenter() + Vector2(0.0f, y);
    Vector2 barSize((T.Max.X - T.Min.X) - 6.0f, std::trunc(bar));
    if (mScrollBarTexture.get() != nullptr) {
        batch->drawQuad(L, mScrollBarTexture, barCentre, a, barSize, mScrollBarUV, Color::White, VCBM_MODULATE);
    } else {
        batch->drawQuadColored(L, barCentre, a, barSize, Color::White);
    }
}

// --- layout attributes -------------------------------------------------------------

namespace {

bool readIconListAttributes(xmlNode* node, Widget_IconList& list)
{
    typedef WidgetHelper H;
    // Each value the element leaves out keeps the list's current one.
    Vector2 iconSize = list.getIconSize();
    Vector2 mm = H::_parseRealWorldToScreen(node, "iconSizeMM");
    if (mm != Vector2(0.0f, 0.0f)) {
        iconSize = mm;
    } else if (H::_hasAttribute(node, "iconSize")) {
        iconSize = H::_parseScreenCoordToScreen(node, "iconSize");
        if (H::_hasAttribute(node, "forceIconAspect")) {
            float aspect = H::_parseAspect(node, "forceIconAspect");
            if (aspect != 0.0f && std::isfinite(aspect)) {
                // The width stays and the height follows: 100 wide at a ratio of 2 gives 50.
                iconSize.Y = iconSize.X / aspect;
            } else {
                H::_layoutFault(node, "forceIconAspect needs a ratio other than 0");
            }
        }
    }
    int iconsPerRow = list.getIconsPerRow();
    if (H::_hasAttribute(node, "iconsPerRow")) {
        int read = H::_parseInt(node, "iconsPerRow");
        // The count is a divisor in getContentHeight and in draw, so 0 must not get through.
        if (read >= 1) {
            iconsPerRow = read;
        } else {
            H::_layoutFault(node, "iconsPerRow must be at least 1");
        }
    }
    float listHeight = list.getBaseSize().Y;
    int listHeightMM = H::_parseInt(node, "listHeightMM");
    if (listHeightMM >= 0) {
        listHeight = listHeightMM * ScreenCoord::sRealScreenConvert.Y;
    } else if (H::_hasAttribute(node, "listHeight")) {
        listHeight = H::_parseFloat(node, "listHeight") * ScreenCoord::sScreenSize.Y;
    }
    // Beyond this no screen has room; the int conversion below must not overflow.
    if (!(std::fabs(listHeight) < 1.0e6f)) {
        H::_layoutFault(node, "the list height is out of range; 0 is used");
        listHeight = 0.0f;
    }
    int edgePadding = H::_hasAttribute(node, "edgePadding") ? H::_parseInt(node, "edgePadding") : list.getEdgePadding();
    int iconPadding = H::_hasAttribute(node, "iconPadding") ? H::_parseInt(node, "iconPadding") : list.getIconPadding();

    // The list is placed as if it were one icon big.
    list.setLocalPosition(H::_parsePositionToScreen(node, H::_layoutParent(), iconSize));
    // Has to come before the icons below, as addIcon derives the scroll limit from these sizes.
    list.setIconListSizes(iconSize, iconsPerRow, int(listHeight), edgePadding, iconPadding);

    list.setBGTexture(H::_getTexture(node, "texBGName"));
    list.setScrollBarTexture(H::_getTexture(node, "texScrollBarName"));
    list.setIconHilightTexture(H::_getTexture(node, "texIconHilightName"));
    // Numbering starts at icon0 and ends at the first one without a texture, so icon0, icon1 and
    // icon3 add only two icons. The number becomes the id that update reports.
    for (int n = 0;; ++n) {
        std::string attribute = "icon" + std::to_string(n);
        SharedPtr<Texture> texture = H::_getTexture(node, attribute.c_str());
        if (texture.get() == nullptr) {
            break;
        }
        list.addIcon(texture, n);
    }
    return true;
}

}  // namespace

WidgetLayoutKind Widget_IconList::layoutKind()
{
    return makeWidgetLayoutKind<Widget_IconList>(&readIconListAttributes);
}

}  // namespace Ostra
