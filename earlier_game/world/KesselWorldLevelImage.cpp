// The level image: one pixel per cell, matched to the nearest palette colour,
// whose index is the cell's material; a few colours seed fluid instead, and
// the room marker cells place the character's room.
//
// The image is outside input: a file that cannot be read or decoded, or one
// larger than kMaxLevelImageSide, is logged and replaced by a one-cell empty
// level, so loading still completes and the caller sees mLevelImageMissing.
#include "earlier_game/world/KesselRandom.h"
#include "earlier_game/world/KesselWorld.h"

#include "earlier_game/objects/KesselInteractiveObject.h"

#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <stb/stb_image.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Kessel {

using namespace KesselConstants;

namespace {

char const* const kTag = "KSW";
constexpr float kDegreesToRadians = 0.017453292f;

}  // namespace

// The nearest palette entry wins, so an exact colour match is not needed. An index outside the
// palette becomes 0, so callers can use the result on the palette without a check of their own.
int World::paletteIndexForColor(Ostra::Color const& colour)
{
    int index = 0;
    Ostra::Color::getClosestColor(colour, index, LevelEditorPalette, NumColorsInLevelEditorPalette);
    return index >= 0 && index < NumColorsInLevelEditorPalette ? index : 0;
}

// Only starts the read: the grids may not exist yet when this returns. Building goes on in
// _levelImageFileLoaded, which also handles a failed read.
void World::createGridFromFile(std::string const& levelFile)
{
    // The answer may come within readFile or on a later frame; the load
    // lifeline drops it when the world is gone or loading again by then.
    Ostra::FileManager::getInstancePtr()->readFile(levelFile,
                                                   mLoadLifeline->makeReadCallback(&World::_levelImageFileLoaded),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
}

// Takes the buffer over from the read record, builds the level from it and frees it on success and
// failure alike. A null record or null buffer counts as a missing file, which is logged
// differently from one that cannot be decoded.
void World::_levelImageFileLoaded(void* data)
{
    auto* record = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    char* bytes = record ? record->buffer : nullptr;
    unsigned long const length = record && bytes ? record->length : 0;
    if (record) {
        record->buffer = nullptr;  // ours from here on
    }
    bool const present = bytes != nullptr;
    bool built = present && _buildFromImageBytes(bytes, length);
    // The build works on its own decoded copy of the pixels, so the file bytes can go now.
    // Deleting null is harmless when the read gave nothing.
    delete[] bytes;
    if (!built) {
        if (!present) {
            Ostra::Logger::missingContent(kTag, "level image", mLevelFile.c_str());
        } else {
            Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: level image '%s' cannot be read\n",
                                  mLevelFile.c_str());
        }
        mLevelImageMissing = true;
        // One empty pixel with stride 1 meets the size check exactly (1 * 0 + 1 = 1), so the
        // fallback goes through the same build steps as a real image.
        built = buildLevelFromPixels(1, 1, 1, std::vector<Ostra::Color>(1, LevelEditorPalette[MT_EMPTY]));
    }
    if (built) {
        loadLevelMetaFile();
    }
}

// Builds from texture pixels already in memory. The stride is the full texture width, while the
// level covers just the content area: content 100 wide in a 128 wide texture reads 100 pixels per
// row and skips 28. Unlike the file path, a failure here leaves no fallback level.
void World::createGridFromFileDataCallback(void* data)
{
    auto* p = static_cast<Ostra::TextureDataCallbackParameters*>(data);
    if (!p || !p->texture || !p->data.get()) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR, "World: level image has no pixel data\n");
        return;
    }
    Ostra::Vector2 const content = p->texture->getContentSize();
    if (buildLevelFromPixels(static_cast<int>(content.X), static_cast<int>(content.Y),
                             static_cast<int>(p->texture->getWidth()), *p->data)) {
        loadLevelMetaFile();
    }
}

bool World::_buildFromImageBytes(char const* bytes, unsigned long length)
{
    // stb_image takes the length as an int, so anything above INT_MAX must be turned away before
    // the casts below.
    if (length == 0 || length > static_cast<unsigned long>(INT_MAX)) {
        return false;
    }
    auto const* data = reinterpret_cast<stbi_uc const*>(bytes);
    int width = 0;
    int height = 0;
    int channels = 0;
    // The header first: an oversized image is refused before it is decoded.
    if (!stbi_info_from_memory(data, static_cast<int>(length), &width, &height, &channels) || width < 1 ||
        height < 1 || width > kMaxLevelImageSide || height > kMaxLevelImageSide) {
        return false;
    }
    // The final 4 asks for RGBA output whatever the file holds, which is why the copy loop steps
    // four bytes per pixel. The channels value still reports the file's own count and must not be
    // used as the step.
    stbi_uc* decoded = stbi_load_from_memory(data, static_cast<int>(length), &width, &height, &channels, 4);
    if (!decoded) {
        return false;
    }
    std::vector<Ostra::Color> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        stbi_uc const* p = decoded + i * 4;
        pixels[i] = Ostra::Color(p[0], p[1], p[2], p[3]);
    }
    stbi_image_free(decoded);
    return buildLevelFromPixels(width, height, width, pixels);
}

// Builds grids, render blocks, fluids and dots from the pixels. Bad input returns false before
// anything is released, so the current level survives a refusal. The steps depend on each other:
// the bounds size the grids and fluids, and both must exist before the cell loop fills them.
bool World::buildLevelFromPixels(int width, int height, int stride, std::vector<Ostra::Color> const& pixels)
{
    // The last row needs width pixels, not a full stride. With width 100, stride 128 and height 3,
    // 128 * 2 + 100 = 356 pixels are enough.
    if (width < 1 || height < 1 || width > kMaxLevelImageSide || height > kMaxLevelImageSide || stride < width ||
        pixels.size() < static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + static_cast<size_t>(width)) {
        Ostra::Logger::printf(kTag, Ostra::Logger::SV_ERROR,
                              "World: level image of %d x %d pixels (stride %d, %zu pixels) refused\n", width, height,
                              stride, pixels.size());
        return false;
    }
    // Grids of an earlier level of this world go first (the reset keeps the
    // level inputs; this keeps a direct call safe as well).
    Ostra::Vector2 const marker = mMarkerPoint;
    _releaseLevel();
    // Puts back the marker point held before the release, so it still applies when the image has
    // no marker cells. Step 9 overwrites it otherwise.
    mMarkerPoint = marker;

    // 1, 2, 3. The level is centred on the origin; rows run downward.
    int const maxWidth = mMaxGridWidth > 0 ? mMaxGridWidth : width;
    // Too wide an image is cropped around its middle. Width 101 with a limit of 80 gives offset
    // 10: ten columns are lost on the left and eleven on the right. Height is never cropped.
    int const cropOffset = width > maxWidth ? (width - maxWidth) / 2 : 0;
    int const cols = width > maxWidth ? maxWidth : width;
    int const rows = height;
    float const halfW = static_cast<float>(cols) * mCellSize / 2.0f;
    float const halfH = static_cast<float>(rows) * mCellSize / 2.0f;
    mBounds = Ostra::AABB(Ostra::Vector2(-halfW, -halfH), Ostra::Vector2(halfW, halfH));
    Ostra::Vector2 const origin(mBounds.Min.X, mBounds.Max.Y);
    // The origin is the top left corner and the height is passed as a negative number, which makes
    // row numbers grow as Y falls.
    mGrid = new Grid(origin, mBounds.Max.X - mBounds.Min.X, mBounds.Min.Y - mBounds.Max.Y, cols, rows);

    // 4.
    mMaterialGrid = new IndexGrid<MaterialInfo>(cols, rows);
    mVisitedCells = new IndexGrid<int>(cols, rows);

    // 5. The strip scratch is made once and kept for the world's life.
    _allocateStripScratch();

    // 6. Render blocks: always one more than the quotient.
    int const nbx = (cols >> VIS_BLOCK_SHIFT_SIZE) + 1;
    // The extra block covers the cells left over by the shift. When the count divides evenly, the
    // last block simply has no cells.
    int const nby = (rows >> VIS_BLOCK_SHIFT_SIZE) + 1;
    float const blockSide = static_cast<float>(1 << VIS_BLOCK_SHIFT_SIZE);
    mBlockGrid = new Grid(origin, blockSide * mGrid->cellWidthAbs * static_cast<float>(nbx),
                          -(blockSide * mGrid->cellHeightAbs * static_cast<float>(nby)), nbx, nby);
    mBlockRedrawFlags = new IndexGrid<int>(nbx, nby);
    mFillVBOs = new IndexGrid<std::map<int, VBOData>>(nbx, nby);
    mEdgeVBOs = new IndexGrid<std::map<int, VBOData>>(nbx, nby);
    mBackdropTexScale = mTexCoordScale.X;

    // 7. Fluids and their reactions before any particle is seeded.
    mFluids = new Fluids(NUM_PARTICLES, mBounds);
    mGameState->mFluids = mFluids;
    _attachFluidDrawCallbacks();
    _setupFluidCollisions();

    // 8. Row by row from the top, column by column from the left.
    bool firstMarkerSeen = false;
    Ostra::Vector2 firstMarker(0.0f, 0.0f);
    Ostra::Vector2 lastMarker(0.0f, 0.0f);
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            // The crop offset shifts only the column, and rows advance by stride rather than by
            // cols, because the source keeps its full width.
            Ostra::Color const& pixel =
                pixels[static_cast<size_t>(col + cropOffset) + static_cast<size_t>(row) * static_cast<size_t>(stride)];
            int const code = paletteIndexForColor(pixel);
            GridCell const cell(col, row);
            Ostra::Vector2 const centre = mGrid->getCellPos(cell);
            int material = MT_EMPTY;
            switch (code) {
                case MT_DIRT:
                case MT_ROCK:
                case MT_ROCK_HIGHLIGHT:
                case MT_ROCK_SHADOW: material = code; break;
                case MT_ALGAE:
                    material = code;
                    _addAlgaeDot(cell);
                    // _addAlgaeDot leaves the timer at 0, so it is set after the call. The range
                    // is 0.5 to 30.5, which keeps the dots of a new level from growing in step.
                    mAlgaeDots[cell].growTimer = 0.5f + static_cast<float>(effectRand() % 10001) * 0.003f;
                    break;
                case MT_COAL:
                    material = code;
                    _addCoalDot(cell);
                    break;
                case MT_ROOM_MARKER:
                    material = code;
                    if (!firstMarkerSeen) {
                        firstMarker = centre;
                        lastMarker = centre;  // a single marker cell is the room's own centre
                        firstMarkerSeen = true;
                    } else {
                        lastMarker = centre;
                    }
                    break;
                default:
                    // Seeds one cell in three along diagonals: row 4 takes columns 1, 4, 7 and so
                    // on. The cell itself stays MT_EMPTY, since the fluid lives in particles and
                    // not in the material grid.
                    if (code >= MT_FIRST_FLUID_SEED && code <= MT_LAST_FLUID_SEED && col % 3 == row % 3) {
                        // Indexed by distance from MT_FIRST_FLUID_SEED, so the order must follow
                        // the palette's seed codes and the seed range may not exceed five codes.
                        int const fluidBySeed[5] = {FT_CONTAMINATED_WATER, FT_WATER, FT_LAVA, FT_STEAM, FT_MUD};
                        int const fluid = fluidBySeed[code - MT_FIRST_FLUID_SEED];
                        mFluids->addParticle(fluid, FluidDescriptions[fluid].particleMass, centre,
                                             FluidDescriptions[fluid].initialHeat);
                    }
                    break;
            }
            MaterialInfo& info = mMaterialGrid->get(col, row);
            info.segmentStart = centre;
            info.segmentEnd = Ostra::Vector2(0.0f, 0.0f);
            // Each cell starts as its own closest edge, packed as column + row * cols. Column 5 of
            // row 2 in an 80 wide grid is 165, and 165 % 80 and 165 / 80 give the pair back.
            info.closestEdgeCell = col + row * cols;
            info.material = static_cast<uint8_t>(material);
            info.reactionCounter = 0;
            // Every non-empty material starts as solid, algae, coal and marker cells included. No
            // cell is given CS_EDGE in this loop.
            info.collisionStatus = static_cast<uint8_t>(material != MT_EMPTY ? CS_SOLID : CS_EMPTY);
            info.collisionLayer = 3;
            info.smoothEdge = 0;
            info.outlineEdge = 0;
            info.collisionEdge = 0;
        }
    }

    // 9.
    if (firstMarkerSeen) {
        // The scan meets the top left cell of a filled rectangle first and its bottom right cell
        // last, so their mean is its centre. Other marker cells have no influence.
        mMarkerPoint = (firstMarker + lastMarker) * 0.5f;
    }

    // 10.
    mCutting = false;
    mCutCount = 0;
    mAlgaeBurned = false;
    return true;
}

void World::_addAlgaeDot(GridCell cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    AlgaeDot dot;
    dot.position = mGrid->getCellPos(cell);
    int const sprites = static_cast<int>(mAlgaeTextures.size());
    // With no textures loaded the count is 0 and the modulo would divide by zero, so five sprites
    // are assumed.
    dot.sprite = effectRand() % (sprites > 0 ? sprites : 5);
    dot.baseAngle = static_cast<float>(effectRand() % 360) * kDegreesToRadians;
    dot.angle = dot.baseAngle;
    // Gives sizes from 1.8 to about 3.09. baseSize and baseAngle keep the starting values beside
    // the current ones.
    float const size = 1.8f + static_cast<float>(effectRand() % 100) * 0.013f;
    dot.baseSize = Ostra::Vector2(size, size);
    dot.size = dot.baseSize;
    dot.growTimer = 0.0f;
    dot.swaySpeed = 0.01f + static_cast<float>(effectRand() % 25) * 0.0001f;
    mAlgaeDots[cell] = dot;
}

void World::_addCoalDot(GridCell cell)
{
    if (!_insideGrid(cell)) {
        return;
    }
    // Counted before the insertion below, so the first dot has number 0 and gets a glow, as do
    // those added at counts 3, 6 and so on.
    size_t const before = mCoalDots.size();
    CoalDot dot;
    dot.position = mGrid->getCellPos(cell);
    int const sprites = static_cast<int>(mCoalTextures.size());
    dot.sprite = effectRand() % (sprites > 0 ? sprites : 5);
    dot.angle = static_cast<float>(effectRand() % 360) * kDegreesToRadians;
    float const size = 1.8f + static_cast<float>(effectRand() % 100) * 0.013f;
    dot.size = Ostra::Vector2(size, size);
    dot.color = Ostra::Color(255, 255, 255, 255);
    // Starts between 0 and 0.4, so that neighbouring dots do not glow in unison.
    dot.glowTimer = static_cast<float>(effectRand() % 10001) * 0.00004f;
    dot.glowRising = true;
    dot.hasGlow = before % 3 == 0;
    mCoalDots[cell] = dot;
}

// Writes the material into each cell whose centre lies inside the object's shapes. Occupied cells
// are kept unless overwrite is set. Collision status and segments are left as they were.
void World::_fillMaterialGridUsingObjectShape(InteractiveObject* object, MaterialType material, bool overwrite)
{
    if (object == nullptr || mGrid == nullptr || mMaterialGrid == nullptr || object->mAABB.Validity == 0) {
        return;
    }
    // Rows run downwards: the row of the box's lowest point is the larger one.
    GridCell const low = mGrid->getCellForPos(object->mAABB.Min);
    GridCell const high = mGrid->getCellForPos(object->mAABB.Max);
    // The step points from low.y towards high.y, so the loop must reach its exit test: rows 12 to
    // 9 run 12, 11, 10, 9. Equal rows are handled once, as the test comes after the work.
    int const step = low.y >= high.y ? -1 : 1;
    for (int row = low.y;; row += step) {
        for (int col = std::min(low.x, high.x); col <= std::max(low.x, high.x); ++col) {
            GridCell const cell(col, row);
            MaterialInfo& info = mMaterialGrid->get(col, row);
            int shape = -1;
            if ((info.material != MT_EMPTY && !overwrite) || !object->contains(mGrid->getCellPos(cell), shape)) {
                continue;
            }
            info.material = static_cast<uint8_t>(material);
            info.reactionCounter = 0;
            // The dots belong to the old material, so they go with it. Filling with algae or coal
            // adds no new dot here.
            mAlgaeDots.erase(cell);
            mCoalDots.erase(cell);
        }
        if (row == high.y) {
            break;
        }
    }
}

}  // namespace Kessel
