#pragma once

#include "base/funknownimpl.h"
#include "base/tests/finisheswithin.h"
#include "framework/filesystem/native/systemfolders.h"
#include "framework/filesystem/paths/fnpath.h"
#include "framework/services/testing/linerecorder.h"
#include "media/database/volumeroots.h"
#include "media/service/ifilesyslistener.h"
#include "media/service/scanning/filesysreactiontarget.h"
#include "media/service/scanning/filesystemobserver2022.h"
#include "media/service/varnholdinstance.h"
#include "system/fs/imonitor.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace Quelmarsh::QmMedia::MediaService::Testing
{

// A home folder whose user folders are its sub-folders (Music under a name full of
// characters that mean something to regular expressions), with the XDG trash inside
// it, and no mounted volume but "/".
struct ObserverWorld
{
    // The members are initialised before this body, so the environment already points to the
    // temporary home when the folders are forgotten and looked up anew.
    ObserverWorld()
    {
        std::filesystem::create_directories(config);
        // The stream is flushed at the latest when the constructor ends, so user folders should
        // not be looked up within this body.
        std::ofstream dirs(config + "/user-dirs.dirs");
        for (const auto& [key, name] : {std::pair{"XDG_MUSIC_DIR", "Music (old)+"},
                                        {"XDG_PICTURES_DIR", "Pictures"},
                                        {"XDG_DOCUMENTS_DIR", "Documents"},
                                        {"XDG_VIDEOS_DIR", "Movies"},
                                        {"XDG_DOWNLOAD_DIR", "Downloads"},
                                        {"XDG_DESKTOP_DIR", "Desktop"}})
        {
            // $HOME goes into the file as literal text, as in XDG_MUSIC_DIR="$HOME/Music (old)+",
            // and is left to the reader of the file to resolve.
            dirs << key << "=\"$HOME/" << name << "\"\n";
            std::filesystem::create_directories(home + "/" + name);
        }
        std::filesystem::create_directories(trash + "/files");
        SystemFolders::forgetForTests();
        previousMounts =
            VolumeRoots::instance().replaceMountSource([] { return std::vector<std::string>{}; });
    }
    // Mount source and folder lookups are process-wide and outlive this object. The environment
    // members still exist while this body runs, so the folders are just forgotten here and not
    // looked up again.
    ~ObserverWorld()
    {
        VolumeRoots::instance().replaceMountSource(previousMounts);
        SystemFolders::forgetForTests();
    }

    // The order of these members matters: the paths are built from root, and the variables from
    // the paths. Destruction runs backwards, so the variables go before the folder they point to.
    FS::Testing::TemporaryFolder root;
    std::string home = root.path + "/home";
    std::string config = home + "/.config";
    // Repeats the name written for XDG_MUSIC_DIR in the constructor; the two must stay equal.
    std::string music = home + "/Music (old)+";
    std::string trash = home + "/.local/share/Trash";
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home};
    FS::Testing::ScopedEnvironment configVariable{"XDG_CONFIG_HOME", config};
    FS::Testing::ScopedEnvironment dataVariable{"XDG_DATA_HOME", home + "/.local/share"};
    FS::Testing::ScopedEnvironment cacheVariable{"XDG_CACHE_HOME", root.path + "/cache"};
    VolumeRoots::MountSource previousMounts;
};

inline IPtr<FNPath> folderOf(const std::string& text)
{
    // owned() takes over the creation reference, so the caller has nothing to release.
    return owned(FNPath::newFolderFromUtf8(text));
}

inline IPtr<FNPath> fileOf(const std::string& text)
{
    return owned(FNPath::newFromUtf8(text));
}

inline std::u16string wide(const std::string& text)
{
    String copy(text.c_str());
    // The bytes are read as UTF-8, so names beyond ASCII keep their characters.
    copy.toWideString(kCP_Utf8);
    return copy.text16();
}

// A native monitor stand-in that records what it is asked.
class RecordingMonitor : public FS::IMonitor
{
public:
    void setLogWriter(ILogWriter*) override {}
    void stop() override { ++stops; }
    bool watch(const Core::String& path) override { return record("watch " + path); }
    bool unwatch(const Core::String& path) override { return record("unwatch " + path); }
    // The list overloads report success but leave no line, so takeCalls() shows single paths only.
    bool watch(const std::vector<Core::String>&) override { return true; }
    bool unwatch(const std::vector<Core::String>&) override { return true; }
    // Keeps the last listener added, as a plain pointer without a reference; removing whichever
    // listener clears it.
    void addListener(FS::IChangeListener* added) override { listener = added; }
    void removeListener(FS::IChangeListener*) override { listener = nullptr; }

    std::vector<std::string> takeCalls()
    {
        std::lock_guard guard(lock);
        // The exchange empties the list under the lock, so a call returns just what came since the
        // one before.
        return std::exchange(calls, {});
    }

    FS::IChangeListener* listener = nullptr;
    int stops = 0;

private:
    bool record(const std::string& call)
    {
        std::lock_guard guard(lock);
        calls.push_back(call);
        return true;
    }
    std::mutex lock;
    std::vector<std::string> calls;
};

// A listener that keeps every change it is told, as "kind path [old] @watched".
class RecordingListener : public FUnknownImpl::ImplementsImpl<IFileSysListener>
{
public:
    void onFileSysChange(const FileSysChange& change) override
    {
        // The kind is written as its number: kind 1 with path /m/b, old path /m/a and watched path
        // /m gives "1 /m/b <- /m/a @/m". The line is built before the lock is taken, which then
        // covers the append alone.
        std::string line = std::to_string(change.kind) + " " + textOf(change.path);
        if (change.oldPath) line += " <- " + textOf(change.oldPath);
        line += " @" + textOf(change.watchedPath);
        std::lock_guard guard(lock);
        changes.push_back(line);
    }

    std::vector<std::string> seen()
    {
        std::lock_guard guard(lock);
        // Returns a copy and keeps the list, unlike takeCalls() of the monitor, so later calls
        // repeat earlier lines.
        return changes;
    }

    // Goes from the interface through IPath2 to the native path for its text; a path that yields
    // no native one is shown as "-".
    static std::string textOf(IPath* path)
    {
        IPtr<IPath2> full = owned(queryInterfaceOf<IPath2>(path));
        FNPath* native = nullptr;
        if (full) FNPath::fromInterface(native, full.get());
        IPtr<FNPath> held = owned(native);
        return held ? held->toUtf8String() : "-";
    }

private:
    std::mutex lock;
    std::vector<std::string> changes;
};

// Records the observer's reactions; paths in excluded are excluded by the scan states.
class RecordingReaction : public IFileSysReactionTarget
{
public:
    // The script is shared, so a test can change the answers and read the calls after the reaction
    // has been handed over. Scans, removals and moves go into one list, which keeps their order
    // among each other.
    struct Script
    {
        bool available = true;
        std::vector<std::string> excluded;
        std::vector<std::string> missing;
        std::vector<std::string> calls;
    };
    explicit RecordingReaction(std::shared_ptr<Script> script) : script(std::move(script)) {}

    bool isAvailable() override { return script->available; }
    // Compares the exact text, so a path inside an excluded folder counts as excluded only if it
    // is listed itself.
    bool isExcluded(FNPath* path) override { return contains(script->excluded, path->toUtf8String()); }
    void scanAdded(FNPath* path) override { script->calls.push_back("scan " + path->toUtf8String()); }
    void removeBelow(FNPath* path) override { script->calls.push_back("remove " + path->toUtf8String()); }
    // Takes one matching entry out, so asking again for the same path gives false unless it was
    // listed twice. It leaves no line in calls.
    bool forgetMissingPath(FNPath* path) override
    {
        auto found = std::find(script->missing.begin(), script->missing.end(), path->toUtf8String());
        if (found == script->missing.end()) return false;
        script->missing.erase(found);
        return true;
    }
    void move(FNPath* oldPath, FNPath* path) override
    {
        script->calls.push_back("move " + oldPath->toUtf8String() + " -> " + path->toUtf8String());
    }

private:
    static bool contains(const std::vector<std::string>& list, const std::string& text)
    {
        return std::find(list.begin(), list.end(), text) != list.end();
    }
    std::shared_ptr<Script> script;
};

} // namespace Quelmarsh::QmMedia::MediaService::Testing
