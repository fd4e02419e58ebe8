// Ostra::XML and Ostra::XMLDocument — the thin layer over libxml2 that every
// XML reader of the engine shares.
//
// Buffers arrive from the FileManager; neither helper keeps or frees them.
// Content can come from downloads, so the parse never touches the network, never
// loads an external DTD or entity, and refuses documents that declare entities
// (reading attributes would expand them, possibly to gigabytes).
//
// Two styles of reader live here:
// - the free functions of Ostra::XML work on raw libxml2 nodes: load a buffer
//   with a check of the root element's name, read attributes, read and write a
//   PropertyList as XML, search a subtree for an element;
// - XMLDocument owns one parsed document and hands out iterators over elements
//   and attributes.
//
// Node names are compared exactly (case-sensitive). Element iterators pass over
// the whitespace between elements (libxml2 names those nodes "text") and over
// nothing else: comments ("comment") are visited like elements.
//
// Failures print a line to standard output (the two load errors) and give a
// neutral result; nothing throws. Using an exhausted iterator, or a document
// that failed to load, is a programming error and asserts.
// Main thread only.
#pragma once

#include "Ostra/Utilities/PropertyList.h"

#include <libxml/tree.h>

#include <string>

namespace Ostra {

namespace XML {

// Parses `length` bytes at `data` and checks the root element's name. On success
// returns the root and stores the document in `outDocument`; the caller then owns
// it and frees it with xmlFreeDoc. On failure (no root, including a buffer that
// does not parse, a null buffer, one longer than INT_MAX or a document declaring
// entities; or a root of another name) prints the error, frees what was parsed,
// sets `outDocument` to null and returns null.
xmlNode* loadDocMemory(char const* data, unsigned long length, std::string const& expectedRootName,
                       xmlDoc*& outDocument);

// True exactly when the attribute reads "true", "True", "TRUE", "yes", "Yes" or
// "YES"; false for any other text, a missing attribute or a null node.
bool parseBool(xmlNode* node, char const* attributeName);

// "W:H" gives W / H (each 1 when missing, so "16:" gives 16); any other text is
// read as one float. 0 for a missing attribute or a text that does not parse;
// a zero height gives an infinite or NaN ratio, which callers must check.
float parseAspectRatio(xmlNode* node, char const* attributeName);

// Adds each direct child named "Property", in document order, to `list` as a
// string property: key = its "name" attribute, value = its "value" attribute
// (the empty string for a missing one). A later duplicate key replaces the
// earlier. A null node adds nothing.
void parsePropertyList(xmlNode* node, PropertyList& list);

// Appends to `parent` a new element named `elementName` holding one "Property"
// child per entry, in key order, with the attributes "name" (the key) and "value"
// (Property::asString). parsePropertyList reads it back as string properties with
// the same texts. Returns the new element (owned by the parent's document), or
// null for a null parent.
xmlNode* newPropertyList(xmlNode* parent, PropertyList const& list, std::string const& elementName);

// The first node named `name` below `node` (the node itself excluded), depth
// first in document order: children before later siblings. Every node kind takes
// part, so "text" finds whitespace. Null when there is none or `node` is null.
// Entity references are not followed: their children belong to the DTD.
xmlNode* getNode(xmlNode* node, std::string const& name);

// True for an element (not text, comment or other node kinds) named `name`.
bool isElement(xmlNode const* node, char const* name);

// The attribute's text in `out`; false (and `out` untouched) when the element
// lacks the attribute.
bool getAttributeText(xmlNode* node, char const* name, std::string& out);

}  // namespace XML

// One parsed document. Construct it from a buffer and test isLoaded() right
// away: a failed load (see XML::loadDocMemory) leaves no document. The object
// owns the document and frees it on destruction, so it cannot be copied; every
// node and iterator it hands out dies with it.
class XMLDocument {
public:
    class NamedIterator;

    // Walks one run of siblings. Valid while it stands on a node: test isValid()
    // before every use; every operation but postfix ++ asserts ("mCurrentNode").
    class Iterator {
    public:
        // Stands on `node` (empty for null).
        explicit Iterator(xmlNode* node = nullptr);

        bool isValid() const { return mCurrentNode != nullptr; }
        explicit operator bool() const { return isValid(); }
        // The libxml2 node under the iterator, for the XML:: functions (null when empty).
        xmlNode* getNode() const { return mCurrentNode; }

        // The node's name ("comment" for comments).
        std::string getNodeName() const;

        // Next sibling not named "text"; empty after the last.
        Iterator& operator++();
        // As prefix ++, but does nothing on an empty iterator.
        void operator++(int);

        // At the node's first child not named "text"; empty when there is none.
        Iterator getChildIterator() const;
        // At the node's first child named `name`; later steps visit only that name.
        NamedIterator getChildNamedIterator(std::string const& name) const;

        // When the node has the attribute, stores its text (possibly empty) in
        // `value` as a string property and returns true; otherwise returns false
        // and leaves `value` as it was.
        bool getAttribute(std::string const& name, Property& value) const;

    protected:
        xmlNode* mCurrentNode;
        xmlNode* mStartNode;
    };

    // An Iterator whose steps visit only siblings of one name.
    class NamedIterator : public Iterator {
    public:
        // At `node` if it has the name, else at its first later sibling that does.
        NamedIterator(xmlNode* node, std::string const& name);

        std::string const& getName() const { return mName; }

        // Next sibling of the iterator's name; empty after the last.
        NamedIterator& operator++();
        // As prefix ++, but does nothing on an empty iterator.
        void operator++(int);

    private:
        std::string mName;
    };

    // Walks an element's attributes in document order. Valid while it stands on
    // an attribute; operations on an empty one assert ("mCurrentAttribute").
    class AttributeIterator {
    public:
        // At the element's first attribute; empty for null, for a node that is
        // not an element and for an element without attributes.
        explicit AttributeIterator(xmlNode* element);

        bool isValid() const { return mCurrentAttribute != nullptr; }
        explicit operator bool() const { return isValid(); }

        std::string getName() const;
        // The attribute's text as a string property (empty text for none).
        Property getValue() const;

        // The next attribute; empty after the last.
        AttributeIterator& operator++();
        // As prefix ++, but does nothing on an empty iterator.
        void operator++(int);

    private:
        xmlAttr* mCurrentAttribute;
        xmlAttr* mFirstAttribute;
    };

    // Parses the buffer (which stays the caller's) and checks the root's name.
    XMLDocument(char const* data, unsigned long length, std::string const& rootName);
    ~XMLDocument();

    XMLDocument(XMLDocument const&) = delete;
    XMLDocument& operator=(XMLDocument const&) = delete;

    bool isLoaded() const { return mXMLDocument != nullptr; }
    // The document and its root element, or null when loading failed.
    xmlDoc* getDocument() const { return mXMLDocument; }
    xmlNode* getRootNode() const { return mRootNode; }

    // At the root element. Asserts that a document is loaded ("mXMLDocument").
    Iterator getRootIterator() const;
    // At XML::getNode(root, name): never the root itself; empty when there is
    // none. Asserts that a document is loaded ("mXMLDocument").
    Iterator getIteratorTo(std::string const& name) const;

private:
    void _buildXMLObject(char const* data, unsigned long length, std::string const& rootName);

    xmlDoc* mXMLDocument;
    xmlNode* mRootNode;
};

}  // namespace Ostra
