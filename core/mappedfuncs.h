#pragma once

#include "base/ftypes.h"
#include "core/any.h"
#include "core/anyproxychain.h"
#include "core/simplereference.h"
#include "core/stringview.h"
#include "core/typeinfo.h"

#include <span>
#include <vector>

namespace Quelmarsh::Core
{

// One function of a flat function table.
struct FunctionEntry
{
    const TypeInfo* owner = nullptr;
    const FunctionInfo* function = nullptr; // the declaration, in the declaring type
    uint8 index = 0;
    AnyProxyChain chain; // owner object -> the part the function is invoked on

    // The description of the result type, or null.
    const TypeInfo* returnType() const;
    void invoke(void* object, void* result, const ArgumentLink* arguments) const;
};

// What a remote call hands over: the function, the object, the result value and up to
// three arguments (the first empty one ends the list).
struct FunctionCall
{
    const FunctionEntry* entry = nullptr;
    void* object = nullptr;
    AnyObject result;
    AnyObject arguments[3];
};

// The flat function table of a type: the functions of its interfaces (last first), of
// its bases (last first), then its own. Take tables from TypeRegistry::functionsOf.
class MappedFuncs
{
public:
    struct Context : SimpleReference<int32>
    {
        std::vector<FunctionEntry> entries;
    };

    MappedFuncs() = default;
    explicit MappedFuncs(const TypeInfo* type);

    const TypeInfo* type() const { return owner; }
    std::span<const FunctionEntry> entries() const;

    const FunctionEntry* findByName(StringView name) const;
    const FunctionEntry* findByNameText(const char* name) const;
    const FunctionEntry* findById(uint64 memberId) const;

    static void invokeCall(FunctionCall& call);

private:
    void collect(StringView typeName, const AnyProxyChain::StepLink* chain);

    const TypeInfo* owner = nullptr;
    SharedContext<Context> context;
};

} // namespace Quelmarsh::Core
