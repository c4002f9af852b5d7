/*
 * Checks how MediaDataBase converts a file of an older version and how it tells its observers. The
 * tests shape a file with plain SQL, open it, call convertDatabase and compare the exact commands
 * that reach a RecordingWriter, together with the status messages and observer calls recorded on
 * the way. Conversion depends on state outside the database: the volume roots fed by the test, the
 * files on disk and whether the service is active. The last test needs no conversion and checks
 * only the list of observers.
 */
#include "base/funknownimpl.h"
#include "media/database/mediadatabase.h"
#include "media/database/tests/mediadatabase_testsupport.h"
#include "media/model/databasechangeitem.h"
#include "media/model/listadapter.h"
#include "media/service/ivarnhold.h"
#include "media/service/ivarnholdobserver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

// Each case runs in a process of its own: the facade, its registry and its
// configuration start fresh.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

class StatusRecorder : public FUnknownImpl::ImplementsImpl<IVarnholdObserver>
{
public:
    void onStatusMessageAvailable(const char16* status) override
    {
        // Kept as UTF-8 so that the messages can be compared with plain string literals.
        statuses.emplace_back(Sqlite::utf8Copy(String(status)).text8());
    }
    Strings statuses;
};

// Records the path of each medium it is told about. The closed pointers serve only for counting:
// they come from a database that is being destroyed and must not be dereferenced later.
class ServiceTaskRecorder : public FUnknownImpl::ImplementsImpl<IDataBaseObserver>
{
public:
    void onDataBaseServiceTask(IMedium* medium) override { paths.push_back(RecordingWriter::pathOf(medium)); }
    void onDatabaseClosed(IDatabaseInstance* database) override { closed.push_back(database); }
    Strings paths;
    std::vector<IDatabaseInstance*> closed;
};

class MediaDataBaseConversion : public MediaDataBaseTest
{
protected:
    void SetUp() override
    {
        MediaDataBaseTest::SetUp();
        // Registered before a test creates its file, since the rows inserted below fill a FileName
        // column and the expected updates carry that attribute.
        ASSERT_EQ(VarnholdInstance::instance()->getAttributes()->_registerAttribute(
                      "FileName", u"File Name", kAttributeText, 0, 0, nullptr, nullptr),
                  0);
        VarnholdInstance::getVarnhold()->addObserver(&status, "status");
    }
    void TearDown() override
    {
        // The recorder is a member of the fixture, so it has to leave the service's list before
        // the fixture is gone.
        VarnholdInstance::getVarnhold()->removeObserver(&status);
        MediaDataBaseTest::TearDown();
    }

    StatusRecorder status;
};

// The names on disk are UTF-8; the file stores one name in the code page it was not
// read with first. Mac Roman writes "é" as 0x8E.
TEST_F(MediaDataBaseConversion, RowsAreRewrittenInTheCodePageTheirPathExistsIn)
{
    // In both cases the first reading of the name misses the file on disk. Quorvel stores "é" as
    // the UTF-8 bytes C3 A9 but is not read as UTF-8 first; Brevanto stores the single byte 8E,
    // which is not valid UTF-8, but is read as UTF-8 first.
    struct Case
    {
        const char* creator;
        const char* creatorVersion;
        const char* storedName; // hex of the stored bytes of "Café.wav"
        bool utf8First;
    };
    const Case cases[] = {
        {"Quorvel", "5.0.0", "436166C3A92E776176", false},
        {"Brevanto", "5.0.0", "4361668E2E776176", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.creator);
        const std::string mount = folder / (std::string("Mount") + c.creator);
        std::filesystem::create_directories(mount);
        std::ofstream(mount + "/plain.wav") << "x";
        std::ofstream(mount + "/Café.wav") << "x";
        // "Gone" is neither created nor listed as a root, so volume 2 below counts as a missing
        // drive.
        FedVolumeRoots roots({"/", mount});

        const std::string file = createFile(std::string(c.creator) + ".db");
        // ELSE value keeps the other dbinfo rows as they are; without it the CASE would set them
        // to NULL.
        execOn(file, std::string("UPDATE dbinfo SET value = CASE key WHEN 'dbversion' THEN '2.4.0' WHEN "
                                 "'creatorApp' THEN '") +
                         c.creator + "' WHEN 'creatorVersion' THEN '" + c.creatorVersion +
                         "' ELSE value END");
        execOn(file, "INSERT INTO volumes VALUES (1, 0, '" + mount + "', 'Mount', 0), (2, 0, '" +
                         folder / "Gone" + "', 'Gone', 0)");
        execOn(file, std::string("INSERT INTO media (id, depth, url, FileName) VALUES "
                                 "(10, 1, 'file://1/plain.wav', 'plain.wav'), "
                                 "(11, 1, CAST(X'66696C653A2F2F312F") +
                         c.storedName + "' AS TEXT), CAST(X'" + c.storedName +
                         "' AS TEXT)), "
                         "(12, 1, 'file://1/gone.wav', 'gone.wav')");

        IPtr<MediaDataBase> database = open(file);
        ASSERT_TRUE(database->getNeedsConversion());
        ASSERT_EQ(database->getTextsAreUtf8(), c.utf8First);
        ServiceTaskRecorder observer;
        database->addObserver(&observer);
        RecordingWriter& writer = *writers.back();
        // Scripted queue counts that reach 0 three times, in line with the messages expected
        // below: 1, 0 for the missing drives, 2, 1, 0 for the three items (3 - 2 = item 1, 3 - 1 =
        // item 2) and 1, 0 for the commit.
        writer.counts = {1, 0, 2, 1, 0, 1, 0};
        status.statuses.clear();

        EXPECT_TRUE(database->convertDatabase());
        // The order matters: the missing volume goes first, then the rows follow by id. Rows 10
        // and 11 keep their ids and get the path found on disk, while row 12 is removed.
        EXPECT_EQ(writer.take(), (Strings{"remove " + folder / "Gone",
                                          "updateById 10 " + mount + "/plain.wav FileName=plain.wav",
                                          "updateById 11 " + mount + "/Café.wav FileName=Café.wav",
                                          "remove " + mount + "/gone.wav"}));
        // Only the two rows whose files were found are announced, not the removed one.
        EXPECT_EQ(observer.paths, (Strings{mount + "/plain.wav", mount + "/Café.wav"}));
        EXPECT_EQ(status.statuses, (Strings{"Updating Varnhold Database...",
                                            "Updating Varnhold Database: removing missing drives...",
                                            "Updating Varnhold Database: writing item 1 / 3",
                                            "Updating Varnhold Database: writing item 2 / 3",
                                            "Updating Varnhold Database: commiting...",
                                            "Updating Varnhold Database finished."}));

        // Done once: the second call finds nothing to do.
        status.statuses.clear();
        EXPECT_TRUE(database->convertDatabase());
        EXPECT_TRUE(writer.take().empty());
        EXPECT_TRUE(status.statuses.empty());

        // Releases the last reference while the observer still exists. The observer is declared
        // after the database, so at the end of the scope it would be destroyed first and the
        // closing call would reach a dead object.
        database = nullptr;
        EXPECT_EQ(observer.closed.size(), 1u) << "told once, at the destruction";
    }
}

// Before the service is active the conversion waits, and can still run later.
class MediaDataBaseConversionBeforeStart : public MediaDataBaseTest
{
protected:
    // Does not run the base SetUp, so the service stays inactive until the test itself makes the
    // two setup calls.
    void SetUp() override
    {
        ASSERT_NE(VarnholdInstance::instance(), nullptr);
        configure({}, false);
    }
};

TEST_F(MediaDataBaseConversionBeforeStart, WaitsUntilTheServiceIsActive)
{
    const std::string file = createFile("varnhold3.db");
    // Without any dbinfo rows the file has no version, and it still has to count as needing
    // conversion. It holds no media either, so removing the missing volume is the only work.
    execOn(file, "DELETE FROM dbinfo");
    execOn(file, "INSERT INTO volumes VALUES (1, 0, '" + folder / "Gone" + "', 'Gone', 0)");
    IPtr<MediaDataBase> database = open(file);
    ASSERT_TRUE(database->getNeedsConversion());

    // A refused call must leave no trace: nothing is sent to the writer and the need for
    // conversion stays set, or the later call would have nothing to do.
    EXPECT_FALSE(database->convertDatabase());
    EXPECT_TRUE(writers.back()->take().empty());
    EXPECT_TRUE(database->getNeedsConversion());

    VarnholdState::instance().onSetupDone();
    VarnholdState::instance().onBackendSetupDone();
    EXPECT_TRUE(database->convertDatabase());
    EXPECT_EQ(writers.back()->take(), Strings{"remove " + folder / "Gone"});
}

TEST_F(MediaDataBaseConversion, ObserversAreListedOnceAndToldInOrder)
{
    IPtr<MediaDataBase> database = open(folder / "varnhold3.db");
    // Both journals write into the same list, so the order between the observers shows as well as
    // the order of calls within one.
    struct Journal : FUnknownImpl::ImplementsImpl<IDataBaseObserver>
    {
        Journal(std::string name, Strings& lines) : name(std::move(name)), lines(lines) {}
        void onWriterQueueChanged() override { lines.push_back(name + " queue"); }
        void onWorkDone(ITConstList<IDataBaseChangeItem>*) override { lines.push_back(name + " work"); }
        std::string name;
        Strings& lines;
    };
    Strings lines;
    Journal first("first", lines), second("second", lines);
    EXPECT_TRUE(database->addObserver(&first));
    EXPECT_FALSE(database->addObserver(&first));
    EXPECT_TRUE(database->addObserver(&second));

    database->notifyDatabaseObservers(nullptr);
    EXPECT_EQ(lines, (Strings{"first queue", "second queue"})) << "no change list tells only the queue";
    lines.clear();
    auto changes = owned(new ListAdapter<IDataBaseChangeItem>);
    database->notifyDatabaseObservers(changes.get());
    EXPECT_EQ(lines, (Strings{"first queue", "second queue"})) << "nor does an empty one";
    lines.clear();
    auto item = owned(new DataBaseChangeItem);
    changes->addItem(item.get());
    database->notifyDatabaseObservers(changes.get());
    // Each observer gets both of its calls before the next one is told; the queue call comes
    // first.
    EXPECT_EQ(lines, (Strings{"first queue", "first work", "second queue", "second work"}));
    EXPECT_TRUE(database->removeObserver(&first));
    EXPECT_FALSE(database->removeObserver(&first));
    lines.clear();
    database->notifyDatabaseObservers(nullptr);
    EXPECT_EQ(lines, Strings{"second queue"});
    // The second journal is still listed here. Both journals are destroyed before the database,
    // which tells its remaining observers when it closes, so the list has to be emptied first.
    database->removeAllObservers();
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
