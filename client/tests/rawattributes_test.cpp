/*
 * Checks how an attribute set is turned into raw columns, values and a path, and how these land on
 * a target set. The accessor looks up the record of each id while it is constructed, so records
 * must be registered or obtainable by then. Every id becomes a column, but only values that fit a
 * record of a packable type are offered, and a url is held apart as the path. addRawAttributes
 * then stores the outcome under RawColumns, RawData and RawFilePath. Later tests replace the
 * source set or the records to control the walk order and to watch the lookups.
 */
#include "client/facade/rawattributes.h"

#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fmemorystream.h"
#include "media/model/iattributerecord.h"
#include "media/model/pattributes.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::Obrinet
{
namespace RawAttributesTest
{
namespace
{

// A registry of one attribute per packable type, a url and an object.
class RawAttributes : public ::testing::Test
{
protected:
    RawAttributes()
    {
        const struct
        {
            const char8* id;
            const char16* name;
            int32 type;
        } known[] = {
            {"Title", u"Title", QmMedia::kAttributeText},      {"Rating", u"Rating", QmMedia::kAttributeInteger},
            {"Loop", u"Loop", QmMedia::kAttributeYesNo},       {"Tempo", u"Tempo", QmMedia::kAttributeReal},
            {"FilePath", u"Path", QmMedia::kAttributeUrl},     {"Depth", u"Depth", QmMedia::kAttributeDepth},
        };
        // EXPECT and not ASSERT, because the fatal macros return from the function and cannot be
        // used in a constructor.
        for (const auto& record : known)
            EXPECT_EQ(0, records.registry._registerAttribute(record.id, record.name, record.type, 2, 0, nullptr,
                                                             nullptr));
    }

    // "<column> <id> <type> <value>" for each value the walk offers.
    static std::vector<std::string> offered(RawAttributesAccessor& accessor)
    {
        // Uses up the walk: the accessor stands at its end afterwards, so a second call on the
        // same one would give an empty list.
        std::vector<std::string> values;
        for (; !accessor.atEnd(); accessor.next())
        {
            std::string value;
            switch (accessor.attributeType())
            {
            // Both types are read as text. The length comes with the pointer, so the bytes are
            // copied by count and not up to a terminator.
            case 0:
            case 6:
            {
                int32 length = 0;
                const char8* text = accessor.textValue(length);
                value.assign(text, size_t(length));
                break;
            }
            case 1:
                value = std::to_string(accessor.integerValue());
                break;
            case 2:
                value = accessor.boolValue() ? "yes" : "no";
                break;
            case 3:
                // std::to_string writes six decimals, which is why 120.5 is expected as
                // "120.500000".
                value = std::to_string(accessor.realValue());
                break;
            }
            values.push_back(std::to_string(accessor.columnIndex()) + " " + accessor.attributeId() + " " +
                             std::to_string(accessor.attributeType()) + " " + value);
        }
        return values;
    }

    MediaIO::Testing::RegistryRecords records{};
    IPtr<QmMedia::PAttributes> source = owned(new QmMedia::PAttributes);
};

TEST_F(RawAttributes, OffersTheKnownValuesUnderTheirColumnsAndKeepsThePathApart)
{
    // Goes in as UTF-16 and is expected back as UTF-8, where the accented letter takes the two
    // bytes C3 A9.
    source->set("Title", FVariant(u"Caf\u00e9"), 0);
    source->set("Rating", FVariant(int64(4)), 0x4);
    // Stored as an integer but registered as a yes/no attribute: the record's type decides how it
    // is offered, so 1 comes out as "yes".
    source->set("Loop", FVariant(int64(1)), 0);
    source->set("Tempo", FVariant(120.5), 0);
    // No record exists for this id, so it gets a column but no offered value. "Depth" below ends
    // the same way for another reason: it has a record, but of a type that is not offered.
    source->set("Unknown", FVariant("x"), 0);
    source->set("Depth", FVariant(int64(3)), 0);
    FNPath* path = FNPath::fromNativePath(u"/media/a.wav", kPathFile);
    source->set("FilePath", FVariant(static_cast<FUnknown*>(path->asInterface()), true), 0);
    // A text attribute whose value is no text is left out.
    source->set("Title2", FVariant(int64(1)), 0);
    // Has to come before the accessor is built. Without a record, "Title2" would be left out for
    // that reason and the mismatch of types would go untested.
    ASSERT_EQ(0, records.registry._registerAttribute("Title2", u"Title 2", QmMedia::kAttributeText, 2, 0, nullptr,
                                                     nullptr));

    RawAttributesAccessor accessor(*source, records);
    // The set walks its ids in byte order; every id is a column, offered or not.
    EXPECT_EQ("Depth, FilePath, Loop, Rating, Tempo, Title, Title2, Unknown", accessor.columnText());
    ASSERT_NE(nullptr, accessor.pathValue());
    // The numbers are positions among all columns, so they have gaps: Depth is 0 and FilePath is
    // 1, neither is offered, and the first value is therefore Loop at 2.
    EXPECT_EQ((std::vector<std::string>{"2 Loop 2 yes", "3 Rating 1 4", "4 Tempo 3 120.500000",
                                        "5 Title 0 Caf\xc3\xa9"}),
              offered(accessor));
}

// The target receives the packed form only; the source's values are not copied under their own
// ids, as the last check on "Title" shows.
TEST_F(RawAttributes, SetsThePackedColumnsDataAndPathOnTheTarget)
{
    source->set("Title", FVariant("One"), 0);
    FNPath* path = FNPath::fromNativePath(u"/media/one.wav", kPathFile);
    source->set("FilePath", FVariant(static_cast<FUnknown*>(path->asInterface()), true), 0);
    auto target = owned(new QmMedia::PAttributes);
    addRawAttributes(records, source.get(), target.get());

    FVariant value;
    ASSERT_EQ(kResultOk, target->get("RawColumns", value));
    EXPECT_STREQ("FilePath, Title", value.getString8());
    ASSERT_EQ(kResultOk, target->get("RawFilePath", value));
    ASSERT_NE(nullptr, value.getString16());
    EXPECT_EQ(std::u16string(u"/media/one.wav"), std::u16string(value.getString16()));
    ASSERT_EQ(kResultOk, target->get("RawData", value));
    EXPECT_NE(nullptr, value.getObject());
    EXPECT_FALSE(target->contains("Title"));
}

// RawData is set even when there is nothing to pack, as a stream of size 0, whereas RawFilePath is
// left out altogether. Readers must treat the two differently.
TEST_F(RawAttributes, WithoutAPathOrKnownValuesTheDataIsEmptyAndNoPathIsSet)
{
    source->set("Unknown", FVariant("x"), 0);
    auto target = owned(new QmMedia::PAttributes);
    addRawAttributes(records, source.get(), target.get());
    EXPECT_FALSE(target->contains("RawFilePath"));
    FVariant value;
    ASSERT_EQ(kResultOk, target->get("RawData", value));
    auto* data = castToObject<FMemoryStream>(value.getObject());
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, data->getSize());
}

// An attribute set that walks its entries in the order they were added, and may hold
// an entry without id, as a host's own set can.
class OrderedAttributes final : public QmMedia::IAttributes
{
public:
    // An entry without id when id is null.
    void add(const char8* id, const FVariant& value)
    {
        // An entry without id is stored with an empty string, so the named flag is what separates
        // it from one whose id really is empty.
        entries.push_back({id ? id : "", value, id != nullptr});
    }

    tresult queryInterface(const FUID&, void** object) override
    {
        if (object) *object = nullptr;
        return kNoInterface;
    }
    // Counting is switched off: the tests keep this set on the stack, so no release may ever lead
    // to its deletion.
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    bool contains(const char8* id) override { return find(id) != nullptr; }
    tresult get(const char8* id, FVariant& value) override
    {
        const Entry* entry = find(id);
        if (!entry) return kResultFalse;
        value = entry->value;
        return kResultOk;
    }
    // Appends without replacing. Setting an id twice leaves two entries: the walk shows both,
    // while get finds the first. The flags are dropped.
    tresult set(const char8* id, const FVariant& value, uint32) override
    {
        add(id, value);
        return kResultOk;
    }
    tresult remove(const char8*) override { return kResultFalse; }
    int32 count() override { return int32(entries.size()); }
    const char8* nameAt(int32 index) override
    {
        return entries[size_t(index)].named ? entries[size_t(index)].id.c_str() : nullptr;
    }
    // An entry without id returns null and leaves flags and value untouched. The index is not
    // checked, so it must lie below count(), and the returned text stays valid only until the
    // entries change.
    const char8* getAt(int32 index, uint32& flags, FVariant* value) override
    {
        const Entry& entry = entries[size_t(index)];
        if (!entry.named) return nullptr;
        flags = 0;
        if (value) *value = entry.value;
        return entry.id.c_str();
    }
    tresult getFlags(const char8*, uint32& flags) override
    {
        flags = 0;
        return kResultOk;
    }
    tresult setFlags(const char8*, uint32) override { return kResultFalse; }

private:
    struct Entry
    {
        std::string id;
        FVariant value;
        bool named;
    };
    // The first match wins. Entries without id are passed over and a null id matches nothing, so
    // those entries can be reached by index only.
    const Entry* find(const char8* id) const
    {
        for (const Entry& entry : entries)
            if (entry.named && id && entry.id == id) return &entry;
        return nullptr;
    }
    std::vector<Entry> entries;
};

FVariant pathValue(const char16* text)
{
    FNPath* path = FNPath::fromNativePath(text, kPathFile);
    return FVariant(static_cast<FUnknown*>(path->asInterface()), true);
}

// The registry gives "MediaUrl" no converter (its id and its type have none), while
// "FilePath" has the path converter: the later url still names the file.
TEST(RawAttributesInOrder, TheLastUrlGivesThePathWhetherItsRecordHasAConverterOrNot)
{
    MediaIO::Testing::RegistryRecords known{};
    QmMedia::VarnholdPrivateAttributes& registry = known.registry;
    const struct
    {
        const char8* id;
        int32 type;
    } records[] = {{"MediaName", QmMedia::kAttributeText},
                   {"FilePath", QmMedia::kAttributeUrl},
                   {"MediaBpm", QmMedia::kAttributeReal},
                   {"MediaUrl", QmMedia::kAttributeUrl}};
    for (const auto& record : records)
    {
        String name(record.id);
        name.toWideString();
        ASSERT_EQ(0,
                  registry._registerAttribute(record.id, name.text16(), record.type, 2, 0, nullptr, nullptr));
    }
    // Guards the premise of the test: if both urls had a converter, or neither, the path expected
    // below would no longer show that the converter makes no difference.
    ASSERT_NE(nullptr, registry.findAttribute("FilePath")->getValueConverter());
    ASSERT_EQ(nullptr, registry.findAttribute("MediaUrl")->getValueConverter());

    OrderedAttributes source;
    source.add("MediaName", FVariant("One"));
    source.add("FilePath", pathValue(u"/a/one.wav"));
    source.add("Foo", FVariant("x"));
    // Stands at index 3, after MediaName, FilePath and Foo, and so appears as the column
    // "Err_Idx_3". It keeps its place, and the columns after it do not shift.
    source.add(nullptr, FVariant(int64(7)));
    source.add("MediaBpm", FVariant(120.0));
    source.add("MediaUrl", pathValue(u"/a/two.wav"));
    auto target = owned(new QmMedia::PAttributes);
    addRawAttributes(known, &source, target.get());

    FVariant value;
    ASSERT_EQ(kResultOk, target->get("RawColumns", value));
    EXPECT_STREQ("MediaName, FilePath, Foo, Err_Idx_3, MediaBpm, MediaUrl", value.getString8());
    ASSERT_EQ(kResultOk, target->get("RawFilePath", value));
    ASSERT_NE(nullptr, value.getString16());
    // The second url has replaced "/a/one.wav" from the first.
    EXPECT_EQ(std::u16string(u"/a/two.wav"), std::u16string(value.getString16()));
}

// Records that a facade has not met yet come from the server when first asked for.
class FetchingRecords final : public MediaIO::Testing::RegistryRecords
{
public:
    FetchingRecords() : RegistryRecords({}) {}
    // Notes every request, repeated ones too, and registers the id on first demand: "Size" as an
    // integer, others as text. "Unknown" is never registered, so it stands for an id that has no
    // record even after asking.
    QmMedia::IAttributeRecord* provideAttributeRecord(const char8* id) override
    {
        asked.emplace_back(id);
        if (!registry.findAttribute(id) && std::string(id) != "Unknown")
            registry._registerAttribute(id, u"", std::string(id) == "Size" ? QmMedia::kAttributeInteger
                                                                              : QmMedia::kAttributeText,
                                        2, 0, nullptr, nullptr);
        return registry.findAttribute(id);
    }
    std::vector<std::string> asked;
};

// The server rewrites a whole row from an update: a value the facade has no record of
// yet must still travel, or its column would be emptied.
TEST_F(RawAttributes, AsksTheRecordsForEveryIdSoThatOnesNotMetYetAreFetchedAndOffered)
{
    source->set("Name", FVariant("kick.wav"), 0);
    source->set("Size", FVariant(int64(346)), 0);
    source->set("Unknown", FVariant("x"), 0);
    FetchingRecords fetching;
    RawAttributesAccessor accessor(*source, fetching);
    // Checked before the walk begins: the constructor alone has asked for each id, exactly once
    // and in column order.
    EXPECT_EQ((std::vector<std::string>{"Name", "Size", "Unknown"}), fetching.asked);
    EXPECT_EQ((std::vector<std::string>{"0 Name 0 kick.wav", "1 Size 1 346"}), offered(accessor));
}

} // namespace
} // namespace RawAttributesTest
} // namespace Quelmarsh::Obrinet
