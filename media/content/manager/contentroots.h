#pragma once

#include "base/fstring.h"

namespace Quelmarsh
{
class CmContainer;
class CmObject;
class FNPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The folders the content manager searches, by the folder kinds of SystemFolders.

// A new copy of the support folder of the kind, with the sub-folder appended when one
// is named; null when the machine has no folder of that kind. Nothing is created.
FNPath* supportFolderOfKind(int32 kind, const char16* subFolder);
// The support folder of the kind with the maker's folder appended, or null.
FNPath* contentFolderOfKind(int32 kind);
// The special application name at the index, as UTF-16 text.
String specialApplicationName(int32 index);
// Adds a new object to a list: an owning list takes it over, a sharing one takes a
// reference of its own and the caller's is let go.
void addNewTo(CmContainer& list, CmObject* object);

} // namespace Quelmarsh::QmMedia
