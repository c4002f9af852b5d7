#pragma once

#include "framework/filesystem/native/ffilesystem.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

class FNPath;

// Walks one native folder. The entries are read once, when the iterator is made, in
// the order the system lists them; entries made or removed later are not seen (a
// removed one is skipped). Pipes, devices and sockets are never read, "." and ".."
// never answered, and an entry whose name takes the path past the length limit is
// skipped alone.
//
// An item is a folder, a package (a folder kind), a file or a link: a symbolic link
// is a link whatever it points at, also when its target is missing. Names come in
// composed form (NFC); a name with a leading '.' is hidden; a file's extension (and
// a package's) lower-cased becomes its type's extensions. Without type detection the
// type holds only those extensions. The answer is one path the iterator owns and
// reuses, valid until the next call.
class FNFileIterator : public FFileIterator
{
public:
    QM_DECLARE_CLASS(FNFileIterator, FFileIterator)

    // An iterator with no entries.
    FNFileIterator();
    // Links are never resolved here (there are no alias files), whatever the flag.
    FNFileIterator(FPath* folder, bool resolveAliases, bool skipTypeDetection);
    ~FNFileIterator() override;

    FPath* current() override;
    FPath* next() override;
    // Back to the first entry, without reading the folder again.
    void reset() override { position = 1; }

    // The number of entries read (negative when the folder could not be read).
    int32 getEntryCount() const { return entryCount; }
    // The folder could not be opened, or reading it stopped at an error.
    bool listingFailed() const override { return failed; }

private:
    // Fills the item from the entry; false when the entry cannot be reported.
    bool describe(const std::string& name);

    FNPath* item;
    bool skipTypeDetection = false;
    int32 position = 1;
    int32 entryCount = 0;
    bool failed = false;
    std::vector<std::string> entries;
};

} // namespace Quelmarsh
