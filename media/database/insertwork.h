#pragma once

#include "base/iptr.h"
#include "media/database/databasework.h"
#include "media/database/mediaurl.h"
#include "media/model/imedium.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Inserts the row of a medium from its attribute set: the URL of its "FilePath", the
// depth and volume of that URL, every column of the media table. A medium of installed
// archived content first takes that content's set identity (harmonizeContentSet). A
// row stored under the URL already stays as it is, unless the insert replaced a queued
// update of the same path: then its values are written into that row as a rebuild
// writes them (rebuiltrow.h), so the newest values win.
class InsertWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(InsertWork, "QmMedia::MediaService::InsertWork", DataBaseWork)

    // Holds a reference to the medium.
    InsertWork(const MediaUrl& url, IMedium* medium);

    InsertWork* clone() const override { return new InsertWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeInsert; }
    // The medium's "FilePath".
    IPath* getPath() override;
    IMedium* getMedium() override { return medium.get(); }

    // Whether running this item writes its values into a row stored already.
    virtual bool rewritesStoredRow() const { return rewriteStoredRow; }
    void setRewritesStoredRow(bool rewrite) { rewriteStoredRow = rewrite; }

protected:
    // The medium's attribute set when the service is alive and the medium has a native
    // path; null otherwise (nothing to write).
    IAttributes* writableAttributes() const;
    void logRun(MediaBaseWriter* writer, const char8* className) const;

    MediaUrl url;
    IPtr<IMedium> medium;
    bool rewriteStoredRow = false;
};

// Rewrites the row of the medium's URL from its rebuilt attribute set: the columns the
// file gives come from the set, the others keep their stored values (rebuiltrow.h). A
// URL without row changes nothing.
class UpdateWork : public InsertWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(UpdateWork, "QmMedia::MediaService::UpdateWork", InsertWork)

    using InsertWork::InsertWork;

    UpdateWork* clone() const override { return new UpdateWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeUpdate; }
    bool rewritesStoredRow() const override { return true; }
};

// Rewrites the row of an id, its url included, from the medium's attribute set.
class UpdateByIdWork : public InsertWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(UpdateByIdWork, "QmMedia::MediaService::UpdateByIdWork", InsertWork)

    UpdateByIdWork(const MediaUrl& url, IMedium* medium, int64 rowId);

    UpdateByIdWork* clone() const override { return new UpdateByIdWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeUpdate; }
    bool rewritesStoredRow() const override { return true; }

private:
    int64 rowId;
};

} // namespace Quelmarsh::QmMedia::MediaService
