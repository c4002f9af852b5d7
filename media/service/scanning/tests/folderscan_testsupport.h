#pragma once

#include "media/service/scanning/tests/folderscanworld.h"
#include "media/service/tests/facadetestfixture.h"

#include <gtest/gtest.h>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// A receiver that keeps the media it is handed.
class CollectingReceiver : public CountingReceiver
{
public:
    void onResult(ITList<IMedium>* results) override
    {
        std::lock_guard guard(lock);
        for (int32 i = 0; results && i < results->size(); ++i)
            media.emplace_back(results->at(i));
        if (results) results->release();
    }
    bool isFull() override { return false; }

    // The paths of the media, sorted.
    std::vector<std::string> paths()
    {
        std::lock_guard guard(lock);
        std::vector<std::string> texts;
        for (const IPtr<IMedium>& medium : media)
            texts.push_back(pathTextUtf8(getMediumPath(medium.get())));
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    // The attribute's value as 8-bit text; empty when the medium or the value is missing.
    std::string attributeText(const std::string& path, const char8* id)
    {
        std::lock_guard guard(lock);
        for (const IPtr<IMedium>& medium : media)
        {
            FVariant value;
            if (pathTextUtf8(getMediumPath(medium.get())) == path &&
                medium->getAttributes()->get(id, value) == kResultOk && value.getString8())
                return value.getString8();
        }
        return {};
    }
    bool hasAttribute(const std::string& path, const char8* id)
    {
        std::lock_guard guard(lock);
        for (const IPtr<IMedium>& medium : media)
            if (pathTextUtf8(getMediumPath(medium.get())) == path)
                return medium->getAttributes()->contains(id);
        return false;
    }

private:
    std::mutex lock;
    std::vector<IPtr<IMedium>> media;
};

// The media service of one case, as the server runs it: a real local database under a
// temporary home ("VH_LOCAL_DB_SHARED" 0), the media attributes registered, the test
// registry, no volumes, and the state driven to UserRuntime by its events.
class FolderScanTest : public FacadeTest
{
protected:
    void SetUp() override
    {
        files.emplace();
        RunningService service;
        std::string failure;
        ASSERT_TRUE(startService(&recorder, &registry, service, failure)) << failure;
        base = service.base;
        states = service.states;
        cache = service.cache;
    }

    void TearDown() override
    {
        if (cache) cache->terminate();
        VarnholdInstance::getSetup()->setMediaRegistry(nullptr);
        FacadeTest::TearDown();
        files.reset();
    }

    std::string tree() const { return world.root.path + "/tree"; }

    // An empty file with its modification time at the given second.
    static void makeFile(const std::string& path, int64 seconds = 1700000000)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "";
        stamp(path, seconds);
    }
    static void stamp(const std::string& path, int64 seconds)
    {
        const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // A synchronous include of the folder, then the writer emptied.
    void include(const std::string& folder, bool forceRescan = false, bool factoryScan = false)
    {
        states->include(folderPath(folder).get(), forceRescan, false, true, factoryScan, false, false);
        waitForWriter();
    }
    void waitForWriter() { ASSERT_TRUE(writerBecomesIdle(base, std::chrono::seconds(30))); }

    // Every stored row: its path below the volume (the url after "file://<volume>") and
    // the column asked for ("<null>" for NULL).
    std::map<std::string, std::string> rows(const char* column = "FileScanState", bool foldersOnly = false)
    {
        const std::string file = world.root.path + "/config/Varnhold Test/varnhold3.db";
        sqlite3* db = nullptr;
        std::map<std::string, std::string> found;
        if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        {
            ADD_FAILURE() << "cannot open " << file;
            sqlite3_close(db);
            return found;
        }
        const std::string sql = std::string("SELECT url, \"") + column + "\" FROM media" +
                                (foldersOnly ? " WHERE MediaType='Folder'" : "");
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
        {
            std::string url = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
            const size_t slash = url.find('/', std::strlen("file://"));
            url = slash == std::string::npos ? "/" : url.substr(slash);
            const auto* value = sqlite3_column_text(statement, 1);
            found[url] = value ? reinterpret_cast<const char*>(value) : "<null>";
        }
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return found;
    }

    size_t fileRowCount()
    {
        size_t count = 0;
        for (const auto& [url, type] : rows("MediaType"))
            if (type != "Folder") ++count;
        return count;
    }

    // The texts logged since the last call.
    std::vector<std::string> takeLines() { return recorder.takeTexts(); }

    static std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part)
    {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.find(part) != std::string::npos) found.push_back(line);
        return found;
    }

    int32 stateOf(const std::string& folder, bool* flag = nullptr)
    {
        return states->getScanState(folderPath(folder).get(), flag);
    }

    IsolatedWorld world;
    FedMounts noVolumes;
    WavRegistry registry;
    // Made before the scan states read the temporary folder.
    std::optional<FaultyFileAccess> files;
    MediaBase* base = nullptr;
    ScanStates* states = nullptr;
    FileSystemCache* cache = nullptr;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
