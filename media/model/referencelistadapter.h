#pragma once

#include "base/funknownimpl.h"
#include "media/model/itlist.h"

#include <vector>

namespace Quelmarsh::QmMedia
{

template <class T>
class ReferenceListAdapter;

// A list of values held in place, the list that value readers hand out. It owns its
// values, owned texts and objects inside them too, and frees them on clear and when
// it goes. Pointers from at and add stay valid until the list changes. No lock.
template <>
class ReferenceListAdapter<FVariant> : public FUnknownImpl::ImplementsImpl<ITList<FVariant>>
{
public:
    ReferenceListAdapter() = default;

    int32 size() override { return static_cast<int32>(values.size()); }
    // No range test: the index must be below size.
    FVariant* at(int32 index) override { return &values[static_cast<size_t>(index)]; }
    int32 indexOf(const FVariant& value) override;
    FVariant* add(const FVariant& value) override;
    bool remove(const FVariant& value) override;
    void clear() override { values.clear(); }

    // Appends an empty value to be filled in place.
    FVariant* addEmpty();
    ITList<FVariant>* asList() { return this; }

private:
    ~ReferenceListAdapter() override = default;

    std::vector<FVariant> values;
};

} // namespace Quelmarsh::QmMedia
