#pragma once

#include "base/ftypes.h"
#include "core/path.h"
#include "core/string.h"
#include "core/stringview.h"
#include "core/structures/lists.h"
#include "ipc/reflection/typerepository.h"

namespace Quelmarsh::STK::XML
{

// The attribute texts of the built-in value types, always in the "C" locale. Every
// conversion answers true, also for a text it cannot read.
//   numbers:    read as a standard stream extracts them: blanks skipped, an optional
//               sign, the digits up to the first character that cannot belong; no
//               number gives 0, one out of range the type's limit, an empty or blank
//               text leaves the value. Written in the stream's default form (floating
//               point with 6 significant digits) as its first word.
//   characters: char and uint8 are one character; the first one that is not blank is
//               read (none leaves the value); a blank one is written as empty text
//   bool:       "" leaves the value; one character is false only for "0", five only
//               for "false" or "FALSE"; anything else is true. Written "true"/"false"
//   texts:      Core::String byte for byte; a zero-terminated 8-bit or UTF-16 text
//               receives a new copy that the caller owns (the one it held is not
//               freed), UTF-16 converted from UTF-8, empty for text that is not UTF-8
//   paths:      the path text
//   UInt64List: decimals joined by "|"; reading appends the non-empty pieces
template <class T>
struct DefaultSerializer
{
    using Value = T;
    static RTK::TypeId typeId() { return RTK::typeIdOf<T>(); }
    static bool fromText(Core::StringView text, T& value);
    static bool toText(const T& value, Core::String& text);
};

extern template struct DefaultSerializer<bool>;
extern template struct DefaultSerializer<uint8>;
extern template struct DefaultSerializer<uint16>;
extern template struct DefaultSerializer<uint32>;
extern template struct DefaultSerializer<uint64>;
extern template struct DefaultSerializer<char>;
extern template struct DefaultSerializer<int16>;
extern template struct DefaultSerializer<int32>;
extern template struct DefaultSerializer<long long>;
extern template struct DefaultSerializer<long>;
extern template struct DefaultSerializer<float>;
extern template struct DefaultSerializer<double>;
extern template struct DefaultSerializer<const char*>;
extern template struct DefaultSerializer<const char16*>;
extern template struct DefaultSerializer<Core::String>;
extern template struct DefaultSerializer<Structures::UInt64List>;
extern template struct DefaultSerializer<Core::Path>;

} // namespace Quelmarsh::STK::XML
