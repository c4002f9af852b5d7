#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

enum NormalizeXmlOptions : int32
{
    kNormalizeLineEndsToSpace = 1, // each line end becomes a space, else a LF
    kNormalizeReferences = 2,      // short references are decoded (Mac Roman codes)
};

// Copies length bytes of 8-bit text into output (at least length bytes; not
// terminated), dropping the spaces and tabs at the start of the text and of each line
// and turning each CR, LF, CR LF or LF CR into one LF or space. With
// kNormalizeReferences a reference of at most 9 characters between '&' and ';' that
// decodes to a byte becomes that byte. Answers the bytes written.
int32 normalizeXmlText(int32 options, const char8* input, int32 length, char8* output);

} // namespace Quelmarsh
