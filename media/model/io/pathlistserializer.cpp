/*
 * Converts path lists to and from one line of text. The interface methods are thin wrappers: write
 * checks its arguments and calls format, read calls parse. format gives up on the whole list when
 * one path does not fit the form, while parse passes over items it does not take and still returns
 * a list.
 */
#include "media/model/io/pathlistserializer.h"

#include "base/fstring.h"
#include "base/iptr.h"
#include "base/istring.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/paths/ipath.h"
#include "media/model/utf8strings.h"

#include <cstring>

namespace Quelmarsh::MediaIO
{
namespace
{

constexpr char8 kSeparator = '|';
// The kind has to fit one digit, because the reader takes exactly one byte for it.
constexpr int32 kHighestKind = 9;

// The path's full text in UTF-8; nothing when it cannot be read whole.
std::optional<std::string> utf8TextOf(IPath& path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    if (path.getFullText(buffer) != kResultOk) return std::nullopt;
    String text(buffer);
    if (!QmMedia::makeUtf8(text)) return std::nullopt;
    return std::string(text.text8());
}

// Needs a length of at least 1: the first byte is the kind, the rest the path. The length is
// passed along because an item ends at a separator, not at a zero byte.
FNPath* pathOfItem(const char8* item, size_t length)
{
    const std::string text(item + 1, length - 1);
    FNPath* path = item[0] == '1' ? FNPath::newFolderFromUtf8(text) : FNPath::newFromUtf8(text);
    path->determineFileType(false);
    return path;
}

} // namespace

tresult PathListSerializer::write(QmMedia::ITConstList<IPath>* paths, IStringResult* out)
{
    if (!paths || !out) return kInvalidArgument;
    const std::optional<std::string> text = format(*paths);
    if (!text) return kResultFalse;
    out->setText(text->c_str());
    return kResultOk;
}

QmMedia::ITList<IPath>* PathListSerializer::read(const char8* text)
{
    return parse(text);
}

std::optional<std::string> PathListSerializer::format(QmMedia::ITConstList<IPath>& paths)
{
    std::string text;
    for (int32 index = 0; index < paths.size(); ++index)
    {
        IPath* path = paths.at(index);
        if (!path) continue;
        int32 kind = 0;
        path->getKind(&kind);
        const std::optional<std::string> full = utf8TextOf(*path);
        // The form has no escapes: such a path would split into other items.
        if (kind < 0 || kind > kHighestKind || !full || full->find(kSeparator) != std::string::npos)
            return std::nullopt;
        // Testing the text rather than the index keeps a skipped null element from leaving a stray
        // separator.
        if (!text.empty()) text += kSeparator;
        text += static_cast<char8>('0' + kind);
        text += *full;
    }
    return text;
}

QmMedia::ListAdapter<IPath>* PathListSerializer::parse(const char8* text)
{
    auto* list = new QmMedia::ListAdapter<IPath>;
    // A null text gives an empty list, not null.
    if (!text) return list;
    const char8* item = text;
    while (true)
    {
        const char8* end = std::strchr(item, kSeparator);
        // In "0/a|3/b|1/c" the first two items end at a separator with length 3, and the last
        // takes its length from strlen. The result is file /a and folder /c.
        const size_t length = end ? static_cast<size_t>(end - item) : std::strlen(item);
        if (length > 0 && (item[0] == '0' || item[0] == '1'))
        {
            IPtr<FNPath> path = owned(pathOfItem(item, length));
            list->addItem(path->asInterface());
        }
        if (!end) break;
        item = end + 1;
    }
    return list;
}

} // namespace Quelmarsh::MediaIO
