#pragma once

#include "media/model/filesystemchangeitem.h"

namespace Quelmarsh
{
class IString;
}

namespace Quelmarsh::MediaIO
{

// File-system changes in XML form: the sub-list "changelist", one nested list per
// change with "path"/"pathType", "oldPath"/"oldPathType", "watchedPath"/
// "watchedPathType" (each pair when that path exists) and "type". Empty slots are
// passed over.
tresult fileSystemChangesToXml(QmMedia::ITConstList<QmMedia::IFileSystemChangeItem>* items, IString* out);
// A new list, or null when the text is no list document.
QmMedia::ITList<QmMedia::IFileSystemChangeItem>* fileSystemChangesFromXml(const char8* text);

} // namespace Quelmarsh::MediaIO
