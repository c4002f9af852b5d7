#pragma once

#include "core/binarycoder.h"
#include "core/iio.h"
#include "core/simplereference.h"
#include "core/stringview.h"
#include "core/structures/growablevector.h"

namespace Quelmarsh::Core
{

class IORegistry;
class MappedFields;

// The binary form of a composite type: its plain fields' binary forms one after the
// other, in field order, with no count, names or terminator. Usable once bound; keeps
// no scratch state, so one bound IO may serve several threads at once.
class ItemDataIO final : public BinaryIO
{
public:
    struct Context : SimpleReference<int32>
    {
        Structures::vector<BinaryIO*> fieldIOs; // one per field, owned by the registry
        IORegistry* registry = nullptr;
    };

    ItemDataIO();

    // Takes the type's plain fields and the binary IO of each field's declared type.
    // False, leaving the IO unbound, for an unregistered type or a field without an IO.
    bool bind(StringView typeName);

    // Field by field; stops at the first field that fails and answers its result.
    bool read(void* value, BinaryCoder& coder) override;
    bool write(const void* value, BinaryCoder& coder) override;

private:
    template <class Value, class Step>
    bool eachField(Value* object, Step step) const;

    SharedContext<Context> context;
    const MappedFields* fields = nullptr; // the type registry's cached table
};

} // namespace Quelmarsh::Core
