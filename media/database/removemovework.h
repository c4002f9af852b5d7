#pragma once

#include "base/iptr.h"
#include "framework/filesystem/paths/fpath.h"
#include "media/database/databasework.h"
#include "media/database/mediaurl.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Deletes the row of a path and every row below it. URLs compare byte for byte, so a
// row whose path differs only in letter case stays.
class RemoveWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(RemoveWork, "QmMedia::MediaService::RemoveWork", DataBaseWork)

    // Holds a reference to the path.
    RemoveWork(const MediaUrl& url, FPath* path);

    RemoveWork* clone() const override { return new RemoveWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeRemove; }
    IPath* getPath() override { return path ? path->asInterface() : nullptr; }

private:
    MediaUrl url;
    IPtr<FPath> path;
};

// Moves the row of a path and every row below it to another path: each URL below
// keeps what follows the source URL, each depth shifts by the difference, and the
// moved row takes the target's file name. A row already stored at a new URL wins.
class MoveWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(MoveWork, "QmMedia::MediaService::MoveWork", DataBaseWork)

    // Holds references to both paths.
    MoveWork(const MediaUrl& sourceUrl, const MediaUrl& targetUrl, FPath* sourcePath, FPath* targetPath);

    MoveWork* clone() const override { return new MoveWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeMove; }
    IPath* getPath() override { return targetPath ? targetPath->asInterface() : nullptr; }
    IPath* getSourcePath() override { return sourcePath ? sourcePath->asInterface() : nullptr; }

private:
    MediaUrl sourceUrl;
    MediaUrl targetUrl;
    IPtr<FPath> sourcePath;
    IPtr<FPath> targetPath;
};

} // namespace Quelmarsh::QmMedia::MediaService
