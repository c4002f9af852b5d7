#pragma once

#include "cm/cmobject.h"

#include <string>
#include <vector>

namespace Quelmarsh::Sqlite
{

// The owner record of the lock files of a shared database: which computer and which
// application hold a lock. Stored as an attribute list ("hostName", "applicationName",
// "applicationVersion" texts and the "ipAddress" string list) and written into every
// lock file as an XML document with the root "UserInfo". Creatable by its class name.
class UserInformation : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(UserInformation, CmObject)

    static constexpr const char8* kRootName = "UserInfo";

    UserInformation() = default;
    UserInformation(const UserInformation& other);
    UserInformation& operator=(const UserInformation&) = delete;

    UserInformation* clone() const override { return new UserInformation(*this); }
    bool storeAttributes(FAttributes* attributes) override;
    // Missing texts become empty; the addresses are replaced by the stored list.
    // Always true.
    bool restoreAttributes(FAttributes* attributes) override;

    // This computer and application: its active IPv4 addresses, its network name
    // ("unknown" when it has no address), and the configured client name and version.
    void collectLocal();
    // The record as the bytes of a lock file.
    std::string writeXml();
    // A record read back from lock-file bytes; false when they hold none.
    bool readXml(const void* bytes, size_t size);

    // Same host, application and version; the addresses do not count.
    bool isSameOwner(const UserInformation& other) const;

    std::u16string hostName;
    std::u16string applicationName;
    std::u16string applicationVersion;
    std::vector<std::u16string> ipAddresses;
};

} // namespace Quelmarsh::Sqlite
