#pragma once

#include "base/iptr.h"
#include "media/database/bulkinsertbase.h"
#include "media/model/itlist.h"

namespace Quelmarsh::QmMedia
{
class IMedium;
}

namespace Quelmarsh::QmMedia::MediaService
{

// Inserts a list of media, each as the row of its "FilePath" with its attribute set,
// inside the writer's batch. Rows stored already stay as they are.
class BulkInsertMediaListWork : public BulkInsertBase
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkInsertMediaListWork, "QmMedia::MediaService::BulkInsertMediaListWork",
                              BulkInsertBase)

    // Holds a reference to the list.
    explicit BulkInsertMediaListWork(ITConstList<IMedium>* media);

    // Shares the list; keeps the report flag and the time stamp.
    BulkInsertMediaListWork* clone() const override { return new BulkInsertMediaListWork(*this); }

    // Runs in the writer's batch, not alone.
    bool needsModifyDb() override { return false; }

    // Only while the service is active. Media without a set or without a file path
    // are passed over.
    void execute(MediaBaseWriter* writer) override;

private:
    IPtr<ITConstList<IMedium>> media;
};

} // namespace Quelmarsh::QmMedia::MediaService
