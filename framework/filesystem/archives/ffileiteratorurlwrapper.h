#pragma once

#include "base/fstring.h"
#include "framework/filesystem/native/ffilesystem.h"

namespace Quelmarsh
{

class FNPath;

// Lists a folder inside a keyed archive through the archive's own iterator and
// answers each item as an archive URL: "scheme://KEY", "/" and the item's text (from
// the root, with or without its leading "/"), with the item's kind (and, unless type
// detection is skipped, the file type of its extension). The answered path belongs to the wrapper and changes
// on every step.
class FFileIteratorUrlWrapper : public FFileIterator
{
public:
    QM_DECLARE_CLASS(FFileIteratorUrlWrapper, FFileIterator)

    // Without a file system the wrapper lists nothing.
    FFileIteratorUrlWrapper(const String& prefix, FFileSystem* fileSystem, FPath* innerFolder,
                            bool skipTypeDetection);
    ~FFileIteratorUrlWrapper() override;
    FFileIteratorUrlWrapper& operator=(const FFileIteratorUrlWrapper&) = delete;

    FPath* current() override;
    FPath* next() override;
    void reset() override;
    // Shares the inner iterator and the current item.
    FFileIteratorUrlWrapper* clone() const override { return new FFileIteratorUrlWrapper(*this); }

    // The inner iterator of a wrapper; any other iterator itself.
    static FFileIterator* unwrap(FFileIterator* iterator);

private:
    FFileIteratorUrlWrapper(const FFileIteratorUrlWrapper& other);
    FPath* asUrl(FPath* item);

    String prefix;
    FNPath* item = nullptr;
    FFileIterator* inner = nullptr;
    bool skipTypeDetection;
};

} // namespace Quelmarsh
