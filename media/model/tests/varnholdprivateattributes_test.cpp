/*
 * Checks the attribute registry: registering, finding, renaming and removing records, making user
 * attributes for free ids, and registering from several threads at once. Each fixture test starts
 * with an empty registry and its own log recorder. A registration without rivals answers 0 when
 * the id was added and 1 when it was refused or already known. Removed records leave the lookups
 * at once but stay in memory until the registry is deleted, so pointers handed out earlier remain
 * readable.
 */
#include "media/model/varnholdprivateattributes.h"

#include "base/fvariant.h"
#include "base/stringobject.h"
#include "framework/services/logentry.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/attributevalueconverters.h"
#include "media/model/userattribute.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace Quelmarsh::QmMedia
{
namespace
{

// Sets the process-wide log level for one test and puts the old one back.
class LogLevel
{
public:
    explicit LogLevel(int32 level) : previous(gLogLevel.exchange(level)) {}
    // Runs when a failed ASSERT leaves the test early too, so a changed level does not reach the
    // next test.
    ~LogLevel() { gLogLevel.store(previous); }

private:
    int32 previous;
};

class VarnholdPrivateAttributesTest : public ::testing::Test
{
protected:
    int32 add(const char8* id, const char16* name, int32 type = kAttributeText)
    {
        return registry._registerAttribute(id, name, type, 2, 0, nullptr, nullptr);
    }

    // Must stay declared before the registry, which is given its address: members are destroyed in
    // reverse order, so the recorder outlives its user.
    Testing::LineRecorder log;
    VarnholdPrivateAttributes registry{&log};
};

TEST_F(VarnholdPrivateAttributesTest, AnIdRegistersOnceAndSilently)
{
    LogLevel trace(4);
    EXPECT_EQ(0, add("MediaArtist", u"Artist"));
    EXPECT_EQ(
        std::vector<std::string>{"VarnholdPrivateAttributes::_registerAttribute: MediaArtist - ADDED\n"},
        log.takeTexts());
    // A known id is refused whatever name comes with it, so the first display name stays. The
    // recorder was emptied by takeTexts, which is why an empty log shows that the repeat wrote
    // nothing.
    EXPECT_EQ(1, add("MediaArtist", u"Other Name"));
    EXPECT_TRUE(log.takeTexts().empty());
    EXPECT_EQ(std::u16string(u"Artist"), registry.findAttribute("MediaArtist")->getDisplayName());
}

TEST_F(VarnholdPrivateAttributesTest, TheAddedLineNeedsTheTraceLevel)
{
    {
        // The inner scope puts the old level back before the next guard is made. Level 3 is silent
        // while 4, in the test above, and 5 write the line, so the threshold is 4.
        LogLevel belowTrace(3);
        EXPECT_EQ(0, add("MediaAlbum", u"Album"));
        EXPECT_TRUE(log.takeTexts().empty());
    }
    LogLevel trace(5);
    EXPECT_EQ(0, add("MediaGenre", u"Genre"));
    EXPECT_EQ(1u, log.takeTexts().size());
}

TEST_F(VarnholdPrivateAttributesTest, ATakenDisplayNameGetsTheTypeName)
{
    LogLevel belowTrace(2);
    ASSERT_EQ(0, add("MusicalTempo", u"Tempo", kAttributeReal));
    ASSERT_EQ(0, add("HostTempo", u"Tempo", kAttributeReal));
    IAttributeRecord* second = registry.findAttribute("HostTempo");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(std::u16string(u"Tempo (Float Number)"), second->getDisplayName());
    EXPECT_EQ(second, registry.findByDisplayName(u"Tempo (Float Number)"));

    // The "exist by name" line is written at every level.
    EXPECT_EQ(1, add("ThirdTempo", u"Tempo", kAttributeReal));
    EXPECT_EQ(
        std::vector<std::string>{
            "VarnholdPrivateAttributes::_registerAttribute: ThirdTempo - exist by name\n"},
        log.takeTexts());
    // Tempo and Tempo (Float Number) are both taken by now. No further name is tried, so the id
    // stays unknown.
    EXPECT_EQ(nullptr, registry.findAttribute("ThirdTempo"));

    // Another type has another name to add; a code outside the table adds nothing.
    EXPECT_EQ(0, add("TempoFlag", u"Tempo", kAttributeYesNo));
    EXPECT_STREQ("TempoFlag", registry.findByDisplayName(u"Tempo (Yes/No)")->getName());
    EXPECT_EQ(0, add("TempoOdd", u"Tempo", 9));
    EXPECT_STREQ("TempoOdd", registry.findByDisplayName(u"Tempo ()")->getName());
}

TEST_F(VarnholdPrivateAttributesTest, RefusesBadIdsAndMissingNames)
{
    LogLevel trace(4);
    EXPECT_EQ(1, add("", u"Empty"));
    EXPECT_EQ(1, add("a b", u"Blank"));
    EXPECT_EQ(1, add(nullptr, u"None"));
    EXPECT_EQ(1, add("NoName", nullptr));
    EXPECT_TRUE(log.takeTexts().empty());
    // A refused id must leave no trace in the name lookup either, or the name would count as
    // taken.
    EXPECT_EQ(nullptr, registry.findByDisplayName(u"Blank"));

    EXPECT_TRUE(VarnholdPrivateAttributes::isValidAttributeId("UserNum2_Gain"));
    EXPECT_FALSE(VarnholdPrivateAttributes::isValidAttributeId("tab\tok but blank not"));
    EXPECT_FALSE(VarnholdPrivateAttributes::isValidAttributeId(nullptr));
}

TEST_F(VarnholdPrivateAttributesTest, UrlStandsForFilePath)
{
    ASSERT_EQ(0, add("FilePath", u"Path", kAttributeUrl));
    IAttributeRecord* path = registry.findAttribute("FilePath");
    ASSERT_NE(nullptr, path);
    EXPECT_EQ(path, registry.findAttribute("url"));
    EXPECT_EQ(nullptr, registry.findAttribute("URL"));
    EXPECT_EQ(nullptr, registry.findAttribute("filepath"));
    EXPECT_EQ(nullptr, registry.findAttribute(nullptr));
    EXPECT_EQ(nullptr, registry.findByDisplayName(u"path"));
}

TEST_F(VarnholdPrivateAttributesTest, TheCallersConverterIsNotUsed)
{
    // The offered converter is for integers and would refuse calm, so the successful read below
    // shows that the record uses one of its own.
    IAttributeValueConverter* offered = AttributeValueConverter::createForUserType(kUserInteger, 0);
    ASSERT_EQ(0,
              registry._registerAttribute("UserText_Mood", u"Mood", kAttributeText, 2, 0, offered, nullptr));
    IAttributeRecord* record = registry.findAttribute("UserText_Mood");
    ASSERT_NE(nullptr, record);
    EXPECT_NE(offered, record->getValueConverter());
    FVariant value;
    ASSERT_TRUE(record->getValueConverter()->fromString(u"calm", value));
    EXPECT_EQ(FVariant::kString8 | FVariant::kOwner, value.getType());
    // A count of 0 shows that the registry kept no reference; this release also destroys the
    // converter.
    EXPECT_EQ(0u, offered->release());
}

TEST_F(VarnholdPrivateAttributesTest, TypeNamesCoverTheTypeCodes)
{
    // The codes run from -1 to 6, where -1 is Unknown. One step beyond either end gives null, so
    // callers have to check before using the name.
    EXPECT_EQ(std::u16string(u"Unknown"), VarnholdPrivateAttributes::attributeTypeName(-1));
    EXPECT_EQ(std::u16string(u"Integer Number"), VarnholdPrivateAttributes::attributeTypeName(1));
    EXPECT_EQ(std::u16string(u"Object"), VarnholdPrivateAttributes::attributeTypeName(6));
    EXPECT_EQ(nullptr, VarnholdPrivateAttributes::attributeTypeName(7));
    EXPECT_EQ(nullptr, VarnholdPrivateAttributes::attributeTypeName(-2));
}

UserAttributeInfo infoOf(StringObject& id, StringObject& name, int32 kind, int16 precision)
{
    return {static_cast<IString*>(&name), static_cast<IString*>(&id), kind, precision};
}

TEST_F(VarnholdPrivateAttributesTest, UserAttributesOnlyForFreeIds)
{
    // FilePath is not registered here, so the reservation alone causes the refusal; MediaArtist is
    // then refused because a record has it.
    registry.addReservedUserAttributeId("FilePath");
    StringObject id, name;
    name.setText16(u"Path");

    id.setText8("FilePath");
    EXPECT_EQ(nullptr, registry.makeUserAttribute(infoOf(id, name, kUserText, 0)));
    ASSERT_EQ(0, add("MediaArtist", u"Artist"));
    id.setText16(u"MediaArtist");
    EXPECT_EQ(nullptr, registry.makeUserAttribute(infoOf(id, name, kUserText, 0)));
    EXPECT_EQ(nullptr, registry.makeUserAttribute(UserAttributeInfo{}));

    id.setText16(u"UserNum3_Gain");
    name.setText16(u"Gain \u00e9");
    IUserAttribute* made = registry.makeUserAttribute(infoOf(id, name, kUserNumber, 3));
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("UserNum3_Gain", made->getId());
    EXPECT_EQ(std::u16string(u"Gain \u00e9"), made->getDisplayName());
    EXPECT_EQ(kUserNumber, made->getType());
    EXPECT_EQ(3, made->getPrecision());
    EXPECT_FALSE(made->isRemoved());
    EXPECT_FALSE(made->getMark1());
    made->setRemoved(true);
    made->setMark1(true);
    EXPECT_TRUE(made->isRemoved());
    EXPECT_TRUE(made->getMark1());
    // The caller holds the sole reference, since the registry does not keep the attributes it
    // makes.
    EXPECT_EQ(0u, made->release());
}

TEST(UserAttribute, GivesItsIdInTheSystemCodePage)
{
    StringObject id, name;
    id.setText16(u"UserText_Caf\u00e9");
    name.setText16(u"Caf\u00e9");
    auto* attribute = new UserAttribute(infoOf(id, name, kUserText, -1));
    EXPECT_STREQ("UserText_Caf\x8e", attribute->getId()); // Mac Roman e acute
    // The attribute keeps -1 as given; replacing a negative precision is left to the converter
    // factory.
    EXPECT_EQ(-1, attribute->getPrecision());
    attribute->release();

    id.setText16(u"UserText_\u65e5\u672c");
    attribute = new UserAttribute(infoOf(id, name, kUserText, 0));
    // These characters have no place in the code page. The whole id becomes empty instead of
    // losing single characters, so two such ids look alike through getId.
    EXPECT_STREQ("", attribute->getId());
    attribute->release();
}

TEST_F(VarnholdPrivateAttributesTest, ListsItsRecordsInRegistrationOrderWithoutRemovedOnes)
{
    EXPECT_TRUE(registry.getRecords().empty());
    ASSERT_EQ(0, add("Tempo", u"Tempo", kAttributeReal));
    ASSERT_EQ(0, add("MediaArtist", u"Artist"));
    ASSERT_EQ(0, add("Bpm", u"Bpm", kAttributeInteger));
    ASSERT_TRUE(registry.removeAttribute("MediaArtist"));
    std::vector<std::string> ids;
    for (const auto& record : registry.getRecords())
        ids.emplace_back(record->getName());
    EXPECT_EQ((std::vector<std::string>{"Tempo", "Bpm"}), ids);
}

TEST_F(VarnholdPrivateAttributesTest, ARemovedRecordStaysReadableUntilTheRegistryDies)
{
    // A registry of its own lets the test delete it at a chosen moment, after the last read
    // through the held pointers.
    auto* owner = new VarnholdPrivateAttributes;
    ASSERT_EQ(0, owner->_registerAttribute("UserText_Mood", u"Mood", kAttributeText, 2, 0, nullptr, nullptr));
    IAttributeRecord* held = owner->findAttribute("UserText_Mood");
    ASSERT_NE(nullptr, held);
    // Points at the name as it was before the rename; the registry has to keep that old text too,
    // as the check against Mood shows.
    const char16* heldName = held->getDisplayName();

    EXPECT_TRUE(owner->renameAttribute(held, u"Feeling"));
    EXPECT_EQ(held, owner->findByDisplayName(u"Feeling"));
    EXPECT_EQ(nullptr, owner->findByDisplayName(u"Mood"));
    EXPECT_TRUE(owner->removeAttribute("UserText_Mood"));
    EXPECT_FALSE(owner->removeAttribute("UserText_Mood"));
    EXPECT_EQ(nullptr, owner->findAttribute("UserText_Mood"));
    EXPECT_FALSE(owner->renameAttribute(held, u"Again"));

    // Under AddressSanitizer any read of freed memory here fails the test.
    EXPECT_STREQ("UserText_Mood", held->getName());
    EXPECT_EQ(std::u16string(u"Feeling"), held->getDisplayName());
    EXPECT_EQ(std::u16string(u"Mood"), heldName);
    FVariant value;
    EXPECT_TRUE(held->getValueConverter()->fromString(u"calm", value));

    // The id is free again.
    EXPECT_EQ(0, owner->_registerAttribute("UserText_Mood", u"Mood", kAttributeText, 2, 0, nullptr, nullptr));
    // The removed record still takes up its memory, so the new one must have a different address.
    EXPECT_NE(held, owner->findAttribute("UserText_Mood"));
    delete owner;
}

TEST_F(VarnholdPrivateAttributesTest, ConcurrentRegistrationsLeaveOneRecord)
{
    LogLevel trace(4);
    constexpr int kThreads = 8;
    // Serves as a starting gate: each thread counts itself in and waits for all eight, so that the
    // registrations overlap as far as possible.
    std::atomic<int> ready{0};
    std::vector<int32> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back(
            [&, i]
            {
                ready.fetch_add(1);
                while (ready.load() < kThreads)
                    std::this_thread::yield();
                // Each thread writes its own element and the vector is not resized, so this needs
                // no lock.
                results[static_cast<std::size_t>(i)] = add("MediaComment", u"Comment");
                registry.findAttribute("MediaComment");
                registry.findByDisplayName(u"Comment");
            });
    for (std::thread& thread : threads)
        thread.join();

    // A thread that found the record before it locked answers 1; one that lost the
    // race under the write lock answers 0. Either way one record exists.
    int added = 0;
    for (int32 result : results)
        added += result == 0;
    EXPECT_GE(added, 1);
    EXPECT_EQ(static_cast<std::size_t>(added), log.takeTexts().size());
    // One removal has to clear both lookups; a duplicate record could still be found afterwards.
    ASSERT_TRUE(registry.removeAttribute("MediaComment"));
    EXPECT_EQ(nullptr, registry.findAttribute("MediaComment"));
    EXPECT_EQ(nullptr, registry.findByDisplayName(u"Comment"));
}

} // namespace
} // namespace Quelmarsh::QmMedia
