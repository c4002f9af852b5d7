#pragma once

#include "cm/cmlinkedlist.h"
#include "framework/streams/archives/xmlarchiveforms.h"
#include "framework/streams/xml/fxmlparser.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

class FAttributes;

// Reads the documents FXmlArchive writes into an attribute list (single-root read)
// or into the archive's root tables (several-roots read). Records become
// FXmlInstance proxies and references FXmlReference proxies; bindReferences ties
// them together once the whole document is in. One read per parser.
class FXmlArchiveParser : public FXmlParser
{
public:
    // What an element's content is read into.
    struct Context
    {
        enum Kind : int32
        {
            kRecord = 0,      // FAttributes of an object record or a root
            kMember = 1,      // FAttributes of a nested list
            kBlock = 2,       // FMemoryStream
            kIntItems = 3,    // FIntList
            kFloatItems = 4,  // FFloatList
            kTextItems = 5,   // FStringList
            kObjectItems = 6, // FObjectList
            kSubItems = 7,    // FSubList
            kSubItem = 8,     // FAttributes of one sub-list item
            kDocument = 9,    // target: the expected root element name
            kText = 10,       // CmBuffer
        };
        int32 kind = kDocument;
        void* target = nullptr;
        int32 count = 0;
        uint8 pendingDigit = 0;
    };

    static constexpr int32 kMaxNesting = 256;

    // Tables null for a single-root read, target list null for a several-roots read.
    FXmlArchiveParser(FStream* stream, FAttributes* targetList, FAttributes* rootReferences,
                      FAttributes* rootObjects, const char8* wantedRoot);

    bool isRootFound() const { return rootFound; }
    // Gives every pending reference the instance of its identifier, when read.
    void bindReferences();

protected:
    bool startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData) override;
    bool endElement(const char8* name, void* userData) override;
    void characters(const char8* text, int32 length, void* userData) override;

private:
    FAttributes* targetListOf(const Context& context) const;
    // Reads the element's content through a context of that kind and target.
    bool readContent(int32 kind, void* target, bool isEmpty);
    // The text content of an element (layout trimmed, references decoded).
    bool readText(bool isEmpty, std::string& text);
    CmObject* makeReference(uint64 identifier);

    bool startString(CmArray& attributes, bool isEmpty, FAttributes* list);
    bool startList(CmArray& attributes, bool isEmpty, FAttributes* list);
    bool startItem(CmArray& attributes, bool isEmpty, Context& context);
    bool startObject(CmArray& attributes, bool isEmpty, Context& context);
    bool startRoot(CmArray& attributes, bool isEmpty);

    FAttributes* rootReferences;
    FAttributes* rootObjects;
    FAttributes* targetList;
    std::string wantedRoot;
    bool hasWantedRoot;
    uint64 wantedIdentifier = 0;
    XmlArchiveForms::ArchiveObjectTable instances;
    CmLinkedList pending;
    // The identifiers of the records being read: a reference to one of them closes a
    // cycle and must not hold its instance.
    std::vector<uint64> openRecords;
    int32 depth = 0;
    bool rootFound = false;
};

} // namespace Quelmarsh
