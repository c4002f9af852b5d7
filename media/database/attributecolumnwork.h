#pragma once

#include "base/iptr.h"
#include "media/database/databasework.h"
#include "media/model/iattributerecord.h"

#include <string>

namespace Quelmarsh::QmMedia::MediaService
{

// The attribute column changes of the media table. Each runs alone through modifyDb,
// with the database locked, ahead of the rows queued; adding runs ahead of the other
// two (rank 0), so a column exists before anything that uses it.
class AttributeColumnWork : public DataBaseWork
{
public:
    bool needsModifyDb() override { return true; }
    // Nothing runs in the writer's batch.
    void execute(MediaBaseWriter*) override {}
};

// Adds an attribute's columns (or brings a retired one back).
class AddAttributeWork : public AttributeColumnWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(AddAttributeWork, "QmMedia::MediaService::AddAttributeWork", DataBaseWork)

    // Holds a reference to the record.
    explicit AddAttributeWork(IAttributeRecord* record) : record(record) {}

    AddAttributeWork* clone() const override { return new AddAttributeWork(*this); }

    int32 queueRank() override { return 0; }
    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

private:
    IPtr<IAttributeRecord> record;
};

// Retires an attribute: its values are cleared and its column entry dropped.
class RemoveAttributeWork : public AttributeColumnWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(RemoveAttributeWork, "QmMedia::MediaService::RemoveAttributeWork", DataBaseWork)

    explicit RemoveAttributeWork(const char8* attributeId) : attributeId(attributeId ? attributeId : "") {}

    RemoveAttributeWork* clone() const override { return new RemoveAttributeWork(*this); }

    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

private:
    std::string attributeId;
};

// Writes an attribute's new display name into the file.
class RenameAttributeWork : public AttributeColumnWork
{
public:
    QM_DECLARE_NAMED_CM_CLASS(RenameAttributeWork, "QmMedia::MediaService::RenameAttributeWork", DataBaseWork)

    // Holds a reference to the record.
    explicit RenameAttributeWork(IAttributeRecord* record) : record(record) {}

    RenameAttributeWork* clone() const override { return new RenameAttributeWork(*this); }

    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

private:
    IPtr<IAttributeRecord> record;
};

} // namespace Quelmarsh::QmMedia::MediaService
