/*
 * Checks how a pool of named, versioned value groups makes, replaces, removes and stores them.
 * Groups are had from getDefaults, whose last argument decides whether a missing group is made;
 * the pool's interface reaches the same values by group name without a version. The tests never
 * release a group they got from a pool. The storing tests write one pool out and read it into
 * another, asking there with creation off, so that a group found can only have come from the
 * stored data.
 */
#include "base/classfactory.h"
#include "framework/services/fdefaultpool.h"
#include "framework/services/fdefaults.h"
#include "framework/streams/archives/fattributes.h"
#include "framework/streams/tests/scopedpreferences.h"
#include "framework/streams/tests/xmltestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

// Counts the storage reads a pool makes.
class CountingPool : public FDefaultPool
{
public:
    // Null means storage has nothing under the name, so the pool goes on to make an empty group
    // itself.
    FDefaults* loadGroup(const char8*) override
    {
        ++loads;
        return nullptr;
    }
    int loads = 0;
};

TEST(DefaultPool, AnotherVersionReplacesTheGroup)
{
    FDefaultPool pool;
    FDefaults* first = pool.getDefaults("A", 1, true);
    ASSERT_NE(first, nullptr);
    first->setInt("k", 5);
    EXPECT_EQ(pool.getDefaults("A", 1, true), first);
    // The held group has version 1, so asking for 2 replaces it with an empty one: the 5 under "k"
    // is not carried over. The old pointer is not used after this call.
    FDefaults* second = pool.getDefaults("A", 2, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getVersion(), 2);
    EXPECT_TRUE(second->isEmpty());
    // A lookup with another version drops the held group even though creation is off, so merely
    // asking costs the stored values and the count falls from 1 to 0.
    EXPECT_EQ(pool.getDefaults("A", 3, false), nullptr);
    EXPECT_EQ(pool.countGroups(), 0) << "the version 2 group is gone too";
    // An empty or null name gets no group, even with creation on.
    EXPECT_EQ(pool.getDefaults("", 0, true), nullptr);
    EXPECT_EQ(pool.getDefaults(nullptr, 0, true), nullptr);
}

TEST(DefaultPool, RemovedGroupsAreMadeAgainWithoutLoading)
{
    CountingPool pool;
    pool.getDefaults("A", 0, true)->setInt("k", 1);
    ASSERT_EQ(pool.loads, 1);
    pool.removeGroup("A");
    EXPECT_EQ(pool.countGroups(), 0);
    // The pool remembers that "A" was removed and does not ask storage for it again; a fresh load
    // could bring the removed values back.
    FDefaults* again = pool.getDefaults("A", 0, true);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->isEmpty());
    EXPECT_EQ(pool.loads, 1);
    pool.removeGroup("A");
    pool.getDefaults("A", 0, true);
    pool.getDefaults("B", 0, true);
    EXPECT_EQ(pool.loads, 2) << "only B, which was never removed, is looked for";
}

TEST(DefaultPool, NamesAreCaseSensitiveKeysYetGroupsCompareWithoutCase)
{
    FDefaultPool pool;
    FDefaults* lower = pool.getDefaults("group", 0, true);
    FDefaults* upper = pool.getDefaults("GROUP", 0, true);
    // The two spellings are separate entries, so the count is 2, yet isEqual does not tell the
    // groups apart.
    EXPECT_NE(lower, upper);
    EXPECT_EQ(pool.countGroups(), 2);
    EXPECT_TRUE(lower->isEqual(upper));
}

TEST(DefaultPool, InterfaceKeepsAGroupOfAnotherVersion)
{
    FDefaultPool pool;
    FDefaults* held = pool.getDefaults("A", 2, true);
    held->setInt("old", 9);
    IDefaultPool3* face = pool.asInterface();
    // The interface call carries no version, so it writes into the version 2 group as it stands.
    // Going through getDefaults with version 0 would have replaced the group and lost "old".
    EXPECT_EQ(face->setInt("A", "k", 4), kResultOk);
    EXPECT_EQ(pool.getDefaults("A", 2, false), held);
    EXPECT_EQ(held->getInt("old"), 9);
    int32 value = 0;
    EXPECT_EQ(face->getInt("A", "k", value), kResultOk);
    EXPECT_EQ(value, 4);
    EXPECT_EQ(face->getInt("A", "missing", value), kResultFalse);

    // Texts, floats and objects through the interface.
    EXPECT_EQ(face->setString("G", "s", u"text"), kResultOk);
    EXPECT_EQ(std::u16string(face->getString16("G", "s")), u"text");
    EXPECT_EQ(face->setString8("G", "t", "eight"), kResultOk);
    EXPECT_STREQ(face->getString8("G", "t"), "eight");
    double real = 0;
    EXPECT_EQ(face->setFloat("G", "f", 0.5), kResultOk);
    EXPECT_EQ(face->getFloat("G", "f", real), kResultOk);
    EXPECT_EQ(real, 0.5);
    auto* object = new FAttributes;
    EXPECT_EQ(face->setObject("G", "o", object->asInterface()), kResultOk);
    // The interface hands out an interface pointer, so the object behind it has to be found before
    // the two can be compared.
    EXPECT_EQ(FAttributes::cmObjectBehind(face->getObject("G", "o")), object);
    EXPECT_EQ(face->setObject("G", "o", nullptr), kResultOk);
    EXPECT_EQ(face->getObject("G", "o"), nullptr);

    void* viewed = nullptr;
    ASSERT_EQ(pool.queryInterface(IDefaultPool::iid, &viewed), kResultOk);
    // The oldest id is answered with the same address as the newest interface. The query also
    // counts a reference, which the release below gives back.
    EXPECT_EQ(viewed, static_cast<void*>(face));
    pool.release();
}

TEST(DefaultPool, AfterCloseNothingCanBeHad)
{
    FDefaultPool pool;
    pool.getDefaults("A", 0, true)->setInt("k", 1);
    pool.close();
    IDefaultPool3* face = pool.asInterface();
    // A start value other than 0 shows that a failed getInt leaves its output alone.
    int32 value = 7;
    EXPECT_EQ(pool.getDefaults("A", 0, true), nullptr);
    EXPECT_EQ(face->getInt("A", "k", value), kResultFalse);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(face->getString16("A", "k"), nullptr);
    EXPECT_EQ(face->setInt("A", "k", 1), kResultFalse);
    EXPECT_EQ(face->setString("A", "k", u"x"), kResultFalse);
    auto* object = new FAttributes;
    // A refused object stays with the caller, so the test releases it itself; after the accepted
    // setObject in the interface test no such release follows.
    EXPECT_FALSE(pool.setObjectInGroup("A", 0, "k", object));
    object->release();
}

TEST(DefaultPool, StoresOnlyGroupsWithValuesAndRestoresThem)
{
    FDefaultPool pool;
    pool.getDefaults("Empty", 0, true);
    FDefaults* group = pool.getDefaults("Full", 3, true);
    group->setInt("n", 12);
    group->setString16("s", u"x");
    FAttributes stored;
    ASSERT_TRUE(pool.storeAttributes(&stored));
    // Two groups were made but "Empty" holds no value, so one entry is stored.
    EXPECT_EQ(stored.listCount("Entries"), 1u);

    FDefaultPool restored;
    ASSERT_TRUE(restored.restoreAttributes(&stored));
    FDefaults* back = restored.getDefaults("Full", 3, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getInt("n"), 12);
    EXPECT_EQ(std::u16string(back->getString16("s")), u"x");
    EXPECT_EQ(restored.getDefaults("Empty", 0, false), nullptr);
}

TEST(DefaultGroup, GettersAndMissingOnlySetters)
{
    FDefaults group("G");
    EXPECT_TRUE(group.setIntIfMissing("i", 3));
    EXPECT_FALSE(group.setIntIfMissing("i", 4));
    EXPECT_EQ(group.getInt("i"), 3);
    int32 out = -1;
    // The lookup fails and leaves the output as it was, at -1.
    EXPECT_FALSE(group.getInt("none", out));
    EXPECT_EQ(out, -1);
    EXPECT_EQ(group.getString8("none"), nullptr);
    group.setFloat("f", 1.5);
    group.setString8("t", "text");
    auto* list = new FAttributes;
    group.setObject("o", list);
    // The second argument names the class the object must have; with another class name the answer
    // is null although the key exists.
    EXPECT_EQ(group.getList("o", "FAttributes"), list);
    EXPECT_EQ(group.getList("o", "CmString"), nullptr);
    FDefaults* copy = group.clone();
    EXPECT_STREQ(copy->getName(), "G");
    EXPECT_EQ(copy->getFloat("f"), 1.5);
    EXPECT_STREQ(copy->getString8("t"), "text");
    EXPECT_NE(copy->getList("o"), list) << "objects are cloned";
    copy->release();
    EXPECT_TRUE(group.removeKey("i"));
    group.removeAll();
    EXPECT_TRUE(group.isEmpty());
}

TEST(PlugDefaults, SavedAndLoadedKeepNamesVersionsAndValues)
{
    Testing::runXmlStartup();
    Testing::ScopedPreferences preferences;
    auto* pool = new FPlugDefaults;
    FDefaults* group = pool->getDefaults("Module One", 4, true);
    // The number needs more than 32 bits, so narrowing it on the way out or in would show.
    group->setInt64("LastModified", 1234567890123LL);
    group->setString16("BundleVersion", u"1.2.3");
    pool->getDefaults("Module Two", 0, true)->setFloat("f", 0.1);
    ASSERT_EQ(pool->save(u"Module Cache", "ModuleManager"), kResultOk);
    // The first pool goes before anything is loaded, so the values below must come from the file.
    pool->release();

    FUnknown* made = ClassFactory::instance()->createObject(&IPlugDefaults::iid);
    ASSERT_NE(made, nullptr);
    auto* plug = static_cast<IPlugDefaults*>(made);
    ASSERT_EQ(plug->load(u"Module Cache", "ModuleManager"), kResultOk);
    IDefaultPool3* face = nullptr;
    ASSERT_EQ(plug->queryInterface(IDefaultPool3::iid, reinterpret_cast<void**>(&face)), kResultOk);
    // The downcast holds because the object made for this id is a FDefaultPool behind its
    // interface.
    auto* loaded = static_cast<FDefaultPool*>(face);
    FDefaults* back = loaded->getDefaults("Module One", 4, false);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->getInt64("LastModified"), 1234567890123LL);
    EXPECT_EQ(std::u16string(back->getString16("BundleVersion")), u"1.2.3");
    ASSERT_NE(loaded->getDefaults("Module Two", 0, false), nullptr);
    // 0.1 has no exact binary form; exact equality therefore needs enough digits in the file to
    // give back the same double.
    EXPECT_EQ(loaded->getDefaults("Module Two", 0, false)->getFloat("f"), 0.1);
    EXPECT_EQ(plug->load(u"Missing", "ModuleManager"), kResultFalse);
    // Two references are held, one from the query and one from the factory, and each is given
    // back.
    face->release();
    plug->release();
}

} // namespace
} // namespace Quelmarsh
