#include "media/database/mediabasewriter.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/database/tests/writer_testsupport.h"
#include "media/model/listadapter.h"
#include "media/model/medialist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <thread>

// Each case runs in a process of its own: the facade starts afresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

std::string hex(int32 value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
    return text;
}

class ThrowingWork : public DataBaseWork
{
public:
    void execute(MediaBaseWriter*) override { throw std::runtime_error("no room"); }
};

// A writer over a database file as the database opens it: its observers hear of the
// work, its volumes make the URLs, its log writer gets the writer's lines.
TEST_F(MediaDataBaseTest, AWriterReportsToItsDatabasesObservers)
{
    ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                  "Text", u"Text", kAttributeText, 2, 0, nullptr, nullptr),
              0);
    const std::string file = folder / "varnhold3.db";
    IPtr<MediaDataBase> database = open(file);
    auto observer = owned(new RecordingObserver);
    ASSERT_TRUE(database->addObserver(observer));
    auto writer =
        owned(new MediaBaseWriter(database->getDatabase(), database->getMediaTable(), database.get()));

    auto media = owned(new ListAdapter<IMedium>);
    auto path = owned(FNPath::newFromUtf8("/Volumes/Samples/a.wav"));
    auto medium = owned<IMedium>(ProxyMedium::createWithPath(path->asInterface(), nullptr));
    medium->getAttributes()->set("Text", FVariant("kick"), 2);
    media->addItem(medium);
    writer->addWork(new ThrowingWork);
    writer->queueBulkInsertMediaList(media);
    // The writer thread may tell its own cycle start first; the queuing thread is told too.
    const auto notices = observer->queueNotices();
    EXPECT_NE(std::find(notices.begin(), notices.end(), std::this_thread::get_id()), notices.end());

    ASSERT_TRUE(Sqlite::Testing::eventually(
        [&] { return !observer->workDone().empty() && writer->queueCount(true) == 0; }));
    const auto lists = observer->workDone();
    ASSERT_EQ(lists.size(), 1u);
    ASSERT_EQ(lists[0].size(), 1u);
    EXPECT_EQ(lists[0][0]->getType(), kChangeBulkInsert);
    const int32 volumeId =
        database->getVolumeForRoot(owned(FNPath::newFolderFromUtf8("/Volumes/Samples")), false)->getId();
    EXPECT_EQ(rowsOf(file, R"(SELECT url, volume_id, "Text", "f_Text" FROM media)"),
              Strings{"file://" + hex(volumeId) + "/a.wav|" + std::to_string(volumeId) + "|kick|2"});
    const Strings lines = log.takeTexts();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "MediaBaseWriter ERROR - Exception: std::exception: no room\n"),
              1);
    writer = nullptr;
    database->removeObserver(observer);
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
