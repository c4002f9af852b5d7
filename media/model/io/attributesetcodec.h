#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class FVariant;
class IBStream;
class IHostClasses;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{
class IAttributes;
class IVarnholdAttributeRecords;
class PAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaIO
{

// The binary form of one attribute set, the unit of every binary list:
//   int32 count, then per entry: text id, int64 flags, and unless flags has 0x20 a
//   value: int16 type (the value's type word without the owner bit), int8 kind, and
//     type 1: int64; type 2: double; type 4 and 0x20: text (UTF-8);
//     type 8 kind 1: the object's own streamable form; kind 2: int8 path kind (0 file,
//     1 folder) and the full text; kind 3: int64 numerator and denominator; kind 4:
//     nothing (an object that cannot travel);
//     any other type: kind 0 and then the value's display text as a second value.
// Display texts come from the attribute records' value converters.

// False when a write fails or a value without native form has no converter to text.
// An id that is empty goes as "### E R R O R ###" marked removed. A link path goes as
// a file path.
bool writeAttributeSet(QmMedia::IAttributes* set, IBStream* stream,
                       QmMedia::IVarnholdAttributeRecords* records);

// Reads one set into the given set. False on any short read (the rest of the set is
// out of reach then), on negative flags or a negative byte count, and on a display
// text that cannot become a value; values that arrive whole but cannot be made (a path
// of another kind, an object the factory refuses, an object that did not travel) are
// left out, their bytes consumed so the read stays in step. Objects come through the
// factory when there is one.
bool readAttributeSetInto(QmMedia::PAttributes& set, IBStream* stream,
                          QmMedia::IVarnholdAttributeRecords* records, IHostClasses* objectFactory);
// A new set with shared object values (one reference, the caller's), or null.
QmMedia::PAttributes* readAttributeSet(IBStream* stream, QmMedia::IVarnholdAttributeRecords* records,
                                       IHostClasses* objectFactory);

// A value as the set keeps a text that arrived as UTF-8: an owned 8-bit text when
// every byte is below 128, else an owned UTF-16 text. False, the value untouched, when
// the bytes are not UTF-8.
bool setOwnedUtf8Text(FVariant& value, const char8* bytes, int32 length);

} // namespace Quelmarsh::MediaIO
