/*
 * Answers a module that asks about its host: which interfaces it has, where the executable lies,
 * and new objects by class id. The narrow and wide application interfaces share method names but
 * not return types, so the wide one is a separate object that sends its queries back to the
 * context. The path is kept once, as UTF-8, and converted on request.
 */
#include "server/hostservicecontext.h"

#include "base/codepage.h"
#include "base/fstring.h"

#include <algorithm>
#include <cstring>

namespace Quelmarsh
{

tresult HostServiceContext::queryInterface(const FUID& interfaceId, void** object)
{
    if (!object) return kInvalidArgument;
    // Both parents lead to FUnknown, so one has to be picked; IHostApplicationA stands for the
    // context's identity.
    if (interfaceId == FUnknown::iid || interfaceId == IHostApplicationA::iid)
        *object = static_cast<IHostApplicationA*>(this);
    else if (interfaceId == IHostApplicationW::iid)
        *object = static_cast<IHostApplicationW*>(&wideFace);
    else if (interfaceId == IHostClasses::iid)
        *object = static_cast<IHostClasses*>(this);
    else
        *object = nullptr;
    return *object ? kResultOk : kNoInterface;
}

tresult HostServiceContext::getApplicationPath(char8* buffer)
{
    if (!buffer) return kResultOk;
    // One place is kept for the closing zero, which memcpy does not write.
    const size_t count = std::min(path.size(), static_cast<size_t>(kMaxApplicationPath - 1));
    std::memcpy(buffer, path.data(), count);
    buffer[count] = 0;
    return kResultOk;
}

tresult HostServiceContext::getExtension(FUnknown** object)
{
    if (object) *object = nullptr;
    return kResultOk;
}

tresult HostServiceContext::createInstance(const FUID& classId, void** object)
{
    return classFactory.createInstance(classId, object);
}

tresult HostServiceContext::Wide::getApplicationPath(char16* buffer)
{
    if (!buffer) return kResultOk;
    const std::string& text = owner.getPath();
    String wide(text.c_str(), kCP_Utf8, static_cast<int32>(text.size()), false);
    const int32 count = std::min(wide.length(), IHostApplicationA::kMaxApplicationPath - 1);
    if (count > 0) std::memcpy(buffer, wide.text16(), static_cast<size_t>(count) * sizeof(char16));
    // A count of zero or below still puts the zero at index 0 and gives an empty text.
    buffer[std::max(count, 0)] = 0;
    return kResultOk;
}

} // namespace Quelmarsh
