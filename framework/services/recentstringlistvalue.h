#pragma once

#include "framework/services/stringlistvalue.h"

namespace Quelmarsh::Binding
{

// A most-recently-used list: a new text goes to the front, a text already there moves
// to the front, and at most max recent entries (5 at start) stay, newest first. The
// chosen position does not follow the new entry.
class RecentStringListValue : public StringListValue
{
public:
    QM_DECLARE_CLASS(RecentStringListValue, Binding::StringListValue)

    RecentStringListValue() = default;

    const MetaClass* getMetaClass() const override { return &metaClassRecord; }
    RecentStringListValue* clone() const override { return new RecentStringListValue(*this); }
    // Adds "Max Recent"; restoring takes it when present and trims nothing.
    bool storeAttributes(FAttributes* attributes) override;
    bool restoreAttributes(FAttributes* attributes) override;

    void addString(const char16* text) override;
    // Drops the oldest entries beyond n (all of them for n below 1).
    virtual void setMaxRecent(int32 n);
    int32 getMaxRecent() const { return maxRecent; }

    static MetaClass metaClassRecord;

protected:
    RecentStringListValue(const RecentStringListValue& other) = default;

private:
    int32 maxRecent = 5;
};

} // namespace Quelmarsh::Binding
