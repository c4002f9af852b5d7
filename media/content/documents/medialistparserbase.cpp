/*
 * Reads a media list section by section and hands what it finds to virtual handlers. parseDocument
 * takes the bracketed name, readSectionContent picks the reader for it, and that reader passes a
 * group, a declaration or a medium's values on. Attribute sections build up the column list, and
 * each later Medium line is read by it, so a column has to be declared before the values that use
 * it. A false from a reader fails the document and ends the loop.
 */
#include "media/content/documents/medialistparserbase.h"

#include <cstring>

namespace Quelmarsh::QmMedia
{

namespace
{

// Gives "" for an empty string, so strcmp gets a valid pointer even when a line left the key out.
const char8* text8Of(String& text)
{
    return text.isEmpty() ? "" : text.text8();
}

Core::String toCoreString(String& text)
{
    return Core::String(text8Of(text));
}

} // namespace

MediaListParserBase::MediaListParserBase(IBStream* stream, bool rawText)
    : MediaMetaConfigParser(stream), rawText(rawText)
{
}

bool MediaListParserBase::handleAttribute(const std::shared_ptr<const AttrParam>&)
{
    return false;
}

bool MediaListParserBase::handleRegisterAttribute(const std::shared_ptr<const AttrParam>&)
{
    return false;
}

bool MediaListParserBase::handleGroup(const MediaListGroup&)
{
    return false;
}

bool MediaListParserBase::handleMedium(const std::shared_ptr<RawValueList>&)
{
    // Unlike the other refusals this one has no effect, since readMedium ignores the answer.
    return false;
}

bool MediaListParserBase::parseDocument()
{
    if (!isFailed() && !readByteOrderMark()) fail();
    while (!isFailed())
    {
        skipBlanks();
        if (!accept('[')) return true;
        String name;
        // The blank belongs to the closing mark, so in "[a]b] " the name is "a]b".
        if (!expect("] ", name) || name.isEmpty())
        {
            fail();
            break;
        }
        skipBlanks();
        if (!readSectionContent(toCoreString(name))) fail();
    }
    return false;
}

bool MediaListParserBase::readSectionContent(const Core::String& name)
{
    if (name == "DocType") return readHeaderText("Quelmarsh MediaList");
    if (name == "Version") return readHeaderText(nullptr);
    if (name == "Encoding") return readHeaderText("utf-8");
    if (name == "Group") return readGroup();
    if (name == "Attribute") return readAttribute(true);
    if (name == "Register Attribute") return readAttribute(false);
    if (name == "Medium") return readMedium();
    skipRestOfLine();
    return true;
}

bool MediaListParserBase::readHeaderText(const char8* required)
{
    // The header sections belong before the first group.
    if (groupCount != 0) return false;
    String text;
    if (!readQuotedText(text)) return false;
    if (required && std::strcmp(text8Of(text), required) != 0) return false;
    skipRestOfLine();
    return true;
}

template <class Take>
bool MediaListParserBase::readPairs(Take take)
{
    // At least one pair is needed, and a ',' must be followed by another.
    do
    {
        Core::String name;
        String value;
        if (!readNameValue(name, value) || !take(name, value)) return false;
    } while (accept(','));
    skipRestOfLine();
    return true;
}

bool MediaListParserBase::readGroup()
{
    MediaListGroup group;
    const bool read = readPairs(
        [&](const Core::String& name, String& value)
        {
            if (name == "Key")
                group.key = std::move(value);
            else if (name == "Name")
                group.name = std::move(value);
            else
                return false;
            return true;
        });
    if (!read) return false;
    keepText(group.name);
    // From here on readHeaderText refuses every header section.
    ++groupCount;
    return handleGroup(group);
}

bool MediaListParserBase::readAttribute(bool declaresColumn)
{
    auto param = std::make_shared<AttrParam>();
    const bool read = readPairs(
        [&](const Core::String& name, String& value)
        {
            if (name == "Key")
                param->key = std::move(value);
            else if (name == "Type")
                attributeTypeFromWord(*param, text8Of(value));
            else if (name == "Name")
                param->displayName = std::move(value);
            else if (name == "Group")
                param->group = std::move(value);
            else if (name == "Precision")
                param->precision = std::move(value);
            else
                return false;
            return true;
        });
    if (!read) return false;

    // The path and depth columns are known by their keys once the line gave no type.
    if (param->type == kAttributeNone)
    {
        // Done after all pairs are read, so Key and Type may come in either order; a type word
        // outside the table also ends up here.
        const char8* key = text8Of(param->key);
        if (std::strcmp(key, "url") == 0)
            param->type = kAttributeUrl;
        else if (std::strcmp(key, "depth") == 0)
            param->type = kAttributeDepth;
    }
    keepText(param->displayName);

    if (!declaresColumn) return handleRegisterAttribute(param);
    // The column is added before the handler runs, so a handler already sees it in getColumns; if
    // it refuses, the document fails.
    columns.push_back(param);
    return handleAttribute(param);
}

bool MediaListParserBase::readMedium()
{
    auto values = std::make_shared<RawValueList>();
    values->reserve(columns.size());
    // One value is kept per column, even an empty one, so an index into the values is also the
    // column's index.
    for (const auto& column : columns)
    {
        auto raw = std::make_shared<AttrRaw>();
        raw->param = column;
        if (!readColumnValue(*raw)) return false;
        values->push_back(std::move(raw));
        skipBlanks();
        // For a text and a url column, "'Kick',8,'a.wav'" gives Kick with flags 8, then this takes
        // the second ',' and the url follows.
        accept(',');
    }
    skipRestOfLine();
    // What the handler makes of the medium does not decide about the document.
    handleMedium(values);
    return true;
}

// A missing number or text leaves the value empty and reading goes on, except for url and depth
// columns, where it fails the document. Those two also carry no flags.
bool MediaListParserBase::readColumnValue(AttrRaw& raw)
{
    const int32 type = raw.param->type;
    switch (type)
    {
    case kAttributeInteger:
    case kAttributeYesNo:
    {
        int64 value = 0;
        if (readInteger(value)) raw.value.setInt(value);
        readFlags(raw);
        return true;
    }
    case kAttributeReal:
    {
        double value = 0;
        if (readReal(value)) raw.value.setFloat(value);
        readFlags(raw);
        return true;
    }
    case kAttributeText:
    case kAttributeObject:
    case kAttributeUrl:
    {
        String text;
        const bool read = readQuotedText(text);
        if (read)
        {
            keepText(text);
            text.passToVariant(raw.value);
        }
        if (type == kAttributeUrl) return read;
        readFlags(raw);
        return true;
    }
    case kAttributeDepth:
    {
        int64 value = 0;
        if (!readInteger(value)) return false;
        raw.value.setInt(value);
        return true;
    }
    default:
        // Reads nothing for an unknown type; readMedium still takes a ',' if one follows.
        return true;
    }
}

void MediaListParserBase::keepText(String& text) const
{
    if (rawText) return;
    if (!text.toWideString(kCP_Utf8)) text = String();
}

bool MediaListParserBase::readInteger(int64& value)
{
    skipBlanks();
    String run;
    // Without '.' in the run, an integer stops early: for "3.5,8" it is "3", and readFlags then
    // passes ".5," and reads 8.
    readNumberRun(run, false);
    return !run.isEmpty() && run.scanInt64(value);
}

bool MediaListParserBase::readReal(double& value)
{
    skipBlanks();
    String run;
    readNumberRun(run, true);
    return !run.isEmpty() && run.scanFloat(value);
}

void MediaListParserBase::readFlags(AttrRaw& raw)
{
    String passed;
    expect(",", passed);
    int64 flags = 0;
    if (readInteger(flags)) raw.flags = flags;
}

} // namespace Quelmarsh::QmMedia
