#pragma once

#include "base/ftypes.h"

namespace Quelmarsh
{

class FFileArchiveNode;
class FPath;
class FResourceArchive;
class FResourceEntry;
class ProgressHook;

// What a resource archive asks its owner while it packs or rewrites: which items of
// a folder go in, that an entry is about to be written, and whether a walk goes on
// past an entry that cannot be read. Not counted: the owner keeps it alive while set.
class IResourceArchivePathFilter
{
public:
    virtual ~IResourceArchivePathFilter() = default;

    // Whether the file or folder joins the archive.
    virtual bool accept(FPath* path) = 0;
    // Called before the entry's data goes into the archive's own stream.
    virtual void willAddEntry(FResourceArchive* archive, FResourceEntry* entry, ProgressHook* progress) = 0;
    // The node cannot be read; stop arrives set, and a filter that clears it lets the
    // walk go on without the entry.
    virtual void entryUnreadable(FResourceArchive* archive, FFileArchiveNode* node, bool& stop) = 0;
    // Keeps the place of an operation that implementers may have; the archive never calls it.
    virtual void reserved() {}
};

} // namespace Quelmarsh
