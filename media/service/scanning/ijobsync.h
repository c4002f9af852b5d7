#pragma once

#include "base/funknown.h"

namespace Quelmarsh::QmMedia
{

// Offered by a receiver that lines its requests up with the scanner queues: the item
// that reaches it signals once, and the waiting side waits for that signal.
class IJobSync : public FUnknown
{
public:
    static constexpr FUID iid{0xC04BBF93, 0x418E4018, 0xA697752E, 0xE195DF02};

    virtual void signal() = 0;
    virtual void wait() = 0;

protected:
    ~IJobSync() = default;
};

} // namespace Quelmarsh::QmMedia
