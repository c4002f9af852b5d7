#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

// Character classes of the expression and value texts.
enum CharClass : int32
{
    kCharWord = 0,
    // The NUL and ! & * + - / < = > | ~
    kCharOperator = 1,
    // ( [ {
    kCharOpen = 2,
    // ) ] }
    kCharClose = 3,
    kCharSpace = 4,
};

// The class of a character. White space is the C set (space, tab, line feed,
// vertical tab, form feed, carriage return) and, beyond ASCII, every character with
// Unicode's White_Space property (no-break space, the typographic spaces, line and
// paragraph separators, ideographic space and the like).
int32 classifyChar(uint32 c);

} // namespace Quelmarsh
