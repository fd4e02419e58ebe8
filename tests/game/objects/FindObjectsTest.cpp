// The finds as the levels bury them: every find of the album (the seed's
// CollectibleInfo rows) has a definition of its own, which loads as a
// collectible kept under the find's name, shows the find's own picture rather
// than the plain gem and is shaped and sized like the plain gem; and every
// shipped level buries its find through that find's own definition.
#include "game/objects/Collectible.h"
#include "Ostra/Data/ValueTweaker.h"
#include "Ostra/Graphics/Sprite.h"
#include "Ostra/Graphics/SpriteAnimation.h"
#include "Ostra/Graphics/Textures/TextureManager.h"
#include "Ostra/IO/FileManager.h"
#include "Ostra/Utilities/Logger.h"
#include "ObjectTestSupport.h"
#include "TestSupport.h"
#include "ShippedContent.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

namespace {

using Ostra::PropertyList;
using Ostra::Vector2;
using Tarrow::Collectible;

std::string const kContent = std::string(OSTRA_SOURCE_DIR) + "/Content";

std::string readFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The BaseName column of the seed's finds.
std::vector<std::string> findNames()
{
    std::string const seed = readFile(kContent + "/Tarrow/Data/tarrow-Lite.sql");
    size_t const start = seed.find("INSERT INTO CollectibleInfo");
    std::string const rows = seed.substr(start, seed.find(';', start) - start);
    // (ID, Unlocked, HasViewed, Type, 'IconTexture', 'FullTexture', 'BaseName', 'LevelFile')
    std::regex const row(R"(\(\s*\d+,\s*\d+,\s*\d+,\s*-?\d+,\s*'[^']*',\s*'[^']*',\s*'([^']+)')");
    std::vector<std::string> names;
    for (std::sregex_iterator it(rows.begin(), rows.end(), row), end; it != end; ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// The picture background sprite `index` shows first.
std::string pictureOf(Collectible const& item, size_t index)
{
    Ostra::Sprite const* sprite = item.mBackgroundSprites[index].sprite;
    auto animation = sprite->getCurrentAnimation();
    if (!animation.get() || animation->getFrames().empty() || !animation->getFrames()[0].texture.get()) {
        return "";
    }
    return animation->getFrames()[0].texture->getFileName();
}

TEST(FindObjects, EachFindShowsItsOwnPictureShapedLikeThePlainGem)
{
    OstraTest::ShippedContent content;
    std::vector<std::string> const names = findNames();
    ASSERT_GE(names.size(), 3u);

    ObjectTest::LoadRecord plainLoaded;
    Collectible plain(Vector2(0, 0), 0.0f, Vector2(1, 1));
    plain.init("/Tarrow/Objects/collectible.hs", PropertyList(), plainLoaded.callback());
    ASSERT_EQ(plainLoaded.calls.size(), 1u);
    ASSERT_EQ(plain.mBackgroundSprites.size(), 2u);
    std::string const gem = pictureOf(plain, 1);
    ASSERT_FALSE(gem.empty());

    std::vector<std::string> pictures;
    for (std::string const& name : names) {
        ObjectTest::LoadRecord loaded;
        Collectible item(Vector2(0, 0), 0.0f, Vector2(1, 1));
        item.init("/Tarrow/Objects/collectible_" + name + ".hs", PropertyList(), loaded.callback());
        ASSERT_EQ(loaded.calls.size(), 1u) << name;
        ASSERT_TRUE(loaded.calls[0].loaded) << name;
        EXPECT_EQ(item.mCollectibleID, name);
        ASSERT_EQ(item.mBackgroundSprites.size(), 2u) << name;
        std::string const picture = pictureOf(item, 1);
        EXPECT_NE(picture.find("/" + name + ".png"), std::string::npos) << name << " shows " << picture;
        EXPECT_NE(picture, gem) << name;
        pictures.push_back(picture);
        // The same ring behind it, the same size and the same ground to dig away.
        EXPECT_EQ(pictureOf(item, 0), pictureOf(plain, 0)) << name;
        EXPECT_EQ(item.getSpriteWorldSize(), plain.getSpriteWorldSize()) << name;
        EXPECT_EQ(item.mBounds.Min, plain.mBounds.Min) << name;
        EXPECT_EQ(item.mBounds.Max, plain.mBounds.Max) << name;
    }
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(std::unique(pictures.begin(), pictures.end()), pictures.end()) << "two finds share a picture";
}

TEST(FindObjects, EveryShippedLevelBuriesItsFindThroughItsOwnDefinition)
{
    std::string const folder = kContent + "/Tarrow/Levels";
    DIR* dir = opendir(folder.c_str());
    ASSERT_NE(dir, nullptr);
    std::vector<std::string> files;
    while (dirent* entry = readdir(dir)) {
        std::string const file = entry->d_name;
        if (file.size() > 4 && file.compare(file.size() - 4, 4, ".xml") == 0) {
            files.push_back(file);
        }
    }
    closedir(dir);

    std::vector<std::string> const names = findNames();
    std::regex const type(R"re(name="Type" value="collectible")re");
    std::regex const filename(R"re(name="Filename" value="([^"]*)")re");
    std::regex const id(R"re(name="CollectibleID" value="([^"]*)")re");
    std::vector<std::string> buried;
    for (std::string const& file : files) {
        std::string const text = readFile(folder + "/" + file);
        // Each object's element cut out by plain search: a lazy regular
        // expression across a whole object recurses once per character.
        std::string const open = "<Object";
        std::string const close = "</Object>";
        for (size_t at = text.find(open); at != std::string::npos; at = text.find(open, at + 1)) {
            size_t const after = at + open.size();
            if (after < text.size() && (std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_')) {
                continue;
            }
            size_t const stop = text.find(close, after);
            if (stop == std::string::npos) {
                break;
            }
            std::string const entry = text.substr(at, stop + close.size() - at);
            std::smatch file_match;
            std::smatch id_match;
            if (!std::regex_search(entry, type) || !std::regex_search(entry, id_match, id)) {
                continue;
            }
            std::string const find = id_match[1];
            buried.push_back(find);
            ASSERT_TRUE(std::regex_search(entry, file_match, filename)) << file << ": " << find;
            EXPECT_EQ(file_match[1].str(), "/Tarrow/Objects/collectible_" + find + ".hs") << file;
            EXPECT_NE(std::find(names.begin(), names.end(), find), names.end()) << file << ": " << find;
        }
    }
    // Each chapter hides one find in one of its levels.
    std::sort(buried.begin(), buried.end());
    std::vector<std::string> expected = names;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(buried, expected);
}

}  // namespace
