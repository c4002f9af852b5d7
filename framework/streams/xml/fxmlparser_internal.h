#pragma once

#include "framework/streams/xml/fxmlparser.h"

namespace Quelmarsh
{

// Helpers shared by the parser's source files.
namespace XmlBytes
{
inline bool isBlank(uint8 c)
{
    return c == ' ' || c == '\t';
}
inline bool isLineEnd(uint8 c)
{
    return c == '\n' || c == '\r';
}
inline bool isSpace(uint8 c)
{
    return isBlank(c) || isLineEnd(c);
}
inline bool isAsciiLetter(uint8 c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
} // namespace XmlBytes

// The text of one token: at most kTokenSize - 1 bytes, always terminated.
class FXmlParser::TokenText
{
public:
    explicit TokenText(char8* buffer) : buffer(buffer) { buffer[0] = 0; }

    bool isFull() const { return length >= kTokenSize - 1; }
    bool put(uint8 c)
    {
        if (isFull()) return false;
        buffer[length++] = char8(c);
        buffer[length] = 0;
        return true;
    }

    char8* const buffer;
    int32 length = 0;
};

// Counts the line ends of skipped text; a CR LF or LF CR pair is one line end.
class FXmlParser::LineCounter
{
public:
    explicit LineCounter(uint32& count) : count(count) {}

    void see(uint8 c)
    {
        if (XmlBytes::isLineEnd(c))
        {
            if (!paired && XmlBytes::isLineEnd(last) && last != c)
                paired = true;
            else
            {
                ++count;
                paired = false;
            }
        }
        else
            paired = false;
        last = c;
    }

private:
    uint32& count;
    uint8 last = 0;
    bool paired = false;
};

} // namespace Quelmarsh
