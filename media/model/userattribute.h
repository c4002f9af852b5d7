#pragma once

#include "base/fstring.h"
#include "base/funknownimpl.h"
#include "media/model/iuserattribute.h"

#include <atomic>

namespace Quelmarsh::QmMedia
{

// One user attribute: id, display name, kind, precision and two marks (removed, and
// made ad hoc), both clear when it is made. The texts are copied from the description
// and never change; the marks may be set from any thread.
class UserAttribute : public FUnknownImpl::ImplementsImpl<IUserAttribute>
{
public:
    explicit UserAttribute(const UserAttributeInfo& info);

    const char8* getId() override { return id8.text8(); }
    int32 getType() override { return kind; }
    const char16* getDisplayName() override { return displayName.text16(); }
    int16 getPrecision() override { return precision; }
    void setRemoved(bool removed) override { removedMark.store(removed); }
    bool isRemoved() override { return removedMark.load(); }
    void setMark1(bool mark) override { secondMark.store(mark); }
    bool getMark1() override { return secondMark.load(); }

private:
    String id;
    String id8{static_cast<const char8*>("")}; // the id in the system code page, or empty
    String displayName;
    int32 kind;
    int16 precision;
    std::atomic<bool> removedMark{false};
    std::atomic<bool> secondMark{false};
};

} // namespace Quelmarsh::QmMedia
