#pragma once

#include "core/string.h"
#include "framework/services/ihostapplication.h"
#include "framework/services/ihostclasses.h"
#include "framework/services/localhostclasses.h"

#include <mutex>

namespace Quelmarsh::MediaRemote
{

// The host application as the modules of a service process see it. Its names are
// those of the service application's context (null while there is none); the UTF-16
// names keep the first non-empty answer for the life of the process. It creates what
// the class factory knows. It lives as long as the program, so adding and releasing
// references count nothing.
class HostServiceContext final : public IHostApplicationA, public IHostClasses
{
public:
    // The process's one host context, added to the process-wide interface container
    // while the program's static objects are built.
    static HostServiceContext& instance();

    HostServiceContext() : wideFace(*this) {}
    HostServiceContext(const HostServiceContext&) = delete;
    HostServiceContext& operator=(const HostServiceContext&) = delete;

    // FUnknown and IHostApplicationA answer the first face, IHostApplicationW the
    // second, IHostClasses the third; anything else null and -1.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    const char8* getName() override;
    const char8* getVersion() override;
    const char8* getBuild() override;
    tresult getApplicationPath(char8* buffer) override;
    tresult getExtension(FUnknown** object) override;

    tresult createInstance(const FUID& classId, void** object) override;

    // The application's folder (the "Contents" folder of its bundle) and the bundle's
    // own path; both empty until a bundle was found.
    void setApplicationPath(const Core::String& contentsFolder, const Core::String& bundleFolder);
    Core::String applicationPath() const;
    Core::String bundlePath() const;

private:
    // The UTF-16 face: the same answers through the process-wide UTF-16 copies.
    class Wide final : public IHostApplicationW
    {
    public:
        explicit Wide(HostServiceContext& owner) : owner(owner) {}

        tresult queryInterface(const FUID& interfaceId, void** object) override
        {
            return owner.queryInterface(interfaceId, object);
        }
        uint32 addRef() override { return 1; }
        uint32 release() override { return 1; }

        const char16* getName() override;
        const char16* getVersion() override;
        const char16* getBuild() override;
        tresult getApplicationPath(char16* buffer) override;
        tresult reserved() override { return kResultOk; }

    private:
        HostServiceContext& owner;
    };

    Wide wideFace;
    LocalHostClasses classFactory;
    mutable std::mutex mutex;
    Core::String contents; // guarded by mutex
    Core::String bundle;   // guarded by mutex
};

} // namespace Quelmarsh::MediaRemote
