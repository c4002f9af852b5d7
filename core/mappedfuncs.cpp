/*
 * Flattens the functions of a type into one table and calls them through its entries. A recursive
 * walk records for each function the steps from the owner object to the part that declares it. A
 * call packs its arguments into a linked list, then the entry follows its chain and hands the list
 * to the function's invoker.
 */
#include "core/mappedfuncs.h"

#include "core/typeregistry.h"

#include <cstring>

namespace Quelmarsh::Core
{

const TypeInfo* FunctionEntry::returnType() const
{
    return function->returnType ? TypeRegistry::instance().lookup(function->returnType) : nullptr;
}

void FunctionEntry::invoke(void* object, void* result, const ArgumentLink* arguments) const
{
    // If the chain yields null or the function has no invoker, the result is left untouched.
    if (void* target = chain.resolve(object); target && function->invoke)
        function->invoke(target, result, arguments);
}

MappedFuncs::MappedFuncs(const TypeInfo* type) : owner(type), context(new Context())
{
    if (type) collect(type->name, nullptr);
}

std::span<const FunctionEntry> MappedFuncs::entries() const
{
    if (!context) return {};
    return context->entries;
}

// Interfaces and bases are visited only at the top level, each list from its last entry.
void MappedFuncs::collect(StringView typeName, const AnyProxyChain::StepLink* chain)
{
    const TypeInfo* type = TypeRegistry::instance().lookup(typeName);
    if (!type) return;
    if (!chain)
    {
        auto visit = [&](const BaseInfo* list, uint64 count)
        {
            for (uint64 i = count; i-- > 0;)
            {
                const AnyProxyChain::StepLink link{list[i].cast, chain};
                collect(list[i].name, &link);
            }
        };
        // Inherited functions go in before the type's own, so a search by name returns an
        // interface's function ahead of a base's or an own one of the same name.
        visit(type->interfaces, type->interfaceCount);
        visit(type->bases, type->baseCount);
    }
    for (uint64 i = 0; i < type->functionCount; ++i)
    {
        FunctionEntry entry;
        entry.owner = owner;
        entry.function = &type->functions[i];
        entry.index = static_cast<uint8>(context->entries.size());
        entry.chain = AnyProxyChain::build(chain, true);
        context->entries.push_back(std::move(entry));
    }
}

const FunctionEntry* MappedFuncs::findByName(StringView name) const
{
    for (const FunctionEntry& entry : entries())
        if (StringView(entry.function->name ? entry.function->name : "") == name) return &entry;
    return nullptr;
}

const FunctionEntry* MappedFuncs::findByNameText(const char* name) const
{
    // strlen needs a real string, so null is answered here.
    return name ? findByName(StringView(name, std::strlen(name))) : nullptr;
}

const FunctionEntry* MappedFuncs::findById(uint64 memberId) const
{
    for (const FunctionEntry& entry : entries())
        if (entry.function->memberId == memberId) return &entry;
    return nullptr;
}

void MappedFuncs::invokeCall(FunctionCall& call)
{
    if (!call.entry) return;
    // The links live on this stack frame and are valid only during the call.
    ArgumentLink links[3];
    const ArgumentLink* head = nullptr;
    std::size_t count = 0;
    while (count < 3 && call.arguments[count].value())
    {
        links[count].value = call.arguments[count].value();
        ++count;
    }
    // Linking from the back keeps the argument order: with two arguments, links[1] ends the list
    // and links[0] becomes its head. With none, head stays null.
    for (std::size_t i = count; i-- > 0;)
    {
        links[i].next = head;
        head = &links[i];
    }
    call.entry->invoke(call.object, call.result.value(), head);
}

} // namespace Quelmarsh::Core
