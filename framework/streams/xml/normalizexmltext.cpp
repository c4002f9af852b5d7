/*
 * Copies 8-bit text in one pass, dropping line indentation, unifying line ends and optionally
 * decoding short references. Each step writes at most one byte for the bytes it consumes, so the
 * output never outgrows the input.
 */
#include "framework/streams/xml/normalizexmltext.h"

#include "framework/streams/xml/xmlreferencetable.h"

namespace Quelmarsh
{

namespace
{
constexpr int32 kMaxReferenceBody = 9;

bool isLineEnd(char8 c)
{
    return c == '\n' || c == '\r';
}
} // namespace

int32 normalizeXmlText(int32 options, const char8* input, int32 length, char8* output)
{
    if (!input || !output || length <= 0) return 0;
    int32 written = 0;
    bool atLineStart = true;
    for (int32 at = 0; at < length; ++at)
    {
        const char8 c = input[at];
        if (atLineStart && (c == ' ' || c == '\t')) continue;
        if (isLineEnd(c))
        {
            // Only two different characters form a pair: CR LF gives one line end, LF LF gives
            // two.
            if (at + 1 < length && isLineEnd(input[at + 1]) && input[at + 1] != c) ++at;
            output[written++] = (options & kNormalizeLineEndsToSpace) ? ' ' : '\n';
            atLineStart = true;
            continue;
        }
        atLineStart = false;
        if (c == '&' && (options & kNormalizeReferences))
        {
            int32 semicolon = at + 1;
            while (semicolon < length && semicolon - at - 1 <= kMaxReferenceBody && input[semicolon] != ';')
                ++semicolon;
            // The scan can also stop on a semicolon after ten characters, so the length is tested
            // again.
            const int32 bodyLength = semicolon - at - 1;
            if (semicolon < length && input[semicolon] == ';' && bodyLength <= kMaxReferenceBody)
            {
                if (uint8 byte = decodeXmlReference(input + at + 1, bodyLength, XmlReferenceColumn::macRoman))
                {
                    // A decoded byte is not examined further: a LF from "#10" stays a LF even when
                    // line ends become spaces.
                    output[written++] = char8(byte);
                    at = semicolon;
                    continue;
                }
            }
        }
        output[written++] = c;
    }
    return written;
}

} // namespace Quelmarsh
