#pragma once

#include "base/ftypes.h"
#include "cm/cmhashtable.h"

#include <string>

namespace Quelmarsh
{

class Buffer;
class CmObject;

// The number and text forms the XML attribute archive writes and reads, all
// independent of the process locale.
namespace XmlArchiveForms
{

// "%lld", "%llu" and "%.50g" in the C locale.
std::string integerText(int64 value);
std::string unsignedText(uint64 value);
std::string floatText(double value);

// Signed 64-bit decimal, as "%lld" reads it (leading blanks and a sign allowed);
// 0 for a text that holds no number.
int64 parseInteger(const char8* text);
// Unsigned 64-bit decimal; a text starting with '-' gives the bit pattern of the
// signed value.
uint64 parseUnsigned(const char8* text);
// As "%lf" reads it; 0.0 for a text that holds no number.
double parseFloat(const char8* text);

// An escaped text made fit for a line of element content: leading blanks and every
// line end become numeric references, so the reader's tokenizer drops none of them
// and the layout around the content cannot be taken for text.
void protectContent(Buffer& out, const Buffer& escaped);
// Cuts the layout the writer puts after content (a line end and the indentation of
// the end tag) off the end of the text; length in, new length out.
int32 trimContentLayout(const char8* text, int32 length);

// The identifier of an object in a document: a proxy's stored one, else its address.
uint64 identifierOf(CmObject* object);

// A table of the objects of one document that holds a reference to each.
class ArchiveObjectTable : public CmHashTable
{
public:
    explicit ArchiveObjectTable(int32 buckets);
};

} // namespace XmlArchiveForms

} // namespace Quelmarsh
