#pragma once

#include "framework/streams/xml/fxmlparser.h"

namespace Quelmarsh
{

namespace QmMedia
{
class ArchiveInfo;
}

// Reads the description file of a ZRB archive into a description: inside an
// "ArchiveInfo" element (at any depth of the first top-level element), each "info"
// element names one field by its "name" attribute and gives its "value". Names are
// matched exactly: "FriendlyName" (the long name), "ShortName", "GUID", "Manufacturer",
// "Comment" and "Website"; others, and pairs with a missing or empty part, are passed
// over. Before reading, the description gets the defaults of such archives: format
// version "1", version "1", browseable, and the family names of the content.
//
// "GUID" counts only in the braced form "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" of hex
// digits; any other value gives the zero identity, and the archive does not open.
// Elements nest at most kMaxDepth deep: a deeper document is an error.
class ArchiveInfoParser : public FXmlParser
{
public:
    static constexpr int32 kMaxDepth = 32;

    // Reads the stream (referenced) into the description (referenced), or into a new
    // one for null.
    ArchiveInfoParser(FStream* stream, QmMedia::ArchiveInfo* description);
    ~ArchiveInfoParser() override;

    // Parses the first top-level element; false after an error.
    bool parse();
    // No reference added.
    QmMedia::ArchiveInfo* getArchiveInfo() const { return info; }

protected:
    bool startElement(const char8* name, CmArray& attributes, bool isEmpty, void* userData) override;
    bool endElement(const char8* name, void* userData) override;

private:
    void apply(const char8* name, const char8* value);

    QmMedia::ArchiveInfo* info;
    bool insideArchiveInfo = false;
    int32 depth = 0;
};

} // namespace Quelmarsh
