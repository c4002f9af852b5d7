#pragma once

#include "base/fuid.h"
#include "framework/services/ipluginfactory.h"

#include <string>
#include <vector>

namespace Quelmarsh::Qyx3::Hosting
{

class Module;

// One class of a module's factory, read from the richest record the factory gave: the
// basic record has no vendor (the module fills in the factory's), version, SDK
// version, sub-categories or flags.
class ClassInfo
{
public:
    explicit ClassInfo(const Quelmarsh::ClassInfo& record);
    explicit ClassInfo(const ClassInfo2& record);
    explicit ClassInfo(const ClassInfoUnicode& record);

    const FUID& classId() const { return id; }
    int32 cardinality() const { return classCardinality; }
    const std::string& category() const { return classCategory; }
    const std::string& name() const { return className; }
    const std::string& vendor() const { return classVendor; }
    const std::string& version() const { return classVersion; }
    const std::string& sdkVersion() const { return classSdkVersion; }
    const std::vector<std::string>& subCategories() const { return classSubCategories; }
    uint32 classFlags() const { return flags; }

    // The sub-categories joined with "|"; empty without any.
    std::string subCategoriesText() const;

    // The sub-category text split at every '|': empty pieces between two '|' count,
    // a trailing '|' adds none, an empty text gives none.
    static std::vector<std::string> splitSubCategories(const std::string& text);

private:
    friend class Module;

    FUID id;
    int32 classCardinality = 0;
    std::string classCategory;
    std::string className;
    std::string classVendor;
    std::string classVersion;
    std::string classSdkVersion;
    std::vector<std::string> classSubCategories;
    uint32 flags = 0;
};

} // namespace Quelmarsh::Qyx3::Hosting
