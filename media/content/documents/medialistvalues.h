#pragma once

#include "base/fstring.h"
#include "base/fvariant.h"
#include "base/iptr.h"
#include "core/structures/arraylist.h"
#include "media/model/iattributerecord.h"

#include <memory>

namespace Quelmarsh::QmMedia
{

// One attribute as a media list declares it: the column of an "Attribute" section, or
// what a "Register Attribute" section asks for. Texts are kept as written, 8-bit UTF-8,
// except the display name, which a parser that does not keep raw text makes UTF-16.
struct AttrParam
{
    int32 type = kAttributeNone; // the record's type numbering; -1 until known
    String key;
    String displayName;
    String group;
    String precision;
};

// One value of a medium line: its column's declaration, the resolved record (once
// assigned), the value (empty when absent) and its value flags.
struct AttrRaw
{
    std::shared_ptr<const AttrParam> param;
    IPtr<IAttributeRecord> record;
    FVariant value;
    int64 flags = 0;
};

using RawValueList = Structures::ArrayList<std::shared_ptr<AttrRaw>>;
using RawMediaList = Structures::ArrayList<std::shared_ptr<RawValueList>>;

// Sets the declaration's type from a type word ("TEXT", "INTEGER", "BOOL", "REAL",
// "OBJECT"); any other word makes it unknown (-1).
void attributeTypeFromWord(AttrParam& param, const char8* word);

// The first value whose record has the id; values without a record are passed.
std::shared_ptr<AttrRaw> findRawValueByName(const RawValueList& values, const char8* attributeId);
// The first value holding this very record, else the first by the record's id.
std::shared_ptr<AttrRaw> findRawValue(const RawValueList& values, IAttributeRecord* record);

} // namespace Quelmarsh::QmMedia
