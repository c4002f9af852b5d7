/*
 * Checks the text form of a path list in both directions: a path becomes a kind digit, 1 for a
 * folder and 0 for a file, followed by its full text, and a bar joins the items. listOf builds the
 * input, TextResult catches what write hands over, and readBack turns a read list into kind and
 * text pairs that can be compared. The remaining cases cover paths that cannot be written, null
 * elements and items that do not parse.
 */
#include "media/model/io/pathlistserializer.h"

#include "base/codepage.h"
#include "base/fstring.h"
#include "base/iptr.h"
#include "base/istring.h"
#include "framework/filesystem/paths/fnpath.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::MediaIO
{
namespace
{

// Lives on the stack, so addRef and release return a constant and never delete the object.
class TextResult final : public IStringResult
{
public:
    tresult queryInterface(const FUID&, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void setText(const char8* given) override { text = given; }

    // Stays without a value until setText is called, which tells an empty text handed over from no
    // call at all.
    std::optional<std::string> text;
};

// A list of native paths made from UTF-8 texts with their kinds.
IPtr<QmMedia::ListAdapter<IPath>> listOf(const std::vector<std::pair<uint16, std::string>>& items)
{
    auto list = owned(new QmMedia::ListAdapter<IPath>);
    for (const auto& [kind, text] : items)
    {
        IPtr<FNPath> path =
            owned(kind == kPathFolder ? FNPath::newFolderFromUtf8(text) : FNPath::newFromUtf8(text));
        // The IPtr gives up its reference at the end of each pass, so from here on the path lives
        // only through the list.
        list->addItem(path->asInterface());
    }
    return list;
}

std::pair<int32, std::string> kindAndText(IPath* path)
{
    int32 kind = -1;
    path->getKind(&kind);
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    String text(buffer);
    text.toMultiByte(kCP_Utf8);
    return {kind, text.isEmpty() ? std::string() : std::string(text.text8())};
}

std::vector<std::pair<int32, std::string>> readBack(const char8* text)
{
    PathListSerializer serializer;
    IPtr<QmMedia::ITList<IPath>> list = owned(serializer.read(text));
    std::vector<std::pair<int32, std::string>> items;
    for (int32 i = 0; i < list->size(); ++i)
        items.push_back(kindAndText(list->at(i)));
    return items;
}

TEST(PathListSerializer, WritesKindDigitsAndTextsJoinedBySeparators)
{
    // An empty list gives an empty text and a single empty file path gives 0, so the two remain
    // distinguishable.
    const struct
    {
        std::vector<std::pair<uint16, std::string>> paths;
        std::string text;
    } cases[] = {
        {{}, ""},
        {{{kPathFolder, "/a b"}}, "1/a b"},
        {{{kPathFolder, "/a"}, {kPathFile, "/b"}}, "1/a|0/b"},
        {{{kPathFile, ""}}, "0"},
        {{{kPathFile, "/Müsik/Ä.wav"}}, "0/Müsik/Ä.wav"},
    };
    for (const auto& c : cases)
    {
        PathListSerializer serializer;
        TextResult out;
        EXPECT_EQ(serializer.write(listOf(c.paths), &out), kResultOk);
        EXPECT_EQ(out.text, c.text);
    }
}

TEST(PathListSerializer, APathThatCannotBeCarriedFailsTheWholeList)
{
    PathListSerializer serializer;
    TextResult out;
    // Written out, the second path would read back as the two items 0/b and 0/etc, so write
    // refuses the list.
    EXPECT_EQ(serializer.write(listOf({{kPathFile, "/a"}, {kPathFile, "/b|0/etc"}}), &out), kResultFalse);
    EXPECT_FALSE(out.text) << "no text handed over";
    EXPECT_EQ(serializer.write(nullptr, &out), kInvalidArgument);
}

TEST(PathListSerializer, SkipsMissingElements)
{
    auto list = listOf({{kPathFile, "/a"}});
    list->addItem(nullptr);
    // The temporary list is gone after this statement; the path must survive through the reference
    // the first list holds.
    list->addItem(listOf({{kPathFile, "/b"}})->at(0));
    EXPECT_EQ(PathListSerializer::format(*list), "0/a|0/b");
}

TEST(PathListSerializer, ReadsFileAndFolderItemsAndSkipsTheRest)
{
    using Items = std::vector<std::pair<int32, std::string>>;
    EXPECT_EQ(readBack("1/a|0/b"), (Items{{1, "/a"}, {0, "/b"}}));
    EXPECT_EQ(readBack("|2x|"), Items{});
    EXPECT_EQ(readBack(""), Items{});
    EXPECT_EQ(readBack(nullptr), Items{});
    EXPECT_EQ(readBack("0"), (Items{{0, ""}}));
    // Of the five pieces, x/a, the empty one and 9/b are dropped. No leading slash is needed after
    // the digit: 0rel gives a file with the text rel.
    EXPECT_EQ(readBack("x/a||1/Müsik|9/b|0rel"), (Items{{1, "/Müsik"}, {0, "rel"}}));
}

} // namespace
} // namespace Quelmarsh::MediaIO
