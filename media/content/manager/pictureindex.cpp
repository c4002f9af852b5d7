/*
 * Builds a lookup from normalised picture names to picture files. addFolder walks a folder tree,
 * addFile finds a version for each file it is given, and add keeps the file with the greater
 * version under the key from keyOfPicture. find turns a plain name into the same form with
 * keyOfName, so both key functions must go on sharing mapKeyCharacters, or stored pictures can no
 * longer be found.
 */
#include "media/content/manager/pictureindex.h"

#include "base/fbuffer.h"
#include "framework/filesystem/native/fnfilesystem.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/streams/fstream.h"
#include "media/content/manager/utf8text.h"
#include "system/fs/wholematch.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <string_view>

namespace Quelmarsh::QmMedia
{
namespace
{

constexpr std::u16string_view kPicturesFolder = u".pictures";
constexpr const char16* kTimestampExtension = u".timestamp";
constexpr const char16* kDefaultPicture = u".default.png";
constexpr int32 kReadMode = 0;

// The returned view points into wide, so the caller must keep wide alive and unchanged while using
// it. Text that is not wide is converted as UTF-8.
std::u16string_view viewOf(const String& text, String& wide)
{
    wide = text;
    if (!wide.isWideString()) wide.toWideString(kCP_Utf8);
    return wide.isEmpty() ? std::u16string_view() : std::u16string_view(wide.text16(), size_t(wide.length()));
}

// Per code point: "/" stays, anything not alphanumeric becomes "_", the rest is
// lower-cased.
std::u16string mapKeyCharacters(std::u16string_view text)
{
    // For example "Sub/My Pic.png" becomes "sub/my_pic_png": the space and the dot turn into "_"
    // and the slash stays.
    std::u16string key;
    key.reserve(text.size());
    const int32_t length = int32_t(text.size());
    for (int32_t at = 0; at < length;)
    {
        UChar32 c = 0;
        // Advances by one unit, or by two for a surrogate pair, so a character outside the basic
        // plane is judged as a whole. An unpaired surrogate is not alphanumeric and ends up as
        // "_".
        U16_NEXT(text.data(), at, length, c);
        if (c == u'/')
            key.push_back(u'/');
        else if (!u_isalnum(c))
            key.push_back(u'_');
        else
        {
            const UChar32 lower = u_tolower(c);
            char16 units[U16_MAX_LENGTH];
            int32_t count = 0;
            U16_APPEND_UNSAFE(units, count, lower);
            key.append(units, size_t(count));
        }
    }
    return key;
}

FNPath* nativeCopy(FPath* path)
{
    FNPath* copy = nullptr;
    FNPath::fromInterface(copy, path->asInterface());
    return copy;
}

// The first line of the picture's time-stamp file, beside it with the extension
// replaced; false when there is no such file or no line in it.
bool readTimestamp(FPath* picture, std::string& version)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!files) return false;
    String name;
    picture->getNameWithoutExtension(name, false);
    name.append(kTimestampExtension);
    IPtr<FNPath> stampFile = owned(nativeCopy(picture));
    stampFile->setName(name.text16());
    FStream* stream = files->openReadStream(stampFile.get(), kReadMode);
    if (!stream) return false;
    Buffer line;
    const bool read = stream->readLine(line, false);
    // Closed before the result is looked at, so that a failed read does not leave the stream open.
    files->closeStream(stream);
    if (!read) return false;
    // An empty first line that was read counts as a version: the result is true and the fallback
    // is not used.
    version.assign(reinterpret_cast<const char*>(line.bytes()), line.getFillSize());
    return true;
}

} // namespace

String PictureIndex::keyOfPicture(const String& pathText)
{
    String wide;
    std::u16string_view text = viewOf(pathText, wide);
    // The first occurrence counts, and case matters. "/a/.pictures/Sub/My Pic.png" is cut to
    // "Sub/My Pic.png"; a path without the folder is mapped whole.
    const size_t at = text.find(kPicturesFolder);
    if (at != std::u16string_view::npos)
    {
        text.remove_prefix(at + kPicturesFolder.size());
        if (!text.empty() && text.front() == u'/') text.remove_prefix(1);
    }
    const std::u16string key = mapKeyCharacters(text);
    return String(key.c_str(), int32(key.size()));
}

String PictureIndex::keyOfName(const String& name)
{
    String wide;
    std::u16string text(viewOf(name, wide));
    // Appended before the mapping, so the dot becomes "_" as it does in a file's key: "My Pic"
    // gives "my_pic_png", the key of "My Pic.png".
    text.append(u".png");
    const std::u16string key = mapKeyCharacters(text);
    return String(key.c_str(), int32(key.size()));
}

bool PictureIndex::isScaledVariant(const String& fileName)
{
    // Compiled on first use and kept for the life of the process.
    static const FS::Result<FS::WholeMatch> scaled = FS::WholeMatch::compile(R"(^.*_\d+\.\d\dx\.[^\.]+$)");
    // If the pattern does not compile, no name counts as scaled. It needs two digits after the
    // dot: "Pad_10.25x.png" matches, "Pad_2x.png" does not.
    if (!scaled) return false;
    const FS::Result<bool> matched = scaled.value().matches(utf8Text(fileName));
    return matched && matched.value();
}

void PictureIndex::addFolder(FPath* picturesFolder, const std::string& fallbackVersion)
{
    FNFileSystem* files = FNFileSystem::instance();
    if (!picturesFolder || !files) return;
    IPtr<FNPath> folder = owned(nativeCopy(picturesFolder));
    if (!files->folderExists(folder.get())) return;
    walk(folder.get(), fallbackVersion);
}

// Expects that addFolder has already found a file system instance, as it is used here without a
// test. A folder that gives no iterator is skipped.
void PictureIndex::walk(FPath* folder, const std::string& fallbackVersion)
{
    FNFileSystem* files = FNFileSystem::instance();
    FFileIterator* items = files->createIterator(folder, false, true);
    if (!items) return;
    while (FPath* item = items->next())
    {
        if (item->isFolder())
        {
            IPtr<FNPath> subFolder = owned(nativeCopy(item));
            IPtr<FNPath> defaultPicture = owned(FNPath::childOf(kDefaultPicture, *subFolder, kPathFile));
            // Should the walk below also yield this file, the second add meets an equal version
            // and changes nothing.
            if (files->exists(defaultPicture.get())) addFile(defaultPicture.get(), fallbackVersion);
            walk(subFolder.get(), fallbackVersion);
            continue;
        }
        const String& name = item->getName();
        if (name.endsWith(ConstString(kTimestampExtension)) || isScaledVariant(name)) continue;
        addFile(item, fallbackVersion);
    }
    items->release();
}

void PictureIndex::addFile(FPath* file, const std::string& fallbackVersion)
{
    IPtr<FNPath> picture = owned(nativeCopy(file));
    std::string version;
    // The fallback applies only when no line could be read from a time-stamp file.
    if (!readTimestamp(picture.get(), version)) version = fallbackVersion;
    add(picture.get(), version);
}

void PictureIndex::add(FNPath* picture, const std::string& version)
{
    if (!picture) return;
    String text;
    picture->getText(text);
    String key = keyOfPicture(text);
    std::u16string keyText(key.isEmpty() ? u"" : key.text16(), size_t(key.length()));
    auto found = byKey.find(keyText);
    // Versions compare as text, so "9" replaces "10" because its first byte is greater. On a tie
    // the picture entered first stays.
    if (found != byKey.end() && found->second.path && !(found->second.version < version)) return;
    byKey[keyText] = Entry{IPtr<FNPath>(picture), version};
}

FNPath* PictureIndex::find(const String& name) const
{
    String key = keyOfName(name);
    auto found = byKey.find(std::u16string(key.isEmpty() ? u"" : key.text16(), size_t(key.length())));
    if (found == byKey.end() || !found->second.path) return nullptr;
    // The index keeps its own reference; this one belongs to the caller, who must release it.
    found->second.path->addRef();
    return found->second.path.get();
}

} // namespace Quelmarsh::QmMedia
