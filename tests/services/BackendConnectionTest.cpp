/*
 * Runs the backend client against HTTP servers inside the test process, so that requests,
 * signatures and replies are checked as they travel over a real socket. The first tests cover
 * encoding, property lists and settings without a server; the others build on a fixture holding a
 * recording server, a fixed clock and a known token key. Typically a test sets the server's
 * answer, makes a call through a connection, pumps the main-thread queue until the call's action
 * has run, and then compares what the server recorded with what the call reports. Settings, clock,
 * shared connection and download helper are process-wide, so the fixture sets up settings and
 * clock for each test and puts them back afterwards. Server handlers run on other threads, which
 * is why the data they share with a test sits behind a mutex or an atomic.
 */
#include "services/Analytics.h"
#include "services/BackendConnection.h"
#include "services/BackendEncoding.h"
#include "services/BackendReply.h"
#include "services/BackendSettings.h"
#include "services/Reachability.h"

#include "ServicesTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

namespace {

using ServicesTest::LocalServer;
using ServicesTest::NotificationRecorder;
using ServicesTest::pumpUntil;
using Services::PlistValue;

// Tests depend on details of this text: the email is present but empty, no avatar is given, and
// the log_level key is searched for and replaced to make a reply without a level.
char const kOkReply[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
    "<key>status</key><dict><key>code</key><integer>1</integer><key>reason</key><string>OK</string></dict>"
    "<key>content</key><dict><key>log_level</key><string>CORE</string></dict>"
    "<key>authenticated</key><string>ann</string><key>authenticated_id</key><string>42</string>"
    "<key>authenticated_email</key><string></string>"
    "</dict></plist>";

// The same reply in the old text form.
char const kOkTextReply[] = "// a comment\n{ status = { code = 1; reason = OK; }; content = { log_level = CORE; };\n"
                            "  authenticated = \"ann\"; authenticated_id = 42; authenticated_email = \"\"; /* done */ }";

// The same reply as a binary property list.
std::string const kOkBinaryReply(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x05\x08\x5d\x61\x75\x74\x68\x65\x6e\x74\x69\x63\x61\x74\x65"
    "\x64\x57\x63\x6f\x6e\x74\x65\x6e\x74\x56\x73\x74\x61\x74\x75\x73\x53\x61\x6e\x6e\xd1\x06\x07\x59\x6c\x6f\x67\x5f"
    "\x6c\x65\x76\x65\x6c\x54\x43\x4f\x52\x45\xd2\x09\x0a\x0b\x0c\x54\x63\x6f\x64\x65\x56\x72\x65\x61\x73\x6f\x6e\x10"
    "\x01\x52\x4f\x4b\x08\x0f\x1d\x25\x2c\x30\x33\x3d\x42\x47\x4c\x53\x55\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00"
    "\x00\x00\x00\x00\x0d\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x58",
    133);

// One POST as the server saw it.
struct Received {
    std::string path;
    std::string contentType;
    // The three maps are filled together under the part's name, so a name found here can be looked
    // up in the others with at(). If a name arrived twice, the later part would overwrite the
    // earlier one.
    std::map<std::string, std::string> fields;
    // An empty file name marks a plain text part; textFields relies on this to tell text from
    // uploaded data.
    std::map<std::string, std::string> fileNames;
    std::map<std::string, std::string> fileTypes;
};

// A backend on 127.0.0.1 that records every multipart POST and answers with
// the status and body the test sets.
class Backend {
public:
    Backend()
    {
        // The handler runs on the server's threads and captures this, so it is registered before
        // the start and has to be finished before the members go.
        mServer.server().Post(".*", [this](httplib::Request const& request, httplib::Response& response) {
            Received got;
            got.path = request.path;
            got.contentType = request.get_header_value("Content-Type");
            for (auto const& file : request.files) {
                got.fields[file.first] = file.second.content;
                got.fileNames[file.first] = file.second.filename;
                got.fileTypes[file.first] = file.second.content_type;
            }
            // Recording and choosing the answer share one lock, and the record is made before the
            // response leaves. A test that has seen its answer therefore finds the matching
            // request in received().
            std::lock_guard<std::mutex> lock(mMutex);
            mReceived.push_back(got);
            response.status = mStatus;
            response.set_content(mBody, "application/x-plist");
        });
        mServer.start();
    }
    // Handlers may still run for transfers a test left behind: stop them first.
    ~Backend() { mServer.stop(); }
    // Applies to requests handled from now on. Status and body change together under the lock, so
    // a handler cannot pair a new status with an old body.
    void answer(int status, std::string const& body)
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStatus = status;
        mBody = body;
    }
    // Returns a copy, so a test can read it while handlers go on appending. Two calls may give
    // lists of different length.
    std::vector<Received> received() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mReceived;
    }
    std::string url(std::string const& path) const { return mServer.url(path); }

private:
    // Declared first and so destroyed last, after the mutex and the list its handlers use. The
    // explicit stop in the destructor is what keeps a late handler from touching members that are
    // already gone.
    LocalServer mServer;
    mutable std::mutex mMutex;
    std::vector<Received> mReceived;
    // Until answer() is called, each POST gets 200 and the XML success reply.
    int mStatus = 200;
    std::string mBody = kOkReply;
};

// The signature a backend computes over the fields it received.
std::string expectedSignature(std::string const& secret, std::string const& base)
{
    // Computed here with OpenSSL directly rather than through the client, so that a mistake in the
    // client's own signing cannot cancel itself out.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The ampersand belongs to the key even though nothing follows it: the secret s3cret signs
    // with s3cret&.
    std::string const key = secret + "&";
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<unsigned char const*>(base.data()),
         base.size(), digest, &length);
    // SHA-1 gives 20 bytes, which become 28 Base64 characters and a closing zero byte, so 64 is
    // ample. EVP_EncodeBlock writes that zero, and the loop below stops on it.
    unsigned char encoded[64];
    EVP_EncodeBlock(encoded, digest, static_cast<int>(length));
    std::string escaped;
    // Only three characters of the Base64 output need escaping. Since 20 bytes leave two over
    // after groups of three, the text ends in a single equals sign and the result ends in %3D.
    for (char const* c = reinterpret_cast<char const*>(encoded); *c; ++c) {
        escaped += *c == '+' ? "%2B" : *c == '/' ? "%2F" : *c == '=' ? "%3D" : std::string(1, *c);
    }
    return escaped;
}

// Rebuilds the signed parameters from what arrived. The signature cannot cover itself, so api_sig
// is left out, and so are parts with a file name, because binary values are not signed.
JXOParams textFields(Received const& got)
{
    JXOParams fields;
    for (auto const& field : got.fields) {
        if (field.first != "api_sig" && got.fileNames.at(field.first).empty()) {
            fields[field.first] = field.second;
        }
    }
    return fields;
}

// Gives each test its own server and known global settings. The server is a member, so it outlives
// TearDown and is stopped only when the fixture is destroyed.
class BackendTest : public ServicesTest::ServicesFixture {
protected:
    void SetUp() override
    {
        ServicesFixture::SetUp();
        // Drops whatever an earlier test changed in the shared settings. It has to come before the
        // key is set, or the reset would replace it.
        JXOBackendSettings::resetFromEnvironment();
        // The tests' own key: none is built in.
        JXOBackendSettings::shared().tokenKeyHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
        // With the clock fixed, the timestamp field is exactly 1700000000 and can be compared as
        // text.
        JXOBackendConnection::setClockForTests([]() { return 1700000000.0; });
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so that neither the fixed clock nor the changed settings
        // reach the next test.
        JXOBackendConnection::setClockForTests(nullptr);
        JXOBackendSettings::resetFromEnvironment();
        ServicesFixture::TearDown();
    }

    // Sends `call` and pumps until its action ran.
    static void sendAndWait(std::shared_ptr<JXOBackendResponse> const& call)
    {
        // Attaching the action is what sends the call. The wait must pump, because the action runs
        // from the main-thread queue. A failed ASSERT leaves only this helper, not the test that
        // called it, so the caller goes on to its own checks.
        bool answered = false;
        call->returnTarget([&answered](std::shared_ptr<JXOBackendResponse> const&, std::any const*) { answered = true; });
        ASSERT_TRUE(pumpUntil([&answered]() { return answered; }));
    }

    Backend backend;
};

// The plain texts of one to six bytes cover both padding lengths and none. The last case reaches
// the two symbols of the alphabet: the bits of fb ff split into 62, 63 and 60, giving +, / and 8,
// then one equals sign.
TEST(BackendEncoding, Base64FollowsTheStandardAlphabet)
{
    struct Case {
        char const* plain;
        char const* encoded;
    } const cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
                       {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xfb\xff", "+/8="}};
    for (Case const& c : cases) {
        EXPECT_EQ(c.encoded, Services::base64Encoding(std::string(c.plain))) << c.plain;
        std::string decoded;
        EXPECT_TRUE(Services::dataWithBase64EncodedString(c.encoded, decoded));
        EXPECT_EQ(c.plain, decoded);
    }
    std::string decoded;
    // Line breaks inside the text are skipped, as wrapped Base64 needs them to be.
    EXPECT_TRUE(Services::dataWithBase64EncodedString("Zm9v\r\nYmFy", decoded));
    EXPECT_EQ("foobar", decoded);
    // Both must be refused: an asterisk is outside the alphabet, and a fifth character alone
    // carries six bits, too few for a byte.
    EXPECT_FALSE(Services::dataWithBase64EncodedString("Zm9*", decoded));
    EXPECT_FALSE(Services::dataWithBase64EncodedString("Zm9vY", decoded));
}

TEST(BackendEncoding, EscapingKeepsTheLegalSetAndThePercentSign)
{
    // Escaping works on bytes, so the accented letter, two bytes in UTF-8, becomes two escapes.
    EXPECT_EQ("a%20b%22%3C%3E%5C%5E%60%7B%7D%7C%C3%A9", Services::encodedURLString("a b\"<>\\^`{}|\xc3\xa9"));
    // Slash, question mark, colon, ampersand, equals and plus are escaped here, while the percent
    // sign stays. Text that already holds escapes is therefore not escaped a second time.
    EXPECT_EQ("-_.!~*'();%2F%3F%3A@%26%3D%2B$,%#[]", Services::encodedURLString("-_.!~*'();/?:@&=+$,%#[]"));
    // The parameter form takes the same input and also escapes ! * ' ( ) ; @ $ and the comma. It
    // too leaves the percent sign, the hash and the square brackets alone.
    EXPECT_EQ("-_.%21~%2A%27%28%29%3B%2F%3F%3A%40%26%3D%2B%24%2C%#[]",
              Services::encodedURLParameterString("-_.!~*'();/?:@&=+$,%#[]"));
}

TEST(BackendEncoding, SignatureTextSortsEscapesAndLeavesOutBinaryValues)
{
    JXOParams parameters = {{"b", "x y"}, {"a", "1"}};
    // Sorting and joining gives a=1&b=x+y, with the space turned into a plus. Escaping that whole
    // text then turns = into %3D, & into %26 and + into %2B.
    EXPECT_EQ("a%3D1%26b%3Dx%2By", JXOBackendConnection::_signatureParameterText(parameters));
    parameters["photo"] = JXOParamValue::data(std::string("\x00\x01", 2));
    parameters["c"] = "50%";
    parameters["B"] = "upper";
    // Sorting is by byte value, so capital B comes before a. The binary photo is missing
    // altogether, and the percent sign of 50% passes through unescaped.
    EXPECT_EQ("B%3Dupper%26a%3D1%26b%3Dx%2By%26c%3D50%", JXOBackendConnection::_signatureParameterText(parameters));
}

TEST(BackendEncoding, TokensAreAes128EcbOverZeroPaddedText)
{
    // The AES-128 example of FIPS-197.
    std::string key;
    // The key is the sixteen bytes 00 to 0f. The expected cipher text below also fixes the output
    // form: lower-case hex, two digits a byte.
    for (int i = 0; i < 16; ++i) key += static_cast<char>(i);
    std::string const block("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16);
    EXPECT_EQ("69c4e0d86a7b0430d8cdb78070b4c55a", DataChangeHelper::JXOChange(block, key).value());

    // Empty text gives an empty token that counts as success, unlike the missing value a bad key
    // gives.
    EXPECT_EQ("", DataChangeHelper::JXOChange("", key).value());
    // A text that fills its block gets no extra padding block: 16 bytes stay 16 and print as 32
    // digits. The 36 characters of a UUID are padded to 48 bytes and print as 96.
    EXPECT_EQ(32u, DataChangeHelper::JXOChange("0123456789abcdef", key)->size());
    EXPECT_EQ(96u, DataChangeHelper::JXOChange(JXOBackendConnection::makeUUID(), key)->size());
    // Padding is with zero bytes, so a shorter text equals its padded form.
    EXPECT_EQ(DataChangeHelper::JXOChange(std::string("ab\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 16), key),
              DataChangeHelper::JXOChange("ab", key));
    // This key has 5 bytes where AES-128 needs 16; it is refused rather than stretched.
    EXPECT_FALSE(DataChangeHelper::JXOChange("ab", "short").has_value());

    // Unlike JXOChange, this pair takes a key of any length tried here, even one letter.
    std::optional<std::string> cipher = DataChangeHelper::changeBase64String("secret text", "k");
    ASSERT_TRUE(cipher.has_value());
    EXPECT_EQ("secret text", DataChangeHelper::revertBase64String(*cipher, "k").value());
    // A wrong key has to be noticed and give no value, not return unreadable text as if it had
    // worked.
    EXPECT_FALSE(DataChangeHelper::revertBase64String(*cipher, "other").has_value());
}

// Writes values in the binary form and reads them back through the parser used for replies. The
// sample values are picked for the places where the format changes its layout.
TEST(BackendEncoding, BinaryPropertyListsReadBackAsWritten)
{
    using Services::PlistValue;
    PlistValue nested = PlistValue::dictionary();
    nested.setValueForKey("ascii", PlistValue::string("plain"));
    // The binary form keeps a length up to 14 inside the marker byte and writes longer ones as a
    // separate integer; 300 also needs more than one byte for that integer.
    nested.setValueForKey("long text past fourteen", PlistValue::string(std::string(300, 'x')));
    // Text outside ASCII is stored as UTF-16, and the last character here lies beyond the range of
    // a single unit, so it needs a surrogate pair.
    nested.setValueForKey("accents", PlistValue::string("d\xc3\xa9j\xc3\xa0 \xf0\x9f\x8e\xb2"));
    // This key is set again below with the filled array, so the round trip also covers a key that
    // is set twice.
    nested.setValueForKey("numbers", PlistValue::array());
    PlistValue numbers = PlistValue::array();
    numbers.append(PlistValue::integer(-5));
    // Two to the power of 40 does not fit in 32 bits, so it takes the eight-byte integer form.
    numbers.append(PlistValue::integer(int64_t(1) << 40));
    numbers.append(PlistValue::real(2.5));
    numbers.append(PlistValue::boolean(true));
    numbers.append(PlistValue::boolean(false));
    nested.setValueForKey("numbers", numbers);
    PlistValue many = PlistValue::array();  // more objects than one-byte references reach
    for (int i = 0; i < 300; ++i) {
        many.append(nested);
    }

    for (PlistValue const& value : {nested, many, PlistValue::array()}) {
        std::string bytes;
        ASSERT_TRUE(Services::writeBinaryPropertyList(value, bytes));
        EXPECT_EQ(0, bytes.compare(0, 8, "bplist00"));
        PlistValue back;
        ASSERT_TRUE(Services::parseBackendReply(bytes.data(), bytes.size(), back));
        // Comparing the XML text checks types as well as values, since each type has its own tag:
        // a boolean read back as the integer 1 would show.
        EXPECT_EQ(Services::writeXMLPropertyList(value), Services::writeXMLPropertyList(back));
    }
    // A failed write must leave the caller's string as it was, with no half-written list in it.
    std::string untouched = "kept";
    PlistValue broken = PlistValue::dictionary();
    // The byte c3 opens a two-byte UTF-8 sequence whose second byte is missing.
    broken.setValueForKey("k", PlistValue::string("\xc3"));
    EXPECT_FALSE(Services::writeBinaryPropertyList(broken, untouched)) << "a text that is not UTF-8";
    EXPECT_EQ("kept", untouched);
}

TEST(BackendSettingsTest, NoTokenKeyIsBuiltInAndOnlyAConfiguredOneMakesTokens)
{
    char const* const name = "OSTRA_BACKEND_TOKEN_KEY";
    // The pointer from getenv may become invalid once the environment changes, so the text is
    // copied at once. Later the pointer is only compared with null, to tell an unset variable from
    // an empty one.
    char const* const before = std::getenv(name);
    std::string const saved = before ? before : "";

    ::unsetenv(name);
    JXOBackendSettings::resetFromEnvironment();
    std::string key;
    EXPECT_FALSE(JXOBackendSettings::shared().tokenKeyIsConfigured());
    EXPECT_FALSE(JXOBackendSettings::shared().tokenKey(key));
    EXPECT_FALSE(DataChangeHelper::JXOChange("text").has_value()) << "unconfigured: no token";

    ::setenv(name, "00112233445566778899AABBCCDDEEFF", 1);
    JXOBackendSettings::resetFromEnvironment();
    EXPECT_TRUE(JXOBackendSettings::shared().tokenKey(key));
    // The variable was given in capitals, so hex digits of either case are accepted.
    EXPECT_EQ(std::string("\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff", 16), key);
    // Without a key argument the configured key is used, which makes the two forms give the same
    // token.
    EXPECT_EQ(DataChangeHelper::JXOChange("text", key), DataChangeHelper::JXOChange("text"));

    // Two of these are not hex. The third is, but its 34 digits make 17 bytes instead of 16.
    for (char const* bad : {"not hex", "zz", "00112233445566778899aabbccddeeff00"}) {
        JXOBackendSettings::shared().tokenKeyHex = bad;
        EXPECT_FALSE(DataChangeHelper::JXOChange("text").has_value()) << bad;
    }

    if (before) {
        ::setenv(name, saved.c_str(), 1);
    } else {
        ::unsetenv(name);
    }
    // The environment has to be put back before this reset, because the reset reads it; the other
    // way round, the test's key would stay in the shared settings.
    JXOBackendSettings::resetFromEnvironment();
}

// Moves the caches folder from one temporary directory to another to act as separate installations
// within one process.
TEST(BackendSettingsTest, TheInstallIdentifierIsRandomKeptAndReplacedWhenDamaged)
{
    OstraTest::TempDir caches;
    JXOBackendSettings::shared().cachesFolder = caches.path();
    std::string const first = JXODevice::installIdentifier();
    // Sixteen bytes printed as lower-case hex make 32 digits; the file holds the same digits and a
    // line feed.
    EXPECT_EQ(32u, first.size());
    EXPECT_EQ(std::string::npos, first.find_first_not_of("0123456789abcdef"));
    EXPECT_EQ(first + "\n", OstraTest::readWholeFile(caches.path() + "/install-identifier"));
    EXPECT_EQ(first, JXODevice::installIdentifier()) << "kept for the installation";

    // Another installation has its own.
    OstraTest::TempDir other;
    JXOBackendSettings::shared().cachesFolder = other.path();
    // A new folder gives a new identifier without a restart, so the value follows the folder and
    // is not simply remembered by the process.
    EXPECT_NE(first, JXODevice::installIdentifier());

    // A damaged file is replaced by a fresh identifier.
    caches.write("install-identifier", "AA:BB:CC:DD:EE:FF\n");
    JXOBackendSettings::shared().cachesFolder = caches.path();
    // The text in the file has colons and capitals, so it fails the 32-digit form and is not
    // handed out. The repeat call below checks that the replacement was written back.
    std::string const replaced = JXODevice::installIdentifier();
    EXPECT_EQ(32u, replaced.size());
    EXPECT_NE(first, replaced);
    EXPECT_EQ(replaced, JXODevice::installIdentifier());
    JXOBackendSettings::resetFromEnvironment();
}

// Checks one signed call from both ends: the parts as the server parsed them, and a signature
// worked out again from those parts alone.
TEST_F(BackendTest, SignedMultipartPostCarriesEveryFieldAndAVerifiableSignature)
{
    JXOBackendSettings::shared().vendorIdentifier = "VENDOR-UUID";
    std::string const url = backend.url("/api/call");
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(url, "key1", "s3cret");
    // The note holds characters that mean something in a URL and the photo starts with a zero
    // byte. Both must arrive unchanged, since multipart values are not escaped.
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod(
        "do.thing", {{"note", "x y&z=%"}, {"photo", JXOParamValue::data(std::string("\x00\xffraw", 5))}});
    sendAndWait(call);

    ASSERT_EQ(1u, backend.received().size());
    Received const got = backend.received()[0];
    EXPECT_EQ("/api/call", got.path);
    // Only the fixed start of the boundary can be compared, as the rest differs from call to call.
    EXPECT_EQ(0u, got.contentType.find("multipart/form-data; boundary=GOGO-")) << got.contentType;
    EXPECT_EQ("do.thing", got.fields.at("method"));
    EXPECT_EQ("plist", got.fields.at("format"));
    EXPECT_EQ("key1", got.fields.at("api_key"));
    EXPECT_EQ("1700000000", got.fields.at("timestamp"));
    EXPECT_EQ("x y&z=%", got.fields.at("note"));
    // The install identifier is sent as it is, while the vendor identifier below is sent as a
    // token made with the fixture's key.
    EXPECT_EQ(JXODevice::installIdentifier(), got.fields.at("m_token"));
    EXPECT_EQ(DataChangeHelper::JXOChange("VENDOR-UUID").value(), got.fields.at("ios_vendor_id"));
    // Identifiers that are not set are left out rather than sent as empty parts.
    EXPECT_EQ(0u, got.fields.count("ios_advertising_id"));
    EXPECT_EQ(0u, got.fields.count("client_id"));
    EXPECT_EQ(std::string("\x00\xffraw", 5), got.fields.at("photo"));
    EXPECT_EQ("uplodedPhoto", got.fileNames.at("photo"));
    EXPECT_EQ("application/octet-stream", got.fileTypes.at("photo"));

    // The signed text is the verb, the escaped URL and the escaped parameter text, joined by
    // ampersands. It must use the same URL string the connection was given, port included.
    std::string const base = "POST&" + Services::encodedURLString(url) + "&" +
                             JXOBackendConnection::_signatureParameterText(textFields(got));
    EXPECT_EQ(expectedSignature("s3cret", base), got.fields.at("api_sig"));
    EXPECT_EQ(got.fields.at("api_sig"), call->_params().at("api_sig").value);

    // The client identifier applies to calls made after it is set. The next call is the server's
    // second request, hence index 1.
    connection->setClientIdentifier("client-7");
    sendAndWait(connection->_callRemoteMethod("do.thing", JXOParams()));
    EXPECT_EQ("client-7", backend.received().at(1).fields.at("client_id"));
}

TEST_F(BackendTest, PropertyListRepliesFillTheCallAndTheConnection)
{
    // The server labels all three bodies with the same content type, so the client has to
    // recognise the format from the bytes.
    for (std::string const& body : {std::string(kOkReply), kOkBinaryReply, std::string(kOkTextReply)}) {
        backend.answer(200, body);
        std::shared_ptr<JXOBackendConnection> connection =
            JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
        std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("fennick.auth.login", JXOParams());
        sendAndWait(call);
        EXPECT_TRUE(call->ok());
        EXPECT_EQ(1, call->statusCode());
        EXPECT_EQ("OK", call->statusText());
        ASSERT_NE(nullptr, call->content());
        EXPECT_EQ("CORE", call->content()->valueForKey("log_level")->asString());
        EXPECT_EQ("ann", connection->authenticatedUsername());
        EXPECT_TRUE(connection->authenticated());
        // A key missing from the reply gives no value at all, which is not the same as an empty
        // text.
        EXPECT_FALSE(connection->authenticatedAvatarURL().has_value());
        EXPECT_EQ(200, call->lastHTTPStatus());
    }
    // An empty text counts as no value for the standard fields (XML reply only).
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    backend.answer(200, kOkReply);
    sendAndWait(connection->_callRemoteMethod("x", JXOParams()));
    EXPECT_EQ("", connection->authenticatedEmailAddress());
    // The user is signed out as soon as the logout call is made: nothing is pumped between this
    // line and the check, so no answer from the server is involved.
    connection->logout()->clearReturnTarget();
    EXPECT_FALSE(connection->authenticated());
}

// The library's account and comment calls carry their method and their own
// parameters beside the signed ones.
TEST_F(BackendTest, AccountAndCommentCallsCarryTheirOwnParameters)
{
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    // The field own lists only what a call adds to the signed parameters. Numbers are sent as
    // text, so type 3 becomes "3", and getCommentsForApp supplies page 0 and 20 per page without
    // being asked.
    struct Case {
        std::shared_ptr<JXOBackendResponse> call;
        char const* method;
        JXOParams own;
    } const cases[] = {
        {connection->loginUsername("ann", "pw"), "fennick.auth.login", {{"username", "ann"}, {"password", "pw"}}},
        {connection->createUsername("ann", "pw", "a@b.c", ""),
         "fennick.auth.create",
         {{"username", "ann"}, {"password", "pw"}, {"email", "a@b.c"}, {"avatar", ""}}},
        {connection->getCommentsForApp("app", "e1", 3),
         "fennick_comments_get",
         {{"app", "app"}, {"type", "3"}, {"entity_id", "e1"}, {"page", "0"}, {"per_page", "20"}}},
        {connection->addComment("nice", "e1", "app", 2),
         "fennick_comments_add",
         {{"comment", "nice"}, {"app", "app"}, {"entity_id", "e1"}, {"type", "2"}}},
        {connection->logout(), "fennick.auth.logout", {}},
    };
    for (Case const& c : cases) {
        JXOParams const& sent = c.call->_params();
        EXPECT_EQ(c.method, sent.at("method").value);
        for (auto const& entry : c.own) {
            // An ASSERT rather than an EXPECT, because the at() on the next line would throw for a
            // missing name.
            ASSERT_EQ(1u, sent.count(entry.first)) << c.method << " " << entry.first;
            EXPECT_EQ(entry.second, sent.at(entry.first)) << c.method << " " << entry.first;
        }
        for (char const* signedKey : {"format", "api_key", "timestamp", "api_sig"}) {
            EXPECT_EQ(1u, sent.count(signedKey)) << c.method << " " << signedKey;
        }
        c.call->clearReturnTarget();
    }
    // Making a call builds and signs its parameters but sends nothing. These calls had no action
    // attached and were not asked for their status.
    EXPECT_TRUE(backend.received().empty()) << "made, not sent";
}

// A transfer of known length tells its delegate each new whole percent.
TEST_F(BackendTest, ATransferOfKnownLengthReportsItsProgress)
{
    // The delegate is passed as a raw pointer, so it must outlive the request. It is declared
    // first and therefore destroyed last.
    struct Progress : JXOHTTPRequestDelegate {
        std::vector<unsigned> percents;
        int finished = 0;
        void httpRequestChangedCompleteProgress(JXOHTTPRequest&, unsigned percent) override
        {
            percents.push_back(percent);
        }
        void httpRequestDidFinishLoading(JXOHTTPRequest&) override { ++finished; }
    } progress;
    LocalServer server;
    server.server().Get("/big", [](httplib::Request const&, httplib::Response& response) {
        // Setting the whole body at once makes the server send its length, without which no
        // percentage could be worked out.
        response.set_content(std::string(300000, 'b'), "application/octet-stream");
    });
    server.start();
    std::shared_ptr<JXOHTTPRequest> request = JXOHTTPRequest::dataWithURL(server.url("/big"));
    request->setDelegate(&progress);
    request->startRequest();
    ASSERT_TRUE(pumpUntil([&]() { return progress.finished == 1; }));
    EXPECT_TRUE(request->determinateLength());
    EXPECT_EQ(100u, request->completeProgress());
    ASSERT_FALSE(progress.percents.empty());
    EXPECT_EQ(100u, progress.percents.back());
    // Strictly rising, so the same percentage is not told twice. One percent is 3000 bytes here; a
    // piece that leaves the whole percent unchanged makes no report.
    for (std::size_t i = 1; i < progress.percents.size(); ++i) {
        EXPECT_LT(progress.percents[i - 1], progress.percents[i]) << "only changes are told";
    }
    EXPECT_EQ(200, request->lastResponseCode());
}

// No action is attached and nothing is pumped: asking for the status has to fetch the reply by
// itself before it returns.
TEST_F(BackendTest, TheFirstStatusQueryFetchesSynchronouslyOnce)
{
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("x", JXOParams());
    EXPECT_TRUE(call->ok());
    // This second question is answered from the stored reply, so the server still counts one
    // request.
    EXPECT_EQ("OK", call->statusText());
    EXPECT_EQ(1u, backend.received().size());
    EXPECT_EQ(0, JXOBackendResponse::outstandingCalls());
    // An explicit fetch does not use the stored reply; it goes to the server again, bringing the
    // count to two.
    PlistValue const again = call->fetchResponseSyncronously();
    EXPECT_EQ(2u, backend.received().size());
    EXPECT_EQ(PlistValue::Dictionary, again.type());
}

TEST_F(BackendTest, OnlyTheBackendsOwnCodeSaysSuccessAndMalformedRepliesNeverDo)
{
    struct Case {
        char const* what;
        int status;
        // A string with its own length, since the binary bodies contain zero bytes. The truncated
        // list keeps 100 of its 133 bytes and so loses the trailer, which a binary list has in its
        // last 32 bytes.
        std::string body;
        // Zero is what statusCode() gives when the reply holds no usable code.
        int64_t code;
        // Whether response() should be non-null. That holds even for bodies that cannot be read;
        // only a well-formed list with an array at the top gives null.
        bool dictionary;
        // The failure notification follows the HTTP status, not the body: the 500 case notifies
        // although ok is true, and a malformed body sent with 200 does not.
        bool notified;
        bool ok = false;
    } const cases[] = {
        // The HTTP status is reported, but the backend's code decides.
        {"error status with a success body", 500, kOkReply, 1, true, true, true},
        {"404 with a text body", 404, "Not Found", 0, true, true},
        {"not a property list", 200, "<html>oops</html>", 0, true, false},
        {"text form cut short", 200, "{ status = { code = 1; ", 0, true, false},
        {"truncated binary list", 200, kOkBinaryReply.substr(0, 100), 0, true, false},
        {"array at the top", 200, "<plist><array><string>a</string></array></plist>", 0, false, false},
        {"status that is a text", 200, "<plist><dict><key>status</key><string>1</string></dict></plist>", 0, true,
         false},
        {"code that is a dictionary", 200,
         "<plist><dict><key>status</key><dict><key>code</key><dict/></dict></dict></plist>", 0, true, false},
        {"cyclic binary list", 200, std::string("bplist00\xa1\x00\x08\0\0\0\0\0\0\x01\x01\0\0\0\0\0\0\0\x01"
                                                "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x0a", 43), 0, true, false},
    };
    for (Case const& c : cases) {
        // A new recorder for each case starts its count at zero, so one case cannot supply the
        // notification another one expects.
        NotificationRecorder recorder;
        backend.answer(c.status, c.body);
        std::shared_ptr<JXOBackendConnection> connection =
            JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
        std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("x", JXOParams());
        sendAndWait(call);
        EXPECT_EQ(c.ok, call->ok()) << c.what;
        EXPECT_EQ(c.code, call->statusCode()) << c.what;
        EXPECT_EQ(c.dictionary, call->response() != nullptr) << c.what;
        EXPECT_EQ(c.notified ? 1 : 0, recorder.count(kJXOBackendConnectionFailureNotification)) << c.what;
    }
}

TEST_F(BackendTest, OversizedRepliesAndRefusedConnectionsCallTheTargetWithNoReply)
{
    NotificationRecorder recorder;
    // The success reply is far longer than 64 bytes, so a good answer now fails on its size alone.
    JXOBackendSettings::shared().maxReplyBytes = 64;
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("x", JXOParams());
    sendAndWait(call);
    EXPECT_FALSE(call->ok());
    EXPECT_EQ(0, call->statusCode());

    // Nothing is expected to listen on port 1, so the connection fails at once without leaving the
    // machine.
    std::shared_ptr<JXOBackendConnection> dead = JXOBackendConnection::initWithURL("http://127.0.0.1:1/", "k", "s");
    std::shared_ptr<JXOBackendResponse> failed = dead->_callRemoteMethod("x", JXOParams());
    sendAndWait(failed);
    EXPECT_FALSE(failed->ok());
    // One notification from the oversized reply and one from the refused connection. Both counters
    // below must be back at zero, or failed calls would look as if they were still running.
    EXPECT_EQ(2, recorder.count(kJXOBackendConnectionFailureNotification));
    EXPECT_EQ(0, JXOBackendResponse::outstandingCalls());
    EXPECT_EQ(0, JXODownloadHelper::sharedDownloadHelper().downloadCount());
}

TEST_F(BackendTest, ActionsGetUserDataOnlyWhenGivenAndCancelledCallsStaySilent)
{
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    std::vector<bool> hadUserData;
    std::string userText;
    auto action = [&](std::shared_ptr<JXOBackendResponse> const& call, std::any const* userData) {
        EXPECT_TRUE(call->ok());
        hadUserData.push_back(userData != nullptr);
        if (userData) {
            // any_cast needs the exact type, which is why the payload is passed below as a
            // std::string and not as a literal.
            userText = std::any_cast<std::string>(*userData);
        }
    };
    connection->_callRemoteMethod("x", JXOParams())->returnTarget(action);
    connection->_callRemoteMethod("x", JXOParams())->returnTarget(action, std::string("payload"));
    EXPECT_EQ(2, JXOBackendResponse::outstandingCalls());
    ASSERT_TRUE(pumpUntil([&]() { return hadUserData.size() == 2; }));
    // The two answers may come in either order, so the test counts the actions that had data
    // instead of looking at positions.
    EXPECT_EQ(1, std::count(hadUserData.begin(), hadUserData.end(), true));
    EXPECT_EQ("payload", userText);

    std::vector<bool> indicator;
    // Installed only after the first two calls have ended, so the list holds just the on and off
    // of the cancelled call.
    JXOBackendResponse::setNetworkActivityIndicatorHandler([&indicator](bool on) { indicator.push_back(on); });
    bool called = false;
    std::shared_ptr<JXOBackendResponse> cancelled = connection->_callRemoteMethod("x", JXOParams());
    cancelled->returnTarget([&called](std::shared_ptr<JXOBackendResponse> const&, std::any const*) { called = true; });
    cancelled->cancel();
    // Cancelling takes effect at once: both counters are checked before anything is pumped.
    EXPECT_EQ(0, JXOBackendResponse::outstandingCalls());
    EXPECT_EQ(0, JXODownloadHelper::sharedDownloadHelper().downloadCount());
    // The handler holds a reference to a local list, so it is removed before that list goes out of
    // scope.
    JXOBackendResponse::setNetworkActivityIndicatorHandler(nullptr);
    EXPECT_EQ((std::vector<bool>{true, false}), indicator);
    // Whatever the worker still reports goes nowhere.
    ASSERT_TRUE(pumpUntil([]() { return Services::MainThreadQueue::pendingCount() == 0; }));
    // A further turn runs anything posted since the queue was last seen empty; the cancelled
    // call's action must still not have run.
    Services::MainThreadQueue::pump();
    EXPECT_FALSE(called);
}

// The .invalid names are reserved and do not resolve. That does not matter here, because no call
// is sent.
TEST_F(BackendTest, TheSharedConnectionIsTheLastOneMadeUntilAnyGoes)
{
    std::shared_ptr<JXOBackendConnection> first = JXOBackendConnection::initWithURL("https://a.invalid/", "k", "s");
    EXPECT_EQ(first, JXOBackendConnection::sharedBackendConnection());
    std::shared_ptr<JXOBackendConnection> second = JXOBackendConnection::initWithURL("https://b.invalid/", "k", "s");
    EXPECT_EQ(second, JXOBackendConnection::sharedBackendConnection());
    EXPECT_NE(first->sessionID(), second->sessionID());
    // The text form of a UUID: 32 hex digits and four hyphens.
    EXPECT_EQ(36u, second->sessionID().size());
    // By now first is not the shared connection, yet letting it go clears the shared pointer as
    // well, while second is still held.
    first.reset();
    EXPECT_EQ(nullptr, JXOBackendConnection::sharedBackendConnection());
}

TEST_F(BackendTest, LogLevelRequestReportsTheLevelOrAFailure)
{
    // The base address without a path; the request adds its own, which is checked below.
    JXOBackendSettings::shared().applicationHost = backend.url("");
    JXOLogLevelAnswer got;
    bool done = false;
    // Clears the last answer before asking, so that a callback that does not run cannot pass on
    // old values. The callback writes to locals of the test, so ask() waits for it before
    // returning.
    auto ask = [&]() {
        done = false;
        got = JXOLogLevelAnswer();
        JXORequestAnalyticsLogLevel("k", "s", [&](JXOLogLevelAnswer const& answer) {
            got = answer;
            done = true;
        });
        return pumpUntil([&done]() { return done; });
    };
    ASSERT_TRUE(ask());
    EXPECT_TRUE(got.ok);
    EXPECT_TRUE(got.hasLevel);
    EXPECT_EQ("CORE", got.level);
    EXPECT_EQ("/misc/analytics/get_log_level", backend.received().at(0).path);
    EXPECT_EQ("get_log_level", backend.received().at(0).fields.at("method"));

    // Answered, but without a level.
    std::string withoutLevel = kOkReply;
    // Renames the key and leaves its value in place, so the reply stays well formed and still
    // reports success. If the key were not in the text, replace would throw.
    withoutLevel.replace(withoutLevel.find("<key>log_level</key>"), std::strlen("<key>log_level</key>"),
                         "<key>other</key>");
    backend.answer(200, withoutLevel);
    ASSERT_TRUE(ask());
    EXPECT_TRUE(got.ok);
    EXPECT_FALSE(got.hasLevel);

    backend.answer(503, "Service Unavailable");
    ASSERT_TRUE(ask());
    // A failed request and a reply without a level both leave hasLevel false; only ok tells them
    // apart.
    EXPECT_FALSE(got.ok);
    EXPECT_FALSE(got.hasLevel);
}

TEST_F(BackendTest, NoNameOrValueCanAddAPartAndEveryCallHasABoundaryOfItsOwn)
{
    // What the old fixed boundary would have let through, and what any
    // boundary would: a line break and a closing quote in a name.
    std::string const oldBoundary = "GOGO-87dae883c6039b244c0d341f45f8-SEP";
    // A complete part of its own. If a value were framed with this boundary, the server would
    // report an extra field called injected.
    std::string const smuggledPart = "\r\n--" + oldBoundary +
                                     "\r\nContent-Disposition: form-data; name=\"injected\"\r\n\r\nevil";
    struct Case {
        char const* what;
        std::string name;
        std::string value;
        // Values arrive unchanged, but names are escaped where they would break the part's header:
        // a quote becomes %22, a carriage return %0D and a line feed %0A.
        std::string receivedName;  // what the server sees as the part's name
    } const cases[] = {
        {"a value holding a line break and the old boundary", "note", "x" + smuggledPart, "note"},
        {"a value holding a closing boundary line", "note", "x\r\n--" + oldBoundary + "--\r\n", "note"},
        {"a name holding a quote and line breaks", "a\"\r\n\r\ninjected", "value", "a%22%0D%0A%0D%0Ainjected"},
        {"a name holding a bare line feed", "b\ninjected", "value", "b%0Ainjected"},
    };
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(backend.url("/"), "k", "s");
    std::vector<std::string> boundaries;
    for (Case const& c : cases) {
        // Counted anew for each case, so the check after sending covers this request alone.
        std::size_t const before = backend.received().size();
        sendAndWait(connection->_callRemoteMethod("x", {{c.name, c.value}}));
        ASSERT_EQ(before + 1, backend.received().size()) << c.what;
        Received const got = backend.received().back();
        EXPECT_EQ(0u, got.fields.count("injected")) << c.what;
        ASSERT_EQ(1u, got.fields.count(c.receivedName)) << c.what;
        EXPECT_EQ(c.value, got.fields.at(c.receivedName)) << c.what;
        // The signed fields and this one, nothing more.
        EXPECT_EQ(connection->_callRemoteMethod("x", {{c.name, c.value}})->_params().size(), got.fields.size())
            << c.what;
        // Nine is the length of "boundary=", so the rest of the header is the boundary itself.
        std::string const boundary = got.contentType.substr(got.contentType.find("boundary=") + 9);
        EXPECT_EQ(std::string::npos, c.value.find(boundary)) << c.what;
        boundaries.push_back(boundary);
    }
    // adjacent_find sees only neighbours, so the list has to be sorted for equal boundaries to
    // meet.
    std::sort(boundaries.begin(), boundaries.end());
    EXPECT_EQ(boundaries.end(), std::adjacent_find(boundaries.begin(), boundaries.end())) << "one per call";

    // The boundary is redrawn until no value holds it.
    std::vector<Services::MultipartField> const fields = {{"a", "x"}, {"b", "y"}};
    std::string const boundary = Services::multipartBoundaryFor(fields);
    EXPECT_EQ(41u, boundary.size()) << boundary;
    // The same fields give a different boundary each time, so it is drawn afresh and not derived
    // from the contents.
    EXPECT_NE(boundary, Services::multipartBoundaryFor(fields));
}

// Walks the download helper through its states: idle, check armed, probe traffic and back.
// Transfers are imitated by changing the download count by hand, and time by moving the test
// clock.
TEST_F(BackendTest, ProbeTrafficRunsWhileTransfersDoOnlyWhenSwitchedOnAndAllowed)
{
    LocalServer server;
    std::mutex mutex;
    std::vector<std::string> seen;
    // The server passes HEAD requests to GET handlers too, so the method is recorded with the
    // path; the probes are expected to use HEAD.
    server.server().Get("/network/.*", [&](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(request.method + " " + request.path);
        response.set_content("", "image/gif");
    });
    server.start();
    auto const seenCount = [&]() {
        std::lock_guard<std::mutex> lock(mutex);
        return seen.size();
    };

    // Reports every host as reachable, so the result does not depend on the network of the machine
    // running the tests.
    class Reachable : public ReachabilityProbe {
    public:
        bool flagsFor(std::string const&, uint32_t& flags) override
        {
            flags = kReachabilityFlagReachable;
            return true;
        }
    };
    JXOReachability::sharedReachability()->setProbe(std::make_shared<Reachable>());
    // Atomic because the check's own thread reads the clock while the test moves it.
    std::atomic<double> clock(1700000000.0);
    JXOBackendConnection::setClockForTests([&clock]() { return clock.load(); });
    JXOBackendSettings& settings = JXOBackendSettings::shared();
    settings.probeHost = server.hostAndPort();
    JXODownloadHelper& helper = JXODownloadHelper::sharedDownloadHelper();
    // Long enough for the check's own thread to see a due time.
    auto const settle = []() {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        Services::MainThreadQueue::pump();
    };

    struct Off {
        bool flag, allowed;
    } const offCases[] = {{false, true}, {true, false}};
    // Each case turns off one of the two switches and then moves the clock 60 s on, far past the 5
    // s delay, so a check that had been armed would have fallen due.
    for (Off const& off : offCases) {
        settings.downloadHelperProbes = off.flag;
        settings.networkAllowed = off.allowed;
        helper.incrementDownloadCount();
        // A change of the count reaches the helper's state through the main-thread queue, so a
        // pump follows before the state is read.
        Services::MainThreadQueue::pump();
        clock = clock + 60.0;
        settle();
        EXPECT_FALSE(helper.enabled()) << off.flag;
        EXPECT_EQ(JXODownloadHelper::Idle, helper.helperState()) << off.flag;
        helper.decrementDownloadCount();
        Services::MainThreadQueue::pump();
    }
    EXPECT_EQ(0u, seenCount()) << "nothing is sent unless both say so";

    settings.downloadHelperProbes = true;
    settings.networkAllowed = true;
    helper.incrementDownloadCount();
    Services::MainThreadQueue::pump();
    EXPECT_TRUE(helper.enabled());
    EXPECT_EQ(JXODownloadHelper::CheckArmed, helper.helperState());
    // Say the first transfer armed the check at 0, due at 5. At 4.9 a second one moves it to 9.9.
    // The next step reaches 9.8, past the first due time but still armed, and the last 0.2 reaches
    // 10.0, where the check falls due.
    clock = clock + 4.9;
    settle();
    // Another transfer moves the check 5 s on from now.
    helper.incrementDownloadCount();
    Services::MainThreadQueue::pump();
    clock = clock + 4.9;
    settle();
    EXPECT_EQ(JXODownloadHelper::CheckArmed, helper.helperState());
    EXPECT_EQ(0u, helper.probeThreadCount());
    clock = clock + 0.2;
    // The timer thread only posts the check, so the state changes while this wait is pumping.
    ASSERT_TRUE(pumpUntil([&]() { return helper.helperState() == JXODownloadHelper::ProbeTraffic; }));
    EXPECT_EQ(2u, helper.probeThreadCount());
    ASSERT_TRUE(pumpUntil([&]() { return seenCount() >= 2; }));

    helper.decrementDownloadCount();
    settle();
    EXPECT_EQ(JXODownloadHelper::ProbeTraffic, helper.helperState()) << "one transfer still runs";
    // A transfer that starts before the stop posted by the last one's end has
    // run keeps the probes going.
    helper.decrementDownloadCount();
    helper.incrementDownloadCount();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(JXODownloadHelper::ProbeTraffic, helper.helperState());
    EXPECT_EQ(2u, helper.probeThreadCount());
    helper.decrementDownloadCount();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(JXODownloadHelper::Idle, helper.helperState());
    EXPECT_EQ(0u, helper.probeThreadCount());
    // No thread may remain and no request may still be under way once the stop has run.
    EXPECT_EQ(0, JXODownloadHelper::probesInFlight());

    // A check that falls due just as the last transfer ends starts nothing.
    helper.incrementDownloadCount();
    Services::MainThreadQueue::pump();
    clock = clock + 6.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the timer posts its check
    // The check is already in the queue but has not run. By the time the pump reaches it the count
    // is zero, so it must start no probes.
    helper.decrementDownloadCount();
    Services::MainThreadQueue::pump();
    EXPECT_EQ(JXODownloadHelper::Idle, helper.helperState());
    EXPECT_EQ(0u, helper.probeThreadCount());

    std::lock_guard<std::mutex> lock(mutex);
    // The whole text must match: the HEAD method and an image numbered 1 to 10. A request of
    // another kind or a number outside that range fails.
    std::regex const probe("HEAD /network/([1-9]|10)\\.gif");
    for (std::string const& request : seen) {
        EXPECT_TRUE(std::regex_match(request, probe)) << request;
    }
}

TEST_F(BackendTest, PlainHttpGoesOnlyToThisMachine)
{
    // Another host (127.0.0.2 is none of 127.0.0.1, ::1 and localhost) that would answer plain http.
    httplib::Server other;
    // Atomic because the handlers raise it on the other server's threads.
    std::atomic<int> reached(0);
    other.Post(".*", [&reached](httplib::Request const&, httplib::Response& response) {
        ++reached;
        response.set_content(kOkReply, "application/x-plist");
    });
    // GET is counted as well as POST, so a bare transfer that got through would not be missed.
    other.Get(".*", [&reached](httplib::Request const&, httplib::Response& response) {
        ++reached;
        response.set_content(kOkReply, "application/x-plist");
    });
    int const port = other.bind_to_any_port("127.0.0.2");
    // Checked before the serving thread is started, since leaving the test with a running
    // std::thread would end the process.
    ASSERT_GT(port, 0);
    std::thread serving([&other]() { other.listen_after_bind(); });
    // A stop sent to a server that is not yet listening would have no effect, and the join at the
    // end could then wait for ever.
    while (!other.is_running()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string const url = "http://127.0.0.2:" + std::to_string(port) + "/";

    NotificationRecorder recorder;
    std::shared_ptr<JXOBackendConnection> connection = JXOBackendConnection::initWithURL(url, "k", "s");
    std::shared_ptr<JXOBackendResponse> call = connection->_callRemoteMethod("get_log_level", JXOParams());
    sendAndWait(call);
    EXPECT_FALSE(call->ok());
    // The synchronous fetch and a bare transfer keep to the same rule.
    EXPECT_EQ(0, connection->_callRemoteMethod("x", JXOParams())->statusCode());
    bool ended = false;
    std::shared_ptr<JXOHTTPRequest> transfer = JXOHTTPRequest::dataWithURL(url);
    // Success and failure both end the wait, so a transfer that wrongly succeeded shows up in
    // completed() below instead of as a timeout.
    transfer->setTarget([&ended](JXOHTTPRequest&) { ended = true; }, [&ended](JXOHTTPRequest&) { ended = true; });
    transfer->startRequest();
    ASSERT_TRUE(pumpUntil([&ended]() { return ended; }));
    EXPECT_FALSE(transfer->completed());
    EXPECT_EQ(0, reached.load()) << "nothing was sent to the other host";
    // At least one, from the call with an action; the test leaves open whether the synchronous
    // fetch notifies too.
    EXPECT_GE(recorder.count(kJXOBackendConnectionFailureNotification), 1);

    // This machine's development server still answers over plain http.
    std::shared_ptr<JXOBackendResponse> local =
        JXOBackendConnection::initWithURL(backend.url("/"), "k", "s")->_callRemoteMethod("x", JXOParams());
    // The connection was a temporary and the test keeps only the call, so the call has to finish
    // without the test holding its connection.
    sendAndWait(local);
    EXPECT_TRUE(local->ok());

    // The stop makes listen_after_bind return, which lets the join finish. Both must happen before
    // the server goes, because the thread refers to it.
    other.stop();
    serving.join();
}

}  // namespace
