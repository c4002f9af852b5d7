// The plug-in module V.bundle of the file-system tests: one class of category
// "VirtualFileSystem" that reads archives of type "kvq" made of lines "name=content"
// (read and list only). It uses only inline code of the framework's headers, so it
// links nothing and exports nothing but its entry points.

#include "framework/filesystem/archives/ivfsplugin.h"
#include "framework/services/ipluginfactory.h"
#include "framework/streams/ibstream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Quelmarsh::ArchiveModule
{
namespace
{

// {7D3A51C2-4B1E4F0A-9C6D2E8B-5F4A3C21}
constexpr FUID kArchiveClassId{0x7D3A51C2, 0x4B1E4F0A, 0x9C6D2E8B, 0x5F4A3C21};

bool sameId(const FUID& a, const FUID& b)
{
    return std::memcmp(a.bytes(), b.bytes(), 16) == 0;
}

void copyText(char8* field, size_t size, const char8* text)
{
    // strncpy fills the field with zeros up to size - 1, so a shorter text is ended without a
    // separate step.
    std::strncpy(field, text, size - 1);
}

void copyText(char16* field, size_t units, const char8* text)
{
    // One byte gives one unit, which is right for ASCII. The cast through unsigned char keeps a
    // byte above 0x7F from being sign-extended.
    for (size_t i = 0; i + 1 < units && text[i]; ++i)
        field[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
}

// Counting and the interfaces an object answers, shared by the module's objects.
template <class Primary, class... Others>
class Object : public Primary, public Others...
{
public:
    // release deletes through this class, so the destructor must be virtual for the members of the
    // derived object to be freed.
    virtual ~Object() = default;
    uint32 addRef() override { return ++references; }
    uint32 release() override
    {
        // The count is taken once into a local: only the caller that brings it to zero deletes,
        // and the member cannot be read after that.
        const uint32 left = --references;
        if (left == 0) delete this;
        return left;
    }
    // FUnknown and the primary interface give the same pointer. A match adds a reference that the
    // caller has to release; a miss sets the pointer to null and leaves the count alone.
    tresult queryInterface(const FUID& id, void** object) override
    {
        if (sameId(id, FUnknown::iid) || sameId(id, Primary::iid))
            *object = static_cast<Primary*>(this);
        else if (!answer<Others...>(id, object))
        {
            *object = nullptr;
            return kNoInterface;
        }
        addRef();
        return kResultOk;
    }

private:
    template <class... Rest>
    bool answer([[maybe_unused]] const FUID& id, [[maybe_unused]] void** object)
    {
        // The fold stops at the first matching id and is false for an empty list. The cast to Rest
        // matters because each further base lies at its own address, which a void pointer would
        // lose.
        return ((sameId(id, Rest::iid) ? (*object = static_cast<Rest*>(this), true) : false) || ...);
    }

    // Starts at one: whoever creates the object owns that reference and needs no addRef.
    std::atomic<uint32> references{1};
};

// The position stays between 0 and the size of the bytes, as read moves it by no more than what is
// left and seek clamps it. The subtraction in read therefore cannot wrap.
class MemoryStream final : public Object<IBStream>
{
public:
    explicit MemoryStream(std::string bytes) : bytes(std::move(bytes)) {}

    tresult read(void* buffer, int32 count, int32* done) override
    {
        // A negative count is taken as 0. With 10 bytes, position 8 and a count of 5, 2 bytes are
        // moved; the next read moves none and returns kResultFalse, which marks the end.
        const size_t moved = std::min(bytes.size() - position, static_cast<size_t>(std::max(count, 0)));
        std::memcpy(buffer, bytes.data() + position, moved);
        position += moved;
        if (done) *done = static_cast<int32>(moved);
        return moved > 0 ? kResultOk : kResultFalse;
    }
    tresult write(const void*, int32, int32* done) override
    {
        if (done) *done = 0;
        return kResultFalse;
    }
    tresult seek(int64 offset, int32 mode, int64* result) override
    {
        // Any mode other than the two named counts from the start. A target outside the bytes is
        // not an error but is clamped: 5 back from the end of 3 bytes lands on 0.
        const int64 base = mode == kSeekCur   ? static_cast<int64>(position)
                           : mode == kSeekEnd ? static_cast<int64>(bytes.size())
                                              : 0;
        position = static_cast<size_t>(std::clamp<int64>(base + offset, 0, static_cast<int64>(bytes.size())));
        if (result) *result = static_cast<int64>(position);
        return kResultOk;
    }
    tresult tell(int64* at) override
    {
        *at = static_cast<int64>(position);
        return kResultOk;
    }

private:
    std::string bytes;
    size_t position = 0;
};

// The name after the last "//" of a vfs URL.
std::u16string nameOf(IPath2* path)
{
    char16 buffer[IPath::kPathBufferUnits] = {};
    // A null path or one without a text gives an empty name, which the callers look up like any
    // other.
    if (!path || path->getFullText(buffer) != kResultOk) return {};
    const std::u16string text(buffer);
    const size_t separator = text.rfind(u"//");
    return separator == std::u16string::npos ? text : text.substr(separator + 2);
}

using Files = std::map<std::u16string, std::string>;

// Copies the names when made, so it needs nothing from the file system afterwards. They come in
// the sorted order of the map, each with a leading slash that the keys themselves do not have.
class Iterator final : public Object<IVfsIterator>
{
public:
    explicit Iterator(const Files& files)
    {
        for (const auto& [name, content] : files)
            names.push_back(u"/" + name);
    }
    tresult next(IPath2* item) override
    {
        if (position >= names.size()) return kResultFalse;
        // The position moves on even if the item refuses the text, so a failing name is not
        // offered twice.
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

class FileSystem final : public Object<IVfsFileSystem>
{
public:
    // Reads the whole archive here and keeps no pointer to it, so the stream has to live only
    // until the constructor returns.
    explicit FileSystem(IBStream* archive)
    {
        std::string text;
        char buffer[256];
        int32 count = 0;
        // The test of the count ends the loop also for a stream that reports success with 0 bytes
        // at its end.
        while (archive->read(buffer, sizeof buffer, &count) == kResultOk && count > 0)
            text.append(buffer, static_cast<size_t>(count));
        for (size_t start = 0; start < text.size();)
        {
            // Without a further newline find gives the largest size_t, and min turns it into the
            // end of the text. For "a=1\nb=2" the lines end at 3 and 7, and the start of 8 then
            // ends the loop.
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string line = text.substr(start, end - start);
            const size_t equals = line.find('=');
            // Only the first '=' divides: "a=b=c" is the file "a" with the content "b=c". A line
            // without one is skipped, and a repeated name replaces the earlier content.
            if (equals != std::string::npos)
                files[std::u16string(line.begin(), line.begin() + static_cast<long>(equals))] =
                    line.substr(equals + 1);
            start = end + 1;
        }
    }

    // The stream gets its own copy of the content and one reference, which passes to the caller.
    // For an unknown name the out pointer is not written.
    tresult openRead(IPath2* path, int32, IBStream** stream) override
    {
        auto found = files.find(nameOf(path));
        if (found == files.end()) return kResultFalse;
        *stream = new MemoryStream(found->second);
        return kResultOk;
    }
    tresult exists(IPath2* path, int32) override
    {
        return files.contains(nameOf(path)) ? kResultOk : kResultFalse;
    }
    tresult getSize(IPath2* path, int64* size) override
    {
        auto found = files.find(nameOf(path));
        if (found == files.end()) return kResultFalse;
        *size = static_cast<int64>(found->second.size());
        return kResultOk;
    }
    // The path is ignored: the archive has no folders, so the listing is always the full one.
    IVfsIterator* createIterator(int32, IPath2*) override { return new Iterator(files); }
    tresult openWrite(IPath2*, int32, IBStream**) override { return kResultFalse; }
    tresult remove(IPath2*) override { return kResultFalse; }
    tresult rename(IPath2*, const char16*) override { return kResultFalse; }
    tresult move(IPath2*, IPath2*, int32) override { return kResultFalse; }
    tresult createFolder(IPath2*) override { return kResultFalse; }

private:
    Files files;
};

class Plugin final : public Object<IVfsPlugin, IVfsRemovable>
{
public:
    tresult initialize(FUnknown* context) override { return context ? kResultOk : kResultFalse; }
    tresult reserved() override { return kResultOk; }
    tresult getFileType(FileTypeInfo* type) override
    {
        *type = {};
        copyText(type->extension, sizeof type->extension, "kvq");
        copyText(type->name, sizeof type->name, "Test Archive");
        return kResultOk;
    }
    tresult queryCapability(const char8* name) override
    {
        // Refuses just this one name and agrees to whatever else is asked, in line with the file
        // system, whose changing calls return kResultFalse.
        return std::strcmp(name, "CanWrite") == 0 ? kResultFalse : kResultOk;
    }
    IVfsFileSystem* openFileSystem(IBStream* archive) override
    {
        return archive ? new FileSystem(archive) : nullptr;
    }
    tresult willRemove() override { return kResultOk; }
};

class Factory final : public Object<IPluginFactory3>
{
public:
    tresult queryInterface(const FUID& id, void** object) override
    {
        // The base class knows only the id of IPluginFactory3, so the ids of the older factory
        // interfaces are matched here. This path does not reach the base, so it adds the reference
        // itself.
        if (sameId(id, IPluginFactory::iid) || sameId(id, IPluginFactory2::iid))
        {
            addRef();
            *object = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        return Object::queryInterface(id, object);
    }
    tresult getFactoryInfo(FactoryInfo* info) override
    {
        copyText(info->vendor, sizeof info->vendor, "Quelmarsh Tests");
        // Class texts in UTF-16, and nothing of it kept in the module cache.
        info->flags = kUnicodeFactory | kNoCacheFactory;
        return kResultOk;
    }
    int32 countClasses() override { return 1; }
    tresult getClassInfo(int32 index, ClassInfo* info) override
    {
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kArchiveClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, "VirtualFileSystem");
        copyText(info->name, sizeof info->name, "Test Archives");
        return kResultOk;
    }
    // The new plug-in starts with one reference and a successful query adds a second, so the
    // release leaves one for the caller. If the query fails, the release goes from 1 to 0 and
    // deletes the object.
    tresult createInstance(const uint8* classId, const uint8* interfaceId, void** object) override
    {
        *object = nullptr;
        if (std::memcmp(classId, kArchiveClassId.bytes(), 16) != 0) return kInvalidArgument;
        auto* plugin = new Plugin;
        FUID wanted;
        std::memcpy(wanted.bytes(), interfaceId, 16);
        const tresult result = plugin->queryInterface(wanted, object);
        plugin->release();
        return result;
    }
    tresult getClassInfo2(int32 index, ClassInfo2* info) override
    {
        ClassInfo plain{};
        if (getClassInfo(index, &plain) != kResultOk) return kInvalidArgument;
        // Relies on ClassInfo2 beginning with the same layout as ClassInfo; the version is filled
        // in after the copy so that it is not overwritten.
        std::memcpy(info, &plain, sizeof plain);
        copyText(info->version, sizeof info->version, "1.0.0");
        return kResultOk;
    }
    tresult getClassInfoUnicode(int32 index, ClassInfoUnicode* info) override
    {
        if (index != 0) return kInvalidArgument;
        std::memcpy(info->cid, kArchiveClassId.bytes(), 16);
        info->cardinality = kManyInstances;
        copyText(info->category, sizeof info->category, "VirtualFileSystem");
        // The name and version are 16-bit here, so their room is given in units by std::size,
        // while the 8-bit category takes sizeof.
        copyText(info->name, std::size(info->name), "Test Archives");
        copyText(info->version, std::size(info->version), "1.0.0");
        return kResultOk;
    }
    tresult setHostContext(FUnknown*) override { return kResultOk; }
};

} // namespace
} // namespace Quelmarsh::ArchiveModule

// The C linkage keeps the plain name, so that a loader can find the entry point by it. There is no
// module state to set up, hence the bare true.
extern "C" __attribute__((visibility("default"))) bool bundleEntry(void*)
{
    return true;
}

extern "C" __attribute__((visibility("default"))) bool bundleExit()
{
    return true;
}

// Each call makes a new factory, whose first reference belongs to the caller.
extern "C" __attribute__((visibility("default"))) Quelmarsh::IPluginFactory* GetPluginFactory()
{
    return new Quelmarsh::ArchiveModule::Factory;
}
