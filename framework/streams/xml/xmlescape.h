#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class Buffer;

// Byte -> reference name for the full escaping, derived from the reference table so
// that the framework's reader reads back what the writers write: the names the table
// marks for escaping and every name of a Mac Roman byte of 0x80 or above, a later name
// of a byte replacing an earlier one. Built on first use, so the writers escape the same
// whether or not the start-up procedures ran; read-only afterwards.
class XmlEscapeTable
{
public:
    // The name, or null.
    static const char8* nameOf(uint8 byte);
};

// Appends the text to the buffer, escaped. With basicOnly only the double quote,
// ampersand, less-than and greater-than signs become references; otherwise every byte
// the escape table names becomes its reference and any other byte of 0x80 or above
// "&#x..;" in lower-case hex. False only for a null text.
bool escapeXmlText(Buffer& buffer, const char8* text, bool basicOnly);
// The basic escaping of a UTF-16 text, appended as UTF-8 without terminator. False for
// a null text or a failed conversion.
bool escapeXmlText16(Buffer& buffer, const char16* text);

} // namespace Quelmarsh
