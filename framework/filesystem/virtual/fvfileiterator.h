#pragma once

#include "framework/filesystem/native/ffilesystem.h"

namespace Quelmarsh
{

class FVFileSystem;

// Walks a folder of a virtual file system through the target's iterator and hands
// out its items as virtual paths. The file system must outlive the iterator.
class FVFileIterator : public FFileIterator
{
public:
    QM_DECLARE_CLASS(FVFileIterator, FFileIterator)

    // Takes over the target iterator; keeps a reference to the target folder.
    FVFileIterator(FVFileSystem& system, FFileIterator* targetIterator, FPath* targetFolder);
    ~FVFileIterator() override;

    FPath* current() override { return item; }
    // The target's next item as a virtual path, which becomes the current item; null
    // at the end.
    FPath* next() override;
    void reset() override { inner->reset(); }

private:
    void dropItem();

    FVFileSystem& system;
    FFileIterator* inner;
    FPath* item = nullptr;
};

} // namespace Quelmarsh
