/*
 * Small helpers for writing and reading typed entries of attribute sets. The getters fold a
 * missing entry and one of the wrong type into the same null or 0.
 */
#include "media/model/io/setentries.h"

#include "base/fvariant.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/pattributes.h"

namespace Quelmarsh::MediaIO
{

QmMedia::PAttributes* newItemSet()
{
    auto* set = new QmMedia::PAttributes;
    set->setSetFlags(QmMedia::PAttributes::kShareObjects);
    return set;
}

void setPathEntry(QmMedia::IAttributes& set, const char8* id, IPath* path)
{
    if (path) set.set(id, FVariant(static_cast<FUnknown*>(path)), 0);
}

void setIntegerEntry(QmMedia::IAttributes& set, const char8* id, int64 value)
{
    set.set(id, FVariant(value), 0);
}

IPath* pathEntry(QmMedia::IAttributes& set, const char8* id)
{
    FVariant value;
    if (set.get(id, value) != kResultOk) return nullptr;
    // The query adds the caller's reference and gives null for an object that is not a path.
    return queryInterfaceOf<IPath>(value.getObject());
}

int64 integerEntry(QmMedia::IAttributes& set, const char8* id)
{
    FVariant value;
    // The kind is checked first, so only a stored integer is returned.
    if (set.get(id, value) != kResultOk || value.getKind() != FVariant::kInteger) return 0;
    return value.getInt();
}

} // namespace Quelmarsh::MediaIO
