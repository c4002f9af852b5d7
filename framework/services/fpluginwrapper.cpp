/*
 * Keeps the process-wide list of wrapping rules and runs new objects past it. applyPluginWrappers
 * serves module instances and goes on to the next rule after a null answer; wrapObject reaches
 * only rules by interface id and stops at the first that applies. The list has no lock, so rules
 * must be in place before either runs.
 */
#include "framework/services/fpluginwrapper.h"

#include "cm/cmdelegatingunknown.h"

#include <cstring>
#include <vector>

namespace Quelmarsh
{
namespace
{

// Holds one reference per rule until the process ends.
struct WrapperList
{
    ~WrapperList()
    {
        for (FPluginWrapper* wrapper : wrappers)
            wrapper->release();
    }
    std::vector<FPluginWrapper*> wrappers;
};

std::vector<FPluginWrapper*>& wrappers()
{
    // Made on first use, so a rule can be added even from a static initializer in another source
    // file.
    static WrapperList list;
    return list.wrappers;
}

// Asks; the answer's reference is given back at once.
bool answers(FUnknown* object, const FUID& interfaceId)
{
    void* answer = nullptr;
    if (object->queryInterface(interfaceId, &answer) != kResultOk || !answer) return false;
    static_cast<FUnknown*>(answer)->release();
    return true;
}

} // namespace

FPluginWrapper::FPluginWrapper(std::string category, const FUID& interfaceId, WrapFunction wrapFunction)
    : category(std::move(category)), interfaceId(interfaceId), wrapFunction(wrapFunction)
{
}

bool FPluginWrapper::appliesTo(const char8* instanceCategory, FUnknown* instance) const
{
    // A category, when set, decides alone and the interface id is not asked; a null instance
    // category matches no such rule.
    if (!category.empty()) return instanceCategory && category == instanceCategory;
    return interfaceId.isValid() && instance && answers(instance, interfaceId);
}

void addPluginWrapper(const char8* category, FPluginWrapper::WrapFunction wrapFunction)
{
    wrappers().push_back(new FPluginWrapper(category ? category : "", FUID(), wrapFunction));
}

void addPluginWrapper(const FUID& interfaceId, FPluginWrapper::WrapFunction wrapFunction)
{
    wrappers().push_back(new FPluginWrapper("", interfaceId, wrapFunction));
}

FUnknown* wrapObject(FUnknown* object)
{
    for (FPluginWrapper* wrapper : wrappers())
    {
        if (!wrapper->appliesTo(nullptr, object)) continue;
        // The temporary ends with this call: a rule keeping the instance holds its own reference.
        auto* temporary = new CmDelegatingUnknown(object);
        FUnknown* wrapped = wrapper->wrap(static_cast<FObject*>(temporary), nullptr, nullptr);
        temporary->release();
        return wrapped;
    }
    return nullptr;
}

FUnknown* applyPluginWrappers(FUnknown* instance, const char8* category, FComponentDescription* description,
                              FUnknown* outer, bool& applied)
{
    applied = false;
    for (FPluginWrapper* wrapper : wrappers())
    {
        if (!wrapper->appliesTo(category, instance)) continue;
        // Set before the call, so a null result with applied true means the rules declined, and
        // with false that none fitted. If the first of two fitting rules answers null, the second
        // is still asked.
        applied = true;
        if (FUnknown* wrapped = wrapper->wrap(instance, description, outer)) return wrapped;
    }
    return nullptr;
}

} // namespace Quelmarsh
