#pragma once

#include "base/ftypes.h"
#include "core/mappedfields.h"
#include "core/mappedfuncs.h"
#include "core/string.h"
#include "core/typeinfo.h"

#include <array>
#include <atomic>
#include <vector>

namespace Quelmarsh::Core
{

// The part of a description that exists once its type is registered: the storage of
// its arrays, its name parts and the caches derived from it. The caches are filled
// once, under the registry's lock, and published through their flags.
struct TypeDetails
{
    static constexpr uint64 kMarkedUnknown = 257;
    static constexpr uint64 kMarkedNone = 256;

    struct FieldTableSlot
    {
        MappedFields table;
        std::atomic<bool> built{false};
    };

    std::vector<BaseInfo> bases;
    std::vector<BaseInfo> interfaces;
    std::vector<FieldInfo> fields;
    std::vector<FunctionInfo> functions;
    // Arrays outgrown by a late addField or addFunction. Tables built before the
    // addition point into them, so they live as long as the description.
    std::vector<std::vector<FieldInfo>> outgrownFields;
    std::vector<std::vector<FunctionInfo>> outgrownFunctions;

    std::array<FieldTableSlot, 4> fieldTables;
    MappedFuncs functionTable;
    std::atomic<bool> functionTableBuilt{false};

    StringView fullName;
    StringView shortName;
    StringView namespaceName;
    StringView wireName;
    String wireAlias; // the registration's alias, copied
    String qualifiedWireName;

    std::atomic<uint64> markedFieldIndex{kMarkedUnknown};
};

} // namespace Quelmarsh::Core
