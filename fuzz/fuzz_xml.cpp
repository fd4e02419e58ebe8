// Loads arbitrary bytes as an XML document and walks all of it through the
// iterators, attribute iterators and the depth-first search, as the engine's
// readers do with downloaded content.
#include "Ostra/IO/XML.h"

#include <libxml/parser.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void silence(void*, char const*, ...) {}

// Every node of the run at `it` and below, with every attribute read both ways.
void walk(Ostra::XMLDocument::Iterator it, size_t& budget)
{
    for (; it.isValid() && budget > 0; ++it, --budget) {
        std::string const name = it.getNodeName();
        for (Ostra::XMLDocument::AttributeIterator attr(it.getNode()); attr.isValid(); ++attr) {
            Ostra::Property value;
            it.getAttribute(attr.getName(), value);
            (void)attr.getValue().asString();
        }
        Ostra::XML::parseBool(it.getNode(), "enabled");
        Ostra::XML::parseAspectRatio(it.getNode(), "ratio");
        Ostra::XML::getNode(it.getNode(), name);
        for (Ostra::XMLDocument::NamedIterator named = it.getChildNamedIterator(name); named.isValid(); named++) {
        }
        walk(it.getChildIterator(), budget);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    xmlSetGenericErrorFunc(nullptr, silence);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    // The first element name in the seeds is "Root"; anything else takes the
    // mismatch path, which must be as clean as a success.
    Ostra::XMLDocument doc(reinterpret_cast<char const*>(data), size, "Root");
    if (!doc.isLoaded()) {
        return 0;
    }
    size_t budget = 100000;
    walk(doc.getRootIterator(), budget);
    doc.getIteratorTo("Item");
    doc.getIteratorTo("text");
    doc.getIteratorTo("comment");
    return 0;
}
