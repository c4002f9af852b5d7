#pragma once

#include "base/ftypes.h"

namespace Quelmarsh::QmMedia
{

// What a committed work item of a database writer changed: the type its change item
// (IDataBaseChangeItem::getType) reports to the observers.
enum DataBaseChangeKind : int32
{
    kChangeNone = 0,
    kChangeRemove = 1,
    kChangeInsert = 2,
    kChangeUpdate = 3,
    kChangeMove = 4,
    kChangeBulkInsert = 5,
    kChangeScanDone = 6,
    kChangePatch = 7,
    kChangeClientProceed = 8,
    kChangeContentMaintenance = 9,
};

} // namespace Quelmarsh::QmMedia
