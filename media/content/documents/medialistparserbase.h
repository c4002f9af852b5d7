#pragma once

#include "media/content/documents/medialistvalues.h"
#include "media/content/documents/mediametaconfigparser.h"

#include <memory>
#include <vector>

namespace Quelmarsh::QmMedia
{

// What a "Group" section declares: the group's id and display name.
struct MediaListGroup
{
    String key;
    String name; // UTF-16 unless the parser keeps raw text
};

// Reads a media list: section lines "[Name] content", the name closed by "] ".
//   [DocType] 'Quelmarsh MediaList'   [Version] '...'   [Encoding] 'utf-8'
//     optional, in any order, but all before the first Group;
//   [Group] Key = '...', Name = '...'
//   [Attribute] Key = '...', Type = '...', Name = '...', Group = '...', Precision = '...'
//     declares the next column; [Register Attribute] the same without a column;
//   [Medium] one value per column, in column order;
//   any other name: the line is passed.
// The document ends, well read, at the first line that does not start with '[' (an
// empty line too) and at the end of the text. A key a section does not list fails it.
//
// The handlers say what becomes of groups, attributes and media; here they all
// refuse, so only subclasses are of use.
class MediaListParserBase : public MediaMetaConfigParser
{
public:
    // False when the document is malformed or a handler refused.
    bool parseDocument();

protected:
    // rawText: keep every text 8-bit UTF-8 as read, rather than making group names,
    // display names and text values UTF-16.
    MediaListParserBase(IBStream* stream, bool rawText);

    virtual bool handleAttribute(const std::shared_ptr<const AttrParam>& param);
    virtual bool handleRegisterAttribute(const std::shared_ptr<const AttrParam>& param);
    virtual bool handleGroup(const MediaListGroup& group);
    virtual bool handleMedium(const std::shared_ptr<RawValueList>& values);

    bool keepsRawText() const { return rawText; }
    const std::vector<std::shared_ptr<const AttrParam>>& getColumns() const { return columns; }

private:
    bool readSectionContent(const Core::String& name);
    bool readHeaderText(const char8* required);
    bool readGroup();
    bool readAttribute(bool declaresColumn);
    bool readMedium();
    bool readColumnValue(AttrRaw& raw);
    // name = 'text' pairs separated by ','; each goes to take, which refuses unknown names.
    template <class Take>
    bool readPairs(Take take);
    // A text as the parser keeps it: raw, or made UTF-16 (empty when it is not UTF-8).
    void keepText(String& text) const;
    // Blanks, then a number run into value; false when none converts.
    bool readInteger(int64& value);
    bool readReal(double& value);
    // Passes everything up to and including the next ',', then reads the value flags.
    void readFlags(AttrRaw& raw);

    std::vector<std::shared_ptr<const AttrParam>> columns;
    int32 groupCount = 0;
    const bool rawText;
};

} // namespace Quelmarsh::QmMedia
