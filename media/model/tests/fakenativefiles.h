#pragma once

// The archive test support needs std::find without including its header.
#include <algorithm>

#include "cm/cmcontainer.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/filesystem/tests/archives_testsupport.h"
#include "framework/filesystem/tests/nativefiles_testsupport.h"
#include "media/model/nativefileaccess.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::Testing
{

// A local file system made of texts: which paths are files, folders or hidden, which
// volume (by longest root prefix) holds a path, the folder listings and a volume name
// that can be held back. It counts the questions that would go to the disk.
class FakeNativeFiles : public NativeFileAccess
{
public:
    struct Volume
    {
        std::string root;
        int32 kind;
    };

    bool exists(FPath* path) override
    {
        ++diskQuestions;
        const std::string text = path->toUtf8String();
        return files.count(text) || folders.count(text);
    }
    bool folderExists(FPath* path) override
    {
        ++diskQuestions;
        return folders.count(path->toUtf8String()) != 0;
    }
    bool isHidden(FPath* path) override { return hidden.count(path->toUtf8String()) != 0; }
    int32 getVolumeKind(FPath* path) override
    {
        ++diskQuestions;
        const std::string text = path->toUtf8String();
        const Volume* holder = nullptr;
        for (const Volume& volume : volumes)
            if ((text == volume.root || text.starts_with(volume.root == "/" ? "/" : volume.root + "/")) &&
                (!holder || volume.root.size() > holder->root.size()))
                holder = &volume;
        return holder ? holder->kind : 0;
    }
    const char16* getVolumeKindName(int32 kind) override { return kind == 2 ? u"Hard Disk" : nullptr; }
    void collectVolumes(CmContainer* list, uint32 mask) override
    {
        for (const Volume& volume : volumes)
        {
            const bool wanted =
                mask == 0x80000000 ? volume.kind == 0 : (static_cast<uint32>(volume.kind) & mask) != 0;
            if (wanted) list->add(FNPath::newFolderFromUtf8(volume.root));
        }
    }
    void getTemporaryFolder(FNPath& result) override
    {
        FNPath* folder = FNPath::newFolderFromUtf8(temporary);
        result.assign(*folder);
        folder->release();
    }
    FFileIterator* createIterator(FPath* folder, bool, bool) override
    {
        ++listings;
        std::vector<FPath*> items;
        for (const auto& [text, kind] : listing[folder->toUtf8String()])
            items.push_back(kind == kPathFolder ? FNPath::newFolderFromUtf8(text)
                                                : FNPath::newFromUtf8(text));
        return new Quelmarsh::Testing::ListIterator(folder, items);
    }

    // The name of every volume; a query waits while held.
    bool getVolumeName(FPath*, String& name) override
    {
        std::unique_lock guard(mutex);
        changed.wait(guard, [this] { return !holdVolumeName; });
        name.assign(volumeName.c_str());
        ++volumeNameAnswers;
        changed.notify_all();
        return !volumeName.empty();
    }
    void setHoldVolumeName(bool hold)
    {
        std::lock_guard guard(mutex);
        holdVolumeName = hold;
        changed.notify_all();
    }
    // Waits until that many queries were answered; false after a generous deadline.
    bool waitForVolumeNameAnswers(int count)
    {
        std::unique_lock guard(mutex);
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return volumeNameAnswers >= count; });
    }

    std::set<std::string> files;
    std::set<std::string> folders;
    std::set<std::string> hidden;
    std::vector<Volume> volumes;
    std::map<std::string, std::vector<std::pair<std::string, uint16>>> listing;
    std::string temporary = "/tmp/qm-user";
    std::string volumeName = "Studio";
    std::atomic<int> diskQuestions{0};
    std::atomic<int> listings{0};

private:
    std::mutex mutex;
    std::condition_variable changed;
    bool holdVolumeName = false;
    int volumeNameAnswers = 0;
};

// Puts an access in place for one scope.
class ScopedNativeFiles
{
public:
    explicit ScopedNativeFiles(NativeFileAccess& access) : previous(NativeFileAccess::replace(&access)) {}
    ~ScopedNativeFiles() { NativeFileAccess::replace(previous); }
    ScopedNativeFiles(const ScopedNativeFiles&) = delete;
    ScopedNativeFiles& operator=(const ScopedNativeFiles&) = delete;

private:
    NativeFileAccess* previous;
};

} // namespace Quelmarsh::QmMedia::Testing
