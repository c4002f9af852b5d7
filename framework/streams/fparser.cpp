/*
 * Reads text one byte at a time with a single character of lookahead. next() moves the reader on
 * and fills current; the reading methods test current, take or drop it and call next() again, so
 * each starts where the last one stopped. Since 0 also marks the end, a zero byte in the input
 * stops words, tokens and lines, while skipLine passes over it.
 */
#include "framework/streams/fparser.h"

#include "base/fstreamer.h"
#include "framework/streams/ibstream.h"

#include <cctype>
#include <cstring>

namespace Quelmarsh
{

namespace
{

bool isLineEnd(char8 c)
{
    return c == '\n' || c == '\r';
}

bool endsWith(String& text, const char8* tail, int32 tailLength)
{
    const int32 length = text.length();
    return length >= tailLength &&
           std::memcmp(text.text8() + length - tailLength, tail, size_t(tailLength)) == 0;
}

} // namespace

// Reading begins at the source's present position, whereas restart() first seeks to its start.
FParser::FParser(IBStream* source, int16 byteOrder)
{
    if (!source) return;
    reader = std::make_unique<IBStreamer>(source, byteOrder);
    next();
}

FParser::~FParser() = default;

void FParser::setSource(IBStream* source, int16 byteOrder)
{
    reader.reset(source ? new IBStreamer(source, byteOrder) : nullptr);
    restart();
}

void FParser::restart()
{
    current = 0;
    if (!reader) return;
    reader->seek(0, IBStream::kSeekSet);
    next();
}

bool FParser::next()
{
    // Cleared first, so a missing reader leaves 0 as well.
    current = 0;
    return reader && reader->readChar8(current);
}

bool FParser::accept(char8 c)
{
    if (c != current) return false;
    next();
    return true;
}

bool FParser::isSeparator(char8 c) const
{
    return c != 0 && separators.findNext(0, c) >= 0;
}

bool FParser::isWordChar(char8 c) const
{
    if (c == 0) return false;
    // The cast is needed because isalnum is undefined for negative values other than EOF, and
    // bytes above 127 are negative where char is signed.
    return std::isalnum(static_cast<unsigned char>(c)) || wordChars.findNext(0, c) >= 0;
}

// Adds to what out already holds, as readChars does; readToken, readLine and readUntil clear it
// first.
bool FParser::readWord(String& out)
{
    if (!isWordChar(current)) return false;
    do
        out.append(current);
    while (next() && isWordChar(current));
    return true;
}

int32 FParser::readChars(String& out, int32 count)
{
    int32 appended = 0;
    for (; appended < count && current != 0; ++appended)
    {
        out.append(current);
        next();
    }
    return appended;
}

bool FParser::readUntil(const char8* terminator, String& out)
{
    out.assign("");
    const int32 length = terminator ? int32(std::strlen(terminator)) : 0;
    if (length == 0 || current == 0) return false;
    // Input that ends before a terminator still gives its whole last field.
    auto endOfInput = [&]
    {
        if (endsWith(out, terminator, length)) out.remove(out.length() - length);
        return true;
    };
    for (int32 i = 0; i < length; ++i)
    {
        out.append(current);
        if (!next()) return endOfInput();
    }
    // out always ends with as many characters as the terminator has, and n is where that tail
    // begins. For "ab--c" and "--" the tails are "ab", "b-" and "--"; the match at n = 2 cuts out
    // to "ab" and leaves 'c' current.
    for (int32 n = 0;; ++n)
    {
        if (std::strcmp(out.text8() + n, terminator) == 0)
        {
            out.remove(n);
            return true;
        }
        if (current == 0) return false;
        out.append(current);
        if (!next()) return endOfInput();
    }
}

// A separator at the start gives an empty token and false. Without skipAfter the separator stays
// current, so calling again at once reads nothing.
bool FParser::readToken(String& out, bool skipAfter)
{
    out.assign("");
    while (current != 0 && !isSeparator(current))
    {
        out.append(current);
        if (!next()) break;
    }
    if (skipAfter) skipSeparators();
    return !out.isEmpty();
}

void FParser::skipSeparators()
{
    while (isSeparator(current) && next())
    {
    }
}

bool FParser::skipLine()
{
    while (!isLineEnd(current))
        if (!next()) return false;
    next();
    if (current == '\n') next();
    return true;
}

bool FParser::readLine(String& out)
{
    out.assign("");
    while (!isLineEnd(current))
    {
        // A zero is not passed, so the next call answers false with out empty. An empty line
        // answers true, which tells it from the end.
        if (current == 0) return !out.isEmpty();
        out.append(current);
        if (!next()) return !out.isEmpty();
    }
    next();
    if (current == '\n') next();
    return true;
}

// Later equals signs stay in the value: "a=b=c" gives "a" and "b=c". The text must not lie in key
// or value, which are cleared before it is read.
bool FParser::splitKeyValue(const char8* text, String& key, String& value)
{
    key.assign("");
    value.assign("");
    if (!text) return false;
    const char8* equals = std::strchr(text, '=');
    if (!equals)
    {
        key.assign(text);
        return false;
    }
    key.assign(text, int32(equals - text));
    value.assign(equals + 1);
    return true;
}

} // namespace Quelmarsh
