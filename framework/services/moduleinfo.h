#pragma once

#include "base/ftypes.h"

#include <string>
#include <vector>

namespace Quelmarsh
{

// What a module says of itself without being loaded, for registerFromModuleInfo.
// Texts are UTF-8 (path, names, versions) or 8-bit; the info object keeps them.
class ModuleInfo
{
public:
    class ClassEntry
    {
    public:
        virtual std::string getClassId() const = 0; // 32 hexadecimal digits
        virtual int32 getCardinality() const = 0;
        virtual std::string getCategory() const = 0;
        virtual std::string getName() const = 0;
        virtual uint32 getClassFlags() const = 0;
        virtual std::string getSubCategories() const = 0;
        virtual std::string getVendor() const = 0;
        virtual std::string getVersion() const = 0;
        virtual std::string getSdkVersion() const = 0;
        virtual std::string getSnapshotPath() const = 0;
        virtual std::vector<std::string> getCompatibleClassIds() const = 0;

    protected:
        ~ClassEntry() = default;
    };

    virtual std::string getPath() const = 0;
    virtual std::string getVendor() const = 0;
    virtual std::string getUrl() const = 0;
    virtual std::string getEmail() const = 0;
    virtual int32 getFlags() const = 0;
    // Not owned by the caller.
    virtual std::vector<const ClassEntry*> getClasses() const = 0;
    virtual int32 getArchitectures() const = 0;

protected:
    ~ModuleInfo() = default;
};

} // namespace Quelmarsh
