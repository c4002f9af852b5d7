#pragma once

#include "base/fuid.h"
#include "cm/cmobject.h"

#include <string>

namespace Quelmarsh
{

class FComponentDescription;

// A process-wide rule that wraps newly created module instances of a category, or of
// those answering an interface, in an object of the host's choosing. Rules are added
// at start-up, before instances are made, and tried in the order they were added.
class FPluginWrapper : public CmObject
{
public:
    QM_DECLARE_CLASS(FPluginWrapper, CmObject)

    // Answers the object that stands for the instance (one reference for the caller),
    // or null. It may keep the instance only by taking a reference of its own. The
    // description and the outer object may be null.
    using WrapFunction = FUnknown* (*)(FUnknown* instance, FComponentDescription* description,
                                       FUnknown* outer);

    FPluginWrapper(std::string category, const FUID& interfaceId, WrapFunction wrapFunction);

    CmObject* clone() const override { return new FPluginWrapper(category, interfaceId, wrapFunction); }

    // A wrapper with a category applies to the classes of that category (compared
    // case-sensitively); one with an interface id to instances answering that id.
    bool appliesTo(const char8* instanceCategory, FUnknown* instance) const;
    FUnknown* wrap(FUnknown* instance, FComponentDescription* description, FUnknown* outer) const
    {
        return wrapFunction(instance, description, outer);
    }

private:
    std::string category;
    FUID interfaceId;
    WrapFunction wrapFunction;
};

// Appends a rule for the classes of a category.
void addPluginWrapper(const char8* category, FPluginWrapper::WrapFunction wrapFunction);
// Appends a rule for the instances that answer an interface.
void addPluginWrapper(const FUID& interfaceId, FPluginWrapper::WrapFunction wrapFunction);

// Wraps an object through the first rule by interface id that it answers, without a
// description or outer object; null when no rule applies or the rule answers null.
FUnknown* wrapObject(FUnknown* object);

// Tries every rule that applies to a new instance of a class of the category, in
// order; answers the first non-null result. applied tells whether any rule applied.
FUnknown* applyPluginWrappers(FUnknown* instance, const char8* category, FComponentDescription* description,
                              FUnknown* outer, bool& applied);

} // namespace Quelmarsh
