#pragma once

#include "framework/services/logentry.h"
#include "media/database/mediadatabase.h"
#include "media/database/sqlite/tests/sqlite_testsupport.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/database/tests/writer_testsupport.h"
#include "media/model/listadapter.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// A database file with its real writer thread, the facade active, the volume
// "/Volumes/Samples" known to it (the mount table also lists "/Volumes/Other", which it
// does not know) and the text attributes the content work reads and writes registered,
// so that the file has their columns. The database's lines go to the log recorder.
class ContentWorkTest : public MediaDataBaseTest
{
protected:
    static constexpr const char* kTextAttributes[] = {
        "FileName", "MediaType", "Mood", "Genre", "Comment", "MediaContentSet", "MediaLibraryName"};

    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        configure({}, false);
        VarnholdPrivateAttributes* registry = VarnholdInstance::instance()->getAttributes();
        for (const char* id : kTextAttributes)
        {
            if (registry->findAttribute(id)) continue;
            ASSERT_EQ(
                registry->_registerAttribute(id, wideOf(id).c_str(), kAttributeText, 0, 0, nullptr, nullptr),
                0);
        }
        if (!registry->findAttribute("FilePath"))
        {
            ASSERT_EQ(
                registry->_registerAttribute("FilePath", u"Path", kAttributeUrl, 0, 0, nullptr, nullptr), 0);
        }
        database = openWithWriter("varnhold3.db");
        volumeId =
            database->getVolumeForRoot(owned(FNPath::newFolderFromUtf8("/Volumes/Samples")), true)->getId();
        waitForWriter();
        log.takeTexts();
    }
    void TearDown() override
    {
        if (database) database->removeObserver(observer);
        database = nullptr;
        MediaDataBaseTest::TearDown();
    }

    static std::u16string wideOf(const char* text) { return std::u16string(text, text + std::strlen(text)); }

    IPtr<MediaDataBase> openWithWriter(const std::string& name)
    {
        auto made = owned(new MediaDataBase);
        made->setLogWriter(&log);
        file = folder / name;
        EXPECT_TRUE(made->open(owned(FNPath::newFromUtf8(file)).get(), false)) << file;
        made->addObserver(observer);
        return made;
    }

    // The file URL of a path below the known volume.
    std::string fileUrl(const std::string& below) const
    {
        char number[16];
        std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(volumeId));
        return std::string("file://") + number + "/" + below;
    }

    // Waits until the writer has run and committed everything queued.
    void waitForWriter()
    {
        ASSERT_TRUE(Sqlite::Testing::eventually([this] { return database->writerQueueCount(true) == 0; }));
    }

    // The kinds of the reported changes so far, in order.
    std::vector<int32> reportedKinds()
    {
        std::vector<int32> kinds;
        for (const auto& list : observer->workDone())
            for (const auto& item : list)
                kinds.push_back(item->getType());
        return kinds;
    }

    static IPtr<ListAdapter<IPath>> pathList(const std::vector<std::string>& texts)
    {
        auto list = owned(new ListAdapter<IPath>);
        for (const std::string& text : texts)
            list->addItem(owned(FNPath::newFolderFromUtf8(text))->asInterface());
        return list;
    }

    Strings rows(const std::string& sql) const { return rowsOf(file, sql); }

    FedVolumeRoots mounts{{"/Volumes/Samples", "/Volumes/Other"}};
    IPtr<RecordingObserver> observer = owned(new RecordingObserver);
    IPtr<MediaDataBase> database;
    std::string file;
    int32 volumeId = 0;
};

// The log level for one scope: above 3 the statements are logged too.
class LogLevel
{
public:
    explicit LogLevel(int32 level) : previous(gLogLevel.exchange(level)) {}
    ~LogLevel() { gLogLevel = previous; }

private:
    int32 previous;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
