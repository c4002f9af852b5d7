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
// never answered. An entry that no path can name is skipped alone and kept among the
// left-out entries: a name that is not valid UTF-8, a name not in composed form (its
// composed path names another file or none), and a name that takes the path past the
// length limit; so is one whose status cannot be read for another reason than that it
// is gone.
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
    std::vector<LeftOutEntry> leftOutEntries() const override { return leftOut; }

private:
    // Fills the item from the entry; false when the entry cannot be reported.
    bool describe(const std::string& name);
    // Keeps the entry at the current position among the left-out ones, once.
    void leaveOut(const std::string& name, std::string reason);

    FNPath* item;
    bool skipTypeDetection = false;
    int32 position = 1;
    int32 entryCount = 0;
    bool failed = false;
    std::vector<std::string> entries;
    std::vector<LeftOutEntry> leftOut;
    int32 leftOutThrough = 0; // the last position kept there
};

} // namespace Quelmarsh
