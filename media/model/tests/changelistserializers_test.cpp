/*
 * Checks that lists of database and file system changes survive being written and read back, as
 * XML and as binary. A fixture builds a database change with both paths and a medium, a nearly
 * empty change and a null entry; one helper then checks the result of either format against the
 * same values. The binary tests keep the bytes in a vector, which lets them look at the leading
 * count, cut the data short or put a damaged list together by hand. Streams, lists and paths are
 * reference counted, and the owned wrapper takes over the reference that a creating call returns.
 */
#include "media/model/io/changeitemlistserializer.h"
#include "media/model/io/filesystemchangeitemlistserializer.h"

#include "base/stringobject.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/model/databasechangeitem.h"
#include "media/model/filesystemchangeitem.h"
#include "media/model/io/attributesetcodec.h"
#include "media/model/io/binarystoragestream.h"
#include "media/model/listadapter.h"
#include "media/model/pattributes.h"
#include "media/model/proxymedium.h"
#include "media/model/tests/mediaiotestsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh::MediaIO
{
namespace
{

using namespace Testing;
using QmMedia::DataBaseChangeItem;
using QmMedia::IDataBaseChangeItem;
using QmMedia::PAttributes;

IPtr<IPath> pathOf(const char16* text, uint16 kind)
{
    return owned<IPath>(FNPath::fromNativePath(text, kind)->asInterface());
}

std::pair<std::u16string, int32> describe(IPath* path)
{
    // A missing path gets the kind -1, which cannot be confused with the kinds 0 for a file and 1
    // for a folder.
    if (!path) return {u"<none>", -1};
    char16 text[IPath::kPathBufferUnits] = {};
    int32 kind = -1;
    path->getFullText(text);
    path->getKind(&kind);
    return {text, kind};
}

// A change of a folder moved from a file's place, carrying a medium whose set has
// no write-transient flag.
struct ChangeFixture
{
    ChangeFixture()
    {
        mediumSet->set("Rating", FVariant(int64(4)), 0);
        // A transient value is normally left out of writing. Reading it back later shows that the
        // serializer wrote it even though the set itself does not ask for that.
        mediumSet->set("Preview", FVariant(int64(1)), QmMedia::IAttributes::kTransient);
        // One reference goes to the medium; the fixture keeps its own, because the tests go on to
        // change the set and look at its flags.
        mediumSet->addRef();
        auto medium = owned<QmMedia::IMedium>(QmMedia::ProxyMedium::createFromAttributes(mediumSet.get()));
        change->setType(4);
        change->setCreationTime(1700000000123);
        change->setId(77);
        // The new path is a folder and the old one a file, so that swapped paths or kinds would
        // show.
        change->setPath(pathOf(u"/Vol/New", kPathFolder));
        change->setOldPath(pathOf(u"/Vol/old.wav", kPathFile));
        change->setMedium(medium);
        plain->setType(1);
        list->addItem(change);
        // The null entry sits between the two real ones, so a writer that stopped at it or counted
        // it would be noticed: two changes are expected back from three entries.
        list->addItem(nullptr);
        list->addItem(plain);
    }

    IPtr<PAttributes> mediumSet = owned(new PAttributes);
    IPtr<DataBaseChangeItem> change = owned(new DataBaseChangeItem);
    IPtr<DataBaseChangeItem> plain = owned(new DataBaseChangeItem);
    IPtr<QmMedia::ListAdapter<IDataBaseChangeItem>> list =
        owned(new QmMedia::ListAdapter<IDataBaseChangeItem>);
    IPtr<ChangeItemListSerializer> serializer = owned(new ChangeItemListSerializer);
};

// A failed ASSERT leaves only this helper, not the calling test, so the checks that guard a
// pointer must stand in here before its use.
void expectChangeReadBack(QmMedia::ITList<IDataBaseChangeItem>* read)
{
    ASSERT_NE(read, nullptr);
    ASSERT_EQ(read->size(), 2);
    IDataBaseChangeItem* change = read->at(0);
    EXPECT_EQ(change->getType(), 4);
    EXPECT_EQ(change->getCreationTime(), 1700000000123);
    EXPECT_EQ(describe(change->getPath()), std::make_pair(std::u16string(u"/Vol/New"), 1));
    EXPECT_EQ(describe(change->getOldPath()), std::make_pair(std::u16string(u"/Vol/old.wav"), 0));
    auto* second = queryInterfaceOf<QmMedia::IDataBaseChangeItem2>(change);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->getId(), 77);
    // The query added a reference of its own, which the list does not release.
    second->release();
    ASSERT_NE(change->getMedium(), nullptr);
    FVariant value;
    ASSERT_EQ(change->getMedium()->getAttributes()->get("Preview", value), kResultOk);
    EXPECT_EQ(value.getInt(), 1);
    // The second change was written without medium or path and must come back with null for both,
    // not with empty objects.
    EXPECT_EQ(read->at(1)->getMedium(), nullptr);
    EXPECT_EQ(read->at(1)->getPath(), nullptr);
}

TEST(ChangeItemListSerializer, XmlKeepsEveryFieldAndTheSetFlags)
{
    ChangeFixture fixture;
    auto text = owned(new StringObject);
    ASSERT_EQ(fixture.serializer->toXml(fixture.list, static_cast<IString*>(text.get())), kResultOk);
    // Writing the transient values must not leave a trace: the caller's set still lacks the flag
    // afterwards.
    EXPECT_EQ(fixture.mediumSet->getSetFlags() & PAttributes::kWriteTransient, 0u);
    const std::string xml = text->getText8();
    EXPECT_NE(xml.find("<int name=\"pathType\" value=\"1\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<int name=\"oldPathType\" value=\"0\"/>"), std::string::npos) << xml;
    expectChangeReadBack(owned(fixture.serializer->fromXml(text->getText8())).get());
}

Structures::Int8List bytesOfPlain(ChangeItemListSerializer& serializer, IDataBaseChangeItem* item)
{
    auto list = owned(new QmMedia::ListAdapter<IDataBaseChangeItem>);
    list->addItem(item);
    Structures::Int8List bytes;
    // The temporary stream lives until the end of this statement, long enough for the write; the
    // bytes stay in the vector after it is gone.
    serializer.writeBinary(list, owned(BinaryStorageStream::create(bytes)).get());
    return bytes;
}

TEST(ChangeItemListSerializer, BinaryCountsChangesNotSets)
{
    ChangeFixture fixture;
    Structures::Int8List bytes;
    ASSERT_EQ(fixture.serializer->writeBinary(fixture.list, owned(BinaryStorageStream::create(bytes)).get()),
              kResultOk);
    // The data begins with the count as four bytes, lowest first. The medium adds a set of its own
    // to the first change, yet the count stays at 2.
    EXPECT_EQ(std::vector<int8>(bytes.begin(), bytes.begin() + 4), (std::vector<int8>{2, 0, 0, 0}));
    expectChangeReadBack(
        owned(fixture.serializer->readBinary(owned(BinaryStorageStream::create(bytes)).get())).get());

    // The medium's set cut short: that change is dropped and the list ends.
    auto mediumFirst = owned(new QmMedia::ListAdapter<IDataBaseChangeItem>);
    mediumFirst->addItem(fixture.plain);
    mediumFirst->addItem(fixture.change);
    mediumFirst->addItem(fixture.plain);
    Structures::Int8List cut;
    ASSERT_EQ(fixture.serializer->writeBinary(mediumFirst, owned(BinaryStorageStream::create(cut)).get()),
              kResultOk);
    const Structures::Int8List plainOnly = bytesOfPlain(*fixture.serializer, fixture.plain);
    // Takes off the whole last change, whose size is that of a list with only this change less the
    // 4 count bytes, and then 5 bytes more, which reach into the medium's set before it. If the
    // last change took 30 bytes, 35 would go. The count at the front still says 3.
    cut.resize(cut.size() - (plainOnly.size() - 4) - 5);
    auto read = owned(fixture.serializer->readBinary(owned(BinaryStorageStream::create(cut)).get()));
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->at(0)->getType(), 1);
}

TEST(ChangeItemListSerializer, AFailingSetWriteAnswersOne)
{
    ChangeFixture fixture;
    // An empty value has no form of its own and no converter: the medium set fails.
    fixture.mediumSet->setSetFlags(PAttributes::kKeepEmptyValues);
    // Changing the fixture's set is enough, since the medium in the list was created from this
    // very set.
    fixture.mediumSet->set("Unknown", FVariant(), 0);
    Structures::Int8List bytes;
    EXPECT_EQ(fixture.serializer->writeBinary(fixture.list, owned(BinaryStorageStream::create(bytes)).get()),
              kResultFalse);
}

TEST(FileSystemChangeItemListSerializer, BinaryKeepsTheWatchedPathUnderItsKindKey)
{
    auto item = owned(new QmMedia::FileSystemChangeItem);
    item->setType(2);
    item->setPath(pathOf(u"/Vol/Drums/kick.wav", kPathFile));
    item->setWatchedPath(pathOf(u"/Vol/Drums", kPathFolder));
    auto list = owned(new QmMedia::ListAdapter<QmMedia::IFileSystemChangeItem>);
    list->addItem(item);
    auto serializer = owned(new FileSystemChangeItemListSerializer);
    Structures::Int8List bytes;
    ASSERT_EQ(serializer->writeBinary(list, owned(BinaryStorageStream::create(bytes)).get()), kResultOk);

    // The one set after the count names the watched path "watchedPathType".
    Structures::Int8List setBytes(bytes.begin() + 4, bytes.end());
    // Without the four count bytes the data is a single plain set. Reading it directly shows the
    // stored keys, which the list reader would already have turned into paths.
    auto set = owned(readAttributeSet(owned(BinaryStorageStream::create(setBytes)).get(), nullptr, nullptr));
    ASSERT_TRUE(set);
    EXPECT_TRUE(set->contains("watchedPathType"));
    EXPECT_FALSE(set->contains("watchedPath"));

    // A set without "type" is dropped; the next still reads.
    auto typeless = owned(new PAttributes);
    typeless->set("path", FVariant(int64(1)), 0);
    // The count of 2 is written by hand and covers the set without a type and the good one
    // appended after it.
    Structures::Int8List withTypeless{2, 0, 0, 0};
    auto tail = owned(BinaryStorageStream::create(withTypeless));
    // A new stream stands at 0, so without this step the set would overwrite the count.
    tail->seek(0, IBStream::kSeekEnd);
    ASSERT_TRUE(writeAttributeSet(typeless, tail, nullptr));
    withTypeless.insert(withTypeless.end(), setBytes.begin(), setBytes.end());

    auto read = owned(serializer->readBinary(owned(BinaryStorageStream::create(withTypeless)).get()));
    ASSERT_TRUE(read);
    // One of the two counted sets is missing from the result, so the count is the number of sets
    // to read and not a promise about the size of the list.
    ASSERT_EQ(read->size(), 1);
    EXPECT_EQ(read->at(0)->getType(), 2);
    EXPECT_EQ(describe(read->at(0)->getWatchedPath()), std::make_pair(std::u16string(u"/Vol/Drums"), 1));
    EXPECT_EQ(describe(read->at(0)->getPath()).first, u"/Vol/Drums/kick.wav");
    EXPECT_EQ(read->at(0)->getOldPath(), nullptr);
}

} // namespace
} // namespace Quelmarsh::MediaIO
