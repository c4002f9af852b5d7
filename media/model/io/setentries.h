#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{
class IPath;
}

namespace Quelmarsh::QmMedia
{
class IAttributes;
class PAttributes;
} // namespace Quelmarsh::QmMedia

namespace Quelmarsh::MediaIO
{

// The entries of the attribute sets in which change items travel.

// A set that shares the objects it is given, for writing one item.
QmMedia::PAttributes* newItemSet();
// Nothing for a null path.
void setPathEntry(QmMedia::IAttributes& set, const char8* id, IPath* path);
void setIntegerEntry(QmMedia::IAttributes& set, const char8* id, int64 value);
// The entry's path with a reference for the caller, or null when it holds none.
IPath* pathEntry(QmMedia::IAttributes& set, const char8* id);
// The entry's integer, or 0 when it holds none.
int64 integerEntry(QmMedia::IAttributes& set, const char8* id);

} // namespace Quelmarsh::MediaIO
