#pragma once

#include "base/fstring.h"
#include "base/iptr.h"

#include <map>
#include <string>

namespace Quelmarsh
{
class FNPath;
class FPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

// The pictures the content archives carry in their ".pictures" folders, by key.
//
// A picture's key is its path text after ".pictures" and the one "/" that follows,
// every code point that is neither alphanumeric nor "/" replaced by "_", then
// lower-cased (ICU's character classes and simple case mapping, never the process
// locale). A name is looked up as its text with ".png" appended under the same rule.
//
// Each key keeps the picture of the greatest version text (byte order, a prefix
// before the longer text); an equal or lesser one leaves the entry, so an empty
// version never replaces one. The index only grows. No lock: its owner, the content
// manager, is used by one caller at a time.
class PictureIndex
{
public:
    struct Entry
    {
        IPtr<FNPath> path;
        std::string version;
    };

    // The key of a picture file's full path text.
    static String keyOfPicture(const String& pathText);
    // The key under which a picture name is found.
    static String keyOfName(const String& name);
    // A scaled variant of a picture ("Name_1.50x.png"), which the index leaves out.
    static bool isScaledVariant(const String& fileName);

    // Walks the folder to any depth: every file but time-stamp files and scaled
    // variants, and the ".default.png" of each sub-folder. A picture's version is the
    // first line of its time-stamp file, else the fallback. A missing folder adds
    // nothing.
    void addFolder(FPath* picturesFolder, const std::string& fallbackVersion);
    // Enters one picture under its key unless the entry there is at least as new.
    void add(FNPath* picture, const std::string& version);

    // The picture of a name with a reference for the caller, or null.
    FNPath* find(const String& name) const;
    const std::map<std::u16string, Entry>& entries() const { return byKey; }
    void clear() { byKey.clear(); }

private:
    void walk(FPath* folder, const std::string& fallbackVersion);
    void addFile(FPath* file, const std::string& fallbackVersion);

    std::map<std::u16string, Entry> byKey;
};

} // namespace Quelmarsh::QmMedia
