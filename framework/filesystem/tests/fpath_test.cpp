#include "base/classfactory.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/tests/pathtext_testsupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Quelmarsh
{
namespace
{

using Testing::fullTextOf;
using Testing::textOf;

// For trace lines: the units of an ASCII text.
std::string narrow(const char16* text)
{
    std::string result;
    for (; text && *text; ++text)
        result += static_cast<char>(*text);
    return result;
}

// A held reference that goes with the scope.
struct Released
{
    void operator()(CmObject* object) const { object->release(); }
};
using PathRef = std::unique_ptr<FPath, Released>;

PathRef makePath(const char16* text, uint16 kind = kPathFile)
{
    return PathRef(new FPath(text, kind));
}

TEST(FPathText, SplitsFullTextIntoFolderAndName)
{
    struct Case
    {
        const char16* text;
        const char16* folder;
        const char16* name;
        const char16* fullText;
    };
    const Case cases[] = {
        {u"/", u"/", u"", u"/"},
        {u"/a/b/", u"/a/", u"b", u"/a/b"},
        {u"/a/b/c.txt", u"/a/b/", u"c.txt", u"/a/b/c.txt"},
        {u"/a", u"/", u"a", u"/a"},
        {u"abc", u"abc", u"", u"abc"},
        {u"rel/x", u"rel/", u"x", u"rel/x"},
        {u"", u"", u"", u""},
        {nullptr, u"", u"", u""},
    };
    for (const Case& c : cases)
    {
        FPath path(c.text);
        SCOPED_TRACE(narrow(c.fullText));
        EXPECT_EQ(textOf(path.getFolder()), c.folder);
        EXPECT_EQ(textOf(path.getName()), c.name);
        EXPECT_EQ(fullTextOf(path), c.fullText);
        EXPECT_EQ(path.getFullLength(), static_cast<int32>(std::u16string(c.fullText).size()));
    }
}

TEST(FPathText, RootIsAFolderThatCannotStepUp)
{
    FPath root(u"/", kPathFile);
    EXPECT_TRUE(root.isFolder());
    EXPECT_TRUE(root.isRoot());
    EXPECT_FALSE(root.removeLastName());
    EXPECT_EQ(fullTextOf(root), u"/");

    FPath named(u"/a/b");
    named.setText(u"/", kPathFile);
    EXPECT_TRUE(named.isRoot());
    EXPECT_EQ(textOf(named.getName()), u"");
}

TEST(FPathText, TextWithoutSlashKeepsTheOldName)
{
    FPath path(u"/music/x");
    path.setText(u"abc", kPathFile);
    EXPECT_EQ(textOf(path.getFolder()), u"abc");
    EXPECT_EQ(textOf(path.getName()), u"x");
    EXPECT_EQ(fullTextOf(path), u"abc/x");
}

TEST(FPathText, AppendAndRemoveStepOneLevel)
{
    FPath path(u"/a/b");
    path.appendName(u"c", kPathFile);
    EXPECT_EQ(textOf(path.getFolder()), u"/a/b/");
    EXPECT_EQ(textOf(path.getName()), u"c");

    FPath root(u"/");
    root.appendName(u"c", kPathFile);
    EXPECT_EQ(fullTextOf(root), u"/c");

    FPath file(u"/a/b/c.txt", kPathFile);
    EXPECT_TRUE(file.removeLastName());
    EXPECT_EQ(textOf(file.getFolder()), u"/a/");
    EXPECT_EQ(textOf(file.getName()), u"b");
    EXPECT_TRUE(file.isFolder());
    EXPECT_FALSE(file.isPackage());

    // Up to the root, then no further.
    FPath shallow(u"/a");
    EXPECT_TRUE(shallow.removeLastName());
    EXPECT_EQ(fullTextOf(shallow), u"/");
    EXPECT_FALSE(shallow.removeLastName());

    FPath relative(u"abc");
    EXPECT_FALSE(relative.removeLastName());
    FPath empty;
    EXPECT_FALSE(empty.removeLastName());
}

TEST(FPathText, PartsAreTakenAsGivenAndTheSeparatorGoesInOnlyBetweenTwoTexts)
{
    EXPECT_EQ(fullTextOf(FPath(u"b", u"/a", kPathFile)), u"/a/b");
    EXPECT_EQ(fullTextOf(FPath(u"b", u"/a/", kPathFile)), u"/a/b");
    EXPECT_EQ(fullTextOf(FPath(u"", u"/a", kPathFile)), u"/a");
    EXPECT_EQ(fullTextOf(FPath(u"b", u"", kPathFile)), u"b");
    EXPECT_EQ(FPath(u"b", u"/a", kPathFile).getFullLength(), 4);

    FPath folder;
    folder.setFolder(u"/x");
    EXPECT_EQ(textOf(folder.getFolder()), u"/x/");
}

TEST(FPathText, ChildGoesInsideAFolderAndBesideAFile)
{
    EXPECT_EQ(fullTextOf(FPath(u"x", FPath(u"/"), kPathFile)), u"/x");
    EXPECT_EQ(fullTextOf(FPath(u"c", FPath(u"/a/b", kPathFolder), kPathFile)), u"/a/b/c");
    EXPECT_EQ(fullTextOf(FPath(u"g", FPath(u"/a/f.txt", kPathFile), kPathFile)), u"/a/g");
    EXPECT_TRUE(FPath(u"d", FPath(u"/a", kPathFolder), kPathFolder).isFolder());
}

TEST(FPathText, BuildsFullTextIntoAGivenOrANewBuffer)
{
    FPath path(u"b.wav", u"/a", kPathFile);
    char16 given[16];
    EXPECT_EQ(path.buildFullText(given), given);
    EXPECT_EQ(std::u16string(given), u"/a/b.wav");
    char16* made = path.buildFullText(nullptr);
    EXPECT_EQ(std::u16string(made), u"/a/b.wav");
    std::free(made);

    EXPECT_EQ(FPath(u"/\u00e4/b").toUtf8String(), "/\xC3\xA4/b");
}

TEST(FPathOrder, ComparesUnitsWithSlashFirst)
{
    struct Case
    {
        const char16* a;
        const char16* b;
        bool caseSensitive;
        int32 order;
    };
    const Case cases[] = {
        {u"/a/b", u"/a-b", false, -1},
        {u"/a/b", u"/a-b", true, -1},
        {u"/a/b", u"/a b", false, -1}, // '/' also before the blank
        {u"/A/x", u"/a/X", false, 0},
        {u"/A/x", u"/a/X", true, -1},
        {u"/a", u"/a/b", false, -1},
        {u"/b", u"/a/b", false, 1},
        // Units up to 255 lower only in ASCII; larger ones through the platform.
        {u"/\u00c0", u"/\u00e0", false, -1},
        {u"/\u0100", u"/\u0101", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(narrow(c.a) + " vs " + narrow(c.b));
        FPath a(c.a);
        FPath b(c.b);
        EXPECT_EQ(FPath::compare(&a, &b, c.caseSensitive), c.order);
        EXPECT_EQ(FPath::compare(&b, &a, c.caseSensitive), -c.order);
        EXPECT_EQ(comparePathText(c.a, c.b, -1, c.caseSensitive), c.order);
    }
    FPath path(u"/a");
    EXPECT_EQ(FPath::compare(nullptr, &path, false), -1);
    EXPECT_EQ(FPath::compare(&path, nullptr, false), 1);
    EXPECT_EQ(FPath::compare(nullptr, nullptr, false), 0);
}

TEST(FPathOrder, ReadsTheSeparatorInPlace)
{
    FPath parts(u"b", u"/a", kPathFile);
    FPath parsed(u"/a/b");
    EXPECT_EQ(FPath::compare(&parts, &parsed, true), 0);
    EXPECT_TRUE(parts.isEqual(&parsed));
    FPath shorter(u"", u"/a", kPathFile);
    EXPECT_EQ(FPath::compare(&shorter, &parsed, true), -1);
}

TEST(FPathOrder, ComparesPlainTextsUpToACount)
{
    EXPECT_EQ(comparePathText(u"abc", u"abd", 2, true), 0);
    EXPECT_EQ(comparePathText(u"abc", u"abd", 3, true), -1);
    EXPECT_EQ(comparePathText(u"ab", u"abc", 3, true), -1); // shorter than the count
    EXPECT_EQ(comparePathText(u"abc", u"ab", 3, true), 1);
    EXPECT_EQ(comparePathText(u"ab", u"ab", 5, true), 0);
    EXPECT_EQ(comparePathText(u"ABC", u"abc", -1, false), 0);
    EXPECT_EQ(comparePathText(nullptr, u"", -1, false), 0);
    EXPECT_EQ(comparePathText(nullptr, u"a", -1, false), -1);
}

TEST(FPathOrder, AsCmObjectComparesOnlyWithPaths)
{
    FPath path(u"/a");
    FFileType other;
    EXPECT_EQ(path.compare(static_cast<const CmObject*>(&other)), -1);
    EXPECT_FALSE(path.isEqual(&other));
    FPath upper(u"/A");
    EXPECT_EQ(path.compare(static_cast<const CmObject*>(&upper)), 0);
}

TEST(FPathOrder, HashRespectsCase)
{
    FPath lower(u"/a");
    FPath upper(u"/A");
    EXPECT_EQ(lower.hash(10000), 3105);
    EXPECT_EQ(upper.hash(10000), 3073);
    EXPECT_EQ(FPath::compare(&lower, &upper, false), 0);
    // Folder and name only: the separator that the full text puts in is not hashed.
    EXPECT_EQ(FPath(u"b", u"/a", kPathFile).hash(1u << 20), FPath(u"/ab").hash(1u << 20));
    EXPECT_EQ(lower.hash(0), 0);
}

TEST(FPathOrder, DescendantLiesStrictlyInside)
{
    struct Case
    {
        const char16* inner;
        const char16* outer;
        bool inside;
    };
    const Case cases[] = {
        {u"/a/b/c", u"/a/b", true}, {u"/a/b/c", u"/a/b/", true},   {u"/a/b/c", u"/a/bc", false},
        {u"/a/bc", u"/a/b", false}, {u"/a/b/c", u"/a/b/c", false}, {u"/A/B/c", u"/a/b", true},
        {u"/a", u"/", true},        {u"/a/b", u"/a/b/c", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(narrow(c.inner) + " in " + narrow(c.outer));
        FPath inner(c.inner);
        FPath outer(c.outer);
        EXPECT_EQ(inner.isDescendantOf(&outer), c.inside);
    }
    FPath path(u"/a");
    FPath empty;
    EXPECT_FALSE(path.isDescendantOf(nullptr));
    EXPECT_FALSE(path.isDescendantOf(&empty));
}

TEST(FPathExtension, WithoutTypeCheckADotWithoutBlankAfterItMarksTheExtension)
{
    struct Case
    {
        const char16* name;
        const char16* extension; // null: none
        const char16* withoutExtension;
    };
    const Case cases[] = {
        {u"my file.tar gz", nullptr, u"my file.tar gz"},
        {u"a.b c", nullptr, u"a.b c"},
        {u"a.wav", u"wav", u"a"},
        {u"my song.tar.gz", u"gz", u"my song.tar"},
        {u".profile", u"profile", u""},
        {u"plain", nullptr, u"plain"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(narrow(c.name));
        FPath path(c.name, u"/x/", kPathFile);
        String extension(u"untouched");
        EXPECT_EQ(path.getExtension(extension), c.extension != nullptr);
        EXPECT_EQ(textOf(extension), c.extension ? c.extension : u"untouched");
        String without;
        EXPECT_TRUE(path.getNameWithoutExtension(without, false));
        EXPECT_EQ(textOf(without), c.withoutExtension);
    }
}

TEST(FPathExtension, WithTypeCheckTheExtensionMustBeTheTypes)
{
    FFileType wave(u"Wave", 0, u"wav", nullptr);
    FPath upper(u"a.WAV", u"/x/", kPathFile);
    upper.setFileType(wave);
    String extension;
    EXPECT_TRUE(upper.getExtension(extension));
    EXPECT_EQ(textOf(extension), u"WAV");

    FPath other(u"a.aif", u"/x/", kPathFile);
    other.setFileType(wave);
    EXPECT_FALSE(other.getExtension(extension));
    EXPECT_EQ(other.extensionIndex(true), -1);
    EXPECT_EQ(other.extensionIndex(false), 2);
}

TEST(FPathFileType, DerivedFromTheNameOnFirstNeed)
{
    FPath wave(u"/x/a.WAV");
    EXPECT_EQ(textOf(wave.getFileType().getDosType()), u"wav");
    EXPECT_EQ(textOf(wave.getFileType().getUnixType()), u"wav");

    FPath bare(u"/x/readme");
    EXPECT_EQ(textOf(bare.getFileType().getDosType()), u"???");

    FPath folder(u"/x/y", kPathFolder);
    EXPECT_EQ(textOf(folder.getFileType().getName()), u"Directory");
    EXPECT_FALSE(folder.getFileType().isDefined());

    // A set type stays; renaming does not reset it.
    FPath typed(u"/x/a.wav");
    typed.setFileType(FFileType::textFile());
    typed.setName(u"b.aif");
    EXPECT_EQ(textOf(typed.getFileType().getMimeType()), u"text/plain");
}

TEST(FPathVolumes, SplitsAVolumePath)
{
    String volume;
    String rest;
    EXPECT_TRUE(FPath::splitVolumePath(u"/Volumes/Data/Samples/a.wav", volume, rest));
    EXPECT_EQ(textOf(volume), u"Data");
    EXPECT_EQ(textOf(rest), u"Samples/a.wav");
    EXPECT_TRUE(FPath::splitVolumePath(u"/volumes/Data", volume, rest));
    EXPECT_EQ(textOf(volume), u"Data");
    EXPECT_EQ(textOf(rest), u"");
    EXPECT_FALSE(FPath::splitVolumePath(u"/Users/me", volume, rest));
    EXPECT_FALSE(FPath::splitVolumePath(nullptr, volume, rest));
}

TEST(FPathValue, CopiesCarryEverything)
{
    FPath path(u"/x/a.wav", kPathPackage | kPathKindFlag);
    path.setFileType(FFileType(u"Wave", macTypeCode("WAVE"), u"wav", u"wav", u"audio/wav"));
    PathRef copy(path.clone());
    EXPECT_TRUE(copy->isPackage());
    EXPECT_TRUE(copy->hasKindFlag());
    EXPECT_EQ(fullTextOf(*copy), u"/x/a.wav");
    EXPECT_EQ(textOf(copy->getFileType().getMimeType()), u"audio/wav");
    EXPECT_EQ(copy->getFileType().getMacType(), macTypeCode("WAVE"));
    EXPECT_TRUE(copy->isTypeOf("CmObject", true));
    EXPECT_FALSE(copy->isTypeOf("CmObject", false));
    EXPECT_STREQ(copy->getMetaClass()->getName(), "FPath");

    FUnknown* created = ClassFactory::instance()->createObject("FPath");
    ASSERT_NE(castToObject<FPath>(created), nullptr);
    EXPECT_EQ(castToObject<FPath>(created)->getFullLength(), 0);
    created->release();

    FPath assigned;
    assigned = path;
    EXPECT_TRUE(assigned.isPackage());
    EXPECT_EQ(fullTextOf(assigned), u"/x/a.wav");
}

// What modules see through the path interface.
class FPathInterface : public testing::Test
{
protected:
    IPath2* faceOf(FPath& path) { return path.asInterface(); }
    char16 buffer[IPath::kPathBufferUnits];
};

TEST_F(FPathInterface, KindsAcrossTheInterface)
{
    struct Case
    {
        uint16 kind;
        int32 reported;
    };
    const Case cases[] = {
        {kPathFile, 0}, {kPathFolder, 1}, {kPathPackage, 1}, {kPathLink, 2}, {kPathFolder | kPathKindFlag, 1},
        {7, -5}};
    for (const Case& c : cases)
    {
        FPath path(u"a", u"/", c.kind);
        int32 reported = -5;
        EXPECT_EQ(faceOf(path)->getKind(&reported), kResultOk);
        EXPECT_EQ(reported, c.reported) << c.kind;
    }

    FPath path;
    faceOf(path)->setFullText(u"/a/b", 7);
    EXPECT_TRUE(path.isFile());
    faceOf(path)->setFullText(u"/a/b", 3);
    EXPECT_TRUE(path.isPackage());
    faceOf(path)->appendName(u"c", -1);
    EXPECT_TRUE(path.isFile());
    EXPECT_EQ(fullTextOf(path), u"/a/b/c");
}

TEST_F(FPathInterface, WritesTextsIntoCallerBuffers)
{
    FPath path(u"/music/take 1.wav");
    IPath2* face = faceOf(path);
    EXPECT_EQ(face->getFullText(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"/music/take 1.wav");
    EXPECT_EQ(face->getName(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"take 1.wav");
    EXPECT_EQ(face->getFolder(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"/music/");
    EXPECT_EQ(face->getNameWithoutExtension(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"take 1");
    EXPECT_EQ(face->getExtension(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"wav");
    EXPECT_EQ(face->setName(u"b"), kResultOk);
    EXPECT_EQ(textOf(path.getName()), u"b");
    EXPECT_EQ(face->getFullText(nullptr), kInvalidArgument);
}

TEST_F(FPathInterface, ExtensionOf32UnitsOrMoreIsNotHandedOut)
{
    const std::u16string longExtension(36, u'x');
    FPath path((u"a." + longExtension).c_str(), u"/", kPathFile);
    buffer[0] = u'#';
    buffer[1] = 0;
    EXPECT_EQ(faceOf(path)->getExtension(buffer), kResultFalse);
    EXPECT_EQ(std::u16string(buffer), u"#");

    FPath edge((u"a." + std::u16string(31, u'x')).c_str(), u"/", kPathFile);
    EXPECT_EQ(faceOf(edge)->getExtension(buffer), kResultOk);
    FPath over((u"a." + std::u16string(32, u'x')).c_str(), u"/", kPathFile);
    EXPECT_EQ(faceOf(over)->getExtension(buffer), kResultFalse);
}

TEST_F(FPathInterface, RemoveLastNameAtTheRootAnswersOne)
{
    FPath root(u"/");
    EXPECT_EQ(faceOf(root)->removeLastName(), kResultFalse);
    FPath file(u"/a/b");
    EXPECT_EQ(faceOf(file)->removeLastName(), kResultOk);
    EXPECT_EQ(fullTextOf(file), u"/a");
}

TEST_F(FPathInterface, BothInterfacesAreOnePointerOnThePathsCount)
{
    PathRef path = makePath(u"/a");
    void* first = nullptr;
    void* second = nullptr;
    ASSERT_EQ(path->queryInterface(IPath::iid, &first), kResultOk);
    ASSERT_EQ(path->queryInterface(IPath2::iid, &second), kResultOk);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, static_cast<void*>(path->asInterface()));
    EXPECT_EQ(path->getRefCount(), 3);
    auto* face = static_cast<IPath2*>(second);
    EXPECT_EQ(face->release(), 2u);
    EXPECT_EQ(castToObject<FPath>(face), path.get());
    EXPECT_EQ(face->release(), 1u);

    void* other = nullptr;
    EXPECT_EQ(face->queryInterface(IPath2::iid, &other), kResultOk);
    EXPECT_EQ(other, second);
    face->release();
}

TEST_F(FPathInterface, PathFromAnotherPathsInterfaceIsEqual)
{
    FPath source(u"/Samples/Kick 01.wav", kPathPackage);
    source.setFileType(FFileType(u"Wave", macTypeCode("WAVE"), u"WAV", u"wav", u"audio/wav"));
    FPath copy(source.asInterface());
    EXPECT_EQ(FPath::compare(&copy, &source, true), 0);
    EXPECT_TRUE(copy.isFolder());
    // The record carries Mac type, DOS extension and name only.
    EXPECT_EQ(copy.getFileType().getMacType(), macTypeCode("WAVE"));
    EXPECT_EQ(textOf(copy.getFileType().getDosType()), u"wav");
    EXPECT_EQ(textOf(copy.getFileType().getName()), u"Wave");
    EXPECT_EQ(textOf(copy.getFileType().getMimeType()), u"");

    IPath2* cloned = nullptr;
    ASSERT_EQ(source.asInterface()->clone(&cloned), kResultOk);
    ASSERT_NE(cloned, nullptr);
    FPath* clonedPath = castToObject<FPath>(cloned);
    ASSERT_NE(clonedPath, nullptr);
    EXPECT_NE(clonedPath, &source);
    EXPECT_TRUE(clonedPath->isEqual(&source));
    EXPECT_EQ(cloned->release(), 0u);
}

TEST_F(FPathInterface, FileTypeRecordGoesBothWays)
{
    FPath path(u"/x/a.wav");
    FileTypeInfo info{};
    ASSERT_EQ(faceOf(path)->getFileType(&info), kResultOk);
    EXPECT_STREQ(info.extension, "wav");

    FileTypeInfo given{macTypeCode("AIFF"), "AIF", "Audio \x8E"}; // Mac Roman e-acute
    ASSERT_EQ(faceOf(path)->setFileType(&given), kResultOk);
    EXPECT_EQ(path.getFileType().getMacType(), macTypeCode("AIFF"));
    EXPECT_EQ(textOf(path.getFileType().getDosType()), u"aif");
    EXPECT_EQ(textOf(path.getFileType().getName()), u"Audio \u00e9");
    EXPECT_EQ(faceOf(path)->getFileType(nullptr), kInvalidArgument);
}

// The buffers hold 1024 units with the terminator: a longer text is not cut.
TEST_F(FPathInterface, TextsThatDoNotFitTheBufferAnswerOneWithAnEmptyText)
{
    const std::u16string fits = u"/" + std::u16string(1022, u'a');
    FPath longest(fits.c_str());
    EXPECT_TRUE(longest.fitsPathLimit());
    EXPECT_EQ(faceOf(longest)->getFullText(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), fits);
    EXPECT_EQ(faceOf(longest)->getName(buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer).size(), 1022u);

    const std::u16string tooLong = u"/" + std::u16string(1023, u'a');
    FPath over(tooLong.c_str());
    EXPECT_FALSE(over.fitsPathLimit());
    buffer[0] = u'#';
    EXPECT_EQ(faceOf(over)->getFullText(buffer), kResultFalse);
    EXPECT_EQ(buffer[0], 0);
    buffer[0] = u'#';
    EXPECT_EQ(faceOf(over)->getName(buffer), kResultOk); // 1023 units of name fit
    EXPECT_EQ(std::u16string(buffer).size(), 1023u);

    FPath longFolder(u"a", (u"/" + std::u16string(1024, u'f') + u"/").c_str(), kPathFile);
    buffer[0] = u'#';
    EXPECT_EQ(faceOf(longFolder)->getFolder(buffer), kResultFalse);
    EXPECT_EQ(buffer[0], 0);
}

} // namespace
} // namespace Quelmarsh
