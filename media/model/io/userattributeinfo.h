#pragma once

#include "core/structures/lists.h"
#include "media/model/userattributedata.h"

namespace Quelmarsh::MediaIO
{

// The record of a user attribute that the server sends to its clients: the id, the
// display name and the meta information as texts, then int32 type, int16 precision
// and int64 marks.
Structures::Int8List encodeUserAttributeInfo(const UserAttributeData& data);

// Never fails: a text whose count cannot be read stays empty, a text cut short keeps
// the bytes that are there, and a number that cannot be read keeps its default (type
// -1, precision 0, marks 0). No count sizes memory beyond the bytes at hand.
UserAttributeData decodeUserAttributeInfo(const Structures::Int8List& bytes);

} // namespace Quelmarsh::MediaIO
