#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class ILogWriter;
class IPath;
} // namespace Quelmarsh

namespace Quelmarsh::QmMedia
{

class IAttributes;
class IAttributeValueConverter;
class IMediumFactory;

// The set-up side of the media library. A fixed contract between deliverables: the
// server's and the client module's facades implement these operations in this order.
class IVarnholdSetup : public FUnknown
{
public:
    static constexpr FUID iid{0x74B98E02, 0xFF5F4BBE, 0x82D5BCC5, 0xBE99DC56};

    // Keeps the configuration ("VH_" keys); answers 0.
    virtual tresult setConfiguration(IAttributes* configuration) = 0;
    // Writes the service's log header and logs to the writer from now on; may be none.
    virtual void initialize(ILogWriter* logWriter) = 0;
    // The host's class provider; none starts the termination.
    virtual void setHostClasses(FUnknown* hostClasses) = 0;
    // The host's medium factory; none starts the termination.
    virtual void setMediaRegistry(IMediumFactory* registry) = 0;
    // Counts the switch up (on) or down.
    virtual void setSuppressScanningWhenNoClient(bool on) = 0;
    virtual void setScanUnknownFileTypes(bool on) = 0;
    virtual void groupTag(const char8* groupId, const char8* attributeId) = 0;
    virtual void defineGroup(const char8* groupId, const char16* displayName) = 0;
    virtual tresult registerAttribute(const char8* attributeId, const char16* displayName, int32 type,
                                      int16 precision, uint32 flags, IAttributeValueConverter* converter) = 0;
    // Opens the content archive at the path and keeps it.
    virtual void registerArchive(IPath* archivePath) = 0;

protected:
    ~IVarnholdSetup() = default;
};

} // namespace Quelmarsh::QmMedia
