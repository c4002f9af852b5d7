/*
 * Turns paths into the URL text a media database stores, and back again. setPath cuts a path at
 * its volume root and writes the id of the volume's record in place of the root; toPath reads the
 * id from the text, fetches the record and puts its root in front again. Archive content keeps its
 * whole URL, and only the leading key is looked up. The parse methods refill volumeId from text.
 * The two pattern methods overwrite text, so call them on a copy when the URL is still needed.
 */
#include "media/database/mediaurl.h"

#include "framework/filesystem/archives/farchivemanager.h"
#include "framework/filesystem/paths/fnpath.h"
#include "media/database/mediaurlvolumes.h"
#include "media/database/sqlite/sqlitehelpers.h"
#include "media/database/volumeroots.h"
#include "media/service/volume.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace Quelmarsh::QmMedia::MediaService
{

namespace
{

constexpr std::string_view kFilePrefix = "file://";
constexpr std::array<std::string_view, 3> kArchiveSchemes = {"qyxsound://", "vexmere://", "archive://"};
constexpr size_t kArchiveIdLength = 32;

std::string volumeUrl(int32 id, std::string_view rest)
{
    char number[16];
    std::snprintf(number, sizeof number, "%x", static_cast<unsigned>(id));
    std::string url = std::string(kFilePrefix) + number;
    if (!rest.empty()) url.append("/").append(rest);
    return url;
}

} // namespace

MediaUrl::MediaUrl(MediaUrlVolumes* database) : database(database) {}

MediaUrl::MediaUrl(FPath* path, MediaUrlVolumes* database) : database(database)
{
    setPath(path);
}

MediaUrl::MediaUrl(const char8* utf8, MediaUrlVolumes* database) : database(database), text(utf8 ? utf8 : "")
{
}

MediaUrl::MediaUrl(const char16* wide, MediaUrlVolumes* database) : database(database)
{
    if (wide) text = Sqlite::utf8Copy(String(wide)).text8();
}

void MediaUrl::setPath(FPath* path)
{
    if (!path) return;
    const std::string pathText = path->toUtf8String();
    if (FArchiveManager::isArchivePath(path))
    {
        setArchivePath(path, pathText);
        return;
    }
    if (pathText.empty() || pathText.front() != '/')
    {
        text = pathText;
        volumeId = kNoVolume;
        return;
    }
    // The record is created when missing, so setPath can add a volume to the database. The root
    // must be a leading part of pathText, because its length is used as the cut below.
    const std::string root = VolumeRoots::instance().rootOf(pathText);
    Volume* volume = database ? database->getVolume(root.c_str(), true) : nullptr;
    if (!volume) return;
    volumeId = volume->getId();
    std::string_view rest = std::string_view(pathText).substr(root.size());
    // A root such as "/Volumes/X" leaves "/a.wav", while the root "/" leaves "a.wav"; both have to
    // end up without the slash that volumeUrl adds itself.
    if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
    text = volumeUrl(volumeId, rest);
}

void MediaUrl::setArchivePath(FPath* path, const std::string& pathText)
{
    // Content of an open archive keeps its URL; the archive counts as its volume.
    String root;
    Volume* volume = nullptr;
    if (database && FArchiveManager::instance()->isRegisteredUrl(path) &&
        FArchiveManager::archiveRoot(path, root))
        volume = database->getVolume(Sqlite::utf8Copy(root).text8(), true);
    // Unlike a file path without a record, an archive path without one still replaces the text and
    // resets the id.
    volumeId = volume ? volume->getId() : kNoVolume;
    text = pathText;
}

String MediaUrl::toString() const
{
    String wide;
    wide.fromUTF8(text.c_str());
    return wide;
}

int32 MediaUrl::getDepth() const
{
    if (text.empty()) return -2;
    return static_cast<int32>(std::ranges::count(text, '/')) - 2;
}

bool MediaUrl::isFileUrl() const
{
    return text.starts_with(kFilePrefix);
}

// On failure volumeId keeps its earlier value, so check the result before using the id.
bool MediaUrl::parseVolumeId()
{
    return isFileUrl() ? parseFileVolumeId() : findArchiveVolume();
}

// Call only for a file URL: on a text shorter than the prefix, substr throws.
std::string_view MediaUrl::fileVolumeText() const
{
    const std::string_view afterPrefix = std::string_view(text).substr(kFilePrefix.size());
    return afterPrefix.substr(0, afterPrefix.find('/'));
}

bool MediaUrl::parseFileVolumeId()
{
    if (!isFileUrl()) return false;
    const std::string number(fileVolumeText());
    if (number.empty()) return false;
    if (std::ranges::any_of(number, [](char c) { return static_cast<unsigned char>(c) >= 128; }))
        return false;
    unsigned value = 0;
    if (std::sscanf(number.c_str(), "%x", &value) != 1) return false;
    volumeId = static_cast<int32>(value);
    return true;
}

bool MediaUrl::findArchiveVolume()
{
    for (std::string_view scheme : kArchiveSchemes)
    {
        if (!text.starts_with(scheme)) continue;
        const std::string key = text.substr(0, scheme.size() + kArchiveIdLength);
        Volume* volume = database ? database->getVolume(key.c_str(), false) : nullptr;
        if (!volume) return false;
        volumeId = volume->getId();
        return true;
    }
    return false;
}

FNPath* MediaUrl::toPath(uint16 kind)
{
    if (text.empty()) return nullptr;
    String pathText;
    if (isFileUrl())
    {
        // Parsing again makes the text decide which volume is used, and changes volumeId as a side
        // effect.
        if (!parseFileVolumeId() || !database) return nullptr;
        Volume* volume = database->getVolumeById(volumeId);
        FPath* root = volume ? volume->getRoot() : nullptr;
        if (!root) return nullptr;
        const size_t slash = text.find('/', kFilePrefix.size());
        const std::string rest = slash == std::string::npos ? std::string() : text.substr(slash + 1);
        if (rest.empty())
        {
            FNPath* copy = nullptr;
            FNPath::fromInterface(copy, root->asInterface());
            return copy;
        }
        root->getText(pathText);
        // The text of the root "/" already ends in a slash; a second one would give "//a.wav".
        if (!root->isRoot()) pathText.append(u'/');
        // Text that is not UTF-8 names no path (it would name the volume's root).
        String restText;
        if (!restText.fromUTF8(rest.c_str())) return nullptr;
        pathText.append(restText);
    }
    else
    {
        if (!findArchiveVolume()) return nullptr;
        pathText.fromUTF8(text.c_str());
    }
    return FNPath::fromNativePath(pathText.text16(), kind);
}

void MediaUrl::appendLikeChildren(bool children)
{
    if (!children || text.empty()) return;
    const bool endsWithSlash = text.back() == '/';
    std::string pattern;
    pattern.reserve(text.size() + 8);
    for (char c : text)
    {
        if (c == '\\' || c == '%' || c == '_') pattern.push_back('\\');
        pattern.push_back(c);
    }
    pattern.append(endsWithSlash ? "%" : "/%");
    text = std::move(pattern);
}

// Escapes with or without the flag, since the result is a GLOB pattern either way: "a[1]" becomes
// "a[[]1[]]".
void MediaUrl::toGlobChildren(bool children)
{
    const bool endsWithSlash = !text.empty() && text.back() == '/';
    std::string pattern;
    pattern.reserve(text.size() + 8);
    for (char c : text)
    {
        if (c == '[' || c == ']' || c == '*' || c == '?')
            pattern.append("[").append(1, c).append("]");
        else
            pattern.push_back(c);
    }
    if (children) pattern.append(endsWithSlash ? "*" : "/*");
    text = std::move(pattern);
}

} // namespace Quelmarsh::QmMedia::MediaService
