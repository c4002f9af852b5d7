#pragma once

#include "base/iptr.h"
#include "media/content/documents/rawmedialistparser.h"
#include "media/database/bulkinsertbase.h"
#include "media/database/bulkinsertmedialistparser.h"
#include "media/database/rawinsertstatement.h"
#include "media/model/itlist.h"

#include <map>
#include <memory>
#include <string>

namespace Quelmarsh::QmMedia
{
class IMedium;
}

namespace Quelmarsh::QmMedia::MediaService
{

class MediaUrl;

// A bulk item that runs twice on the writer, each pass committed alone: the first
// queues the item again, and other exclusive items queued meanwhile (of a rank not
// above its own) run between the passes. The first pass is reported as no change, the
// second as the bulk insert. Never copied.
class BulkInsertTwoPass : public BulkInsertBase
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkInsertTwoPass, "QmMedia::MediaService::BulkInsertTwoPass", BulkInsertBase)

    explicit BulkInsertTwoPass(FPath* contentRoot) : BulkInsertBase(contentRoot) {}

    BulkInsertTwoPass* clone() const override { return nullptr; }
    void modifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;
    int32 getChangeKind() override { return done ? kChangeBulkInsert : kChangeNone; }

    virtual void prepareModifyDb(MediaBaseWriter* writer, MediaTable* table,
                                 Sqlite::Connection* connection) = 0;
    virtual void performModifyDb(MediaBaseWriter* writer, MediaTable* table,
                                 Sqlite::Connection* connection) = 0;

protected:
    uint8 firstPassDone = 0;
    uint8 done = 0;
    // The root's text for the log lines, set by the first pass.
    std::string rootLogText;
};

// Brings the root's media list into the database. The first pass parses it, giving
// the attributes it declares their columns; the second inserts the entries that are
// not stored yet, rewrites the flagged values of the stored media of the existing
// list that it names again, and deletes the rows of the existing media it no longer
// names (only their own rows). Without an existing list nothing is updated or
// deleted: stored rows stay as they are.
class BulkInsertRawMetaDataWork : public BulkInsertTwoPass, public RawInsertStatement
{
public:
    QM_DECLARE_NAMED_CM_CLASS(BulkInsertRawMetaDataWork, "QmMedia::MediaService::BulkInsertRawMetaDataWork",
                              BulkInsertTwoPass)

    using Parser = BulkInsertMediaListParser<RawMediaListParser>;

    // Holds references to the root and the list (null: an empty list).
    BulkInsertRawMetaDataWork(FPath* contentRoot, ITList<IMedium>* existing);
    ~BulkInsertRawMetaDataWork() override;

    void prepareModifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;
    void performModifyDb(MediaBaseWriter* writer, MediaTable* table, Sqlite::Connection* connection) override;

    // OUT: sql becomes the UPDATE of the row whose url is parameter 1, setting for the
    // values in order that have a record with an id other than "FilePath" and
    // "depth" and whose flags have 0x2 set (or whose id is "MediaLibraryName") the
    // value column to parameter 2k and, when their flags are not -1, the flag column
    // to the next. Answers the values to bind from parameter 2, two for each value
    // with flags, one for each without; none (sql empty) when no value qualifies.
    struct UpdateValue
    {
        std::shared_ptr<AttrRaw> raw;
        bool withFlags;
    };
    static std::vector<UpdateValue> buildUpdateSql(const RawValueList& values, std::string& sql);

    // Logs the error text, when there is one, as the second pass ends.
    class ErrorReporter
    {
    public:
        ErrorReporter(BulkInsertRawMetaDataWork& work, ILogWriter* writer) : work(work), writer(writer) {}
        ~ErrorReporter();

    private:
        BulkInsertRawMetaDataWork& work;
        ILogWriter* writer;
    };

private:
    // The stored media of the existing list by path (letter case aside), until an
    // entry names them.
    struct PathOrder
    {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };
    using StoredMedia = std::multimap<std::u16string, IPtr<IMedium>, PathOrder>;

    StoredMedia indexExisting() const;
    void updateStored(Sqlite::Connection* connection, const MediaUrl& url, const RawValueList& values);
    bool insertEntry(ColumnList& columns, MediaTable* table, Sqlite::Connection* connection,
                     const MediaUrl& url, RawValueList& values);
    void deleteUnnamed(MediaBaseWriter* writer, Sqlite::Connection* connection, const StoredMedia& unnamed);

    IPtr<ITList<IMedium>> existing;
    // Made by the first pass; its stream is closed when that pass ends, and the second
    // pass only asks it for the records it declared.
    std::unique_ptr<Parser> parser;
    std::shared_ptr<RawMediaList> entries;
};

} // namespace Quelmarsh::QmMedia::MediaService
