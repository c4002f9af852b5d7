#pragma once

#include "cm/cmobject.h"
#include "media/model/classidentity.h"
#include "media/model/databasechangeitem.h"
#include "media/service/databasechangekind.h"

namespace Quelmarsh::Sqlite
{
class Connection;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaBaseWriter;
class MediaTable;

// One unit of work for a database's writer thread: made on the caller's thread,
// handed to MediaBaseWriter::addWork (which takes the caller's reference) and run on
// the writer thread. A normal item runs inside the writer's batch transaction; an item
// whose needsModifyDb answers true runs alone through modifyDb, in an immediate
// transaction of its own with the database locked, ahead of the normal items queued
// (lower rank first). Committed items with reportChange set reach the database's
// observers through their change-item interface.
class DataBaseWork : public CmObject, public IDataBaseChangeItem
{
public:
    QM_DECLARE_NAMED_CM_CLASS(DataBaseWork, "QmMedia::MediaService::DataBaseWork", CmObject)

    static constexpr int32 kDefaultRank = 5;

    // Stamped with the monotonic clock now.
    DataBaseWork();

    // Answers the change-item interface too; everything else as any framework object.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return CmObject::addRef(); }
    uint32 release() override { return CmObject::release(); }

    virtual void execute(MediaBaseWriter* writer) = 0;
    virtual bool needsModifyDb() { return false; }
    virtual int32 queueRank() { return kDefaultRank; }
    virtual void modifyDb(MediaBaseWriter* /*writer*/, MediaTable* /*table*/,
                          Sqlite::Connection* /*connection*/)
    {
    }
    virtual int32 getChangeKind() { return kChangeNone; }
    virtual IPath* getSourcePath() { return nullptr; }
    virtual int64 getTimeStamp() { return timeStamp; }
    // Stores nothing: reported whatever became of the batch it travelled in.
    virtual bool isMarker() const { return false; }

    // IDataBaseChangeItem: the getters above under the interface's names.
    int32 getType() override { return getChangeKind(); }
    IPath* getPath() override { return nullptr; }
    IPath* getOldPath() override { return getSourcePath(); }
    int64 getCreationTime() override { return getTimeStamp(); }
    IMedium* getMedium() override { return nullptr; }

    bool getReportChange() const { return reportChange; }
    void setReportChange(bool report) { reportChange = report; }
    void setTimeStamp(int64 value) { timeStamp = value; }

protected:
    bool reportChange = false;
    int64 timeStamp;
};

} // namespace Quelmarsh::QmMedia::MediaService
