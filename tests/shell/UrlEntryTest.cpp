/*
 * Checks how an opened address is split into its parts, which picture address a save request
 * yields, and which hosts such a picture may come from. The table tests run one call per row and
 * print that row's address on failure. The host policy is built from the default list, from a
 * written one and from the environment.
 */
#include "UrlEntry.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

TEST(UrlEntry, AddressesSplitIntoTheirParts)
{
    // Scheme and host come out in lower case, and the user, password and port of the third row
    // appear in no part. The "://" inside the first row's query does not split it again. A refused
    // address, such as one with a leading digit or a line break, leaves every part empty.
    struct Case {
        char const* url;
        bool parses;
        char const *scheme, *host, *path, *query, *fragment;
    } const cases[] = {
        {"tarrow://saveimage?url=https://a.example/p.png", true, "tarrow", "saveimage", "", "url=https://a.example/p.png", ""},
        {"FB123://Authorize/#access_token=abc&expires_in=60", true, "fb123", "authorize", "/", "", "access_token=abc&expires_in=60"},
        {"https://user:pw@Tarrow.Example:8443/a/b?c=d#e", true, "https", "tarrow.example", "/a/b", "c=d", "e"},
        {"https://[::1]:9/x", true, "https", "[::1]", "/x", "", ""},
        {"saveimage?url=x", false, "", "", "", "", ""},
        {"://saveimage?url=xx", false, "", "", "", "", ""},
        {"1tarrow://saveimage", false, "", "", "", "", ""},
        {"tarrow://saveimage?url=ab\ncd", false, "", "", "", "", ""},
    };
    for (Case const& c : cases) {
        Shell::OpenedURL parts;
        EXPECT_EQ(c.parses, Shell::parseOpenedURL(c.url, parts)) << c.url;
        EXPECT_EQ(c.scheme, parts.scheme) << c.url;
        EXPECT_EQ(c.host, parts.host) << c.url;
        EXPECT_EQ(c.path, parts.path) << c.url;
        EXPECT_EQ(c.query, parts.query) << c.url;
        EXPECT_EQ(c.fragment, parts.fragment) << c.url;
    }
}

TEST(UrlEntry, SaveImageAddressesNeedTwoCharactersAfterTheFirstEquals)
{
    // The key's name does not matter, and a later '=' belongs to the address, as in "p.png?w=2".
    // One character after the '=' is too few: "u=ab" gives "ab" but "u=a" gives nothing.
    struct Case {
        char const* url;
        char const* address;
    } const cases[] = {
        {"tarrow://saveimage?url=https://a.example/p.png?w=2", "https://a.example/p.png?w=2"},
        {"tarrow://SaveImage?u=ab", "ab"},
        {"tarrow://saveimage?u=a", ""},
        {"tarrow://saveimage?u", ""},
        {"tarrow://saveimage", ""},
        {"tarrow://saveimage/?u=ab#frag", "ab"},
        {"tarrow://other?u=picture", ""},
        {"not an address", ""},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.address, Shell::saveImageAddress(c.url)) << c.url;
    }
}

TEST(UrlEntry, ImagesComeOverHttpsFromTheMakersHostsOnly)
{
    Shell::ImageSourcePolicy const policy = Shell::ImageSourcePolicy::fromList(Shell::ImageSourcePolicy::kDefaultHosts);
    // A host matches whole or after a dot: "eviltarrow.example" merely ends in the same letters
    // and is refused. The name does not count at the front of a longer host, in the query or
    // before an '@'.
    struct Case {
        char const* address;
        bool allowed;
    } const cases[] = {
        {"https://tarrow.example/artwork.png", true},
        {"https://cdn.tarrow.example/a/b.jpg", true},
        {"https://CDN.Tarrow.Example/a/b.jpg", true},
        {"http://cdn.tarrow.example/a/b.jpg", false},
        {"https://eviltarrow.example/a.png", false},
        {"https://tarrow.example.attacker.net/a.png", false},
        {"https://attacker.net/?tarrow.example", false},
        {"https://tarrow.example@attacker.net/a.png", false},
        {"ftp://tarrow.example/a.png", false},
        {"file:///home/player/a.png", false},
        {"", false},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.allowed, policy.allows(c.address)) << c.address;
    }
    // A local development server only when its host is listed.
    EXPECT_FALSE(policy.allows("http://127.0.0.1:8080/a.png"));
    // Blanks and empty entries in the list are skipped, and the port is not compared.
    EXPECT_TRUE(Shell::ImageSourcePolicy::fromList(" 127.0.0.1 ,,x.example").allows("http://127.0.0.1:8080/a.png"));
    EXPECT_FALSE(Shell::ImageSourcePolicy::fromList("x.example").allows("http://x.example/a.png"));
}

TEST(UrlEntry, TheHostListComesFromTheEnvironment)
{
    ::setenv("TARROW_IMAGE_HOSTS", "pictures.example", 1);
    EXPECT_EQ(std::vector<std::string>{"pictures.example"}, Shell::ImageSourcePolicy::fromEnvironment().hosts);
    ::unsetenv("TARROW_IMAGE_HOSTS");
    // The defaults return once the variable is gone, so its value is read at each call.
    EXPECT_EQ((std::vector<std::string>{"tarrow.example", "*.tarrow.example"}),
              Shell::ImageSourcePolicy::fromEnvironment().hosts);
}

}  // namespace
