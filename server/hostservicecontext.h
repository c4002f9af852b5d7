#pragma once

#include "framework/services/ihostapplication.h"
#include "framework/services/ihostclasses.h"
#include "framework/services/localhostclasses.h"

#include <string>

namespace Quelmarsh
{

// The server as the media-library module sees its host: the fixed names of the
// server, the executable's path and the class factory. It lives inside the module's
// resources, so adding and releasing references count nothing and answer 1.
class HostServiceContext final : public IHostApplicationA, public IHostClasses
{
public:
    static constexpr char8 kName[] = "Quelmarsh Varnhold Server";
    static constexpr char8 kVersion[] = "1.0";
    static constexpr char8 kBuild[] = "1";

    HostServiceContext() : wideFace(*this) {}
    HostServiceContext(const HostServiceContext&) = delete;
    HostServiceContext& operator=(const HostServiceContext&) = delete;

    // FUnknown and IHostApplicationA answer the context itself, IHostApplicationW and
    // IHostClasses their faces, anything else null and -1.
    tresult queryInterface(const FUID& interfaceId, void** object) override;
    uint32 addRef() override { return 1; }
    uint32 release() override { return 1; }

    const char8* getName() override { return kName; }
    const char8* getVersion() override { return kVersion; }
    const char8* getBuild() override { return kBuild; }
    // Copies the path, cut to the buffer's size; nothing for a null buffer. Answers 0.
    tresult getApplicationPath(char8* buffer) override;
    tresult getExtension(FUnknown** object) override;

    // 0 with a new object of the class, or 1 with none.
    tresult createInstance(const FUID& classId, void** object) override;

    void setPath(const std::string& executablePath) { path = executablePath; }
    const std::string& getPath() const { return path; }

private:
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

        const char16* getName() override { return u"Quelmarsh Varnhold Server"; }
        const char16* getVersion() override { return u"1.0"; }
        const char16* getBuild() override { return u"1"; }
        tresult getApplicationPath(char16* buffer) override;
        tresult reserved() override { return kResultOk; }

    private:
        HostServiceContext& owner;
    };

    Wide wideFace;
    LocalHostClasses classFactory;
    std::string path;
};

} // namespace Quelmarsh
