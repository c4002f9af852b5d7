#pragma once

#include "base/iptr.h"
#include "media/database/databasework.h"
#include "media/service/volume.h"

namespace Quelmarsh::QmMedia::MediaService
{

// Inserts the row of a volume record into the volumes table.
class AddVolumeWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(AddVolumeWork, "QmMedia::MediaService::AddVolumeWork", DataBaseWork)

    // Holds a reference to the record.
    explicit AddVolumeWork(Volume* volume) : volume(volume) {}

    AddVolumeWork* clone() const override { return new AddVolumeWork(*this); }

    void execute(MediaBaseWriter* writer) override;

private:
    IPtr<Volume> volume;
};

} // namespace Quelmarsh::QmMedia::MediaService
