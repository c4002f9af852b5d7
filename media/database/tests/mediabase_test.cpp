/*
 * Checks which databases a media base gathers when it opens, which one it chooses for a path, and
 * when a volume's own database is mounted or left out. Mounting is decided while the base opens,
 * so the tests first write the files, the configuration flags and the ignored entries, and only
 * then call openBase. The second fixture builds on the first and starts from a volume that would
 * mount, so that its tests can change one condition at a time: the ignored list, local rows below
 * the root, or the user's answer.
 */
#include "base/tests/finisheswithin.h"
#include "cm/cmlinkedlist.h"
#include "framework/services/fdefaults.h"
#include "framework/services/fglobaldefaultpool.h"
#include "media/database/tests/mediabase_testsupport.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

namespace
{

class MediaBaseSets : public MediaBaseTest
{
protected:
    // Which database the media base chooses for the path: "local", the name of a
    // volume database (its volume's folder name), or "none".
    std::string chosenFor(MediaBase& base, const std::string& path)
    {
        auto native = owned(FNPath::newFromUtf8(path));
        // selectDatabase hands back a plain pointer, so the read guard stays in place until the
        // database's path has been copied out.
        Base::Thread::FReadGuard guard(base.getLock());
        MediaDataBase* chosen = base.selectDatabase(native);
        if (!chosen) return "none";
        if (chosen == base.getLocalDatabase()) return "local";
        const std::string file = chosen->getPath()->toUtf8String();
        // Three steps up from the file lead to the volume:
        // Shared/.quelmarsh/databases/varnhold3.db passes databases and .quelmarsh and ends at
        // Shared.
        return std::filesystem::path(file).parent_path().parent_path().parent_path().filename().string();
    }

    static IPtr<FNPath> folder(const std::string& text) { return owned(FNPath::newFolderFromUtf8(text)); }
};

TEST_F(MediaBaseSets, WithoutVolumeDatabasesEveryPathChoosesTheLocalOne)
{
    const std::string other = mountVolume("Other");
    // Both kinds of volume database are switched on, so the missing file alone leaves the local
    // database as the one choice.
    configureFlags({"VH_EXTERNAL_DATABASES", "VH_EXTERNAL_NETWORK_DATABASES"});
    IPtr<MediaBase> base = openBase();
    EXPECT_TRUE(std::filesystem::exists(localFile()));
    EXPECT_TRUE(base->isLocalDatabaseNew());
    for (const std::string& path : {other + "/a.wav", std::string("/home/x/b.wav"), std::string("/")})
        EXPECT_EQ(chosenFor(*base, path), "local") << path;
}

TEST_F(MediaBaseSets, SpecialLocationsComeFirstAndOnlyVolumeDatabasesChooseByVolume)
{
    const std::string shared = mountVolume("Shared");
    const std::string onlyLocal = mountVolume("OnlyLocal");
    // The local database knows both volumes; the volume database knows its own and
    // lists "Lib" as a special location.
    createDatabaseFile(localFile(), shared, false);
    // createDatabaseFile has already used id 1 for the shared volume, so the second volume gets id
    // 2.
    execOn(localFile(),
           "INSERT INTO volumes (id, serial, root, name, flags) VALUES (2, 0, '" + onlyLocal + "', 'o', 0)");
    createDatabaseFile(volumeFile(shared), shared, true);
    addSpecialLocation(volumeFile(shared), "Lib");
    // In the local file, volume 1 is the shared root as well, so Mine lies on the volume that has
    // its own database.
    addSpecialLocation(localFile(), "Mine");
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);

    // Mine is the telling case: by volume it would go to Shared, as Other does, but the local
    // database's special location is looked at first. The OnlyLocal path stays local although its
    // volume is recorded, because no volume database holds it.
    const std::pair<std::string, std::string> cases[] = {
        {shared + "/Lib/kick.wav", "Shared"}, {shared + "/Other/snare.wav", "Shared"},
        {shared + "/Mine/own.wav", "local"},  {onlyLocal + "/pad.wav", "local"},
        {"/home/x/b.wav", "local"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(chosenFor(*base, path), expected) << path;
    EXPECT_TRUE(base->isPartitionMounted(folder(shared + "/Lib")));
    EXPECT_FALSE(base->isPartitionMounted(folder(onlyLocal)));
    // A static question that needs no open base: it concerns the volume's database file, whereas
    // isPartitionMounted asks this base what it has mounted.
    EXPECT_TRUE(MediaBase::volumeDatabaseExists(folder(shared)));
    EXPECT_FALSE(MediaBase::volumeDatabaseExists(folder(onlyLocal)));
}

TEST_F(MediaBaseSets, AReadOnlyVolumeDatabaseAnswersLookupsButTakesNoWrites)
{
    const std::string locked = mountVolume("Locked");
    createDatabaseFile(volumeFile(locked), locked, true);
    addRows(volumeFile(locked), {{"kick.wav", "Drums"}});
    // The file becomes read-only after its row is written and before the base opens. Mode bits do
    // not bind the root user, so the test needs an ordinary account.
    ASSERT_EQ(::chmod(volumeFile(locked).c_str(), 0444), 0);
    configureFlags({"VH_EXTERNAL_DATABASES"});
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);
    EXPECT_EQ(base->getLookupDatabases().size(), 2u);
    EXPECT_EQ(base->getCoveringDatabases().size(), 1u);
    // The choice falls on a database that can be written, so the local one is taken even for a
    // path whose row lies in the volume's file.
    EXPECT_EQ(chosenFor(*base, locked + "/kick.wav"), "local");

    auto receiver = owned(new RecordingReceiver);
    ScanRequest request;
    request.receiver = receiver.get();
    EXPECT_EQ(base->lookupChilds(request), 0);
    // The local database is new and holds no such row, so this result can only come from the
    // read-only file.
    EXPECT_EQ(receiver->delivered(), std::vector<std::string>{locked + "/kick.wav"});
}

TEST_F(MediaBaseSets, TheSharedLocalFileLiesInVarnholdTwoLevelsAboveTheUserFolder)
{
    // The user folder is config/Varnhold Test below the home folder. Two levels up is the home
    // folder itself, where Varnhold/varnhold3.db is expected.
    configure({}, true);
    IPtr<FNPath> path = owned(MediaBase::localDatabasePath(nullptr));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->toUtf8String(), home.path + "/Varnhold/varnhold3.db");
    configure({}, false);
    // A given name replaces the default file name, and without sharing the file lies directly in
    // the user folder.
    path = owned(MediaBase::localDatabasePath("other.db"));
    EXPECT_EQ(path->toUtf8String(), home.path + "/config/Varnhold Test/other.db");
}

TEST_F(MediaBaseSets, AttributesOfScannedSetsAreRegisteredWithoutRaisingTheRegistryLock)
{
    configureFlags({"VH_AD_HOC_ATTRIBUTES", "VH_SHOW_HIDDEN_ATTRIBUTES"});
    IPtr<MediaBase> base = openBase();
    auto scanned = owned<IAttributes>(new PAttributes());
    // The fixture registers Category beforehand but not the other three, so one set mixes a known
    // attribute with new ones.
    scanned->set("Category", FVariant("Bass"), 0);
    scanned->set("Groove", FVariant(int64{3}), 0);
    scanned->set("Feel", FVariant(0.5), 0x1);
    scanned->set("bad id", FVariant("x"), 0);
    // An attribute that needs registering exchanges the shared guard for the
    // exclusive one; taking it while still sharing would wait for ever.
    EXPECT_TRUE(Quelmarsh::Testing::finishesWithin(std::chrono::seconds(30),
                                                   [&] { base->registerAdHocAttributes(scanned); }));
}

class MediaBaseMounting : public MediaBaseSets
{
protected:
    void SetUp() override
    {
        // Leaves a volume whose database file is present and switched on. Opening a base now gives
        // two databases, local and volume, unless a test adds a reason against it.
        MediaBaseSets::SetUp();
        root = mountVolume("Removable");
        createDatabaseFile(volumeFile(root), root, true);
        configureFlags({"VH_EXTERNAL_DATABASES"});
    }

    // The local database with one row below the volume root.
    void giveLocalRowsBelowTheRoot()
    {
        // Records the volume as a plain root in the local file. The row below it is what makes
        // mounting raise the question about duplicate entries.
        createDatabaseFile(localFile(), root, false);
        addRows(localFile(), {{"Loops/a.wav", "Drums"}});
    }

    bool ignored() { return MediaBase::isDatabaseIgnored(folder(root)); }

    std::string root;
};

TEST_F(MediaBaseMounting, AnIgnoredRootIsSkippedEvenWithItsFilePresent)
{
    MediaBase::setDatabaseIgnored(folder(root), true);
    IPtr<MediaBase> base = openBase();
    EXPECT_EQ(base->getAllDatabases().size(), 1u);
    EXPECT_TRUE(ignored());
}

TEST_F(MediaBaseMounting, WithoutLocalRowsBelowTheRootItMountsWithoutAQuestion)
{
    // Answer 1 would decline the mount, so a question asked by mistake would show in the count of
    // databases as well as in the dialog.
    ScriptedMessageDialog& dialog = offerDialog({1});
    IPtr<MediaBase> base = openBase();
    EXPECT_EQ(base->getAllDatabases().size(), 2u);
    EXPECT_TRUE(dialog.questions.empty());
}

TEST_F(MediaBaseMounting, WithLocalRowsTheUsersAnswerDecides)
{
    giveLocalRowsBelowTheRoot();
    struct Case
    {
        bool dialog;
        int32 answer;
        size_t databases;
        bool ignored;
    };
    const Case cases[] = {
        {false, 0, 1, true}, // no one to ask: declined and recorded
        {true, 0, 1, true},  // no answer
        {true, 1, 1, true},  // "Don't mount volume database"
        {true, 7, 1, false}, // an answer of no button changes nothing
    };
    for (const Case& c : cases)
    {
        // The entry recorded by an earlier case outlasts its base. Left in place, it would make
        // the next opening skip the volume without asking.
        MediaBase::setDatabaseIgnored(folder(root), false);
        auto dialog = owned(new ScriptedMessageDialog);
        dialog->answers = {c.answer};
        // With a null dialog the host answers kNoInterface, which stands for having no one to ask.
        host.dialog = c.dialog ? dialog : nullptr;
        IPtr<MediaBase> base = openBase();
        EXPECT_EQ(base->getAllDatabases().size(), c.databases) << c.answer;
        EXPECT_EQ(ignored(), c.ignored) << c.answer;
        if (!c.dialog) continue;
        // Exactly one question for the volume; the ASSERT also guards the read of its first entry.
        ASSERT_EQ(dialog->questions.size(), 1u);
        EXPECT_EQ(dialog->questions[0],
                  "When the Varnhold attempted to mount the volume database on drive '" + root +
                      "', duplicate entries were found.\nHow should this be resolved?");
        // The question has two buttons. The third is passed as null, which the scripted dialog
        // writes down as a marker text.
        EXPECT_EQ(dialog->buttons, (std::vector<std::string>{"Don't mount volume database",
                                                             "Delete local database entries", "<none>"}));
    }
}

TEST_F(MediaBaseMounting, TheIgnoredListIsKeptInTheSettingsGroup)
{
    MediaBase::setDatabaseIgnored(folder(root), true);
    MediaBase::setDatabaseIgnored(folder("/Volumes/Other"), true);
    // Takes out the first of two entries, so the one left shows that removal goes by path and
    // spares the others.
    MediaBase::setDatabaseIgnored(folder(root), false);
    FDefaults* group = gDefaultPool->getDefaults("MediaBase", 0, false);
    ASSERT_NE(group, nullptr);
    // The cast gives null for a list of another class, and the next check stops the test before it
    // is used.
    auto* list = dynamic_cast<CmLinkedList*>(group->getList("IgnoredDatabases", "CmLinkedList"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getCount(), 1);
    EXPECT_EQ(static_cast<FPath*>(list->at(0))->toUtf8String(), "/Volumes/Other");
}

TEST_F(MediaBaseMounting, DeletingOnCloseRemovesOnlyTheFilesThisRunCreated)
{
    // SetUp wrote the volume's file beforehand but no local one, so the local file is the only one
    // that this opening creates.
    IPtr<MediaBase> base = openBase();
    ASSERT_EQ(base->getAllDatabases().size(), 2u);
    ASSERT_TRUE(base->isLocalDatabaseNew());
    base->deleteDatabasesOnClose();
    // Releasing the base closes it. The files are checked only afterwards, since the request above
    // takes effect on closing.
    base = nullptr;
    EXPECT_FALSE(std::filesystem::exists(localFile()));
    EXPECT_TRUE(std::filesystem::exists(volumeFile(root)));
}

} // namespace

} // namespace Quelmarsh::QmMedia::MediaService::Testing
