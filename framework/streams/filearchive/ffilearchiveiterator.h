#pragma once

#include "framework/filesystem/native/ffilesystem.h"
#include "framework/filesystem/paths/fpath.h"

namespace Quelmarsh
{

class FFileArchive;
class FFileArchiveNode;

// Lists the children of one folder of an archive in their stored order, removed
// ones included. It holds a reference to the archive and to the folder's node, so
// the listing stays valid when the archive closes meanwhile. The path it answers
// is its own, filled anew for each answer.
class FFileArchiveIterator : public FFileIterator
{
public:
    QM_DECLARE_CLASS(FFileArchiveIterator, FFileIterator)

    FFileArchiveIterator(FFileArchive* archive, FPath* folder);
    ~FFileArchiveIterator() override;

    // Lists on from the same place, holding its own references.
    FFileArchiveIterator* clone() const override { return new FFileArchiveIterator(*this); }

    FPath* current() override;
    FPath* next() override;
    void reset() override { index = 0; }

    // Whether the folder was found in the tree.
    bool hasFolder() const { return folderNode != nullptr; }

protected:
    FFileArchiveIterator(const FFileArchiveIterator& other);

private:
    FPath* pathAt(int32 position);

    FFileArchive* archive;
    FFileArchiveNode* folderNode = nullptr;
    int32 index = 0;
    FPath currentPath;
};

} // namespace Quelmarsh
