#pragma once

#include "base/iptr.h"
#include "media/database/databasework.h"
#include "media/database/mediaurl.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Changes some attributes of one stored row: the row is read, the changed attributes
// are merged into it (an attribute flagged IAttributes::kRemoved removes the value, so
// its column becomes NULL), and the row is written back. The columns the change does
// not name keep their stored values; a URL without row changes nothing.
class UpdateAttributesWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(UpdateAttributesWork, "QmMedia::MediaService::UpdateAttributesWork",
                              DataBaseWork)

    // Holds a reference to the changed set; the medium that observers get is a fresh
    // proxy of the path, which the run fills with the merged row.
    UpdateAttributesWork(const MediaUrl& url, FPath* path, IAttributes* changed);

    UpdateAttributesWork* clone() const override { return new UpdateAttributesWork(*this); }

    void execute(MediaBaseWriter* writer) override;
    int32 getChangeKind() override { return kChangeUpdate; }
    IPath* getPath() override;
    IMedium* getMedium() override { return medium.get(); }

private:
    MediaUrl url;
    IPtr<IAttributes> changed;
    IPtr<IMedium> medium;
};

// Sets the attributes of a set on the row of a URL and on every row below it, in one
// statement whose values are quoted literals. Attributes the registry does not know,
// or whose value has no text, are left out; with none left nothing runs. Only while
// the service is active.
class BulkUpdateAttributesWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkUpdateAttributesWork, "QmMedia::MediaService::BulkUpdateAttributesWork",
                              DataBaseWork)

    // Holds a reference to the set.
    BulkUpdateAttributesWork(const MediaUrl& url, IAttributes* attributes);

    BulkUpdateAttributesWork* clone() const override { return new BulkUpdateAttributesWork(*this); }

    void execute(MediaBaseWriter* writer) override;

private:
    MediaUrl url;
    IPtr<IAttributes> attributes;
};

} // namespace Quelmarsh::QmMedia::MediaService
