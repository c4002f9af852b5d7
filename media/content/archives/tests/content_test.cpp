/*
 * Checks what a Content record says about its archive while its pack is open, after it is closed,
 * and when the record comes back from stored attributes. The fixture's folder receives packs that
 * differ in one chosen detail, such as format version or identity; recordOf opens them, while
 * closedRecord sets up a record by path and format text alone. Opening a pack replaces the
 * record's time with that of the file, so tests that need a known time set it on the file before
 * they open it.
 */
#include "media/content/archives/tests/packs_testsupport.h"

#include "base/classfactory.h"
#include "cm/cmdate.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/archives/fattributes.h"
#include "media/content/archives/content.h"
#include "media/content/archives/contentpack.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

namespace Quelmarsh::QmMedia
{
namespace
{

using namespace Testing;
using Testing::text8;

std::string field(const ArchiveInfo& info, ArchiveInfo::Field which)
{
    return text8(info.get(which));
}

std::string urlOf(const Content& record)
{
    String url;
    record.url(url);
    return text8(url);
}

// Takes over the reference that create returns. The result is null when the file does not open as
// a pack, so tests check it before use.
Ref<Content> recordOf(const std::string& file)
{
    auto path = nativePath(file);
    return Ref<Content>(Content::create(path.get()));
}

// A record that has not opened its pack: a path and a format version.
Ref<Content> closedRecord(const char8* file, const char8* format)
{
    Ref<Content> record(new Content);
    // The file need not exist, because the record is asked for its scheme without being opened.
    record->getPath()->setText(String(file).text16(), kPathFile);
    record->set(ArchiveInfo::kArchiveInfoVersion, String(format));
    return record;
}

// Gives the present moment as CmTime seconds, the scale of getModTime, so that tests can use it as
// a lower and an upper bound.
uint32 presentSeconds()
{
    CmDate today;
    today.setToday();
    CmTime timeOfDay;
    timeOfDay.setToCurrentTimeOfDay();
    return CmTime(today, timeOfDay).seconds();
}

void setModificationTime(const std::string& file, time_t seconds)
{
    // The first entry is the access time, the second the modification time. Both get whole
    // seconds, with no fraction that could be rounded. A failing ASSERT leaves just this helper,
    // not the test that called it.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Reads the time back through the framework, so tests can compare it with a record's time without
// knowing how CmTime seconds relate to those given to utimensat.
CmTime fileTime(const std::string& file)
{
    CmTime modified, created;
    auto path = nativePath(file);
    EXPECT_TRUE(nativeFileSystem().getDates(path.get(), modified, created));
    return modified;
}

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ContentRecords : public PackFolderTest
{
};

// An open pack names its kind by its format version; a closed record by its
// extension, written exactly so, and for the pack kinds by the format text.
TEST_F(ContentRecords, SchemesOfOpenAndClosedRecords)
{
    buildPack("v1.qyxsound", descriptionXml("1"));
    buildPack("v3.qyxsound", descriptionXml("3"));
    buildPack("v0.qyxsound", descriptionXml("0"));
    auto v1 = recordOf(folder / "v1.qyxsound");
    auto v3 = recordOf(folder / "v3.qyxsound");
    auto v0 = recordOf(folder / "v0.qyxsound");
    ASSERT_TRUE(v1 && v3 && v0);
    EXPECT_EQ(text8(v1->scheme()), "vexmere");
    EXPECT_EQ(urlOf(*v1), std::string("vexmere://") + kPackDigits);
    EXPECT_EQ(text8(v3->scheme()), "qyxsound");
    EXPECT_EQ(urlOf(*v3), std::string("qyxsound://") + kPackDigits);
    // The two routes part for a format text below 2 that is not exactly "1".
    EXPECT_EQ(text8(v0->scheme()), "vexmere");
    // Closing moves the same record from one rule to the other. Open, format 0 counts as below 2
    // and gives vexmere; closed, the text 0 is not 1, so the pack extension gives qyxsound.
    EXPECT_TRUE(v0->closePack());
    EXPECT_FALSE(v0->isPackOpen());
    EXPECT_EQ(text8(v0->scheme()), "qyxsound");

    // The extension decides first: zrb gives archive whatever the format, and an unknown, missing
    // or upper-case one gives an empty scheme. For both pack extensions the format text then
    // decides alone, so x.vexmere with format 2 is qyxsound and x.qyxsound with format 1 is
    // vexmere.
    const struct
    {
        const char8* file;
        const char8* format;
        const char* scheme;
    } closed[] = {
        {"/c/x.zrb", "3", "archive"},
        {"/c/x.QYXSOUND", "3", ""},
        {"/c/x.vexmere", "1", "vexmere"},
        {"/c/x.vexmere", "2", "qyxsound"},
        {"/c/x.qyxsound", "0", "qyxsound"},
        {"/c/x.qyxsound", "", "qyxsound"},
        {"/c/x.qyxsound", "1", "vexmere"},
        {"/c/x", "1", ""},
        {"/c/x.wav", "1", ""},
    };
    for (const auto& c : closed)
        EXPECT_EQ(text8(closedRecord(c.file, c.format)->scheme()), c.scheme) << c.file << " " << c.format;
}

// The older record form: an id, one name, an integer version, an optional flag.
TEST_F(ContentRecords, RestoreTheOlderRecordFormAndTakeTheFileTimeWhenOpening)
{
    buildPack("p.qyxsound", descriptionXml("3"));
    // A time long past cannot be mistaken for the present time that the restored record gets
    // first.
    setModificationTime(folder / "p.qyxsound", 1000000000);

    Ref<FAttributes> older(new FAttributes);
    older->setText8("ArchiveID", "0123abcd4567ef0189abcdef76543210");
    older->setText8("Name", "Old");
    older->setInt("Version", 2);
    auto path = nativePath(folder / "p.qyxsound");
    older->storeObject("Path", path.get());

    Ref<Content> record(new Content);
    // The older form stores no time, so restoring takes the present one. Its exact value is
    // unknown here, and the two readings around the call enclose it.
    const uint32 before = presentSeconds();
    EXPECT_TRUE(record->restoreAttributes(older.get()));
    const uint32 after = presentSeconds();
    // The value -1 marks the older form. The single name fills both the short and the long one,
    // the integer version becomes text, and a missing NoWarning makes the record optional.
    EXPECT_EQ(field(*record, ArchiveInfo::kArchiveInfoVersion), "-1");
    EXPECT_EQ(field(*record, ArchiveInfo::kShortName), "Old");
    EXPECT_EQ(field(*record, ArchiveInfo::kLongName), "Old");
    EXPECT_EQ(field(*record, ArchiveInfo::kVersion), "2");
    EXPECT_EQ(field(*record, ArchiveInfo::kOptional), "1");
    EXPECT_TRUE(record->getUID() == kPackId);
    EXPECT_EQ(urlOf(*record), std::string("qyxsound://") + kPackDigits);
    EXPECT_GE(record->getModTime().seconds(), before);
    EXPECT_LE(record->getModTime().seconds(), after);

    // Opening replaces the time of restoring with the time of the file, and the format version -1
    // with the 3 from the pack's description.
    ASSERT_TRUE(record->openPack());
    EXPECT_EQ(record->getModTime().seconds(), fileTime(folder / "p.qyxsound").seconds());
    EXPECT_LT(record->getModTime().seconds(), before);
    EXPECT_EQ(field(*record, ArchiveInfo::kArchiveInfoVersion), "3");
    // The path takes the file type of its kind.
    EXPECT_EQ(text8(record->getPath()->getFileType().getName()), "Quelmarsh Qyx Sound Archive");

    // "NoWarning" gives the optional flag; an id that is no id leaves the identity zero
    // and out of the URL.
    older->setInt("NoWarning", 0);
    // The length of 32 is right, but the final G is not a hexadecimal digit. The text is still
    // kept as the kGuid field, although no identity comes of it.
    older->setText8("ArchiveID", "0123abcd4567ef0189abcdef7654321G");
    Ref<Content> unnamed(new Content);
    unnamed->restoreAttributes(older.get());
    EXPECT_EQ(field(*unnamed, ArchiveInfo::kOptional), "0");
    EXPECT_FALSE(unnamed->getUID().isValid());
    EXPECT_EQ(field(*unnamed, ArchiveInfo::kGuid), "0123abcd4567ef0189abcdef7654321G");
    EXPECT_EQ(urlOf(*unnamed), "qyxsound://");
}

// A pack whose description has no format version is read into the record in the
// older form: nothing of the description comes over.
TEST_F(ContentRecords, APackWithoutFormatVersionGivesTheOlderForm)
{
    // Passing null leaves the format version out of the description. The pack still opens, and the
    // fields below show the defaults of the older form: empty names, version 0 and optional 1.
    buildPack("p.qyxsound", descriptionXml(nullptr));
    auto record = recordOf(folder / "p.qyxsound");
    ASSERT_TRUE(record);
    EXPECT_EQ(field(*record, ArchiveInfo::kArchiveInfoVersion), "-1");
    EXPECT_EQ(field(*record, ArchiveInfo::kShortName), "");
    EXPECT_EQ(field(*record, ArchiveInfo::kLongName), "");
    EXPECT_EQ(field(*record, ArchiveInfo::kVersion), "0");
    EXPECT_EQ(field(*record, ArchiveInfo::kOptional), "1");
    EXPECT_FALSE(record->getUID().isValid());
    EXPECT_EQ(field(*record, ArchiveInfo::kGuid), "");
}

TEST_F(ContentRecords, ModificationTimesCompareWithinOneArchive)
{
    buildPack("a.qyxsound", descriptionXml("3"));
    buildPack("b.qyxsound", descriptionXml("3"));
    // The explicit identity makes this a different archive; the first two packs share the default
    // one.
    buildPack("c.qyxsound", descriptionXml("3", "Other", FUID(1, 2, 3, 4)));
    setModificationTime(folder / "a.qyxsound", 1000000000);
    setModificationTime(folder / "b.qyxsound", 1100000000);
    setModificationTime(folder / "c.qyxsound", 1100000000);
    auto a = recordOf(folder / "a.qyxsound");
    auto b = recordOf(folder / "b.qyxsound");
    auto c = recordOf(folder / "c.qyxsound");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->compareModTime(b.get()), -1);
    EXPECT_EQ(b->compareModTime(a.get()), 1);
    EXPECT_EQ(a->compareModTime(a.get()), 0);
    // These two files have the same time but different identities, and both directions answer -1.
    // So -1 means either older or not comparable, and the result cannot serve as a sort order
    // across archives.
    EXPECT_EQ(b->compareModTime(c.get()), -1);
    EXPECT_EQ(c->compareModTime(b.get()), -1);
    // A pack is not a record, so even the record's own pack answers -1.
    EXPECT_EQ(a->compareModTime(a->getPack()), -1);
}

// A copy shares the open pack with a reference of its own: letting the copy go
// leaves the pack open for the record.
TEST_F(ContentRecords, ACopySharesTheOpenPack)
{
    buildPack("p.qyxsound", descriptionXml("3"));
    auto record = recordOf(folder / "p.qyxsound");
    ASSERT_TRUE(record);
    record->setChanged();
    ContentPack* pack = record->getPack();
    // The count is taken before the copy is made, because the test relies on the difference of one
    // and not on who else holds the pack.
    const int32 references = pack->getRefCount();
    {
        Ref<Content> copy(record->clone());
        EXPECT_EQ(copy->getPack(), pack);
        EXPECT_EQ(pack->getRefCount(), references + 1);
        EXPECT_TRUE(copy->isChanged());
        EXPECT_EQ(text8(copy->scheme()), "qyxsound");
        EXPECT_TRUE(copy->getPath()->isEqual(record->getPath()));
        EXPECT_EQ(copy->getModTime().seconds(), record->getModTime().seconds());
    }
    EXPECT_EQ(pack->getRefCount(), references);
    EXPECT_TRUE(pack->isOpen());
    // Reading an entry shows that the pack still works after the copy has gone, beyond merely
    // reporting itself open.
    EXPECT_EQ(readEntry(*pack, u"/Samples/kick.wav"), bytePattern(5000));
    // Opening a record that is already open succeeds and keeps the same pack object.
    EXPECT_TRUE(record->openPack());
    EXPECT_EQ(record->getPack(), pack);
}

// A record stores its path, its time and the description, and comes back by its
// class name.
TEST_F(ContentRecords, StoredRecordsComeBackByClassName)
{
    buildPack("p.qyxsound", descriptionXml("3", "Kept"));
    auto record = recordOf(folder / "p.qyxsound");
    ASSERT_TRUE(record);
    Ref<FAttributes> stored(new FAttributes);
    ASSERT_TRUE(record->storeAttributes(stored.get()));

    // The class is registered under its name with the namespace prefix, and that name has to stay
    // the same for stored records to be found again.
    FUnknown* made = ClassFactory::instance()->createObject("QmMedia::Content");
    ASSERT_NE(made, nullptr);
    Ref<Content> restored(castToObject<Content>(made));
    ASSERT_TRUE(restored);
    // isTypeOf accepts a base class as well, while isA asks for the exact class.
    EXPECT_TRUE(restored->isTypeOf("ArchiveInfo"));
    EXPECT_FALSE(restored->isA("ArchiveInfo"));
    EXPECT_TRUE(restored->restoreAttributes(stored.get()));
    EXPECT_TRUE(restored->getPath()->isEqual(record->getPath()));
    // The pack is still closed, as checked below, so this time comes from the stored attributes
    // and not from opening the file.
    EXPECT_EQ(restored->getModTime().seconds(), record->getModTime().seconds());
    EXPECT_EQ(field(*restored, ArchiveInfo::kLongName), "Kept");
    EXPECT_TRUE(restored->getUID() == kPackId);
    EXPECT_EQ(restored->getMajorVersion(), 2);
    EXPECT_FALSE(restored->isPackOpen());
    // The major version follows the current text of the field: with an empty text there is no
    // number to read, and the answer is -1.
    restored->set(ArchiveInfo::kVersion, String(""));
    EXPECT_EQ(restored->getMajorVersion(), -1);
}

} // namespace
} // namespace Quelmarsh::QmMedia
