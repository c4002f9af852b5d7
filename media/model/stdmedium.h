#pragma once

#include "media/model/mediumimp.h"

namespace Quelmarsh::QmMedia
{

// A plain medium whose attribute set is made empty when first asked for.
class StdMedium : public MediumImp
{
public:
    // One reference for the caller.
    static StdMedium* create() { return new StdMedium; }

    IAttributes* getAttributes() override;

protected:
    StdMedium() = default;

    // Makes a new empty set the medium's set.
    virtual void createAttributes();
};

// The medium of a folder: its set is filled from its path when first asked for, with
// "MediaType" "Folder", "FilePath" and "FileName" (the full path text where the name
// is empty, as at a volume root).
class StdFolderMedium : public StdMedium
{
public:
    // One reference for the caller; the folder keeps its own native copy of the path.
    static StdFolderMedium* create(IPath2* path) { return new StdFolderMedium(path); }

    IAttributes* getAttributes() override;
    IPath2* getPath() const { return path; }

protected:
    explicit StdFolderMedium(IPath2* path);
    ~StdFolderMedium() override;

private:
    IPath2* path = nullptr;
};

} // namespace Quelmarsh::QmMedia
