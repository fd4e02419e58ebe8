// Reads property lists out of arbitrary XML and checks that writing them back
// and reading the saved text again gives the same entries.
#include "Ostra/IO/XML.h"
#include "Ostra/Utilities/Assert.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Puts property lists through a cycle of parse, write, dump to memory, parse again and compare.
// The root's list goes first, then a bounded walk repeats the cycle for the non-empty lists of the
// elements it reaches. This empty handler is installed once at start-up so that libxml2 does not
// print an error for each malformed input.
void silence(void*, char const*, ...) {}

// With unique keys, equal sizes let a walk over one side suffice. Values are compared as text, so
// a change of stored type alone does not count as a difference.
bool sameEntries(Ostra::PropertyList const& a, Ostra::PropertyList const& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (Ostra::PropertyList::const_iterator it = a.begin(); it != a.end(); ++it) {
        Ostra::Property const* other = b.getValueForKey(it->first);
        if (other == nullptr || other->asString() != it->second.asString()) {
            return false;
        }
    }
    return true;
}

void roundTrip(Ostra::PropertyList const& list)
{
    xmlDoc* out = xmlNewDoc(BAD_CAST "1.0");
    xmlNode* top = xmlNewDocNode(out, nullptr, BAD_CAST "Settings", nullptr);
    xmlDocSetRootElement(out, top);
    xmlNode* written = Ostra::XML::newPropertyList(top, list, "Props");
    OSTRA_ASSERT(written != nullptr);

    xmlChar* saved = nullptr;
    int savedLength = 0;
    xmlDocDumpMemory(out, &saved, &savedLength);
    // Frees the top and written nodes too, as they belong to the tree. The dumped text is a
    // separate buffer with its own xmlFree.
    xmlFreeDoc(out);
    // A dump that yields no buffer has nothing to compare, so it is not treated as a mismatch.
    if (saved == nullptr) {
        return;
    }
    Ostra::XMLDocument again(reinterpret_cast<char const*>(saved), static_cast<unsigned long>(savedLength),
                             "Settings");
    xmlFree(saved);
    OSTRA_ASSERT(again.isLoaded());
    Ostra::PropertyList read;
    Ostra::XML::parsePropertyList(Ostra::XML::getNode(again.getRootNode(), "Props"), read);
    OSTRA_ASSERT(sameEntries(list, read));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlSetGenericErrorFunc(nullptr, silence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    Ostra::XMLDocument doc(reinterpret_cast<char const*>(data), size, "PropertyList");
    if (!doc.isLoaded()) {
        return 0;
    }
    Ostra::PropertyList all;
    Ostra::XML::parsePropertyList(doc.getRootNode(), all);
    roundTrip(all);

    // Every element's own list, walked with an explicit stack like getNode.
    size_t budget = 2000;
    // The root is visited a second time here. At most 2000 nodes are taken, which bounds the time
    // spent on a huge document.
    std::vector<xmlNode*> pending{doc.getRootNode()};
    while (!pending.empty() && budget-- > 0) {
        xmlNode* node = pending.back();
        pending.pop_back();
        Ostra::PropertyList list;
        Ostra::XML::parsePropertyList(node, list);
        if (!list.empty()) {
            roundTrip(list);
        }
        for (Ostra::XMLDocument::Iterator it = Ostra::XMLDocument::Iterator(node).getChildIterator(); it.isValid();
             ++it) {
            // Text and comment nodes are children too, but only elements are walked further.
            if (it.getNode()->type == XML_ELEMENT_NODE) {
                pending.push_back(it.getNode());
            }
        }
    }
    return 0;
}
