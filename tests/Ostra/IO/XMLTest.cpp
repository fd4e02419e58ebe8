/*
 * Feeds short XML strings to the Ostra XML code and checks the trees, iterators, attribute values,
 * property lists and log lines that come back. Tests of XMLDocument mostly go through load(),
 * which builds the document while standard error is being captured, so one result carries both the
 * outcome and what was printed. The others call the Ostra::XML helpers directly, or build and
 * parse trees with libxml2 itself, and then own and free those trees. Tests share no state beyond
 * the small helpers at the top, so they can run in any order. The last test expects the process to
 * die.
 */
#include "Ostra/IO/XML.h"

#include "LogCapture.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>

#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using Ostra::Color;
using Ostra::Property;
using Ostra::PropertyList;
using Ostra::Rect;
using Ostra::Vector2;
using Ostra::XMLDocument;

namespace {

// A document parsed from a string, plus what the load logged: our messages and
// libxml2's parse errors, all on standard error.
struct Loaded {
    // Set even when the load is refused, so tests ask isLoaded() and never compare this pointer
    // with null. It must outlive the iterators and nodes taken from it, as these point into its
    // tree.
    std::unique_ptr<XMLDocument> doc;
    std::string log;
};

// The text is passed as pointer and length, so the parser is told where it ends and need not look
// for a terminator. `root` is the element name the document must start with.
Loaded load(std::string const& text, std::string const& root)
{
    Loaded result;
    // The constructor does the parsing, so it has to run inside the lambda for its messages to
    // reach the log. The destructor runs later, outside the capture.
    result.log = OstraTest::captureLog([&] { result.doc.reset(new XMLDocument(text.data(), text.size(), root)); });
    return result;
}

// Matches a substring, not a whole line. An expected text that ends in "\n" also pins down where
// the message ends; one without it leaves the rest of the line open.
bool logged(std::string const& log, std::string const& line) { return log.find(line) != std::string::npos; }

char const kNoRoot[] = "[Ostra] ERROR:ERROR! no root element in XML";

// Names met by walking an iterator to its end with postfix ++.
template <typename It>
std::vector<std::string> walk(It it)
{
    // The iterator came in by value, so the caller's own iterator stays where it was. An empty
    // iterator gives an empty list.
    std::vector<std::string> names;
    for (; it.isValid(); it++) {
        names.push_back(it.getNodeName());
    }
    return names;
}

// Turns a failed lookup into the visible text "<missing>", which keeps it apart from an attribute
// that is present but empty. This relies on getAttribute leaving the value alone when it finds
// nothing, which GetAttributeDistinguishesPresentEmptyAndMissing checks.
std::string attributeOf(XMLDocument::Iterator const& it, std::string const& name)
{
    Property value("<missing>");
    it.getAttribute(name, value);
    return value.asString();
}

// Uses of Names{...} inside the EXPECT macros need parentheses around them, because the
// preprocessor would otherwise split the braces at their commas into extra macro arguments.
typedef std::vector<std::string> Names;

}  // namespace

// ---------------------------------------------------------------------------
// Loading

TEST(XMLDocumentTest, LoadsWithTheExpectedRoot)
{
    Loaded l = load("<?xml version=\"1.0\"?>\n<SoundList><Sound/></SoundList>", "SoundList");
    ASSERT_TRUE(l.doc->isLoaded());
    EXPECT_NE(l.doc->getDocument(), nullptr);
    EXPECT_EQ(l.doc->getRootIterator().getNodeName(), "SoundList");
    // A good load must be quiet as well as successful, so the log is added to the failure text to
    // show what was printed.
    EXPECT_EQ(l.log.find("ERROR"), std::string::npos) << l.log;
}

// This text is well formed, so the refusal comes from the root name alone. The parsed tree has to
// be dropped and both accessors must then give null.
TEST(XMLDocumentTest, WrongRootPrintsAndLeavesNoDocument)
{
    Loaded l = load("<Widgets><Widget/></Widgets>", "SoundList");
    EXPECT_TRUE(logged(l.log, "[Ostra] ERROR:ERROR! Xml file root(Widgets) does not match 'SoundList' in XML\n"))
        << l.log;
    EXPECT_FALSE(l.doc->isLoaded());
    EXPECT_EQ(l.doc->getDocument(), nullptr);
    EXPECT_EQ(l.doc->getRootNode(), nullptr);
    l.doc.reset();  // must not free the document a second time (ASan watches)
}

// The two names differ in case only, and the message quotes the name as the document spells it.
TEST(XMLDocumentTest, RootNameComparisonIsCaseSensitive)
{
    Loaded l = load("<soundlist/>", "SoundList");
    EXPECT_FALSE(l.doc->isLoaded());
    EXPECT_NE(l.log.find("root(soundlist)"), std::string::npos) << l.log;
}

TEST(XMLDocumentTest, BuffersWithoutARootPrintAndLeaveNoDocument)
{
    std::string const buffers[] = {
        "",
        "not xml at all",
        "<a><b></a>",
        "<!-- only a comment -->",
        "<a>",
    };
    for (std::string const& buffer : buffers) {
        SCOPED_TRACE(buffer);
        // The expected root is "a", the name the broken samples "<a>" and "<a><b></a>" begin with.
        // A partial tree kept after a parse error would pass the name check, so these cases show
        // that none is kept.
        Loaded l = load(buffer, "a");
        EXPECT_FALSE(l.doc->isLoaded());
        EXPECT_TRUE(logged(l.log, kNoRoot)) << l.log;
    }
}

// A null buffer is left to libxml2, which parses nothing; a length beyond an
// int is refused before anything is read.
TEST(XMLHelpersTest, LoadDocMemoryRejectsUnusableBuffersWithoutReadingThem)
{
    // Four characters and a terminator. The lengths paired with it below are far larger, so
    // reading as far as they claim would run out of the array.
    char const text[] = "<a/>";
    struct Case {
        char const* data;
        unsigned long length;
        bool tooLong;
    } const cases[] = {
        {nullptr, 4, false},
        {text, static_cast<unsigned long>(INT_MAX) + 1ul, true},
        {text, ~0ul, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.length);
        // The pointer holds its own address, which is not null and not a document. A call that
        // returned early without writing its output would leave it there and fail the check below.
        xmlDoc* doc = reinterpret_cast<xmlDoc*>(&doc);  // any stale value must be cleared
        xmlNode* root = nullptr;
        std::string const log =
            OstraTest::captureLog([&] { root = Ostra::XML::loadDocMemory(c.data, c.length, "a", doc); });
        EXPECT_EQ(root, nullptr);
        EXPECT_EQ(doc, nullptr);
        // Compared in both directions: the oversized lengths must print this message, and the null
        // buffer must not. Both paths still end with the missing root message.
        EXPECT_EQ(logged(log, "[Ostra] ERROR:XML buffer too long ("), c.tooLong) << log;
        EXPECT_TRUE(logged(log, kNoRoot)) << log;
    }
}

TEST(XMLHelpersTest, LoadDocMemoryReadsOnlyTheGivenLengthAndHandsOverTheDocument)
{
    std::string const text = "<a x=\"1\"/><garbage after the length";
    xmlDoc* doc = nullptr;
    // The first 10 characters are exactly <a x="1"/>. One more would bring in the start of an
    // unclosed tag and the parse would fail.
    xmlNode* root = Ostra::XML::loadDocMemory(text.data(), 10, "a", doc);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(root, xmlDocGetRootElement(doc));
    // On success the caller owns the document. The root is part of it, so this frees both and
    // `root` must not be used afterwards.
    xmlFreeDoc(doc);
}

TEST(XMLDocumentTest, DocumentsDeclaringEntitiesAreRefused)
{
    // One entity of 2000 characters used ten times, so 20000 characters if expanded, from little
    // more than 2000 in the source. Longer bodies and more references multiply, which is why the
    // size of the input does not bound the size of the result.
    std::string const quadratic = "<!DOCTYPE r [<!ENTITY q \"" + std::string(2000, 'A') + "\">]><r x=\"" +
                                  std::string("&q;&q;&q;&q;&q;&q;&q;&q;&q;&q;") + "\"/>";
    std::string const documents[] = {
        quadratic,
        "<!DOCTYPE r [<!ENTITY ext SYSTEM \"file:///etc/hostname\">]><r>&ext;</r>",
        "<!DOCTYPE r [<!ENTITY unused \"x\">]><r/>",
    };
    // The third sample never refers to its entity, so the declaration is enough for a refusal.
    // Both messages are expected: the specific reason and the general one about the missing root.
    for (std::string const& text : documents) {
        SCOPED_TRACE(text.substr(0, 60));
        Loaded l = load(text, "r");
        EXPECT_FALSE(l.doc->isLoaded());
        EXPECT_TRUE(logged(l.log, kNoRoot)) << l.log;
        EXPECT_TRUE(logged(l.log, "[Ostra] ERROR:XML declares entities, refused\n")) << l.log;
    }

    // A DOCTYPE without entity declarations is fine.
    EXPECT_TRUE(load("<!DOCTYPE r [<!ELEMENT r ANY>]><r/>", "r").doc->isLoaded());
    // Naming an external DTD is no ground for refusal either; the next test checks that its
    // contents stay out.
    EXPECT_TRUE(load("<!DOCTYPE r SYSTEM \"r.dtd\"><r/>", "r").doc->isLoaded());
}

// Both files really exist in the temporary directory, so a parser that followed the DOCTYPE would
// find the two definitions. `ext` would add a Leaked element and `inl` would add plain text.
TEST(XMLDocumentTest, ExternalDefinitionsAreNeverLoaded)
{
    OstraTest::TempDir dir;
    std::string const secret = dir.write("secret.xml", "<Leaked>top secret</Leaked>");
    std::string const dtd = dir.write("defs.dtd", "<!ENTITY ext SYSTEM \"file://" + secret +
                                                      "\">\n<!ENTITY inl \"inline secret\">\n");
    Loaded l = load("<!DOCTYPE r SYSTEM \"file://" + dtd + "\"><r>&ext;&inl;</r>", "r");
    // The load succeeds because the document itself declares no entity, and XML does not treat an
    // undeclared reference as a fatal error when an external DTD is named and not read.
    ASSERT_TRUE(l.doc->isLoaded()) << l.log;
    EXPECT_FALSE(l.doc->getIteratorTo("Leaked").isValid());
    xmlChar* content = xmlNodeGetContent(l.doc->getRootNode());
    // Copied into a string, with null taken as empty, because the buffer from xmlNodeGetContent
    // belongs to the caller and is freed on the next line.
    std::string const contentText = content != nullptr ? reinterpret_cast<char const*>(content) : "";
    xmlFree(content);
    // The word occurs in the text of both definitions, so one search covers the two of them.
    EXPECT_EQ(contentText.find("secret"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Element iterators

TEST(XMLDocumentTest, ChildIteratorSkipsWhitespaceButVisitsComments)
{
    Loaded l = load("<r>\n  <a/>\n  <!-- note -->\n  <b/>\n</r>", "r");
    ASSERT_TRUE(l.doc->isLoaded());
    XMLDocument::Iterator root = l.doc->getRootIterator();
    // "comment" is the name libxml2 gives to comment nodes. Callers that want elements only must
    // therefore check the name or use a named iterator.
    EXPECT_EQ(walk(root.getChildIterator()), (Names{"a", "comment", "b"}));

    // Prefix stepping agrees, and postfix stepping past the end stays empty.
    XMLDocument::Iterator it = root.getChildIterator();
    EXPECT_EQ((++it).getNodeName(), "comment");
    EXPECT_EQ((++it).getNodeName(), "b");
    ++it;
    EXPECT_FALSE(it.isValid());
    // Postfix stepping is allowed on an empty iterator, while prefix stepping asserts, as the
    // death test at the end shows.
    it++;
    EXPECT_FALSE(it.isValid());
}

// An element holding nothing but whitespace does have a text node as child. Skipping it leaves the
// iterator as empty as that of a true leaf.
TEST(XMLDocumentTest, ChildIteratorOfALeafOrAWhitespaceOnlyElementIsEmpty)
{
    Loaded l = load("<r><leaf/><blank>  \n  </blank></r>", "r");
    XMLDocument::Iterator it = l.doc->getRootIterator().getChildIterator();
    ASSERT_EQ(it.getNodeName(), "leaf");
    EXPECT_FALSE(it.getChildIterator().isValid());
    ++it;
    ASSERT_EQ(it.getNodeName(), "blank");
    EXPECT_FALSE(it.getChildIterator().isValid());
}

// A default-constructed iterator is empty until assigned. After the copy the two move
// independently, so stepping `first` to "b" leaves `copy` on "a".
TEST(XMLDocumentTest, IteratorAssignmentCopiesThePosition)
{
    Loaded l = load("<r><a/><b/></r>", "r");
    XMLDocument::Iterator first = l.doc->getRootIterator().getChildIterator();
    XMLDocument::Iterator copy;
    EXPECT_FALSE(copy.isValid());
    copy = first;
    ++first;
    EXPECT_EQ(copy.getNodeName(), "a");
    EXPECT_EQ(first.getNodeName(), "b");
}

TEST(XMLDocumentTest, NamedIteratorVisitsOnlyItsName)
{
    // The decoys are elements of other names, a comment whose text is "Item", and an Item nested
    // in another Item. The last one proves that the iterator stays among siblings and does not
    // descend.
    Loaded l = load("<r> <Other/><Item id=\"1\"/><Other/>\n<Item id=\"2\"><Item id=\"nested\"/></Item>"
                    "<!-- Item --><Item id=\"3\"/></r>",
                    "r");
    XMLDocument::Iterator root = l.doc->getRootIterator();

    std::vector<std::string> ids;
    for (XMLDocument::NamedIterator it = root.getChildNamedIterator("Item"); it.isValid(); ++it) {
        EXPECT_EQ(it.getNodeName(), "Item");
        ids.push_back(attributeOf(it, "id"));
    }
    EXPECT_EQ(ids, (Names{"1", "2", "3"}));

    EXPECT_FALSE(root.getChildNamedIterator("Missing").isValid());
    EXPECT_FALSE(root.getChildNamedIterator("item").isValid());  // case-sensitive

    // A named iterator's children are an ordinary walk.
    XMLDocument::NamedIterator second = root.getChildNamedIterator("Item");
    // Moves from id 1 over the Other element to id 2, the one Item that has a child.
    second++;
    EXPECT_EQ(walk(second.getChildIterator()), (Names{"Item"}));
}

// The root carries the name searched for. The nested document must give the inner element, and the
// flat one nothing, so the search starts below the root.
TEST(XMLDocumentTest, GetIteratorToNeverReturnsTheRoot)
{
    Loaded nested = load("<Files><Group><Files id=\"inner\"/></Group></Files>", "Files");
    XMLDocument::Iterator it = nested.doc->getIteratorTo("Files");
    ASSERT_TRUE(it.isValid());
    EXPECT_NE(it.getNode(), nested.doc->getRootNode());
    EXPECT_EQ(attributeOf(it, "id"), "inner");

    Loaded flat = load("<Files><Group/></Files>", "Files");
    EXPECT_FALSE(flat.doc->getIteratorTo("Files").isValid());
    EXPECT_EQ(flat.doc->getIteratorTo("Group").getNodeName(), "Group");
}

// ---------------------------------------------------------------------------
// Attributes

TEST(XMLDocumentTest, GetAttributeDistinguishesPresentEmptyAndMissing)
{
    Loaded l = load("<r full=\"hello &amp; bye\" empty=\"\"/>", "r");
    XMLDocument::Iterator root = l.doc->getRootIterator();

    // Starts as an integer so that a successful read shows up as a change of type as well as of
    // value.
    Property value(7);
    EXPECT_TRUE(root.getAttribute("full", value));
    EXPECT_EQ(value.getType(), Ostra::PT_String);
    EXPECT_EQ(value.asString(), "hello & bye");

    // Back to an integer; otherwise the string type left by the previous read would satisfy the
    // type check without any write.
    value.setValue(7);
    EXPECT_TRUE(root.getAttribute("empty", value));
    EXPECT_EQ(value.getType(), Ostra::PT_String);
    EXPECT_EQ(value.asString(), "");

    value.setValue(7);
    // A failed lookup must leave type and value alone, so a caller can put a default in the
    // property beforehand.
    EXPECT_FALSE(root.getAttribute("missing", value));
    EXPECT_EQ(value.getType(), Ostra::PT_Int);
    EXPECT_EQ(value.asString(), "7");

    EXPECT_FALSE(root.getAttribute("Full", value));  // case-sensitive
}

TEST(XMLDocumentTest, AttributeIteratorWalksInDocumentOrder)
{
    // The attributes are deliberately not in alphabetical order, so sorting them by name would
    // fail the comparison. The value of `m` must arrive decoded, as x<y.
    Loaded l = load("<r><e z=\"1\" a=\"\" m=\"x&lt;y\"/><bare/><!-- c --></r>", "r");
    XMLDocument::Iterator e = l.doc->getRootIterator().getChildIterator();

    std::vector<std::pair<std::string, std::string>> seen;
    for (XMLDocument::AttributeIterator it(e.getNode()); it.isValid(); ++it) {
        Property const value = it.getValue();
        EXPECT_EQ(value.getType(), Ostra::PT_String);
        seen.emplace_back(it.getName(), value.asString());
    }
    std::vector<std::pair<std::string, std::string>> const expected = {{"z", "1"}, {"a", ""}, {"m", "x<y"}};
    EXPECT_EQ(seen, expected);

    ++e;
    EXPECT_FALSE(XMLDocument::AttributeIterator(e.getNode()).isValid());  // no attributes
    ++e;
    EXPECT_EQ(e.getNodeName(), "comment");
    EXPECT_FALSE(XMLDocument::AttributeIterator(e.getNode()).isValid());  // not an element
    EXPECT_FALSE(XMLDocument::AttributeIterator(nullptr).isValid());

    XMLDocument::AttributeIterator last(l.doc->getRootIterator().getChildIterator().getNode());
    // Three steps use up the attributes z, a and m; the fourth, below, starts from an empty
    // iterator.
    last++;
    last++;
    last++;
    EXPECT_FALSE(last.isValid());
    last++;  // postfix on an empty iterator does nothing
    EXPECT_FALSE(last.isValid());
}

// Spellings are compared exactly, with no case folding and no trimming, so "tRUE" and " yes" count
// as false.
TEST(XMLHelpersTest, ParseBoolAcceptsOnlyTheSixTrueSpellings)
{
    struct Case {
        char const* text;
        bool expected;
    } const cases[] = {
        {"true", true}, {"True", true}, {"TRUE", true}, {"yes", true}, {"Yes", true}, {"YES", true},
        {"tRUE", false}, {"Y", false},  {"1", false},   {"", false},   {" yes", false}, {"yes ", false},
        {"false", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Loaded l = load(std::string("<r v=\"") + c.text + "\"/>", "r");
        EXPECT_EQ(Ostra::XML::parseBool(l.doc->getRootNode(), "v"), c.expected);
    }
    Loaded l = load("<r/>", "r");
    // A missing attribute and a null node also read as false, so callers cannot tell them from a
    // written "false".
    EXPECT_FALSE(Ostra::XML::parseBool(l.doc->getRootNode(), "v"));
    EXPECT_FALSE(Ostra::XML::parseBool(nullptr, "v"));
}

// A ratio is either a plain number or two numbers split by a colon, the first divided by the
// second: 16:9 gives about 1.78. With nothing after the colon, "16:" gives 16. Text that is no
// number gives 0, while a zero divisor gives infinity or NaN and is not filtered out.
TEST(XMLHelpersTest, ParseAspectRatio)
{
    struct Case {
        char const* text;
        float expected;
    } const cases[] = {
        {"4:3", 1.3333334f}, {"16:9", 16.0f / 9.0f}, {"1.5", 1.5f}, {"16:", 16.0f}, {"2", 2.0f},
        {"abc", 0.0f},       {"", 0.0f},
        // Left to the readers, which take only finite ratios.
        {"4:0", INFINITY},   {"1e999", INFINITY},    {"0:0", NAN},  {"nan", NAN},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.text);
        Loaded l = load(std::string("<r ratio=\"") + c.text + "\"/>", "r");
        float const ratio = Ostra::XML::parseAspectRatio(l.doc->getRootNode(), "ratio");
        // NaN is unequal to itself, so it needs its own check. Infinity compares equal to infinity
        // and can take the ordinary branch.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(ratio)) << ratio;
        } else {
            EXPECT_EQ(ratio, c.expected);
        }
    }
    Loaded l = load("<r/>", "r");
    // The same 0 as for empty or unreadable text, so 0 has to be read as "no ratio given".
    EXPECT_EQ(Ostra::XML::parseAspectRatio(l.doc->getRootNode(), "ratio"), 0.0f);
}

// ---------------------------------------------------------------------------
// Property lists

TEST(XMLHelpersTest, PropertyListRoundTripsThroughSavedXML)
{
    PropertyList list;
    // Holds the characters that are risky in an attribute. A raw newline or tab would be turned
    // into a space by attribute normalization when read back, so the writer has to escape these as
    // well as the markup and quotes.
    list.setValueForKey("text", Property("a <b> & \"c\" 'd'\n\ttab"));
    list.setValueForKey("int", Property(-42));
    list.setValueForKey("float", Property(0.5f));
    list.setValueForKey("vector", Property(Vector2(1.5f, -2.0f)));
    list.setValueForKey("rect", Property(Rect(1, 2, 3, 4)));
    list.setValueForKey("color", Property(Color(1, 2, 3, 4)));
    list.setValueForKey("", Property("empty key"));
    list.setValueForKey("empty", Property(""));

    xmlDoc* out = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* top = xmlNewDocNode(out, nullptr, BAD_CAST "Settings", nullptr);
    xmlDocSetRootElement(out, top);
    // Hands `top` to the document, so freeing `out` later also frees the list written below it.
    xmlNode* written = Ostra::XML::newPropertyList(top, list, "Props");
    ASSERT_NE(written, nullptr);
    EXPECT_EQ(written->parent, top);

    xmlChar* saved = nullptr;
    int savedLength = 0;
    // libxml2 allocates the dump apart from the tree, so the document can be freed at once, and
    // the buffer needs its own xmlFree after it is copied.
    xmlDocDumpMemory(out, &saved, &savedLength);
    xmlFreeDoc(out);
    std::string const text(reinterpret_cast<char const*>(saved), static_cast<size_t>(savedLength));
    xmlFree(saved);

    Loaded l = load(text, "Settings");
    ASSERT_TRUE(l.doc->isLoaded()) << text;
    XMLDocument::Iterator props = l.doc->getIteratorTo("Props");
    ASSERT_TRUE(props.isValid());

    // Written in key order, one "Property" child per entry.
    std::vector<std::string> writtenKeys;
    for (XMLDocument::Iterator it = props.getChildIterator(); it.isValid(); ++it) {
        EXPECT_EQ(it.getNodeName(), "Property");
        writtenKeys.push_back(attributeOf(it, "name"));
    }
    EXPECT_EQ(writtenKeys, (Names{"", "color", "empty", "float", "int", "rect", "text", "vector"}));

    PropertyList read;
    Ostra::XML::parsePropertyList(props.getNode(), read);
    // Equal sizes, together with the key checks in the loop, mean that neither list has a key the
    // other lacks.
    ASSERT_EQ(read.size(), list.size());
    for (PropertyList::const_iterator it = list.begin(); it != list.end(); ++it) {
        SCOPED_TRACE(it->first);
        ASSERT_TRUE(read.keyExists(it->first));
        // The XML keeps no type, so each value comes back as a string and the comparison is made
        // on the string forms.
        EXPECT_EQ(read[it->first].getType(), Ostra::PT_String);
        EXPECT_EQ(read[it->first].asString(), it->second.asString());
    }
    // The typed getters convert from the stored text, so numbers and colors survive the loss of
    // their type. The third part of the color 1, 2, 3, 4 is B, hence 3.
    EXPECT_EQ(read["int"].asInt(), -42);
    EXPECT_EQ(read["color"].asColor().B, 3);
}

// Covers incomplete entries and decoys. A missing value reads as an empty string, a missing name
// as the empty key, and for the repeated key "k" the later value wins. Other elements, nested
// groups and comments add nothing.
TEST(XMLHelpersTest, ParsePropertyListReadsDirectPropertyChildrenOnly)
{
    Loaded l = load("<P>"
                    "<Property name=\"k\" value=\"first\"/>"
                    "<Property name=\"novalue\"/>"
                    "<Property value=\"noname\"/>"
                    "<Other name=\"other\" value=\"x\"/>"
                    "<Group><Property name=\"deep\" value=\"x\"/></Group>"
                    "<!-- <Property name=\"commented\" value=\"x\"/> -->"
                    "<Property name=\"k\" value=\"second\"/>"
                    "</P>",
                    "P");
    PropertyList list;
    // Parsing adds to the list it is given and does not clear it first, so this entry must still
    // be there afterwards.
    list.setValueForKey("kept", Property(5));
    Ostra::XML::parsePropertyList(l.doc->getRootNode(), list);

    std::vector<std::pair<std::string, std::string>> entries;
    for (PropertyList::const_iterator it = list.begin(); it != list.end(); ++it) {
        entries.emplace_back(it->first, it->second.asString());
    }
    std::vector<std::pair<std::string, std::string>> const expected = {
        {"", "noname"}, {"k", "second"}, {"kept", "5"}, {"novalue", ""}};
    EXPECT_EQ(entries, expected);

    PropertyList untouched;
    Ostra::XML::parsePropertyList(nullptr, untouched);
    EXPECT_TRUE(untouched.empty());
    // Whatever the call with a null parent prints is captured and thrown away, to keep it out of
    // the test output; the result is what counts here.
    testing::internal::CaptureStderr();
    EXPECT_EQ(Ostra::XML::newPropertyList(nullptr, list, "Props"), nullptr);
    testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------
// getNode

TEST(XMLHelpersTest, GetNodeSearchesDepthFirstInDocumentOrder)
{
    // The root is itself an x but is not a candidate. The search goes into a, then b, and meets
    // "deep-first" before it returns to "shallow-later" or reaches "sibling", although both lie
    // nearer the root.
    Loaded l = load("<x id=\"root\">"
                    "<a><b><x id=\"deep-first\"/></b><x id=\"shallow-later\"/></a>"
                    "<x id=\"sibling\"/>"
                    "<!--c--></x>",
                    "x");
    xmlNode* root = l.doc->getRootNode();

    struct Case {
        char const* name;
        char const* expectedId;  // null: a node without attributes, or none
        bool found;
    } const cases[] = {
        {"x", "deep-first", true},
        {"b", nullptr, true},
        {"comment", nullptr, true},
        {"missing", nullptr, false},
        {"X", nullptr, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        xmlNode* found = Ostra::XML::getNode(root, c.name);
        // An assertion and not an expectation, because the name check below would read through the
        // pointer.
        ASSERT_EQ(found != nullptr, c.found);
        if (found != nullptr) {
            EXPECT_STREQ(reinterpret_cast<char const*>(found->name), c.name);
            if (c.expectedId != nullptr) {
                EXPECT_EQ(attributeOf(XMLDocument::Iterator(found), "id"), c.expectedId);
            }
        }
    }
    EXPECT_EQ(Ostra::XML::getNode(nullptr, "x"), nullptr);

    // Whitespace takes part too.
    Loaded spaced = load("<r>\n<a/></r>", "r");
    // libxml2 names text nodes "text", so the newline before <a/> is found. Unlike the child
    // iterator, getNode does not skip whitespace.
    xmlNode* text = Ostra::XML::getNode(spaced.doc->getRootNode(), "text");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->type, XML_TEXT_NODE);
}

TEST(XMLHelpersTest, GetNodeHandlesTheDeepestNestingTheParserAccepts)
{
    // With the target inside, the tree is 251 levels deep, just below that limit.
    int const depth = 250;  // libxml2 refuses more than 256 levels
    std::string text;
    for (int i = 0; i < depth; ++i) {
        text += "<n>";
    }
    text += "<target/>";
    for (int i = 0; i < depth; ++i) {
        text += "</n>";
    }
    Loaded l = load(text, "n");
    ASSERT_TRUE(l.doc->isLoaded());
    EXPECT_EQ(l.doc->getIteratorTo("target").getNodeName(), "target");
    // A failed search has to reach the bottom and climb all the way out again before it can give
    // up.
    EXPECT_FALSE(l.doc->getIteratorTo("none").isValid());
}

TEST(XMLHelpersTest, EntityReferencesAreLeaves)
{
    // A reference's children are its declaration in the DTD; neither the search
    // nor the iterators may wander into it. XMLDocument refuses such documents,
    // so the tree comes straight from libxml2.
    std::string const text = "<!DOCTYPE r [<!ENTITY e \"<hidden a='1'/>\"><!ENTITY f \"<other/>\">]>"
                             "<r><a>&e;</a><b/></r>";
    // Parsed without XML_PARSE_NOENT, so that &e; stays in the tree as a reference node and is not
    // replaced by its content. The unique_ptr frees the tree with xmlFreeDoc.
    std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> doc(
        xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr, XML_PARSE_NONET), xmlFreeDoc);
    ASSERT_NE(doc, nullptr);
    xmlNode* root = xmlDocGetRootElement(doc.get());
    EXPECT_EQ(Ostra::XML::getNode(root, "hidden"), nullptr);
    // `f` is declared right after `e`, so a walk that entered the declaration of `e` and went on
    // to its next sibling would end up here.
    EXPECT_EQ(Ostra::XML::getNode(root, "other"), nullptr);
    // The search must also carry on past the reference and reach <b/>, the sibling of <a>.
    EXPECT_EQ(Ostra::XML::getNode(root, "b"), root->children->next);

    // The first call gives <a>, the second its first child, which is the reference itself. The
    // iterators may stop on it but find no children or attributes there.
    XMLDocument::Iterator ref = XMLDocument::Iterator(root).getChildIterator().getChildIterator();
    ASSERT_TRUE(ref.isValid());
    EXPECT_EQ(ref.getNode()->type, XML_ENTITY_REF_NODE);
    EXPECT_FALSE(ref.getChildIterator().isValid());
    EXPECT_FALSE(ref.getChildNamedIterator("hidden").isValid());
    EXPECT_FALSE(XMLDocument::AttributeIterator(ref.getNode()).isValid());
}

// ---------------------------------------------------------------------------
// Programming errors

TEST(XMLDocumentDeathTest, SteppingAnExhaustedIteratorAsserts)
{
    // Stepping off the last child is allowed and gives an empty iterator; the step after that is
    // the programming error.
    Loaded l = load("<r><only/></r>", "r");
    XMLDocument::Iterator it = l.doc->getRootIterator().getChildIterator();
    ++it;
    ASSERT_FALSE(it.isValid());
    // The statement runs in a child process, so this one carries on. The text is matched against
    // what the dying process wrote to standard error, which ties the test to the name in the
    // assertion.
    EXPECT_DEATH(++it, "mCurrentNode");
}
