/*
 * Provides a fake archive plug-in for tests, from catalog to file stream. A TestCatalog runs a
 * maker to create a Plugin, the Plugin opens a PluginFileSystem over an archive stream, and that
 * hands out memory streams and a PluginIterator. The start of the archive's text decides which
 * file exists, so a test sets it up by writing plain text. Plugin and file system count calls in
 * one PluginLog, which must outlive both because they hold it by reference.
 */
#pragma once

#include "framework/filesystem/archives/ffilesystemadapter.h"
#include "framework/filesystem/archives/ivfsplugin.h"
#include "framework/filesystem/tests/archives_testsupport.h"
#include "framework/streams/ibstream.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::Testing
{

// What the plug-ins of a test did.
struct PluginLog
{
    int initialized = 0;
    // Counts openWrite, remove, rename, move and createFolder together; a count still at 0 shows
    // that a refused change was stopped before it got to the plug-in.
    int writesReached = 0;
    int removals = 0;
};

// Reference counting for the plug-in's objects.
template <class... Interfaces>
class Counted : public Interfaces...
{
public:
    uint32 addRef() override { return static_cast<uint32>(++references); }
    uint32 release() override
    {
        // Keeps the new count in a local, because the object and its counter are gone once delete
        // this has run.
        const int32 left = --references;
        if (left == 0) delete this;
        return static_cast<uint32>(left);
    }
    // Virtual, so that delete this in release also runs the derived destructor, such as the one
    // that releases the archive.
    virtual ~Counted() = default;

private:
    // Starts at 1: whoever calls new owns that first reference and ends it with release.
    std::atomic<int32> references{1};
};

// The name after the last "//" of a vfs URL.
inline std::u16string innerNameOf(IPath2* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    path->getFullText(buffer);
    const std::u16string text(buffer);
    const size_t separator = text.rfind(u"//");
    return separator == std::u16string::npos ? text : text.substr(separator + 2);
}

class PluginIterator : public Counted<IVfsIterator>
{
public:
    explicit PluginIterator(std::vector<std::u16string> names) : names(std::move(names)) {}
    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }
    tresult next(IPath2* item) override
    {
        // The end leaves position alone, so further calls give the same answer until reset.
        if (position >= names.size()) return kResultFalse;
        return item->setFullText(names[position++].c_str(), 0);
    }
    tresult reset() override
    {
        position = 0;
        return kResultOk;
    }

private:
    std::vector<std::u16string> names;
    size_t position = 0;
};

// A file system whose files are named after the archive's first line: "a=hello" gives
// a file "a" holding "hello". Writing appends a line to the archive itself.
class PluginFileSystem : public Counted<IVfsFileSystem>
{
public:
    PluginFileSystem(IBStream* archive, PluginLog& log) : archive(archive), log(log)
    {
        archive->addRef();
        // At most 63 bytes are read, so name and content must fit in them; a count of 0 or less
        // gives a file system without files.
        char line[64] = {};
        int32 count = 0;
        archive->read(line, sizeof line - 1, &count);
        const std::string text(line, static_cast<size_t>(count > 0 ? count : 0));
        const size_t equals = text.find('=');
        const size_t end = text.find('\n');
        // For "a=hello\n" equals is 1 and end is 7, so the content has 7 - 1 - 1 = 5 characters.
        // Without a line end it runs to the end of what was read.
        if (equals != std::string::npos)
            files[std::u16string(text.begin(), text.begin() + static_cast<long>(equals))] =
                text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
    }
    ~PluginFileSystem() override { archive->release(); }
    tresult queryInterface(const FUID&, void**) override { return kNoInterface; }

    tresult openRead(IPath2* path, int32, IBStream** stream) override
    {
        auto found = files.find(innerNameOf(path));
        if (found == files.end()) return kResultFalse;
        auto* memory = new FMemoryStream;
        memory->writeRaw(found->second.data(), static_cast<int32>(found->second.size()));
        // Rewinds after the write, so that the caller reads from the first byte.
        memory->seek(0, FStream::kSeekSet);
        *stream = memory;
        return kResultOk;
    }
    tresult exists(IPath2* path, int32) override
    {
        const std::u16string name = innerNameOf(path);
        // This name gets kNotImplemented whether or not such a file exists, which lets a test see
        // how a caller copes without an answer.
        if (name == u"untested") return kNotImplemented;
        return files.contains(name) ? kResultOk : kResultFalse;
    }
    tresult getSize(IPath2* path, int64* size) override
    {
        auto found = files.find(innerNameOf(path));
        if (found == files.end()) return kResultFalse;
        *size = static_cast<int64>(found->second.size());
        return kResultOk;
    }
    IVfsIterator* createIterator(int32, IPath2*) override
    {
        // The folder asked for is ignored: the names are copied in map order, each with a leading
        // "/".
        std::vector<std::u16string> names;
        for (const auto& [name, content] : files)
            names.push_back(u"/" + name);
        return new PluginIterator(names);
    }
    tresult openWrite(IPath2*, int32, IBStream** stream) override
    {
        // Counted before the archive is touched, so an attempt whose write fails counts too.
        ++log.writesReached;
        int64 end = 0;
        // The constructor's read moved the archive's position, so the line is appended only after
        // a seek to the end.
        archive->seek(0, FStream::kSeekEnd, &end);
        int32 written = 0;
        if (archive->write("w\n", 2, &written) != kResultOk || written != 2) return kResultFalse;
        *stream = new FMemoryStream;
        return kResultOk;
    }
    tresult remove(IPath2*) override { return ++log.writesReached, kResultOk; }
    tresult rename(IPath2*, const char16*) override { return ++log.writesReached, kResultOk; }
    tresult move(IPath2*, IPath2*, int32) override { return ++log.writesReached, kResultOk; }
    tresult createFolder(IPath2*) override { return ++log.writesReached, kResultOk; }

    IBStream* archive;
    PluginLog& log;
    std::map<std::u16string, std::string> files;
};

// A plug-in component of one file type.
class Plugin : public Counted<IVfsPlugin, IVfsRemovable>
{
public:
    Plugin(const char* extension, bool canWrite, bool initializes, PluginLog& log)
        : extension(extension), canWrite(canWrite), initializes(initializes), log(log)
    {
    }
    tresult queryInterface(const FUID& id, void** object) override
    {
        if (id == IVfsPlugin::iid)
            *object = static_cast<IVfsPlugin*>(this);
        else if (id == IVfsRemovable::iid)
            *object = static_cast<IVfsRemovable*>(this);
        else
            return kNoInterface;
        // The pointer handed out carries its own reference, which the caller releases.
        addRef();
        return kResultOk;
    }
    tresult initialize(FUnknown* context) override
    {
        ++log.initialized;
        return context && initializes ? kResultOk : kResultFalse;
    }
    tresult reserved() override { return kResultOk; }
    tresult getFileType(FileTypeInfo* type) override
    {
        *type = {};
        // The struct was zeroed above and its last unit is not written, so a long extension is cut
        // but stays terminated.
        std::strncpy(type->extension, extension, sizeof type->extension - 1);
        return kResultOk;
    }
    tresult queryCapability(const char8* name) override
    {
        if (std::strcmp(name, "CanWrite") == 0) return canWrite ? kResultOk : kResultFalse;
        return kResultOk;
    }
    IVfsFileSystem* openFileSystem(IBStream* archive) override { return new PluginFileSystem(archive, log); }
    tresult willRemove() override { return ++log.removals, kResultOk; }

private:
    // The pointer is kept, not the text, so it must outlive the plug-in; a string literal does.
    const char* extension;
    bool canWrite;
    bool initializes;
    PluginLog& log;
};

// Plug-ins made on request, counting what was made.
class TestCatalog : public VfsPluginCatalog
{
public:
    int32 count() override { return static_cast<int32>(makers.size()); }
    FUnknown* create(int32 index) override
    {
        // Counted before the maker runs; an index missing from the map was not asked for.
        ++created[index];
        return makers[static_cast<size_t>(index)]();
    }
    void add(std::function<FUnknown*()> maker) { makers.push_back(std::move(maker)); }

    std::vector<std::function<FUnknown*()>> makers;
    std::map<int32, int> created;
};

} // namespace Quelmarsh::Testing
