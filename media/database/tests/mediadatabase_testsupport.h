/*
 * Gives the database tests a fixture, a writer that records instead of writing, and helpers that
 * look into a file over a separate SQLite connection. The fixture readies the process-wide facade,
 * hands it a configuration, and makes database objects with a factory that supplies a
 * RecordingWriter. A test opens a file through the fixture, drives the database, and then reads
 * the recorded lines, the log or the rows. Facade and volume roots are shared by the whole
 * process, so TearDown and the end of a FedVolumeRoots scope reset them.
 */
#pragma once

#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "media/database/idatabasewriter.h"
#include "media/database/mediadatabase.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/volumeroots.h"
#include "media/model/iattributerecord.h"
#include "media/model/iattributes.h"
#include "media/model/imedium.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/service/ivarnholdsetup.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdprivate.h"
#include "media/service/varnholdstate.h"
#include "media/service/volume.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

using Strings = std::vector<std::string>;

// Stands in for the writer thread: keeps one line per queued item and the media
// handed over, runs nothing. The queue count is whatever the test sets.
class RecordingWriter : public IDatabaseWriter
{
public:
    // The next scripted count while there is one, then pending.
    int32 queueCount(bool) override
    {
        std::lock_guard guard(mutex);
        // With counts {3, 0} and pending 5 the calls give 3, 0, 5, 5, which lets a test play a
        // queue that drains.
        if (counts.empty()) return pending;
        const int32 next = counts.front();
        counts.erase(counts.begin());
        return next;
    }
    void queueAddVolume(Volume* volume) override
    {
        record("addVolume " + std::to_string(volume->getId()) + " " +
               (volume->getRoot() ? volume->getRoot()->toUtf8String() : std::string("<none>")));
    }
    void queueInsert(IMedium* medium, bool report) override
    {
        record("insert " + pathOf(medium) + (report ? " reported" : ""));
    }
    void queueUpdate(IMedium* medium, bool report) override
    {
        record("update " + pathOf(medium) + (report ? " reported" : ""));
    }
    void queueUpdateAttributes(FPath* path, IAttributes*, bool report) override
    {
        record("updateAttributes " + path->toUtf8String() + (report ? " reported" : ""));
    }
    void queueBulkUpdateAttributes(FPath* path, IAttributes*) override
    {
        record("bulkUpdateAttributes " + path->toUtf8String());
    }
    void queueRemove(FPath* path, bool report) override
    {
        record("remove " + path->toUtf8String() + (report ? " reported" : ""));
    }
    void queueMove(FPath* source, FPath* target, bool report) override
    {
        record("move " + source->toUtf8String() + " -> " + target->toUtf8String() +
               (report ? " reported" : ""));
    }
    void queueScanDone(FPath* folder) override { record("scanDone " + folder->toUtf8String()); }
    void queueClientProceedNotification() override { record("clientProceed"); }
    void queueFolderWritten(const std::string& folder, uint64) override { record("folderWritten " + folder); }
    void queueUpdateById(int64 rowId, IMedium* medium) override
    {
        FVariant value;
        String text;
        if (medium->getAttributes()->get("FileName", value) == kResultOk) text.fromVariant(value);
        record("updateById " + std::to_string(rowId) + " " + pathOf(medium) +
               " FileName=" + Sqlite::utf8Copy(text).text8());
        // Locked only now: record() above takes the same mutex, which is not recursive, so holding
        // it across that call would deadlock.
        std::lock_guard guard(mutex);
        media.emplace_back(medium);
    }
    void queueAddAttribute(IAttributeRecord* record) override
    {
        // The parameter hides the method of the same name, hence this->.
        this->record(std::string("addAttribute ") + record->getName());
    }
    void queueRemoveAttribute(const char8* id) override { record(std::string("removeAttribute ") + id); }
    void queueRenameAttribute(IAttributeRecord* record) override
    {
        this->record(std::string("renameAttribute ") + record->getName());
    }
    void queuePatchFiles(FPath* contentRoot, int32 updateKind) override
    {
        record("patchFiles " + contentRoot->toUtf8String() + " " + std::to_string(updateKind));
    }
    void queueClientContentFilterPreparation(const char8* clientName, FUnknown*) override
    {
        record(std::string("clientContentFilter ") + clientName);
    }
    void queueContentSetHarmonization() override { record("harmonizeContentSets"); }

    bool queueContentImport(FPath* root, ITList<IMedium>* media, bool migrate) override
    {
        // -1 marks a missing list and 0 an empty one. The line is kept even when acceptImports
        // makes the call answer false.
        record(std::string(migrate ? "migrateImport " : "rawImport ") + root->toUtf8String() + " " +
               std::to_string(media ? media->size() : -1));
        return acceptImports;
    }
    bool queueMetaDataSQL(FPath* root, uint32 codePage) override
    {
        record("sqlImport " + root->toUtf8String() + " " + std::to_string(codePage));
        return acceptImports;
    }

    static std::string pathOf(IMedium* medium)
    {
        // Paths are read from a ProxyMedium alone; other media and null give the placeholder and
        // do not fail.
        auto* proxy = dynamic_cast<ProxyMedium*>(medium);
        if (!proxy || !proxy->getPath()) return "<no path>";
        auto path = owned(FNPath::fromIPath(proxy->getPath()));
        return path ? path->toUtf8String() : "<no path>";
    }

    Strings take()
    {
        std::lock_guard guard(mutex);
        // Empties the list as well, so the next call returns just what was queued since.
        return std::exchange(lines, {});
    }

    int32 pending = 0;
    bool acceptImports = true;
    std::vector<int32> counts;
    std::vector<IPtr<IMedium>> media;

private:
    void record(const std::string& line)
    {
        std::lock_guard guard(mutex);
        lines.push_back(line);
    }

    std::mutex mutex;
    Strings lines;
};

// The rows of a statement on a connection of its own, columns joined by "|", NULL as
// "<null>"; "ERROR: ..." when the statement fails.
inline Strings rowsOf(const std::string& file, const std::string& sql)
{
    sqlite3* handle = nullptr;
    Strings rows;
    if (sqlite3_open(file.c_str(), &handle) != SQLITE_OK) return {"ERROR: open"};
    sqlite3_stmt* statement = nullptr;
    // SQLite compiles the first statement of the text and ignores what follows its semicolon, so
    // several statements need several calls. After a failure statement stays null and the loop is
    // skipped.
    if (sqlite3_prepare_v2(handle, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
        rows.push_back(std::string("ERROR: ") + sqlite3_errmsg(handle));
    int result = SQLITE_DONE;
    while (statement && (result = sqlite3_step(statement)) == SQLITE_ROW)
    {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column)
        {
            if (column) row += "|";
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            row += text ? text : "<null>";
        }
        rows.push_back(row);
    }
    // Rows read before the failure are kept, with the error as the last entry.
    if (statement && result != SQLITE_DONE) rows.push_back(std::string("ERROR: ") + sqlite3_errmsg(handle));
    // Finalized first, since sqlite3_close refuses a connection that still has an open statement;
    // a null statement is allowed.
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return rows;
}

// For statements without result rows: a returned row fails the test just like an error. The
// assertion leaves this function, not the test that called it, which goes on.
inline void execOn(const std::string& file, const std::string& sql)
{
    const Strings result = rowsOf(file, sql);
    ASSERT_TRUE(result.empty()) << sql << ": " << (result.empty() ? "" : result.front());
}

// Mount points handed to the process's volume roots for one scope.
class FedVolumeRoots
{
public:
    // The list is copied into the new source, which may be asked long after the constructor's
    // argument is gone. The replaced source is kept, so nested scopes must end in reverse order to
    // restore it.
    explicit FedVolumeRoots(std::vector<std::string> points)
        : previous(VolumeRoots::instance().replaceMountSource([points] { return points; }))
    {
    }
    ~FedVolumeRoots() { VolumeRoots::instance().replaceMountSource(previous); }

private:
    VolumeRoots::MountSource previous;
};

// A temporary folder, the facade in FactorySetup (the service active) with a
// configuration of the test, and databases whose writer is a recorder.
class MediaDataBaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body but not TearDown, which is why that asks for
        // the facade again before using it.
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        VarnholdState::instance().onSetupDone();
        VarnholdState::instance().onBackendSetupDone();
        // These values end up in the creator rows of a new file's dbinfo table.
        configure({{"VH_CLIENT_NAME", "Zentrome Studio"},
                   {"VH_CLIENT_Verion", "7.1.2"},
                   {"VH_CLIENT_BUILD", "815"}},
                  true);
    }
    void TearDown() override
    {
        // The facade outlives the fixture and must not keep a pointer to a recorder that goes away
        // with it.
        VarnholdInstance::setLogWriter(nullptr);
        if (VarnholdPrivate* facade = VarnholdInstance::instance())
            static_cast<IVarnholdSetup*>(facade)->initialize(nullptr);
    }

    void configure(const std::map<std::string, std::string>& texts, bool shared)
    {
        auto configuration = owned<IAttributes>(new PAttributes());
        for (const auto& [key, value] : texts)
            configuration->set(key.c_str(), FVariant(value.c_str()), 0);
        // Without sharing the key is left out altogether, not set to 0.
        if (shared) configuration->set("VH_LOCAL_DB_SHARED", FVariant(int64{1}), 0);
        VarnholdInstance::getSetup()->setConfiguration(configuration);
    }

    // A new database object whose writer, once made, is recorded in writers.
    IPtr<MediaDataBase> newDatabase()
    {
        // The lambda holds this, so a database has to be gone before the fixture is.
        auto database = owned(new MediaDataBase(
            [this](Sqlite::Database*, MediaTable*, MediaDataBase*) -> std::unique_ptr<IDatabaseWriter>
            {
                auto made = std::make_unique<RecordingWriter>();
                // A raw pointer, since the database receives the writer itself. It is valid as
                // long as that writer lives; afterwards the entry can still be counted but not
                // followed.
                writers.push_back(made.get());
                return made;
            }));
        database->setLogWriter(&log);
        return database;
    }

    IPtr<MediaDataBase> open(const std::string& file)
    {
        IPtr<MediaDataBase> database = newDatabase();
        auto path = owned(FNPath::newFromUtf8(file));
        EXPECT_TRUE(database->open(path.get(), false)) << file;
        return database;
    }

    // A file made by an open that is then closed.
    std::string createFile(const std::string& name)
    {
        const std::string file = folder / name;
        // The returned pointer is dropped at the end of this statement, which closes the file
        // before its name is handed back.
        open(file);
        return file;
    }

    FS::Testing::TemporaryFolder folder;
    Quelmarsh::Testing::LineRecorder log;
    std::vector<RecordingWriter*> writers;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
