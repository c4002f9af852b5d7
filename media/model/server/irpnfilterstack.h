#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{
class FVariant;
}

namespace Quelmarsh::QmMedia
{

class IFilter;

// Builds a filter tree from postfix steps: conditions are pushed, operators combine
// what lies on top of the stack.
class IRpnFilterStack : public FUnknown
{
public:
    static constexpr FUID iid{0xA740E4FD, 0x96CB4E43, 0xB96A5437, 0xE2853DCD};

    // Condition types 0 to 9: equals, greater, smaller, greater or equal, smaller or
    // equal, contains, does not contain, is empty, starts with, ends with. Any other
    // type pushes nothing. Only an 8-bit text value is kept.
    virtual void pushCondition(const char8* attributeId, int32 conditionType, const FVariant& value) = 0;
    // 0 and, 1 or, 2 not; any other type is ignored. The answer means nothing.
    virtual int32 pushOperator(int32 operatorType) = 0;
    // The top of the stack, no reference added; null when the stack is empty.
    virtual IFilter* getFilter() = 0;

protected:
    ~IRpnFilterStack() = default;
};

} // namespace Quelmarsh::QmMedia
