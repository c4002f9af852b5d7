/*
 * Attribute sets are copied and synchronised here, and the outcome is read back as a map from id
 * to integer. The copy test follows flags, transient entries and object references; the sync test
 * runs one pair of sets through a table of modes.
 */
#include "media/model/attributecopy.h"

#include "base/iptr.h"
#include "cm/cmstring.h"
#include "media/model/pattributes.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using Set = IPtr<PAttributes>;

// The value is a named variable because set is handed the variant itself along with the flags.
void setCopyInt(IAttributes& set, const char8* id, int64 number, uint32 flags = 0)
{
    FVariant value(number);
    set.set(id, value, flags);
}

// id -> value, for the entries that have one.
std::map<std::string, int64> valuesOf(IAttributes& set)
{
    std::map<std::string, int64> values;
    for (int32 i = 0; i < set.count(); ++i)
    {
        uint32 flags = 0;
        FVariant value;
        // An entry without a value, such as a removed one, gives a null id and is left out of the
        // map.
        if (const char8* id = set.getAt(i, flags, &value)) values[id] = value.getInt();
    }
    return values;
}

TEST(CopyAttributes, SkipsTransientEntriesUnlessAllAndClonesCmObjects)
{
    Set source = owned(new PAttributes);
    setCopyInt(*source, "Tempo", 120, 0x2);
    setCopyInt(*source, "Scratch", 1, IAttributes::kTransient);
    setCopyInt(*source, "Gone", 1);
    source->remove("Gone");
    IPtr<CmString> text = owned(new CmString(u"Dub"));
    // With false the variant counts no reference of its own: it is still alive when the text's
    // count is checked as 2.
    FVariant object(static_cast<FUnknown*>(static_cast<FObject*>(text.get())), false);
    source->setSetFlags(PAttributes::kShareObjects);
    source->set("Genre", object, 0);

    Set some = owned(new PAttributes);
    some->setSetFlags(PAttributes::kShareObjects);
    EXPECT_TRUE(copyAttributesTo(source, some, false));
    // "Genre" shows as 0 because its value is an object, not an integer. "Scratch" is transient
    // and "Gone" was removed, so neither arrives.
    EXPECT_EQ((std::map<std::string, int64>{{"Genre", 0}, {"Tempo", 120}}), valuesOf(*some));
    uint32 flags = 0;
    some->getFlags("Tempo", flags);
    EXPECT_EQ(0x2u, flags);
    FVariant copied;
    ASSERT_EQ(kResultOk, some->get("Genre", copied));
    CmString* clone = castToObject<CmString>(copied.getObject());
    ASSERT_NE(nullptr, clone);
    EXPECT_NE(text.get(), clone);
    EXPECT_EQ(std::u16string(u"Dub"), clone->text16());
    EXPECT_EQ(2, clone->getRefCount()) << "the target's own reference and the variant's";
    EXPECT_EQ(2, text->getRefCount()) << "ours and the source's";

    Set all = owned(new PAttributes);
    copyAttributesTo(source, all, true);
    // "Genre", "Scratch" and "Tempo" make three; a removed entry is not copied even when all are
    // asked for.
    EXPECT_EQ(3u, valuesOf(*all).size());
    copyAttributes(source, all, 0x2);
    // "Scratch" was in the target already, and the second copy does not take it out.
    EXPECT_TRUE(all->contains("Scratch"));
}

TEST(SyncAttributes, UpdatesRemovesAndAddsByMode)
{
    const struct
    {
        uint32 mode;
        std::map<std::string, int64> result;
    } cases[] = {
        {0, {{"Kept", 1}, {"Shared", 2}}},
        {kSyncUpdateExisting, {{"Kept", 1}, {"Shared", 20}}},
        {kSyncRemoveMissing, {{"Shared", 2}}},
        {kSyncAddFromSource, {{"Kept", 1}, {"New", 30}, {"Shared", 20}}},
        {kSyncAddFromSource | kSyncUpdateExisting | kSyncRemoveMissing, {{"New", 30}, {"Shared", 20}}},
    };
    // Adding from the source also updates shared entries: that mode alone turns "Shared" from 2
    // into 20. Only the removing modes drop "Kept".
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Set source = owned(new PAttributes);
        setCopyInt(*source, "Shared", 20, 0x40);
        setCopyInt(*source, "New", 30);
        Set target = owned(new PAttributes);
        setCopyInt(*target, "Kept", 1);
        setCopyInt(*target, "Shared", 2, 0x1);
        syncAttributes(source, target, c.mode);
        EXPECT_EQ(c.result, valuesOf(*target));
        if (c.mode & (kSyncUpdateExisting | kSyncAddFromSource))
        {
            uint32 flags = 0;
            target->getFlags("Shared", flags);
            // The source's flags replace the target's; merging 0x40 with 0x1 would give 0x41.
            EXPECT_EQ(0x40u, flags);
        }
    }
}

} // namespace
} // namespace Quelmarsh::QmMedia
