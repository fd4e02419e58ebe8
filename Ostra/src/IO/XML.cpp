#include "Ostra/IO/XML.h"

#include "Ostra/Utilities/Assert.h"
#include "Ostra/Utilities/Logger.h"

#include <libxml/hash.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace Ostra {

namespace {

// No network, and no options that load a DTD or substitute entities: content
// may come from downloads, so external entities must stay unresolved.
int const kParseOptions = XML_PARSE_NONET;

xmlChar const* const kTextNodeName = BAD_CAST "text";

// Internal entities are left unexpanded by the parse, but reading an attribute
// expands them, and a few kilobytes of references to one large entity expand to
// gigabytes (the "quadratic blowup"). No file of ours declares entities, so a
// document that does is refused outright.
bool declaresEntities(xmlDoc const* document)
{
    xmlDtd const* dtd = document->intSubset;
    return dtd != nullptr && dtd->entities != nullptr &&
           xmlHashSize(static_cast<xmlHashTablePtr>(dtd->entities)) > 0;
}

bool hasName(xmlNode const* node, char const* name)
{
    return xmlStrcmp(node->name, BAD_CAST name) == 0;
}

// The children of an entity reference are the entity's declaration in the DTD,
// shared by every reference to it, and a DTD's children are declarations: neither
// is part of the tree below the node. Following them would walk the DTD, visit
// nodes whose structs are not xmlNode, and revisit nested entities once per
// reference (exponentially many times for a "billion laughs" document).
xmlNode* ownFirstChild(xmlNode const* node)
{
    if (node->type == XML_ENTITY_REF_NODE || node->type == XML_DTD_NODE) {
        return nullptr;
    }
    return node->children;
}

xmlNode* skipTextNodes(xmlNode* node)
{
    while (node != nullptr && xmlStrcmp(node->name, kTextNodeName) == 0) {
        node = node->next;
    }
    return node;
}

xmlNode* skipToName(xmlNode* node, std::string const& name)
{
    while (node != nullptr && !hasName(node, name.c_str())) {
        node = node->next;
    }
    return node;
}

// The attribute's text; `present` tells a missing attribute from an empty one.
std::string getProp(xmlNode* node, char const* name, bool* present = nullptr)
{
    xmlChar* text = (node != nullptr && name != nullptr) ? xmlGetProp(node, BAD_CAST name) : nullptr;
    if (present != nullptr) {
        *present = text != nullptr;
    }
    if (text == nullptr) {
        return std::string();
    }
    std::string result(reinterpret_cast<char const*>(text));
    xmlFree(text);
    return result;
}

}  // namespace

namespace XML {

xmlNode* loadDocMemory(char const* data, unsigned long length, std::string const& expectedRootName,
                       xmlDoc*& outDocument)
{
    outDocument = nullptr;
    xmlDoc* document = nullptr;
    // libxml2 takes an int length: a longer buffer would be read cut or not at all.
    if (length > static_cast<unsigned long>(INT_MAX)) {
        Logger::printf("Ostra", Logger::SV_ERROR, "XML buffer too long (%lu bytes)\n", length);
    } else {
        document = xmlReadMemory(data, static_cast<int>(length), nullptr, nullptr, kParseOptions);
        if (document != nullptr && declaresEntities(document)) {
            Logger::printf("Ostra", Logger::SV_ERROR, "XML declares entities, refused\n");
            xmlFreeDoc(document);
            document = nullptr;
        }
    }

    xmlNode* root = document != nullptr ? xmlDocGetRootElement(document) : nullptr;
    if (root == nullptr) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR! no root element in XML");
    } else if (!hasName(root, expectedRootName.c_str())) {
        Logger::printf("Ostra", Logger::SV_ERROR, "ERROR! Xml file root(%s) does not match '%s' in XML\n",
                       reinterpret_cast<char const*>(root->name), expectedRootName.c_str());
        root = nullptr;
    }

    if (root == nullptr) {
        if (document != nullptr) {
            xmlFreeDoc(document);
            xmlCleanupMemory();
        }
        return nullptr;
    }
    outDocument = document;
    return root;
}

bool parseBool(xmlNode* node, char const* attributeName)
{
    static char const* const kTrueTexts[] = {"true", "True", "TRUE", "yes", "Yes", "YES"};
    bool present = false;
    std::string const text = getProp(node, attributeName, &present);
    if (!present) {
        return false;
    }
    for (char const* trueText : kTrueTexts) {
        if (text == trueText) {
            return true;
        }
    }
    return false;
}

float parseAspectRatio(xmlNode* node, char const* attributeName)
{
    std::string const text = getProp(node, attributeName);
    if (text.find(':') != std::string::npos) {
        int width = 1;
        int height = 1;
        std::sscanf(text.c_str(), "%d:%d", &width, &height);
        // A zero height gives an infinite or undefined ratio; readers check.
        return static_cast<float>(width) / static_cast<float>(height);
    }
    float value = 0.0f;
    std::sscanf(text.c_str(), "%f", &value);
    return value;
}

void parsePropertyList(xmlNode* node, PropertyList& list)
{
    if (node == nullptr) {
        return;
    }
    for (xmlNode* child = ownFirstChild(node); child != nullptr; child = child->next) {
        if (!hasName(child, "Property")) {
            continue;
        }
        list.setValueForKey(getProp(child, "name"), Property(getProp(child, "value")));
    }
}

xmlNode* newPropertyList(xmlNode* parent, PropertyList const& list, std::string const& elementName)
{
    // Without a parent libxml2 makes no element.
    xmlNode* element = xmlNewChild(parent, nullptr, BAD_CAST elementName.c_str(), nullptr);
    if (element == nullptr) {
        return nullptr;
    }
    for (PropertyList::const_iterator it = list.begin(); it != list.end(); ++it) {
        xmlNode* property = xmlNewChild(element, nullptr, BAD_CAST "Property", nullptr);
        if (property == nullptr) {
            continue;
        }
        // xmlNewProp keeps the value as plain text and escapes it when saved, so
        // any characters round-trip (xmlNewChild's content, by contrast, is markup).
        xmlNewProp(property, BAD_CAST "name", BAD_CAST it->first.c_str());
        xmlNewProp(property, BAD_CAST "value", BAD_CAST it->second.asString().c_str());
    }
    return element;
}

bool isElement(xmlNode const* node, char const* name)
{
    return node != nullptr && node->type == XML_ELEMENT_NODE &&
           xmlStrcmp(node->name, reinterpret_cast<xmlChar const*>(name)) == 0;
}

bool getAttributeText(xmlNode* node, char const* name, std::string& out)
{
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return false;
    }
    xmlChar* value = xmlGetProp(node, reinterpret_cast<xmlChar const*>(name));
    if (value == nullptr) {
        return false;
    }
    out = reinterpret_cast<char const*>(value);
    xmlFree(value);
    return true;
}

xmlNode* getNode(xmlNode* node, std::string const& name)
{
    if (node == nullptr) {
        return nullptr;
    }
    // An explicit stack, so deep documents cannot exhaust the call stack. It holds
    // at most one pending sibling per level of depth.
    std::vector<xmlNode*> pending;
    if (xmlNode* first = ownFirstChild(node)) {
        pending.push_back(first);
    }
    while (!pending.empty()) {
        xmlNode* current = pending.back();
        pending.pop_back();
        if (hasName(current, name.c_str())) {
            return current;
        }
        // Sibling first, so the child is popped first: children come before later siblings.
        if (current->next != nullptr) {
            pending.push_back(current->next);
        }
        if (xmlNode* child = ownFirstChild(current)) {
            pending.push_back(child);
        }
    }
    return nullptr;
}

}  // namespace XML

// ---------------------------------------------------------------------------
// XMLDocument

XMLDocument::XMLDocument(char const* data, unsigned long length, std::string const& rootName)
    : mXMLDocument(nullptr), mRootNode(nullptr)
{
    _buildXMLObject(data, length, rootName);
}

XMLDocument::~XMLDocument()
{
    if (mXMLDocument != nullptr) {
        xmlFreeDoc(mXMLDocument);
        xmlCleanupMemory();
    }
}

void XMLDocument::_buildXMLObject(char const* data, unsigned long length, std::string const& rootName)
{
    mRootNode = XML::loadDocMemory(data, length, rootName, mXMLDocument);
}

XMLDocument::Iterator XMLDocument::getRootIterator() const
{
    OSTRA_ASSERT(mXMLDocument);
    return Iterator(mRootNode);
}

XMLDocument::Iterator XMLDocument::getIteratorTo(std::string const& name) const
{
    OSTRA_ASSERT(mXMLDocument);
    return Iterator(XML::getNode(mRootNode, name));
}

// ---------------------------------------------------------------------------
// Iterator

XMLDocument::Iterator::Iterator(xmlNode* node) : mCurrentNode(node), mStartNode(node) {}

std::string XMLDocument::Iterator::getNodeName() const
{
    OSTRA_ASSERT(mCurrentNode);
    return mCurrentNode->name != nullptr ? reinterpret_cast<char const*>(mCurrentNode->name) : "";
}

XMLDocument::Iterator& XMLDocument::Iterator::operator++()
{
    OSTRA_ASSERT(mCurrentNode);
    mCurrentNode = skipTextNodes(mCurrentNode->next);
    return *this;
}

void XMLDocument::Iterator::operator++(int)
{
    if (mCurrentNode != nullptr) {
        ++*this;
    }
}

XMLDocument::Iterator XMLDocument::Iterator::getChildIterator() const
{
    OSTRA_ASSERT(mCurrentNode);
    return Iterator(skipTextNodes(ownFirstChild(mCurrentNode)));
}

XMLDocument::NamedIterator XMLDocument::Iterator::getChildNamedIterator(std::string const& name) const
{
    OSTRA_ASSERT(mCurrentNode);
    return NamedIterator(ownFirstChild(mCurrentNode), name);
}

bool XMLDocument::Iterator::getAttribute(std::string const& name, Property& value) const
{
    OSTRA_ASSERT(mCurrentNode);
    bool present = false;
    std::string const text = getProp(mCurrentNode, name.c_str(), &present);
    if (present) {
        value.setValue(text);
    }
    return present;
}

// ---------------------------------------------------------------------------
// NamedIterator

XMLDocument::NamedIterator::NamedIterator(xmlNode* node, std::string const& name)
    : Iterator(skipToName(node, name)), mName(name)
{
}

XMLDocument::NamedIterator& XMLDocument::NamedIterator::operator++()
{
    OSTRA_ASSERT(mCurrentNode);
    mCurrentNode = skipToName(mCurrentNode->next, mName);
    return *this;
}

void XMLDocument::NamedIterator::operator++(int)
{
    if (mCurrentNode != nullptr) {
        ++*this;
    }
}

// ---------------------------------------------------------------------------
// AttributeIterator

XMLDocument::AttributeIterator::AttributeIterator(xmlNode* element)
    : mCurrentAttribute(nullptr), mFirstAttribute(nullptr)
{
    // Only elements carry attributes; other node kinds have no such field.
    if (element != nullptr && element->type == XML_ELEMENT_NODE) {
        mFirstAttribute = element->properties;
        mCurrentAttribute = mFirstAttribute;
    }
}

std::string XMLDocument::AttributeIterator::getName() const
{
    OSTRA_ASSERT(mCurrentAttribute);
    return mCurrentAttribute->name != nullptr ? reinterpret_cast<char const*>(mCurrentAttribute->name) : "";
}

Property XMLDocument::AttributeIterator::getValue() const
{
    OSTRA_ASSERT(mCurrentAttribute);
    xmlChar* text = xmlNodeGetContent(reinterpret_cast<xmlNode*>(mCurrentAttribute));
    Property value(text != nullptr ? reinterpret_cast<char const*>(text) : "");
    if (text != nullptr) {
        xmlFree(text);
    }
    return value;
}

XMLDocument::AttributeIterator& XMLDocument::AttributeIterator::operator++()
{
    OSTRA_ASSERT(mCurrentAttribute);
    mCurrentAttribute = mCurrentAttribute->next;
    return *this;
}

void XMLDocument::AttributeIterator::operator++(int)
{
    if (mCurrentAttribute != nullptr) {
        ++*this;
    }
}

}  // namespace Ostra
