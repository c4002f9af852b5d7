#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FAttributes;
class IString;
} // namespace Quelmarsh

namespace Quelmarsh::MediaIO
{

// The document element of every list in XML form.
inline constexpr const char8* kListDocumentRoot = "tovrin-media";

// Writes the tree as an XML document and hands it, as 8-bit text, to out: 0, or 1
// when the archive cannot write it.
tresult writeListDocument(FAttributes& root, IString* out);
// Reads the NUL-terminated text into the tree; false without the document element
// or when the text does not parse.
bool readListDocument(const char8* text, FAttributes& root);

} // namespace Quelmarsh::MediaIO
