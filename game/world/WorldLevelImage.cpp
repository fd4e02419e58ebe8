// Reading the level image: one pixel per cell, each matched to the nearest
// colour of the level palette, whose index says what the cell becomes.
#include "game/world/World.h"

#include "Ostra/Graphics/GraphicsGL.h"
#include "Ostra/Graphics/Textures/TextureFormats.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"

#include <stb/stb_image.h>

#include <GLES/gl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace Tarrow {

namespace {

// Grid cells added around the image: two columns on each side, seven rows below.
constexpr int kExtraColumns = 4;
constexpr int kExtraRows = 7;

// Holds the answer of a file read made and awaited inside one call.
class FileCapture : public Ostra::Callback {
public:
    ~FileCapture() override { delete[] buffer; }

    void invoke(void* data) override
    {
        auto* record = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
        delete[] buffer;
        buffer = record->buffer;
        length = record->length;
        // Set even when the read brought a null buffer, so a caller must test `buffer` as well
        // before using the bytes.
        answered = true;
    }

    char* buffer = nullptr;  // owned
    unsigned long length = 0;
    bool answered = false;
};

}  // namespace

// The result is a usable palette index whatever the colour, from 0 to
// TC::NumColorsInLevelEditorPalette - 1, so callers can switch on it without a range check.
int World::paletteIndexForColor(Ostra::Color const& colour)
{
    int index = 0;
    Ostra::Color::getClosestColor(colour, index, TC::LevelEditorPalette, TC::NumColorsInLevelEditorPalette);
    // Only palette indices mean anything; anything else reads as empty.
    if (index < 0 || index >= TC::NumColorsInLevelEditorPalette) {
        index = 0;
    }
    return index;
}

// Only starts the read; the level is built in _levelImageFileLoaded, which may already have run
// when readFile returns. Code added after the call must not assume either case.
void World::createGridFromFile(std::string const& imagePath)
{
    mLevelImagePath = imagePath;
    Ostra::FileManager::getInstancePtr()->readFile(imagePath, Ostra::makeCallback(this, &World::_levelImageFileLoaded),
                                                   Ostra::PropertyList(), Ostra::FileManager::PP_NO_TAGS);
}

// Takes the buffer out of the record by nulling the record's pointer, so this method alone frees
// it. The bytes are needed only until _buildFromImageFile returns and go before the next loading
// step starts.
void World::_levelImageFileLoaded(void* data)
{
    auto* record = static_cast<Ostra::FileManager::ReadFileCallbackParameters*>(data);
    char* bytes = record->buffer;
    record->buffer = nullptr;
    bool built = false;
    std::string why = "level image is missing";
    if (bytes == nullptr) {
        Ostra::Logger::missingContent("ZKF", "level image", record->path.c_str());
    } else {
        built = _buildFromImageFile(record->path, bytes, record->length, why);
    }
    delete[] bytes;
    if (built) {
        loadLevelMetaFile();
    } else {
        _failLoad(why);
    }
}

// Builds from a texture's pixels instead of a file. The content size gives the level's size, while
// the texture's width is the row stride: content 100 wide in a texture 128 wide puts the start of
// row 2 at pixel 256, not 200.
void World::createGridFromFileDataCallback(void* data)
{
    auto* p = static_cast<Ostra::TextureDataCallbackParameters*>(data);
    if (!p || !p->texture || !p->data.get()) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "World: level image has no pixel data\n");
        _failLoad("level image has no pixel data");
        return;
    }
    Ostra::Vector2 content = p->texture->getContentSize();
    int width = static_cast<int>(content.X);
    int height = static_cast<int>(content.Y);
    if (buildLevelFromPixels(width, height, p->texture->getWidth(), *p->data)) {
        loadLevelMetaFile();
    } else {
        _failLoad("level image cannot be used");
    }
}

// Builds the grid and fluids only: neither the object file nor _failLoad is touched, and failure
// shows just in the return value. It needs the read to be answered before readFile returns; a
// later answer counts as a missing image. `callback` keeps the capture, and with it the bytes,
// alive until the end of the call.
bool World::loadLevelImageOnly(std::string const& imagePath)
{
    mLevelImagePath = imagePath;
    auto* capture = new FileCapture();
    Ostra::SharedPtr<Ostra::Callback> callback(capture);
    Ostra::FileManager::getInstancePtr()->readFile(imagePath, callback, Ostra::PropertyList(),
                                                   Ostra::FileManager::PP_NO_TAGS);
    if (!capture->answered || !capture->buffer) {
        Ostra::Logger::missingContent("ZKF", "level image", imagePath.c_str());
        return false;
    }
    std::string why;
    return _buildFromImageFile(imagePath, capture->buffer, capture->length, why);
}

// Borrows `bytes`; the caller frees them. `why` is filled in before the first check and still
// holds that text after a success, so read it only when the result is false.
bool World::_buildFromImageFile(std::string const& path, char const* bytes, unsigned long length, std::string& why)
{
    why = "level image cannot be decoded";
    // stb_image takes the length as an int, so a longer buffer has to be refused before the casts
    // below.
    if (length == 0 || length > static_cast<unsigned long>(INT_MAX)) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "World: level image '%s' cannot be decoded\n",
                              path.c_str());
        return false;
    }
    int width = 0;
    int height = 0;
    int channels = 0;
    // Only the header first: an oversized image is refused before it is decoded.
    if (!stbi_info_from_memory(reinterpret_cast<stbi_uc const*>(bytes), static_cast<int>(length), &width, &height,
                               &channels) ||
        width < 1 || height < 1) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "World: level image '%s' is not a readable image\n",
                              path.c_str());
        return false;
    }
    if (width > kMaxLevelImageSide || height > kMaxLevelImageSide) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR,
                              "World: level image '%s' refused: %d x %d pixels, larger than a level can be "
                              "(at most %d x %d)\n",
                              path.c_str(), width, height, kMaxLevelImageSide, kMaxLevelImageSide);
        why = "level image is larger than a level can be";
        return false;
    }
    // The final 4 asks for four bytes per pixel whatever the file holds; `channels` still receives
    // the file's own count and must not be used to step through `decoded`.
    stbi_uc* decoded = stbi_load_from_memory(reinterpret_cast<stbi_uc const*>(bytes), static_cast<int>(length),
                                             &width, &height, &channels, 4);
    if (!decoded) {
        char const* reason = Ostra::imageDecodeFailureReason();
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR, "World: level image '%s' cannot be decoded: %s\n",
                              path.c_str(), reason);
        why += std::string(": ") + reason;
        return false;
    }
    // The factors are widened before multiplying so that the product is not formed in int. In an
    // image 3 wide, pixel (1, 2) has i = 7 and starts at byte 28.
    std::vector<Ostra::Color> pixels(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (size_t i = 0; i < pixels.size(); ++i) {
        stbi_uc const* p = decoded + i * 4;
        pixels[i] = Ostra::Color(p[0], p[1], p[2], p[3]);
    }
    stbi_image_free(decoded);
    // Decoded rows follow each other without padding, so the stride equals the width.
    return buildLevelFromPixels(width, height, width, pixels);
}

bool World::buildLevelFromPixels(int width, int height, int stride, std::vector<Ostra::Color> const& pixels)
{
    // These checks come before the deletes, so a refused image leaves the present level as it was.
    // The last row needs only `width` pixels, not a full stride: 100 x 60 with stride 128 needs
    // 128 * 59 + 100 = 7652.
    if (width < 1 || height < 1 || width > kMaxLevelImageSide || height > kMaxLevelImageSide || stride < width ||
        pixels.size() < static_cast<size_t>(stride) * static_cast<size_t>(height - 1) + static_cast<size_t>(width)) {
        Ostra::Logger::printf("ZKF", Ostra::Logger::SV_ERROR,
                              "World: level image of %d x %d pixels (row stride %d, %zu pixels) refused\n", width,
                              height, stride, pixels.size());
        return false;
    }

    // A World loads one level; should it be asked again, the old level goes first.
    if (mFillVBOs && mEdgeVBOs) {
        // Has to run before the deletes below, which take away the buffer records kept in both
        // grids.
        _cleanupVboVao();
    }
    delete mFillVBOs;
    delete mEdgeVBOs;
    delete mVisBlockRedraw;
    delete mVisBlockGrid;
    delete mScratchGrid;
    delete mMaterialGrid;
    delete mGrid;
    delete mFluids;
    mFluids = nullptr;
    mIceCells.clear();
    mAlgaeCells.clear();
    mCoalCells.clear();

    // 1. Size and place the level: the image's own area is centred on the
    // origin, the extra rows hang below it.
    int const cols = width + kExtraColumns;
    int const rows = height + kExtraRows;
    float const s = mCellSize;
    float const halfW = s * static_cast<float>(cols) / 2.0f;
    float const halfH = s * static_cast<float>(rows) / 2.0f;
    // For a 100 x 60 image and cell size 1 the grid is 104 x 67, x runs from -52 to 52 and y from
    // -37 to 30. The image's own part then covers -50 to 50 and -30 to 30.
    mLevelBounds = Ostra::AABB(Ostra::Vector2(-halfW, -3.5f * s - halfH), Ostra::Vector2(halfW, -3.5f * s + halfH));
    Ostra::Vector2 const topLeft(mLevelBounds.Min.X, mLevelBounds.Max.Y);
    // The height passed is negative because rows are counted downward from the top left corner: a
    // larger row number means a smaller y. Code that walks a box from its lowest y must therefore
    // count rows down.
    mGrid = new Grid(topLeft, mLevelBounds.Max.X - mLevelBounds.Min.X, mLevelBounds.Min.Y - mLevelBounds.Max.Y, cols,
                     rows);
    mMaterialGrid = new IndexGrid<MaterialInfo>(cols, rows);
    mScratchGrid = new IndexGrid<int>(cols, rows);

    // 2. The strip scratch is made once and kept for the World's life.
    if (!mStripNodes) {
        mStripNodes = new StripNode[kStripRingSize]();
        mStripPoints = new Ostra::Vector2[kStripRingSize]();
    }

    // 3. Visibility blocks: always one more than the quotient.
    int const blockCols = (cols >> TC::VIS_BLOCK_SHIFT_SIZE) + 1;
    // The extra block holds the cells left over by the shift. With a shift of 4, 104 columns give
    // 6 + 1 = 7 blocks; 96 columns also give 7, and the last one stays without cells.
    int const blockRows = (rows >> TC::VIS_BLOCK_SHIFT_SIZE) + 1;
    float const blockSize = s * static_cast<float>(1 << TC::VIS_BLOCK_SHIFT_SIZE);
    // Shares the level's top left corner but may reach past its right and bottom edges, since it
    // is sized in whole blocks.
    mVisBlockGrid = new Grid(topLeft, blockSize * static_cast<float>(blockCols),
                             -blockSize * static_cast<float>(blockRows), blockCols, blockRows);
    mVisBlockRedraw = new IndexGrid<int>(blockCols, blockRows);
    mFillVBOs = new IndexGrid<std::map<int, VBOData>>(blockCols, blockRows);
    mEdgeVBOs = new IndexGrid<std::map<int, VBOData>>(blockCols, blockRows);

    // 4.
    mBackdropScale = 1.0f / (mCellSize * static_cast<float>(mViewWidthCells + 1));

    // 5.
    Ostra::Logger::printf("ZKF", Ostra::Logger::SV_DEBUG,
                          "World::createGridFromFileDataCallback() - pre gl error check\n");
    // glGetString gives null when no GL context is current; the error check is then skipped and
    // the level is built all the same.
    if (glGetString(GL_VERSION) != nullptr) {
        Ostra::GraphicsGL::checkForError();
    }

    // 6. The fluids. Their drawing callbacks and the fluid-pair reactions are
    // attached here by the drawing and reaction code.
    mFluids = new Fluids(TC::NUM_PARTICLES, mLevelBounds);
    _setupFluidCollisions();

    // 7. Every cell, row by row from the top: particles and dots are made in this order.
    // Levels are long runs of one colour: a pixel like the one before takes its
    // palette index without searching the palette again.
    Ostra::Color lastColour = pixels[0];
    // Pairs the remembered colour with its index before the loop compares against it. The size
    // check above guarantees that pixel 0 exists.
    int lastIndex = paletteIndexForColor(lastColour);
    for (int r = 0; r < rows; ++r) {
        // Rows below the image repeat its bottom row: with height 60, rows 60 to 66 read pixel row
        // 59.
        int const py = std::min(r, height - 1);
        for (int c = 0; c < cols; ++c) {
            // Shifts by the two added columns and repeats the outer pixels. With width 100,
            // columns 0 to 2 read pixel 0, column 3 reads pixel 1, and columns 101 to 103 read
            // pixel 99.
            int const px = std::min(std::max(c - 2, 0), width - 1);
            Ostra::Color const& colour = pixels[static_cast<size_t>(py) * static_cast<size_t>(stride) +
                                                static_cast<size_t>(px)];
            if (colour != lastColour) {
                lastColour = colour;
                lastIndex = paletteIndexForColor(colour);
            }
            int const index = lastIndex;
            GridCell const cell(c, r);
            Ostra::Vector2 const centre = mGrid->getCellPos(cell);
            // True for one cell in CELLS_PER_FROZEN_PARTICLE along a row, moved one column on in
            // each following row. With a value of 2, cells (0, 0), (1, 1) and (2, 0) are on the
            // lattice and (1, 0) is not.
            bool const lattice = c % TC::CELLS_PER_FROZEN_PARTICLE == r % TC::CELLS_PER_FROZEN_PARTICLE;

            int material = TC::MT_EMPTY;
            int fluid = -1;
            float temperature = 0.0f;
            switch (index) {
                case TC::MT_DIRT:
                case TC::MT_ROCK:
                case TC::MT_INVISIBLE_WALL: material = index; break;
                case TC::MT_ICE:
                    material = index;
                    if (lattice) {
                        // The whole area becomes ice material, but only lattice cells get an
                        // entry, the same cells in which a water pixel would have made a particle.
                        mIceCells[cell] = 1;
                    }
                    break;
                case TC::MT_ALGAE:
                    material = index;
                    _addAlgaeDot(cell);
                    // Spreads the timers between 0.5 and 30.5 so that neighbouring algae cells do
                    // not all start in step.
                    mAlgaeCells[cell].timer = 0.5f + static_cast<float>(std::rand() % 10001) * 0.003f;
                    break;
                case TC::MT_COAL:
                    material = index;
                    _addCoalDot(cell);
                    break;
                // From here on the index stands for a fluid, not a material, so the cell itself
                // stays MT_EMPTY.
                case 7: fluid = TC::FT_WATER; break;
                case 8: fluid = TC::FT_STEAM; break;
                case 9: fluid = TC::FT_BLACK_OOZE; break;
                case 10:
                    fluid = TC::FT_BLACK_OOZE;
                    temperature = TC::TEMP_THRESHOLD;
                    break;
                case 11:
                    fluid = TC::FT_BLACK_OOZE;
                    temperature = -TC::TEMP_THRESHOLD;
                    break;
                default: break;
            }
            // -1 means the pixel is no fluid. A fluid pixel off the lattice adds no particle.
            if (fluid >= 0 && lattice) {
                mFluids->addParticle(fluid, TC::FluidDescriptions[fluid].mass, centre, temperature);
            }

            MaterialInfo& info = mMaterialGrid->get(c, r);
            info.segmentStart = centre;
            info.segmentEnd = Ostra::Vector2(0.0f, 0.0f);
            // The index runs along rows: with 104 columns, cell (5, 2) is 213. Each cell starts
            // out as its own nearest edge.
            info.nearestEdgeCell = c + r * cols;
            info.segmentMaterial = 0;
            info.material = static_cast<uint8_t>(material);
            info.algaeFeedCount = 0;
            // Only open and interior are told apart here; a solid cell beside an empty one is
            // still marked interior.
            info.collisionStatus = static_cast<uint8_t>(material != TC::MT_EMPTY ? CS_INTERIOR : CS_OPEN);
            info.smoothingMask = 0;
            info.outlineMask = 0;
            info.collisionMask = 0;
        }
    }
    return true;
}

}  // namespace Tarrow
