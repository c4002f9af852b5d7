/*
 * Sorts one code point into its class: a switch settles ASCII, ICU settles white space above it,
 * and whatever is left is a word character.
 */
#include "cm/charclass.h"

#include <unicode/uchar.h>

namespace Quelmarsh
{

int32 classifyChar(uint32 c)
{
    switch (c)
    {
    case ' ':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
        return kCharSpace;
    case '(':
    case '[':
    case '{':
        return kCharOpen;
    case ')':
    case ']':
    case '}':
        return kCharClose;
    case 0:
    case '!':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '|':
    case '~':
        return kCharOperator;
    default:
        break;
    }
    // The upper bound keeps values that are no code points from ICU; they count as word
    // characters.
    if (c >= 0x80 && c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c))) return kCharSpace;
    return kCharWord;
}

} // namespace Quelmarsh
