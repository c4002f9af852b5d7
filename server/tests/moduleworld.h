#pragma once

#include "base/iptr.h"
#include "framework/services/standardplugincontext.h"
#include "framework/services/testing/linerecorder.h"
#include "server/lurvak/medialibraryinterfaces.h"
#include "system/tests/fs_testsupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Quelmarsh::Testing
{

inline const std::string kStagedServer = std::string(QM_LURVAK_STAGE_TREE) + "/Contents/Linux/zentrome";

inline std::string variantServer(const std::string& variant)
{
    return std::string(QM_LURVAK_VARIANTS) + "/" + variant + "/Contents/Linux/zentrome";
}

// Follows the module through the host context, as a host may.
class ModuleObserver final : public MediaLibrary::IMediaLibraryObserver
{
public:
    tresult queryInterface(const FUID& interfaceId, void** object) override
    {
        *object = interfaceId == MediaLibrary::IMediaLibraryObserver::iid ? this : nullptr;
        return *object ? kResultOk : kNoInterface;
    }
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }
    void note(const char8* event) override
    {
        if (onNote) onNote(event);
        std::lock_guard hold(mutex);
        events.emplace_back(event);
    }
    std::vector<std::string> take()
    {
        std::lock_guard hold(mutex);
        return std::exchange(events, {});
    }

    // Runs first on every note, on the module's thread: lets a test look at the
    // world at the moment the module acts. Set it before the module may note.
    std::function<void(const std::string& event)> onNote;

private:
    std::mutex mutex;
    std::vector<std::string> events;
};

// A home of the test's own (the module cache and the application's folders go
// there) and the observer offered in the host-interface container.
class ModuleWorld : public testing::Test
{
protected:
    ModuleWorld() { container().addHostInterface(&observer); }
    ~ModuleWorld() override { container().removeHostInterface(&observer); }

    static StandardPluginContext::InterfaceContainer& container()
    {
        return StandardPluginContext::InterfaceContainer::instance();
    }

    template <class I>
    static IPtr<I> face(FUnknown* object)
    {
        return owned(queryInterfaceOf<I>(object));
    }

    FS::Testing::TemporaryFolder home;
    FS::Testing::ScopedEnvironment homeVariable{"HOME", home.path};
    FS::Testing::ScopedEnvironment data{"XDG_DATA_HOME", home / "data"};
    FS::Testing::ScopedEnvironment config{"XDG_CONFIG_HOME", home / "config"};
    FS::Testing::ScopedEnvironment cache{"XDG_CACHE_HOME", home / "cache"};
    ModuleObserver observer;
    LineRecorder log;
};

} // namespace Quelmarsh::Testing
