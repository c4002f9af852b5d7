#pragma once

#include "base/ftypes.h"
#include "core/ireference.h"
#include "core/referenceimpl.h"
#include "core/string.h"

namespace Quelmarsh::Core
{

// A change notice, as the change callbacks of remote objects receive it. Reference
// counted: made with a count of 1, deleted by the release that brings it to 0, so a
// callback that keeps one adds a reference first. Only ever made on the heap.
class ItemChangeEvent : public ReferenceImpl<IReference>
{
public:
    static constexpr uint16 kDefaultKind = 2;

    uint64 word = 0; // free for the sender; 0 unless it sets it
    uint16 kind = kDefaultKind;
    String text;

protected:
    ~ItemChangeEvent() override = default;
};

// A change notice that carries change data: the text a serving object left in its answer.
class ItemChangeData : public ItemChangeEvent
{
public:
    String data;

protected:
    ~ItemChangeData() override = default;
};

// Registers "Core::ItemChangeData" with the type registry, once per process: a new value
// is a new ItemChangeData with a count of 1, and destroying a value releases that reference.
void registerItemChangeTypes();

} // namespace Quelmarsh::Core
