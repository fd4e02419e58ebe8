// The shipped image lists of the earlier game (Content/Kessel/Textures/
// *.imagelist, made by the art tools and tools/make_kessel_atlases.py): each
// parses, its sheet is there at the size it states, its pictures lie inside
// the sheet without overlapping, no picture name is on two sheets, and a
// picture that also ships as a loose file shows the same pixels on its sheet
// (a loose picture repainted without packing the sheets again is caught here).
#include "Ostra/IO/XML.h"

#include "TestSupport.h"

#include <gtest/gtest.h>
#include <libxml/tree.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string const kKessel = std::string(OSTRA_SOURCE_DIR) + "/Content/Kessel";

struct Picture {
    std::string name;  // textureBasePath + the list's name
    int x, y, w, h;
};

struct Sheet {
    std::string list;  // the list's file name
    std::string file;  // the sheet's content path
    float width = 0, height = 0;
    std::vector<Picture> pictures;
};

std::string readAll(fs::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string attribute(xmlNode* node, char const* name)
{
    std::string text;
    Ostra::XML::getAttributeText(node, name, text);
    return text;
}

// False (with the reason recorded as a failure) when the list does not parse.
bool parseList(fs::path const& path, Sheet& sheet)
{
    sheet.list = path.filename().string();
    std::string const text = readAll(path);
    xmlDoc* doc = nullptr;
    xmlNode* root = Ostra::XML::loadDocMemory(text.data(), text.size(), "ImageList", doc);
    if (!root) {
        ADD_FAILURE() << sheet.list << ": no ImageList root";
        return false;
    }
    sheet.file = attribute(root, "file");
    std::string const base = attribute(root, "textureBasePath");
    EXPECT_EQ(std::sscanf(attribute(root, "imgSize").c_str(), "%f %f", &sheet.width, &sheet.height), 2)
        << sheet.list;
    for (xmlNode* node = root->children; node; node = node->next) {
        if (!Ostra::XML::isElement(node, "Image")) {
            continue;
        }
        Picture p{base + attribute(node, "name"), 0, 0, 0, 0};
        EXPECT_EQ(std::sscanf(attribute(node, "rect").c_str(), "%d %d %d %d", &p.x, &p.y, &p.w, &p.h), 4)
            << sheet.list << " " << p.name;
        sheet.pictures.push_back(p);
    }
    xmlFreeDoc(doc);
    return true;
}

std::vector<Sheet> shippedSheets()
{
    std::vector<fs::path> lists;
    for (auto const& entry : fs::directory_iterator(kKessel + "/Textures")) {
        if (entry.path().extension() == ".imagelist") {
            lists.push_back(entry.path());
        }
    }
    std::sort(lists.begin(), lists.end());
    std::vector<Sheet> sheets;
    for (fs::path const& path : lists) {
        Sheet sheet;
        if (parseList(path, sheet)) {
            sheets.push_back(sheet);
        }
    }
    return sheets;
}

struct Image {
    int w = 0, h = 0;
    std::unique_ptr<unsigned char, void (*)(void*)> px{nullptr, stbi_image_free};
    unsigned char const* at(int x, int y) const { return px.get() + 4 * (size_t(y) * size_t(w) + size_t(x)); }
};

// Decoded as RGBA whatever the file's name says (some PNG pictures carry a
// ".jpg" name; the loader reads the bytes).
bool decode(std::string const& path, Image& image)
{
    int channels = 0;
    image.px.reset(stbi_load(path.c_str(), &image.w, &image.h, &channels, 4));
    return image.px != nullptr;
}

bool isJpeg(std::string const& path)
{
    std::string const bytes = readAll(path).substr(0, 2);
    return bytes == "\xFF\xD8";
}

TEST(KesselAtlasContentTest, EverySheetIsThereAtItsSizeWithItsPicturesInsideAndApart)
{
    std::vector<Sheet> const sheets = shippedSheets();
    ASSERT_FALSE(sheets.empty());
    for (Sheet const& sheet : sheets) {
        SCOPED_TRACE(sheet.list);
        int w = 0, h = 0, channels = 0;
        ASSERT_TRUE(stbi_info((kKessel + sheet.file).c_str(), &w, &h, &channels)) << sheet.file << " missing";
        EXPECT_EQ(float(w), sheet.width);
        EXPECT_EQ(float(h), sheet.height);
        EXPECT_FALSE(sheet.pictures.empty());
        for (size_t i = 0; i < sheet.pictures.size(); ++i) {
            Picture const& a = sheet.pictures[i];
            EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.w > 0 && a.h > 0 && a.x + a.w <= w && a.y + a.h <= h) << a.name;
            EXPECT_NE(a.name, sheet.file) << "a picture named like its sheet";
            for (size_t j = i + 1; j < sheet.pictures.size(); ++j) {
                Picture const& b = sheet.pictures[j];
                bool const apart = a.x + a.w <= b.x || b.x + b.w <= a.x || a.y + a.h <= b.y || b.y + b.h <= a.y;
                EXPECT_TRUE(apart) << a.name << " overlaps " << b.name;
            }
        }
    }
}

TEST(KesselAtlasContentTest, NoPictureNameIsOnTwoSheets)
{
    std::map<std::string, std::string> owner;
    for (Sheet const& sheet : shippedSheets()) {
        for (Picture const& p : sheet.pictures) {
            auto const [it, fresh] = owner.emplace(p.name, sheet.list);
            EXPECT_TRUE(fresh) << p.name << " is on " << it->second << " and " << sheet.list;
        }
    }
}

// A JPEG sheet is compared loosely: its blocks smooth the picture a little.
TEST(KesselAtlasContentTest, APictureThatShipsLooseShowsTheSamePixelsOnItsSheet)
{
    int compared = 0;
    for (Sheet const& sheet : shippedSheets()) {
        SCOPED_TRACE(sheet.list);
        Image atlas;
        ASSERT_TRUE(decode(kKessel + sheet.file, atlas)) << sheet.file;
        bool const lossy = isJpeg(kKessel + sheet.file);
        for (Picture const& p : sheet.pictures) {
            std::string const loose = kKessel + p.name;
            if (!fs::exists(loose)) {
                continue;  // a sheet's own frame (object sheets)
            }
            Image picture;
            ASSERT_TRUE(decode(loose, picture)) << loose;
            ASSERT_EQ(picture.w, p.w) << p.name;
            ASSERT_EQ(picture.h, p.h) << p.name;
            int worst = 0;
            for (int y = 0; y < p.h; ++y) {
                for (int x = 0; x < p.w; ++x) {
                    unsigned char const* a = atlas.at(p.x + x, p.y + y);
                    unsigned char const* b = picture.at(x, y);
                    for (int c = 0; c < 4; ++c) {
                        worst = std::max(worst, std::abs(int(a[c]) - int(b[c])));
                    }
                }
            }
            EXPECT_LE(worst, lossy ? 16 : 0) << p.name;
            ++compared;
        }
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
