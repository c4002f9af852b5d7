/*
 * Checks how a scan learns which files to take. A scan-file-types text or the records of a factory
 * become the suffixes of a path filter, a map from extension to type name, and an expression for
 * the checksum. The tests let buildPathFilterFromFileTypes() put a filter into a request, read it
 * back through suffixesOf() and release it by hand. Refused input is judged by what is left over
 * and by the log lines it causes.
 */
#include "framework/filesystem/paths/ipath.h"
#include "framework/services/testing/linerecorder.h"
#include "media/model/scanfiletypesmediumfactorydummy.h"
#include "media/service/scanning/pathfilter.h"
#include "media/service/scanning/scanfiletypes.h"
#include "media/service/scanning/tests/scanningtestsupport.h"

#include <gtest/gtest.h>

#include <cstring>

// The extensions a scan takes: scan-file-types texts, file-type records, path filters
// and the checksum expression.
namespace Quelmarsh::QmMedia::MediaService::Testing
{
namespace
{

// A factory that lists file-type records; an empty extension stands for a record it
// does not hand out.
class RecordFactory : public FUnknownImpl::ImplementsImpl<IMediumFactory>
{
public:
    explicit RecordFactory(std::vector<std::string> extensions) : extensions(std::move(extensions)) {}
    IMedium* createMedium(IPath2*, void*) override { return nullptr; }
    int32 getFileTypeCount() override { return static_cast<int32>(extensions.size()); }
    tresult getFileTypeInfo(int32 index, FileTypeInfo* info) override
    {
        const std::string& extension = extensions.at(static_cast<size_t>(index));
        // The record still counts in getFileTypeCount(), so a reader has to go on past the failure
        // to reach the records behind it.
        if (extension.empty()) return kResultFalse;
        // The last byte is left untouched, so an extension that fills the field relies on the
        // caller having cleared info.
        std::strncpy(info->extension, extension.c_str(), sizeof info->extension - 1);
        return kResultOk;
    }

private:
    std::vector<std::string> extensions;
};

// Gives the suffixes as UTF-8 in the filter's order, duplicates included. Null and filters of
// another class give an empty list. The pointer must have been stored as an IPathFilter for the
// first cast to hold.
std::vector<std::string> suffixesOf(FUnknown* acceptor)
{
    std::vector<std::string> texts;
    auto* filter = dynamic_cast<PathFilter*>(static_cast<IPathFilter*>(acceptor));
    if (!filter) return texts;
    for (const String& suffix : filter->getSuffixes())
    {
        // The conversion changes the string in place, so it works on a copy; 65001 is the code
        // page number of UTF-8.
        String copy(suffix);
        copy.toMultiByte(65001);
        texts.emplace_back(copy.text8());
    }
    return texts;
}

struct FilterCase
{
    std::string text;
    std::vector<std::string> suffixes;
    ExtensionTypeMap types;
    bool exclusive;
};

TEST(ScanFileTypes, TextsGiveSuffixesTypesAndTheExclusiveFlag)
{
    // Exactly as long as an extension may be; the same text with one more "y" is dropped in the
    // case below.
    const std::string longest(kMaxExtensionLength, 'x');
    // Entries are parted by ";", the extensions within one by "|", and the type follows ":". The
    // exclusive flag counts when it is the first entry: the first case sets it, the second, with
    // the flag at the end, does not. For "wav:A;wav:B" the suffix is listed twice, while the map
    // keeps "A".
    const std::vector<FilterCase> cases = {
        {"exclusive:ScanFlags;wav|aif:Audio", {".wav", ".aif"}, {{"wav", "Audio"}, {"aif", "Audio"}}, true},
        {"wav|aif:Audio;exclusive:ScanFlags", {".wav", ".aif"}, {{"wav", "Audio"}, {"aif", "Audio"}}, false},
        // The first type named for an extension stays.
        {"wav:A;wav:B", {".wav", ".wav"}, {{"wav", "A"}}, false},
        // Characters that mean something in an expression drop the extension.
        {"wav|a(b:X", {".wav"}, {{"wav", "X"}}, false},
        {"mp3|.*|a\\b|\xC3\xA9t\xC3\xA9|" + longest + "|" + longest + "y:X",
         {".mp3", "." + longest},
         {{"mp3", "X"}, {longest, "X"}},
         false},
        // Empty pieces are kept and dropped as extensions; pieces without ':' are passed over.
        {"wav||aif:Audio;;mid;rx2|c++:Loop;",
         {".wav", ".aif", ".rx2", ".c++"},
         {{"wav", "Audio"}, {"aif", "Audio"}, {"rx2", "Loop"}, {"c++", "Loop"}},
         false},
        // A flag entry names no extension, whatever its position.
        {"wav:Audio;exclusive|aif:ScanFlags", {".wav"}, {{"wav", "Audio"}}, false},
        {"", {}, {}, false},
        {"exclusive:ScanFlags", {}, {}, true},
    };
    for (const FilterCase& entry : cases)
    {
        auto factory = owned(new ScanFileTypesMediumFactoryDummy(entry.text));
        ScanRequest request;
        request.scanAccelerator = factory.get();
        ExtensionTypeMap types;
        buildPathFilterFromFileTypes(request, types, nullptr, nullptr);
        EXPECT_EQ(suffixesOf(request.fileAcceptor), entry.suffixes) << entry.text;
        EXPECT_EQ(types, entry.types) << entry.text;
        EXPECT_EQ(isExclusiveFileTypes(entry.text), entry.exclusive) << entry.text;
        // The request holds a reference that has to be given up here. The empty text gets a filter
        // too, one without suffixes, unlike a text that is refused for its length.
        request.fileAcceptor->release();
    }
}

TEST(ScanFileTypes, ATextAboveTheLimitIsRefusedWhole)
{
    std::string text = "exclusive:ScanFlags;wav:Audio;";
    // Fills the text up to exactly the limit with empty entries, which add no extension, so one is
    // still found.
    text.resize(kMaxScanFileTypesLength, ';');
    EXPECT_TRUE(isExclusiveFileTypes(text));
    EXPECT_EQ(parseScanFileTypes(text, nullptr).size(), 1u);

    // One byte more makes 16385, and the whole text is refused: even the flag at its front no
    // longer counts.
    text += ';';
    Quelmarsh::Testing::LineRecorder log;
    EXPECT_FALSE(isExclusiveFileTypes(text));
    EXPECT_TRUE(parseScanFileTypes(text, &log).empty());
    const auto lines = log.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "FileSystemCache - scan file types refused: 16385 bytes\n");

    // The request gets no filter at all, and loses one it had.
    auto factory = owned(new ScanFileTypesMediumFactoryDummy(text));
    ScanRequest request;
    request.scanAccelerator = factory.get();
    // The request owns this new filter's first reference; the build has to leave null in its place
    // and not the old filter.
    request.fileAcceptor = static_cast<IPathFilter*>(new PathFilter);
    ExtensionTypeMap types;
    buildPathFilterFromFileTypes(request, types, nullptr, nullptr);
    EXPECT_EQ(request.fileAcceptor, nullptr);
    EXPECT_TRUE(types.empty());
}

TEST(ScanFileTypes, ADroppedExtensionIsLogged)
{
    Quelmarsh::Testing::LineRecorder log;
    // The refusal concerns the one extension: "wav" from the same entry stays, and the log quotes
    // just the dropped piece.
    EXPECT_EQ(parseScanFileTypes("wav|a(b:X", &log), (std::vector<TypedExtension>{{"wav", "X"}}));
    const auto lines = log.takeLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, "FileSystemCache - file type extension refused: \"a(b\"\n");
}

TEST(ScanFileTypes, RecordsComeFromTheFactoryOrElseTheRegistry)
{
    // The list holds a record that is not handed out, an extension with a dot inside, which is
    // dropped, and "wav" twice.
    auto registry = owned(new RecordFactory({"wav", "", "aif", "bad.ext", "wav"}));
    auto factory = owned(new RecordFactory({"rx2"}));

    ScanRequest request;
    ExtensionTypeMap types;
    buildPathFilterFromFileTypes(request, types, registry.get(), nullptr);
    EXPECT_EQ(suffixesOf(request.fileAcceptor), (std::vector<std::string>{".wav", ".aif", ".wav"}));
    EXPECT_TRUE(types.empty()) << "records name no types";
    // The filter keeps the duplicate "wav" and the order of the records, while the expression is
    // sorted and names an extension once.
    EXPECT_EQ(checksumExpression(request, registry.get(), nullptr), ".*\\.(aif|wav)");

    // A second build lets the first filter go.
    request.scanAccelerator = factory.get();
    // The factory's records replace those of the registry and are not joined with them, so ".rx2"
    // stands alone.
    buildPathFilterFromFileTypes(request, types, registry.get(), nullptr);
    EXPECT_EQ(suffixesOf(request.fileAcceptor), (std::vector<std::string>{".rx2"}));
    EXPECT_EQ(checksumExpression(request, registry.get(), nullptr), ".*\\.(rx2)");
    request.fileAcceptor->release();

    auto text = owned(new ScanFileTypesMediumFactoryDummy("wav|aif:Audio;WAV:Loud"));
    request.scanAccelerator = text.get();
    // Extensions that differ in case stay apart here, and capitals sort before small letters.
    EXPECT_EQ(checksumExpression(request, registry.get(), nullptr), ".*\\.(WAV|aif|wav)");
    request.scanAccelerator = nullptr;
    // Without a factory and a registry the group is empty, so the expression fits only names that
    // end in a dot.
    EXPECT_EQ(checksumExpression(request, nullptr, nullptr), ".*\\.()");

    PathFilter filter;
    buildRegistryPathFilter(filter, registry.get(), nullptr);
    EXPECT_EQ(filter.getSuffixes().size(), 3u);
    EXPECT_TRUE(filter.acceptsName(ConstString(u"Kick.AIF")));
}

TEST(PathFilter, AcceptsNamesEndingInASuffixWithoutRegardToCase)
{
    auto filter = owned(new PathFilter);
    auto empty = owned(new PathFilter);
    filter->addExtension("wav");
    filter->addExtension("rx2");
    // The suffix has to end the name with its dot: "Loop.wave" goes on after it, "wav" lacks the
    // dot, and a suffix in a folder's name does not count. A name that is nothing but the suffix
    // is accepted.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"/Loops/Loop.WAV", true}, {"/Loops/Loop.wav", true}, {"/Loops/Loop.wave", false},
        {"/Loops/Loop.Rx2", true}, {"/Loops/wav", false},     {"/Loops.wav/Loop", false},
        {"/Loops/.wav", true},
    };
    for (const auto& [text, accepted] : cases)
    {
        IPtr<IPath> path = folderPath(text);
        EXPECT_EQ(filter->accept(path.get()), accepted) << text;
        // A filter without extensions accepts nothing, rather than everything.
        EXPECT_FALSE(empty->accept(path.get())) << text;
    }
    EXPECT_FALSE(filter->accept(nullptr));

    IPathFilter* face = nullptr;
    ASSERT_EQ(filter->queryInterface(IPathFilter::iid, reinterpret_cast<void**>(&face)), kResultOk);
    EXPECT_EQ(face, static_cast<IPathFilter*>(filter.get()));
    // A successful query hands out a reference of its own, which is given back here.
    face->release();
    EXPECT_EQ(filter->queryInterface(IPathFilter::iid, nullptr), kInvalidArgument);
}

} // namespace
} // namespace Quelmarsh::QmMedia::MediaService::Testing
