/*
 * Keeps a byte copy of a factory's information record and reads its texts on demand. The text
 * getters stop at the first NUL or the field's end, so a zeroed record, as left by the default
 * constructor or a move, gives empty texts and no flags.
 */
#include "server/hosting/factoryinfo.h"

#include "server/hosting/fixedtext.h"

#include <cstring>

namespace Quelmarsh::Qyx3::Hosting
{

FactoryInfo::FactoryInfo()
{
    std::memset(&info, 0, sizeof info);
}

FactoryInfo::FactoryInfo(const Quelmarsh::FactoryInfo& record)
{
    std::memcpy(&info, &record, sizeof info);
}

FactoryInfo::FactoryInfo(FactoryInfo&& other) noexcept
{
    std::memcpy(&info, &other.info, sizeof info);
    std::memset(&other.info, 0, sizeof other.info);
}

FactoryInfo& FactoryInfo::operator=(FactoryInfo&& other) noexcept
{
    // Without this test a move onto itself would zero the record it has just copied.
    if (this != &other)
    {
        std::memcpy(&info, &other.info, sizeof info);
        std::memset(&other.info, 0, sizeof other.info);
    }
    return *this;
}

std::string FactoryInfo::vendor() const
{
    return textOfField(info.vendor, sizeof info.vendor);
}

std::string FactoryInfo::url() const
{
    return textOfField(info.url, sizeof info.url);
}

std::string FactoryInfo::email() const
{
    return textOfField(info.email, sizeof info.email);
}

} // namespace Quelmarsh::Qyx3::Hosting
