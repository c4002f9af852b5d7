/*
 * Checks that MediaListSerializer turns a media list into bytes or XML and back, and what is left
 * of a list when its input is short, damaged or in packed row form. Helpers build media from
 * attribute sets and pass them through a BinaryStorageStream over an Int8List; tests of damaged or
 * packed input put the bytes together by hand, an int32 count first and the sets after it.
 * TableCursor feeds packRawRow, whose stream travels as the RawData entry of a set and is unpacked
 * on reading with the names from RawColumns. Those names are resolved through a RegistryRecords,
 * which also counts its lookups.
 */
#include "media/model/io/medialistserializer.h"

#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/io/imediumwriteaccessor.h"
#include "media/model/io/mediummemorystream.h"
#include "media/model/io/packedrows.h"
#include "media/model/medialist.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/mediaiotestsupport.h"
#include "media/model/variantvalues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;
using QmMedia::IMedium;
using QmMedia::PAttributes;

// A result row as the database's cursor walks it.
class TableCursor : public MediumSerializer::IMediumWriteAccessor
{
public:
    // One cell of the row. The type picks the member that counts: the tests use 0 for text, 1 for
    // integer, 2 for bool and 3 for real, so {2, 1, 0x8, "", 4} is column 2 with the flags 8 and
    // the integer 4.
    struct Value
    {
        int64 column;
        int32 type;
        int64 flags;
        std::string text;
        // The defaults let a text cell be written with four initialisers and an integer cell with
        // five.
        int64 integer = 0;
        double real = 0;
    };

    explicit TableCursor(std::vector<Value> values) : values(std::move(values)) {}

    // True at once for an empty row, so a caller can find that out before it touches current().
    bool atEnd() override { return index >= values.size(); }
    // Returns true when the step has left the last cell, the same sense as atEnd() and not "there
    // is more": with two cells the first call gives false and the second true.
    bool next() override { return ++index >= values.size(); }
    int64 columnIndex() override { return current().column; }
    // Cells are told apart by their column number here, so the id stays empty.
    const char8* attributeId() override { return ""; }
    int32 attributeType() override { return current().type; }
    int64 flags() override { return current().flags; }
    // The count leaves out the terminating null. The pointer goes into the cursor's own string and
    // is good only as long as the cursor lives.
    const char8* textValue(int32& byteCount) override
    {
        byteCount = static_cast<int32>(current().text.size());
        return current().text.c_str();
    }
    int64 integerValue() override { return current().integer; }
    // Bool cells borrow the integer member, so a cell holding 7 reads as true and is packed as 1.
    bool boolValue() override { return current().integer != 0; }
    double realValue() override { return current().real; }

private:
    // Indexes without a check: index must be below values.size(), so atEnd() has to be false.
    const Value& current() const { return values[index]; }
    std::vector<Value> values;
    size_t index = 0;
};

// Wraps each set in a proxy medium. The IPtr gives its own reference back when the vector goes, so
// the set gets another one before it is handed to the proxy.
IPtr<QmMedia::ListAdapter<IMedium>> mediaOf(std::vector<IPtr<PAttributes>> sets)
{
    auto list = owned(new QmMedia::ListAdapter<IMedium>);
    for (IPtr<PAttributes>& set : sets)
    {
        set->addRef();
        QmMedia::ProxyMedium* proxy = QmMedia::ProxyMedium::createFromAttributes(set.get());
        list->addItem(proxy);
        // The list keeps the medium from here on; this gives back the reference that came with its
        // creation.
        proxy->release();
    }
    return list;
}

// Enters every value with the flags 0. A test that needs other flags sets that entry itself
// afterwards.
IPtr<PAttributes> setOf(std::initializer_list<std::pair<const char8*, FVariant>> entries)
{
    auto set = owned(new PAttributes);
    for (const auto& [id, value] : entries)
        set->set(id, value, 0);
    return set;
}

// Uses EXPECT_EQ since the ASSERT macros return without a value and cannot stand in a function
// that returns one. After a failed write the caller gets whatever bytes were written.
Structures::Int8List writtenList(MediaListSerializer& serializer, QmMedia::ITConstList<IMedium>* media)
{
    // Declared before the stream that writes into it, so that it outlives the stream.
    Structures::Int8List bytes;
    auto stream = owned(BinaryStorageStream::create(bytes));
    EXPECT_EQ(serializer.writeBinary(media, stream.get()), kResultOk);
    return bytes;
}

// Gives an empty pointer when readBinary makes no list, so callers assert on the result before
// they use it.
IPtr<QmMedia::ITList<IMedium>> readList(MediaListSerializer& serializer, Structures::Int8List& bytes)
{
    auto stream = owned(BinaryStorageStream::create(bytes));
    return owned(serializer.readBinary(stream.get()));
}

// Drops the result of get(), so a missing id is not reported as such. Tests that care about
// absence ask contains() instead.
int64 intOf(IMedium* medium, const char8* id)
{
    FVariant value;
    medium->getAttributes()->get(id, value);
    return value.getInt();
}

// Appends one set in the binary form to the bytes.
void appendSet(Structures::Int8List& bytes, PAttributes& set)
{
    auto stream = owned(BinaryStorageStream::create(bytes));
    // A new stream stands at the front. Without the seek the set would overwrite the count and the
    // sets already there.
    stream->seek(0, IBStream::kSeekEnd);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
    ASSERT_TRUE(writeAttributeSet(&set, stream.get(), nullptr));
}

// Makes the head of a binary list, the int32 number of sets, with nothing after it. The number is
// not tied to what a test appends, so it can announce more sets than can be read.
Structures::Int8List countOnly(int32 count)
{
    const Bytes bytes = ByteBuilder().int32(count).bytes;
    return Structures::Int8List(bytes.begin(), bytes.end());
}

TEST(MediaListSerializer, AnEmptyListIsFourZeroBytesAndReadsBackEmpty)
{
    auto serializer = owned(new MediaListSerializer);
    auto none = mediaOf({});
    Structures::Int8List bytes = writtenList(*serializer, none.get());
    EXPECT_EQ(bytes, (Structures::Int8List{0, 0, 0, 0}));
    auto read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 0);

    // Two bytes cannot hold the int32 count. That gives no list at all, unlike a count of zero,
    // which gives an empty one.
    Structures::Int8List shortCount{1, 0};
    EXPECT_FALSE(readList(*serializer, shortCount));
}

// Damage costs the rest of the list but not what was read before it. An intact list of two goes
// through first, to show that the second set is normally reached.
TEST(MediaListSerializer, BinaryListStopsAtTheFirstDamagedSet)
{
    auto serializer = owned(new MediaListSerializer);
    auto media = mediaOf({setOf({{"Rating", FVariant(int64(1))}}), setOf({{"Rating", FVariant(int64(2))}})});
    Structures::Int8List bytes = writtenList(*serializer, media.get());
    auto read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2);
    EXPECT_EQ(intOf(read->at(1), "Rating"), 2);

    // Three sets announced, the second cut inside its flags: only the first survives.
    Structures::Int8List damaged = countOnly(3);
    appendSet(damaged, *setOf({{"Rating", FVariant(int64(1))}}));
    // Only two of the eight flag bytes are given. The reader takes the other six from the set
    // appended next and is out of step with it from there on.
    const Bytes cut = ByteBuilder().int32(1).text("Rating").raw({0, 0}).bytes;
    damaged.insert(damaged.end(), cut.begin(), cut.end());
    // Sound in itself, but it must not be picked up again: its Rating 3 would show as a second
    // item.
    appendSet(damaged, *setOf({{"Rating", FVariant(int64(3))}}));
    read = readList(*serializer, damaged);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(intOf(read->at(0), "Rating"), 1);
}

// A wide text arrives as UTF-8; bytes that are not UTF-8 lose their entry, and only it.
TEST(MediaListSerializer, AWideTextThatIsNotUtf8LosesOnlyItsEntry)
{
    RegistryRecords records{{"Title", QmMedia::kAttributeText}, {"Rating", QmMedia::kAttributeInteger}};
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records);

    // As a client sent it: two sets announced, the first cut short after that entry.
    const Bytes sent = ByteBuilder()
                           .int32(2)
                           .raw({0x06, 0x00, 0x6C, 0x00})
                           .int32(0)
                           .int64(0)
                           .int16(0x20)
                           .int8(0)
                           .text("\x91")
                           .bytes;
    // The four raw bytes sit where a set has its entry count and give a number far above one, so
    // the data ends while entries are still due. The unfinished set is dropped and the second is
    // never reached, yet the result is an empty list and not a failed read.
    Structures::Int8List received(sent.begin(), sent.end());
    auto read = readList(*serializer, received);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), 0);

    // This time the set is complete. 0x91 is a UTF-8 continuation byte without a lead byte, so
    // Title is lost, but the reader still has to consume it because the Rating entry starts right
    // behind it.
    Structures::Int8List bytes = countOnly(2);
    const Bytes set = ByteBuilder()
                          .int32(2)
                          .text("Title")
                          .int64(0)
                          .int16(0x20)
                          .int8(0)
                          .text("\x91")
                          .text("Rating")
                          .int64(0)
                          .int16(1)
                          .int8(0)
                          .int64(5)
                          .bytes;
    bytes.insert(bytes.end(), set.begin(), set.end());
    // The same in a packed row.
    TableCursor cursor({{0, 0, 0, "\x91"}, {1, 1, 0, "", 6}});
    // Column numbers count into RawColumns, so 0 is Title and 1 is Rating. The true makes the
    // variant the owner of the stream that packRawRow returned.
    auto row = setOf({{"RawColumns", FVariant("Title, Rating")},
                      {"RawData", FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true)}});
    appendSet(bytes, *row);
    read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2);
    // Item 0 comes from the plain set and item 1 from the packed row; both must lose the same
    // entry.
    for (int32 index : {0, 1})
        EXPECT_FALSE(read->at(index)->getAttributes()->contains("Title")) << index;
    EXPECT_EQ(intOf(read->at(0), "Rating"), 5);
    EXPECT_EQ(intOf(read->at(1), "Rating"), 6);
}

// An entry marked kTransient has to survive the trip through XML, and the write must not leave
// kWriteTransient raised on the caller's set.
TEST(MediaListSerializer, XmlKeepsTransientEntriesAndLeavesTheSetFlagsAlone)
{
    auto serializer = owned(new MediaListSerializer);
    auto set = setOf({{"FileName", FVariant("kick.wav")}});
    set->set("Preview", FVariant(int64(9)), QmMedia::IAttributes::kTransient);
    auto media = mediaOf({set});
    auto text = owned(new StringObject);
    ASSERT_EQ(serializer->toXml(media.get(), static_cast<IString*>(text.get())), kResultOk);
    EXPECT_EQ(set->getSetFlags() & PAttributes::kWriteTransient, 0u);
    const std::string xml = text->getText8();
    EXPECT_NE(xml.find("<tovrin-media>"), std::string::npos) << xml;

    auto read = owned(serializer->fromXml(text->getText8()));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(intOf(read->at(0), "Preview"), 9);
    FVariant name;
    ASSERT_EQ(read->at(0)->getAttributes()->get("FileName", name), kResultOk);
    String nameText;
    ASSERT_TRUE(QmMedia::variantToString(nameText, name));
    // Brings the text to UTF-8 whatever form it was read in, so that text8() can be compared.
    nameText.toMultiByte(kCP_Utf8);
    EXPECT_STREQ(nameText.text8(), "kick.wav");
    // Well-formed XML without the tovrin-media element gives no list, not an empty one.
    EXPECT_FALSE(owned(serializer->fromXml("<other/>")));
}

// Four sets go in and three media come out. The rows of the second and the last set bring no
// RawColumns of their own and rely on the columns resolved earlier in the same list.
TEST(MediaListSerializer, PackedRowsResolveTheirColumnsOncePerList)
{
    RegistryRecords records{{"Tempo", QmMedia::kAttributeReal}, {"Rating", QmMedia::kAttributeInteger}};
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records);

    // Packs one row into a variant that owns the stream. The cursor may go when the lambda
    // returns, as the cells are in the stream by then.
    auto packed = [](std::vector<TableCursor::Value> values)
    {
        TableCursor cursor(std::move(values));
        return FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true);
    };
    Structures::Int8List bytes = countOnly(4);
    // Blanks round a name must not matter. The middle name belongs to no attribute but still holds
    // position 1, which leaves Rating at column 2.
    auto first = setOf({{"RawColumns", FVariant("Tempo, f_x ,Rating")},
                        {"RawFilePath", FVariant("/Vol/Loops/a.wav")},
                        {"RawData", packed({{0, 3, 0, "", 0, 120.0}, {2, 1, 0x8, "", 4}})}});
    appendSet(bytes, *first);
    // A record for the column without attribute ends the row; what came before stays.
    auto second = setOf({{"RawData", packed({{2, 1, 0, "", 5}, {1, 0, 0, "x"}, {0, 3, 0, "", 0, 90.0}})}});
    // Here Rating 5 comes before the record for column 1 and is kept, while Tempo 90 comes after
    // it and is lost.
    appendSet(bytes, *second);
    // A set with nothing but column names makes no medium, and the lookup count below shows that
    // it asks the records for nothing either.
    auto columnsOnly = setOf({{"RawColumns", FVariant("Tempo")}});
    appendSet(bytes, *columnsOnly);
    auto third = setOf({{"RawData", packed({{0, 3, 0, "", 0, 60.0}})}});
    appendSet(bytes, *third);

    auto read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 3);
    // One lookup for Tempo and one for Rating. The f_x column is not asked for, and the later rows
    // add none.
    EXPECT_EQ(records.lookups, 2);

    QmMedia::IAttributes* row = read->at(0)->getAttributes();
    FVariant value;
    ASSERT_EQ(row->get("Tempo", value), kResultOk);
    EXPECT_EQ(value.getFloat(), 120.0);
    uint32 flags = 0;
    // The 8 comes from the packed cell, not from the set, whose entries setOf entered with 0.
    row->getFlags("Rating", flags);
    EXPECT_EQ(flags, 0x8u);
    EXPECT_FALSE(row->contains("RawData"));
    EXPECT_FALSE(row->contains("RawColumns"));
    EXPECT_EQ(row->count(), 4); // Tempo, Rating, FilePath, and the removed RawFilePath mark
    EXPECT_FALSE(row->contains("RawFilePath"));
    // The text under RawFilePath comes back as a path object under the id FilePath.
    ASSERT_EQ(row->get("FilePath", value), kResultOk);
    auto* path = FNPath::queryNative(queryInterfaceOf<IPath2>(value.getObject()));
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->nativeText(), "/Vol/Loops/a.wav");
    path->release();

    EXPECT_EQ(intOf(read->at(1), "Rating"), 5);
    EXPECT_FALSE(read->at(1)->getAttributes()->contains("Tempo"));
    // Column 0 is Tempo in the first column list and in the columns-only set, so this holds with
    // either.
    ASSERT_EQ(read->at(2)->getAttributes()->get("Tempo", value), kResultOk);
    EXPECT_EQ(value.getFloat(), 60.0);
}

// The database's own column list: its fixed columns, then each attribute's value and
// flag columns as quoted identifiers.
TEST(MediaListSerializer, QuotedColumnNamesOfTheDatabaseResolveToTheirAttributes)
{
    RegistryRecords records{{"Tempo", QmMedia::kAttributeReal}, {"Say\"hi\"", QmMedia::kAttributeInteger}};
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records);
    // Columns are counted over the whole list: id 0, depth 1, url 2, Tempo 3, its flag column 4,
    // the quoted name 5. The cells are therefore Tempo 120 and the integer 7.
    TableCursor cursor({{3, 3, 0, "", 0, 120.0}, {5, 1, 0, "", 7}});
    Structures::Int8List bytes = countOnly(1);
    // As in SQL, a quote inside a quoted identifier is doubled. Both the outer quotes and the
    // doubling must be undone before the records are asked, as they know the name as Say"hi".
    appendSet(bytes,
              *setOf({{"RawColumns", FVariant("id, depth, url, \"Tempo\", \"f_Tempo\", \"Say\"\"hi\"\"\", "
                                              "\"f_Say\"\"hi\"\"\"")},
                      {"RawData", FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true)}}));
    auto read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    FVariant value;
    ASSERT_EQ(read->at(0)->getAttributes()->get("Tempo", value), kResultOk);
    EXPECT_EQ(value.getFloat(), 120.0);
    EXPECT_EQ(intOf(read->at(0), "Say\"hi\""), 7);
    // The names id and depth cost no lookup, while url costs one although the records do not hold
    // it.
    EXPECT_EQ(records.lookups, 3) << "url, Tempo and the quoted name; never a flag column";
}

// Without names the column numbers of a row mean nothing, so that set makes no medium. Unlike a
// damaged set it does not end the read, and the Rating set after it still arrives.
TEST(MediaListSerializer, DataWithoutAnyColumnListIsDropped)
{
    RegistryRecords records{{"Tempo", QmMedia::kAttributeReal}};
    auto serializer = owned(new MediaListSerializer);
    serializer->setAttributeRecords(&records);
    TableCursor cursor({{0, 3, 0, "", 0, 60.0}});
    Structures::Int8List bytes = countOnly(2);
    appendSet(bytes,
              *setOf({{"RawData", FVariant(static_cast<QmMedia::IStreamable*>(packRawRow(cursor)), true)}}));
    appendSet(bytes, *setOf({{"Rating", FVariant(int64(2))}}));
    auto read = readList(*serializer, bytes);
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(intOf(read->at(0), "Rating"), 2);
}

// Pins the layout of a packed row: for each cell the column as int64, the type as int32, the flags
// as int64, then a value whose form depends on the type.
TEST(PackedRows, RowsPackEveryValueKind)
{
    TableCursor empty({});
    // A row without cells gives no stream, so a caller has to expect null.
    EXPECT_EQ(packRawRow(empty), nullptr);

    // Cells are packed in cursor order, not sorted, and column 1 may occur twice. The bool cell
    // turns its 7 into 1, stored in eight bytes. Type 9 has no value form, so its record ends
    // after the flags.
    TableCursor cursor({{1, 0, 0x2, "Caf\xC3\xA9"}, {0, 2, 0, "", 7}, {1, 9, 0, ""}});
    auto stream = owned(packRawRow(cursor));
    ASSERT_TRUE(stream);
    const Bytes expected = ByteBuilder()
                               .int64(1)
                               .int32(0)
                               .int64(2)
                               .text("Caf\xC3\xA9")
                               .int64(0)
                               .int32(2)
                               .int64(0)
                               .int64(1)
                               .int64(1)
                               .int32(9)
                               .int64(0)
                               .bytes;
    EXPECT_EQ(bytesOf(*stream), expected);
}

} // namespace
} // namespace Quelmarsh::MediaIO
