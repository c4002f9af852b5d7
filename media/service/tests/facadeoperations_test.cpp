/*
 * Drives the facade through the interfaces a host uses and checks its answers, the notices it
 * sends and the state it leaves behind. The id tests call UserAttributeId directly; the fixture
 * tests then go through the facade, which turns descriptions into attributes, registers them and
 * hands out their records. The base fixture asks for neither databases nor scan states, so its
 * cases show what holds without them. The derived fixture sets up application paths first, so that
 * its cases can ask for both.
 */
#include "base/stringobject.h"
#include "media/database/mediabase.h"
#include "media/database/tests/fedmounts_testsupport.h"
#include "media/model/pattributes.h"
#include "media/model/userattribute.h"
#include "media/service/scanning/tests/scanningtestsupport.h"
#include "media/service/tests/facadetestfixture.h"
#include "media/service/userattributeid.h"
#include "media/service/varnholdinstance.h"
#include "media/service/varnholdstate.h"
#include "system/info/applicationpaths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The facade's own operations: user attributes, groups, configuration texts, and what
// each operation answers while its part does not exist. Each case runs in a process of
// its own.
namespace Quelmarsh::QmMedia
{
namespace
{

using MediaService::UserAttributeId;

// Null reads as an empty text. The conversion changes the string in place, so it works on a copy;
// 65001 is the code page of UTF-8.
std::string utf8(const char16* text)
{
    String copy(text ? text : u"");
    copy.toMultiByte(65001);
    return copy.text8();
}

// Records the user-attribute and group notices.
class AttributeObserver : public IVarnholdObserver
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        // The pointer is cleared before the refusal, so a caller that ignores the result finds
        // null and not a stale address.
        return kNoInterface;
    }
    // The counts are fixed because the observer is a member of the fixture: releasing it must not
    // delete it.
    uint32 addRef() override { return 2; }
    uint32 release() override { return 1; }

    void onUserAttributeRegistered(IUserAttribute* attribute) override { note("registered", attribute); }
    void onUserAttributeRemoved(IUserAttribute* attribute) override { note("removed", attribute); }
    void onUserAttributeRenamed(IUserAttribute* attribute) override { note("renamed", attribute); }

    // Grows over the whole case and is not cleared, so a test compares either the full sequence or
    // its last entry.
    std::vector<std::string> notices;

private:
    // Writes the verb, the id, the quoted display name and the type's number, for example:
    // registered UserText_Mood 'Mood' 1.
    void note(const char* what, IUserAttribute* attribute)
    {
        notices.push_back(std::string(what) + " " + attribute->getId() + " '" +
                          utf8(attribute->getDisplayName()) + "' " + std::to_string(attribute->getType()));
    }
};

class FacadeOperations : public FacadeTest
{
protected:
    void SetUp() override
    {
        facade = VarnholdInstance::instance();
        ASSERT_NE(facade, nullptr);
        static_cast<IVarnholdSetup*>(facade)->initialize(&recorder);
        varnhold()->addObserver(&observer, "attributes");
    }
    // The observer leaves before the fixture's members are destroyed, otherwise the facade would
    // keep a pointer to a dead object. The base class then detaches the recorder for the same
    // reason.
    void TearDown() override
    {
        varnhold()->removeObserver(&observer);
        FacadeTest::TearDown();
    }

    IVarnhold* varnhold() { return facade; }

    // A description with its own texts, as hosts hand it in.
    struct Description
    {
        // The member initializers have run by now, so both string objects exist when the record
        // takes their addresses. The id text stays empty here; parsing fills it.
        Description(const char16* name, int32 kind, int16 number)
        {
            nameText->setText16(name);
            record = {nameText.get(), idText.get(), kind, number};
        }
        IPtr<StringObject> nameText = owned(new StringObject);
        IPtr<StringObject> idText = owned(new StringObject);
        // Holds plain pointers into the two string objects above, so it must not be used after
        // this Description is gone.
        UserAttributeDescription record;
    };

    // Null means that no attribute could be made from the name, kind and number. The description
    // ends with this call, while the tests read the attribute's id and name afterwards.
    IPtr<IUserAttribute> prepare(const char16* name, int32 kind = kUserText, int16 number = 0)
    {
        Description description(name, kind, number);
        return owned(varnhold()->prepareNewUserAttribute(description.record));
    }

    // Builds an attribute under a freely chosen id, without the facade's id making, so that a test
    // can bring about a clash of ids.
    static IPtr<IUserAttribute> attribute(const char8* id, const char16* name, int32 kind)
    {
        auto idText = owned(new StringObject);
        idText->setText8(id);
        auto nameText = owned(new StringObject);
        nameText->setText16(name);
        return owned<IUserAttribute>(new UserAttribute({nameText.get(), idText.get(), kind, 0}));
    }

    VarnholdPrivate* facade = nullptr;
    AttributeObserver observer;
};

TEST(UserAttributeIds, ParseTakesKindNumberAndNameFromTheId)
{
    struct Case
    {
        const char8* id;
        bool named;
        int32 kind;
        int16 number;
        const char8* displayName;
    };
    // Digits count as the number just when they follow the prefix directly: UserNum2_ gives 2,
    // while the 2 of UserText_Mood_2 stays in the name. UserText_ is refused for its empty name
    // but still reports its kind. 40000 exceeds the 32767 of an int16, and kind and number stay 0.
    const Case cases[] = {
        {"UserNum2_Take_Count", true, kUserNumber, 2, "Take Count"},
        {"UserBool_Loop", true, kUserYesNo, 0, "Loop"},
        {"UserText_Mood_2", true, kUserText, 0, "Mood 2"},
        {"UserText_", false, kUserText, 0, ""},
        {"UserNum40000_Big", false, 0, 0, nullptr},
        {"Tempo", false, 0, 0, nullptr},
    };
    for (const Case& c : cases)
    {
        UserAttributeId parsed;
        EXPECT_EQ(UserAttributeId::parse(c.id, parsed), c.named) << c.id;
        EXPECT_EQ(parsed.kind, c.kind) << c.id;
        EXPECT_EQ(parsed.number, c.number) << c.id;
        // A null display name in the table means that the parsed name is not compared.
        if (c.displayName)
        {
            EXPECT_STREQ(String(parsed.displayName).text8(), c.displayName) << c.id;
        }
    }
}

TEST(UserAttributeIds, NewIdsKeepLettersAndDigitsJoinedByOneUnderscore)
{
    struct Case
    {
        const char16* name;
        int32 kind;
        // Wider than the parsed number's 16 bits, so that the table can hold 32768, the first
        // value too large.
        int32 number;
        const char8* id;
    };
    // Whatever precedes the first letter is dropped, digits included, and each run of other
    // characters between kept ones becomes one underscore: " 3rd Mix (take 2) " gives
    // rd_Mix_take_2. A letter outside ASCII counts as such a character. An empty id stands for
    // refusal: no letter in the name, a number beyond 32767, or a kind without ids.
    const Case cases[] = {
        {u" 3rd Mix (take 2) ", kUserText, 0, "UserText_rd_Mix_take_2"},
        {u"Take Count", kUserNumber, 2, "UserNum2_Take_Count"},
        {u"--Loop--", kUserYesNo, 0, "UserBool_Loop"},
        {u"caf\u00e9 bar", kUserText, 0, "UserText_caf_bar"},
        {u"--", kUserText, 0, ""},
        {u"123", kUserText, 0, ""},
        {u"Count", kUserNumber, 32768, ""},
        {u"Count", kUserInteger, 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(UserAttributeId::make(c.name, c.kind, c.number).text8(), c.id) << utf8(c.name);
}

TEST_F(FacadeOperations, ParseFillsTheDescription)
{
    Description description(u"", 0, 0);
    ASSERT_TRUE(varnhold()->parseUserAttributeId("UserNum2_Take_Count", &description.record));
    EXPECT_EQ(description.record.kind, kUserNumber);
    EXPECT_EQ(description.record.precision, 2);
    EXPECT_EQ(utf8(description.nameText->getText16()), "Take Count");
    EXPECT_EQ(std::string(description.idText->getText8()), "UserNum2_Take_Count");
    EXPECT_FALSE(varnhold()->parseUserAttributeId("Tempo", &description.record));
}

TEST_F(FacadeOperations, PreparedIdsAreUniqueAmongLiveAttributes)
{
    IPtr<IUserAttribute> first = prepare(u" 3rd Mix (take 2) ");
    ASSERT_TRUE(first);
    EXPECT_STREQ(first->getId(), "UserText_rd_Mix_take_2");
    // The name loses its outer spaces but keeps the leading 3 that the id had to drop.
    EXPECT_EQ(utf8(first->getDisplayName()), "3rd Mix (take 2)");
    ASSERT_TRUE(varnhold()->addUserAttribute(first));
    EXPECT_FALSE(prepare(u" 3rd Mix (take 2) ")) << "the name is in use";
    EXPECT_FALSE(prepare(u"--"));
    // 32768 does not fit the description's 16 bits: it arrives as -32768.
    EXPECT_FALSE(prepare(u"Count", kUserNumber, static_cast<int16>(-32768)));
    // The name would do, but this kind has no id prefix, as in the table for make.
    EXPECT_FALSE(prepare(u"Count", kUserInteger));

    // Another name whose stem gives the same id gets a counter.
    IPtr<IUserAttribute> second = prepare(u"rd Mix take 2");
    ASSERT_TRUE(second);
    // The counter is appended without a separator, so take_2 becomes take_21, not take_3.
    EXPECT_STREQ(second->getId(), "UserText_rd_Mix_take_21");
    ASSERT_TRUE(varnhold()->addUserAttribute(second));
    IPtr<IUserAttribute> third = prepare(u"rd-Mix-take-2");
    ASSERT_TRUE(third);
    // Both the plain id and the one ending in 21 are live by now, so the counter moves on to 2.
    EXPECT_STREQ(third->getId(), "UserText_rd_Mix_take_22");
}

TEST_F(FacadeOperations, AnIdHeldUnderAnotherNameGetsACounter)
{
    // The display name differs from the one prepared next, so just the id clashes: that leads to a
    // counter, while a name in use leads to a refusal.
    ASSERT_TRUE(varnhold()->addUserAttribute(attribute("UserText_rd_Mix_take_2", u"Other", kUserText)));
    IPtr<IUserAttribute> made = prepare(u" 3rd Mix (take 2) ");
    ASSERT_TRUE(made);
    EXPECT_STREQ(made->getId(), "UserText_rd_Mix_take_21");
}

TEST_F(FacadeOperations, AddingRegistersRemovingMarksAndANewOneReplacesTheRemoved)
{
    IPtr<IUserAttribute> mood = attribute("UserText_Mood", u"Mood", kUserText);
    ASSERT_TRUE(varnhold()->addUserAttribute(mood));
    IAttributeRecord* record = varnhold()->lookupAttributeRecord("UserText_Mood");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->getType(), kAttributeText);
    EXPECT_TRUE(varnhold()->addUserAttribute(mood)) << "the same object registers again";
    EXPECT_FALSE(varnhold()->addUserAttribute(attribute("UserText_Mood", u"Mood 2", kUserText)))
        << "another live attribute holds the id";

    varnhold()->removeUserAttribute("UserText_Mood");
    EXPECT_TRUE(mood->isRemoved());
    EXPECT_EQ(varnhold()->getUserAttribute("UserText_Mood"), mood.get()) << "removed ones stay listed";
    // Removal drops the record at once, although the attribute object can still be found by its
    // id.
    EXPECT_EQ(varnhold()->lookupAttributeRecord("UserText_Mood"), nullptr);

    // A removed attribute no longer blocks its id. The replacement brings its own kind, and the
    // record's type changes from text to real with it.
    IPtr<IUserAttribute> replacement = attribute("UserText_Mood", u"Feeling", kUserNumber);
    ASSERT_TRUE(varnhold()->addUserAttribute(replacement));
    EXPECT_EQ(varnhold()->getUserAttribute("UserText_Mood"), replacement.get());
    EXPECT_EQ(varnhold()->lookupAttributeRecord("UserText_Mood")->getType(), kAttributeReal);
    // Adding the same object twice gives two notices; the refused attribute named Mood 2 gives
    // none.
    EXPECT_EQ(
        observer.notices,
        (std::vector<std::string>{"registered UserText_Mood 'Mood' 1", "registered UserText_Mood 'Mood' 1",
                                  "removed UserText_Mood 'Mood' 1", "registered UserText_Mood 'Feeling' 2"}));
}

class FacadeRename : public FacadeOperations
{
protected:
    void SetUp() override
    {
        // The paths must be set before the base class fetches the facade. The world is a member
        // and so already exists at this point.
        System::setupApplicationPaths("Quelmarsh Facade Test");
        FacadeOperations::SetUp();
    }

    MediaService::Testing::IsolatedWorld world;
    MediaService::Testing::FedMounts noVolumes;
};

TEST_F(FacadeRename, ARenameTheDatabasesRefuseKeepsTheOldName)
{
    IAttributeRecord* record = nullptr;
    ASSERT_TRUE(varnhold()->addUserAttribute(attribute("UserText_Mood", u"Mood", kUserText)));
    record = varnhold()->lookupAttributeRecord("UserText_Mood");
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(varnhold()->renameAttribute(record, u"Feeling")) << "no databases yet";

    // Asking for the media base brings the databases into being; the same rename that failed above
    // succeeds after it.
    IPtr<MediaService::MediaBase> base = facade->getMediaBase();
    ASSERT_TRUE(base);
    EXPECT_TRUE(varnhold()->renameAttribute(record, u"Feeling"));
    EXPECT_EQ(utf8(record->getDisplayName()), "Feeling");
    // The attribute's own current name counts as in use too.
    EXPECT_FALSE(varnhold()->renameAttribute(record, u"Feeling")) << "the name is in use";
    EXPECT_FALSE(varnhold()->renameAttribute(varnhold()->lookupAttributeRecord("FilePath"), u"Where"))
        << "not a user attribute";

    // A database that lost its file refuses every change of its table.
    base->getLocalDatabase()->deleteDatabaseFiles();
    EXPECT_FALSE(varnhold()->renameAttribute(record, u"Vibe"));
    EXPECT_EQ(utf8(record->getDisplayName()), "Feeling");
    // The last notice is still that of the successful rename, so the refused ones after it sent
    // nothing.
    EXPECT_EQ(observer.notices.back(), "renamed UserText_Mood 'Feeling' 1");
}

TEST_F(FacadeOperations, GroupsAndTagsAreRecordedOnce)
{
    EXPECT_STREQ(facade->getAttributeGroup("Tempo"), "Various");
    static_cast<IVarnholdSetup*>(facade)->groupTag("Rhythm", "Tempo");
    // The first group given to a tag stays; this second call changes nothing.
    static_cast<IVarnholdSetup*>(facade)->groupTag("Other", "Tempo");
    EXPECT_STREQ(facade->getAttributeGroup("Tempo"), "Rhythm");

    EXPECT_EQ(facade->getGroupName("Rhythm"), nullptr);
    static_cast<IVarnholdSetup*>(facade)->defineGroup("Rhythm", u"Rhythm & Time");
    static_cast<IVarnholdSetup*>(facade)->defineGroup("Rhythm", u"Later");
    EXPECT_EQ(utf8(facade->getGroupName("Rhythm")), "Rhythm & Time");
    // An empty name reads back as null, just like a group that was not defined.
    static_cast<IVarnholdSetup*>(facade)->defineGroup("Empty", u"");
    EXPECT_EQ(facade->getGroupName("Empty"), nullptr);
}

TEST_F(FacadeOperations, ConfigurationTextsAndQuotedTexts)
{
    auto configuration = owned<IAttributes>(new PAttributes());
    configuration->set("Count", FVariant(int64{-42}), 0);
    configuration->set("Ratio", FVariant(1.5), 0);
    configuration->set("Name", FVariant("Kit"), 0);
    static_cast<IVarnholdSetup*>(facade)->setConfiguration(configuration);
    struct Case
    {
        const char8* key;
        bool found;
        const char8* text;
    };
    // Numbers come back as text, reals with six decimals: 1.5 gives 1.500000. A missing key and a
    // null key both answer false and leave the text empty.
    for (const Case& c : {Case{"Count", true, "-42"}, Case{"Ratio", true, "1.500000"},
                          Case{"Name", true, "Kit"}, Case{"Missing", false, ""}, Case{nullptr, false, ""}})
    {
        String text;
        EXPECT_EQ(facade->getConfigString(c.key, text), c.found) << (c.key ? c.key : "none");
        text.toMultiByte(65001);
        EXPECT_STREQ(text.text8(), c.text) << (c.key ? c.key : "none");
    }

    auto quoted = owned(new StringObject);
    quoted->setText16(u"it's 'ok'");
    // Doubles each single quote inside the same object, so the caller's text is changed.
    varnhold()->escapeQuotes(quoted);
    EXPECT_STREQ(quoted->getText8(), "it''s ''ok''");
}

TEST_F(FacadeOperations, WithoutTheirPartsOperationsAnswerNeutralValues)
{
    IPtr<IPath> path = MediaService::Testing::folderPath("/srv/kit");
    IPtr<ITList<IPath>> paths = MediaService::Testing::pathList({"/srv/kit"});
    bool partial = true;
    EXPECT_EQ(varnhold()->getScanState(path, &partial), kExcluded);
    EXPECT_EQ(varnhold()->getCombinedScanState(paths), kExcluded);
    // With no scan states to ask, valid is 0 and state is -1, which sets this answer apart from a
    // real state.
    const ScanStateStat stat = varnhold()->getScanStateStat(paths);
    EXPECT_EQ(stat.valid, 0);
    EXPECT_EQ(stat.state, -1);
    EXPECT_EQ(varnhold()->lookupMedium(path), nullptr);
    EXPECT_FALSE(varnhold()->updateMedium(nullptr));
    // Without databases there is nothing left to commit, so finishing counts as a success.
    EXPECT_TRUE(varnhold()->finishCommit(false));
    EXPECT_EQ(varnhold()->getMediumFromQueue(0), nullptr);
    EXPECT_FALSE(varnhold()->initialState());
    EXPECT_FALSE(varnhold()->isBrowseable(path, 0));
    EXPECT_FALSE(varnhold()->externalDatabaseMounted(path));
    EXPECT_EQ(varnhold()->createDatabasePartition(path, true), kResultFalse);
    EXPECT_EQ(varnhold()->removeDatabasePartition(path, true, true), kResultFalse);
    EXPECT_EQ(facade->getScanStateList(), nullptr);
    EXPECT_FALSE(facade->scheduleClientContentTagging("client", paths));
    varnhold()->include(path, false, false, true, false, false, false);
    EXPECT_EQ(varnhold()->getScanState(path, nullptr), kExcluded) << "no scan states were made";
}

TEST_F(FacadeRename, PartitionsAnswerOneOutsideTheActivePhasesEvenWithTheirParts)
{
    ASSERT_TRUE(facade->getMediaBase());
    ASSERT_TRUE(facade->getScanStates());
    // Both parts exist here, so the refusals below come from the inactive service alone.
    ASSERT_FALSE(VarnholdState::instance().isActive());
    IPtr<IPath> path = MediaService::Testing::folderPath(world.root / "tree");
    EXPECT_EQ(varnhold()->createDatabasePartition(path, true), kResultFalse);
    EXPECT_EQ(varnhold()->removeDatabasePartition(path, false, false), kResultFalse);
}

} // namespace
} // namespace Quelmarsh::QmMedia
