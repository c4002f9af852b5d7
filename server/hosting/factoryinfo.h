#pragma once

#include "framework/services/ipluginfactory.h"

#include <string>

namespace Quelmarsh::Qyx3::Hosting
{

// A module factory's information record, kept whole (452 bytes). A move copies the
// record and leaves the source zeroed.
class FactoryInfo
{
public:
    FactoryInfo();
    explicit FactoryInfo(const Quelmarsh::FactoryInfo& record);
    FactoryInfo(FactoryInfo&& other) noexcept;
    FactoryInfo& operator=(FactoryInfo&& other) noexcept;

    std::string vendor() const;
    std::string url() const;
    std::string email() const;
    int32 flags() const { return info.flags; }
    // Bit 0: the module's classes are never cached.
    bool noCache() const { return (info.flags & 0x1) != 0; }
    // Bit 1: the module checks a licence.
    bool licenseCheck() const { return (info.flags & 0x2) != 0; }
    // Bit 3: the module stays loaded.
    bool keepLoaded() const { return (info.flags & 0x8) != 0; }

    const Quelmarsh::FactoryInfo& record() const { return info; }

private:
    Quelmarsh::FactoryInfo info;
};

} // namespace Quelmarsh::Qyx3::Hosting
