/*
 * Provides an archive held in memory, an iterator over a fixed list of paths, and conversions of
 * strings and paths to UTF-16 for comparing in tests. The archive answers existence, size, reading
 * and listing from one map of inner paths to contents, and folders exist only as prefixes of file
 * names. Its listings are handed out as list iterators, which own the paths made for them.
 */
#pragma once

#include "framework/filesystem/archives/fremovablefilesystem.h"
#include "framework/filesystem/paths/fpath.h"
#include "framework/filesystem/paths/pathunits.h"
#include "framework/streams/fmemorystream.h"

#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

// Converts a copy, because toWideString changes the string it is called on; the result holds its
// own units.
inline std::u16string unitsOf(const String& text)
{
    String wide(text);
    wide.toWideString();
    return std::u16string(PathUnits::of(wide));
}

inline std::u16string fullUnitsOf(const FPath& path)
{
    String text;
    path.getText(text);
    return unitsOf(text);
}

// Answers a list of paths, one per step.
class ListIterator : public FFileIterator
{
public:
    // Takes over one reference to each item and releases it in the destructor. The paths handed
    // out are borrowed and last as long as the iterator.
    ListIterator(FPath* folder, std::vector<FPath*> items) : FFileIterator(folder), items(std::move(items)) {}
    ~ListIterator() override
    {
        for (FPath* item : items)
            item->release();
    }
    FPath* current() override { return position < items.size() ? items[position] : nullptr; }
    FPath* next() override
    {
        // Returns the item at the position and then steps, so the first call gives the first item.
        // At the end the position stays and each further call gives null.
        FPath* item = current();
        if (item) ++position;
        return item;
    }
    void reset() override { position = 0; }

private:
    std::vector<FPath*> items;
    size_t position = 0;
};

// An archive in memory: files by their inner path ("/Sounds/a.wav"), folders implied.
class MemoryArchive : public FRemovableFileSystem
{
public:
    explicit MemoryArchive(std::map<std::u16string, std::string> files) : files(std::move(files)) {}

    bool exists(FPath* path) override
    {
        const std::u16string text = fullUnitsOf(*path);
        if (files.contains(text)) return true;
        // The added '/' stops "/Sou" from matching "/Sounds/a.wav"; the root "/" already ends in
        // one.
        for (const auto& [name, content] : files)
            if (name.starts_with(text == u"/" ? text : text + u"/")) return true;
        return false;
    }
    int64 getSize(FPath* path) override
    {
        auto found = files.find(fullUnitsOf(*path));
        return found == files.end() ? 0 : static_cast<int64>(found->second.size());
    }
    FStream* openReadStream(FPath* path, int32, int32*) override
    {
        auto found = files.find(fullUnitsOf(*path));
        if (found == files.end()) return nullptr;
        auto* stream = new FMemoryStream;
        stream->writeRaw(found->second.data(), static_cast<int32>(found->second.size()));
        // Writing leaves the position at the end, so without the seek a reader would get nothing.
        stream->seek(0, FStream::kSeekSet);
        return stream;
    }
    // The direct children of the folder, files and folders.
    FFileIterator* createIterator(FPath* folder, bool, bool) override
    {
        std::u16string prefix = fullUnitsOf(*folder);
        if (!prefix.ends_with(u"/")) prefix += u"/";
        std::vector<std::u16string> names;
        std::vector<FPath*> items;
        for (const auto& [name, content] : files)
        {
            if (!name.starts_with(prefix)) continue;
            // With the prefix "/Sounds/", "/Sounds/Sub/b.wav" leaves "Sub/b.wav"; the slash at 3
            // cuts it to the folder "/Sounds/Sub". Without a slash, substr takes the whole rest
            // and the child is a file.
            const std::u16string rest = name.substr(prefix.size());
            const size_t slash = rest.find(u'/');
            const std::u16string child = prefix + rest.substr(0, slash);
            // Several files below one subfolder give the same child, which is listed once.
            if (std::find(names.begin(), names.end(), child) != names.end()) continue;
            names.push_back(child);
            items.push_back(
                new FPath(child.c_str(), slash == std::u16string::npos ? kPathFile : kPathFolder));
        }
        return new ListIterator(folder, items);
    }
    bool getDates(FPath*, CmTime&, CmTime&) override { return false; }
    // Only counts; the files stay, so tests can go on using the archive.
    void unmount() override { ++unmounts; }

    std::map<std::u16string, std::string> files;
    int unmounts = 0;
};

} // namespace Quelmarsh::Testing
