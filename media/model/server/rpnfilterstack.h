#pragma once

#include "base/funknownimpl.h"
#include "media/model/server/irpnfilterstack.h"

#include <vector>

namespace Quelmarsh::QmMedia::Raw
{

class Filter;

// The postfix builder of media patch documents. An operator takes the top of the
// stack as its first child and the element below as its second, so a, b, and gives
// and[b, a]; not builds an or over the negation of its operand. The finished tree is
// the one element left on the stack; releasing the stack releases what it still holds.
class RpnFilterStack : public FUnknownImpl::ImplementsImpl<IRpnFilterStack>
{
public:
    RpnFilterStack() = default;

    void pushCondition(const char8* attributeId, int32 conditionType, const FVariant& value) override;
    int32 pushOperator(int32 operatorType) override;
    IFilter* getFilter() override;

private:
    ~RpnFilterStack() override;

    // The top with the stack's reference, or null when the stack is empty.
    Filter* pop();

    std::vector<Filter*> stack;
};

} // namespace Quelmarsh::QmMedia::Raw
