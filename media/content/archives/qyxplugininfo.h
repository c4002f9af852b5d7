#pragma once

#include "base/fstring.h"
#include "media/model/classidentity.h"

namespace Quelmarsh::QmMedia
{

// One plug-in by vendor and name, as the start-up record remembers it. Ordered by
// vendor, then name, both case-sensitively. Stored as "vendor" and "name" (UTF-16).
class QyxPluginInfo : public CmObject
{
public:
    QM_DECLARE_NAMED_CM_CLASS(QyxPluginInfo, "QmMedia::QyxPluginInfo", CmObject)

    QyxPluginInfo() = default;
    QyxPluginInfo(const String& vendor, const String& name) : vendor(vendor), name(name) {}
    QyxPluginInfo(const QyxPluginInfo& other) : CmObject(), vendor(other.vendor), name(other.name) {}
    QyxPluginInfo& operator=(const QyxPluginInfo&) = delete;

    const String& getVendor() const { return vendor; }
    const String& getName() const { return name; }

    bool isEqual(const CmObject* other) const override { return compare(other) == 0; }
    // -1 when the other is no plug-in record.
    int32 compare(const CmObject* other) const override;
    bool storeAttributes(FAttributes* attributes) override;
    // A missing key gives the empty text. Always true.
    bool restoreAttributes(FAttributes* attributes) override;
    QyxPluginInfo* clone() const override { return new QyxPluginInfo(*this); }

private:
    String vendor;
    String name;
};

} // namespace Quelmarsh::QmMedia
