#pragma once

#include "base/iptr.h"
#include "media/database/databasework.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// Records, for a client that may only see certain content, which rows of the media
// table lie below its content paths: their ids in filter_media_id and their distinct
// volume ids in filter_volume_id, under the client key of the paths the database
// covers (the key the client's lookups compute from the same paths). Only the rows
// below a path count, not its own. Each table gets the rows of a key only while it
// holds none of them, so preparing the same set again, in any order or with repeats,
// adds nothing. Paths the database does not cover are left out; with none left,
// nothing is written. Always reported.
class ClientContentFilterPreparationWork : public DataBaseWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(ClientContentFilterPreparationWork,
                              "QmMedia::MediaService::ClientContentFilterPreparationWork", DataBaseWork)

    // Holds a reference to the list of IPath; the name is kept but plays no part in
    // the statements.
    ClientContentFilterPreparationWork(const char8* clientName, FUnknown* contentPaths);

    ClientContentFilterPreparationWork* clone() const override
    {
        return new ClientContentFilterPreparationWork(*this);
    }

    void execute(MediaBaseWriter* writer) override;
    int32 queueRank() override { return 10; }
    int32 getChangeKind() override { return kChangeContentMaintenance; }

    void execute_add_MediaId_Filter(MediaBaseWriter* writer);
    void execute_add_VolumeId_Filter(MediaBaseWriter* writer);

    const std::string& getClientName() const { return clientName; }

private:
    struct Target;
    void addFilterRows(MediaBaseWriter* writer, const Target& target);

    std::string clientName;
    IPtr<FUnknown> contentPaths;
};

} // namespace Quelmarsh::QmMedia::MediaService
