#pragma once

#include "base/flock.h"
#include "base/fstring.h"
#include "cm/cmarray.h"
#include "cm/cmobject.h"

#include <vector>

namespace Quelmarsh::Zentrome
{

// The server's own settings, kept in the settings file "Defaults" (XML root
// "Defaults"): the filter strategy of lookups and value collections, the names of the
// clients that set up content, the clients whose own-content path filter is off, the
// version that last shut down cleanly and whether stalled clients are shut down.
//
// One recursive lock guards every field, a load or a reload from the file and every
// read, so a reload on the health monitor never shows a half-filled list to a lookup
// on a receive thread; the lists are handed out as copies.
class ZentromeDefaults final : public CmObject
{
public:
    QM_DECLARE_CM_CLASS(ZentromeDefaults, CmObject)

    static constexpr const char16* kFileName = u"Defaults";
    static constexpr const char8* kRootName = "Defaults";
    static constexpr const char8* kCurrentVersion = "1.3.100.79";

    // FilterStrategy values; anything else is stored and read as kVolumeId.
    enum FilterStrategy : int32
    {
        kVolumeId = 0,
        kMediaId = 1,
        kUrls = 2,
        kUrlsGlob = 3,
    };

    // The process-wide settings, made with the defaults on first use.
    static ZentromeDefaults& instance();

    ZentromeDefaults();
    ZentromeDefaults(const ZentromeDefaults& other);
    ZentromeDefaults& operator=(const ZentromeDefaults&) = delete;

    // Reads the file into this object; a file that cannot be read leaves the values
    // as they are. Either way the file time becomes the file's current one.
    bool load();
    // Writes the file; the previous file stays until the new one is complete.
    bool save();
    // The modification second of the named settings file, 0 when it cannot be examined.
    static int64 fileTime(const char16* fileName);

    bool isClientFilterAllowed(const String& clientName) const;
    // Adds the name unless it is listed.
    void addClient(const String& clientName);

    int32 filterStrategy() const;
    // The file time as of the last load or save.
    int64 fileTime() const;
    std::vector<String> clientList() const;
    std::vector<String> clientFilterBlockList() const;
    String version() const;
    void setVersion(const String& text);
    bool shutdownWhenLastClientStalled() const;

    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;
    ZentromeDefaults* clone() const override { return new ZentromeDefaults(*this); }

private:
    ~ZentromeDefaults() override = default;

    static std::vector<String> textsOf(const CmArray& list);

    mutable Base::Thread::FLock lock{"FLock"};
    int32 strategy = kUrlsGlob;
    int64 timeOfFile = 0;
    CmArray clients;
    CmArray filterBlockedClients;
    String storedVersion;
    bool shutdownStalled = true;
};

} // namespace Quelmarsh::Zentrome
