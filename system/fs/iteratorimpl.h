#pragma once

#include "system/fs/fserror.h"
#include "system/fs/fstypes.h"

namespace Quelmarsh::FS
{

// A walk over folder entries. current holds the entry reached, the error met, or the
// empty entry (empty path, kNone) once the walk is over.
class IIteratorImpl
{
public:
    virtual ~IIteratorImpl() = default;

    virtual void increment() = 0;
    virtual const Result<DirectoryEntry>& current() const = 0;
};

} // namespace Quelmarsh::FS
