/*
 * Supplies the character-level readers for media text files and, built on them, readers for whole
 * sections. The small readers only report failure to their caller, while readSection and the
 * header readers put the parser itself into the failed state. Once failed, those return at once,
 * so calls can be chained and checked at the end. readHeader comes first on a document, as it
 * takes the byte order mark, and readSection then reads one line per call.
 */
#include "media/content/documents/mediametaconfigparser.h"

namespace Quelmarsh::QmMedia
{

using namespace MediaMetaConfig;

namespace
{

bool isLineEnd(char8 c)
{
    return c == '\n' || c == '\r';
}

bool isNumberChar(char8 c, bool allowPoint)
{
    return (c >= '0' && c <= '9') || c == '-' || (allowPoint && c == '.');
}

Core::String toCoreString(String& text)
{
    return Core::String(text.text8(), size_t(text.length()));
}

} // namespace

MediaMetaConfigParser::MediaMetaConfigParser(IBStream* stream) : FParser(stream) {}

bool MediaMetaConfigParser::readByteOrderMark()
{
    // The casts matter where char8 is signed: the byte then reads as -17, which never equals a
    // plain 0xEF, that is 239.
    if (getCurrent() != char8(0xEF)) return true;
    advance();
    return accept(char8(0xBB)) && accept(char8(0xBF));
}

void MediaMetaConfigParser::skipLineEnds()
{
    while (isLineEnd(getCurrent()))
        advance();
}

void MediaMetaConfigParser::skipRestOfLine()
{
    while (getCurrent() != 0 && !isLineEnd(getCurrent()))
        advance();
    // Takes a single line end, with "\r\n" as one, so a following empty line is left for the
    // caller to see.
    if (accept('\r'))
        accept('\n');
    else
        accept('\n');
}

// A '-' counts at any place and an exponent does not, so "1.5e3" gives "1.5"; converting is left
// to the caller.
void MediaMetaConfigParser::readNumberRun(String& run, bool allowPoint)
{
    run.assign("");
    while (isNumberChar(getCurrent(), allowPoint))
    {
        run.append(getCurrent());
        advance();
    }
}

bool MediaMetaConfigParser::readQuotedText(String& text)
{
    skipBlanks();
    if (!accept('\'')) return false;
    // Collected apart, so text changes only on success. For 'It''s' the first part is It, the
    // quote right after its closing quote continues the text, and the part s makes It's.
    String value;
    if (!expect("'", value)) return false;
    // Two quotes in a row are one quote of the text.
    for (String part; accept('\'');)
    {
        if (!expect("'", part)) return false;
        value.append('\'');
        value.append(part);
    }
    text = std::move(value);
    return true;
}

bool MediaMetaConfigParser::readNameValue(Core::String& name, String& value)
{
    name.clear();
    value.assign("");
    skipBlanks();
    String nameText;
    if (!expect("=", nameText)) return false;
    nameText.trim();
    name = toCoreString(nameText);
    return readQuotedText(value);
}

std::unique_ptr<EntryElement> MediaMetaConfigParser::readEntry()
{
    // The first character decides, so the caller skips blanks first, and a pair's name cannot
    // begin with a digit, '-' or '.'.
    const char8 first = getCurrent();
    if (first == '\'')
    {
        String text;
        if (!readQuotedText(text)) return nullptr;
        return std::make_unique<TextEntry>(std::move(text));
    }
    if (isNumberChar(first, true))
    {
        String run;
        readNumberRun(run, true);
        if (run.findNext(0, '.') >= 0)
        {
            double value = 0;
            run.scanFloat(value);
            return std::make_unique<RealEntry>(value);
        }
        int64 value = 0;
        run.scanInt64(value);
        return std::make_unique<IntegerEntry>(value);
    }
    Core::String name;
    String value;
    if (!readNameValue(name, value)) return nullptr;
    return std::make_unique<PairEntry>(std::move(name), std::move(value));
}

MediaMetaConfigParser& MediaMetaConfigParser::readSection(Section& section)
{
    if (failed) return *this;
    skipLineEnds();
    skipBlanks();
    String nameText;
    if (!accept('[') || !expect("]", nameText) || nameText.isEmpty())
    {
        fail();
        return *this;
    }

    // "1,,'a'" gives an integer, an empty and a text entry; a bare "[X]" gives one empty entry.
    EntryList entries;
    for (;;)
    {
        skipBlanks();
        const char8 c = getCurrent();
        if (c == 0 || isLineEnd(c) || c == ',')
            entries.add(std::make_unique<EmptyEntry>());
        else if (auto entry = readEntry())
            entries.add(std::move(entry));
        else
        {
            fail();
            return *this;
        }
        skipBlanks();
        if (!accept(',')) break;
    }
    skipRestOfLine();

    section.name = toCoreString(nameText);
    section.entries = std::move(entries);
    return *this;
}

bool MediaMetaConfigParser::readHeaderSection(const char8* name, Core::String& text)
{
    Section section;
    readSection(section);
    if (failed) return false;
    if (section.name != name || section.entries.size() != 1 || section.entries[0].typeId != kTextEntry)
    {
        fail();
        return false;
    }
    String value = static_cast<const TextEntry&>(section.entries[0]).value;
    text = toCoreString(value);
    return true;
}

MediaMetaConfigParser& MediaMetaConfigParser::readHeader(Header& header)
{
    if (failed) return *this;
    if (!readByteOrderMark())
    {
        fail();
        return *this;
    }
    // Filled apart, so header stays untouched unless all three sections are read in this order.
    Header read;
    if (readHeaderSection("DocType", read.docType) && readHeaderSection("Version", read.version) &&
        readHeaderSection("Encoding", read.encoding))
        header = std::move(read);
    return *this;
}

} // namespace Quelmarsh::QmMedia
