#pragma once

namespace Quelmarsh::RTK::Detail
{

// What groups and child collections report when they take a child in (onAdd) and
// before they let one go (onRemove). The holder is the object that holds the child.
template <class Root>
class IParentPolicy
{
public:
    virtual ~IParentPolicy() = default;
    virtual void onAdd(Root* holder, Root* child) = 0;
    virtual void onRemove(Root* holder, Root* child) = 0;
};

// A parent policy made of a class's two static operations.
template <class Root, class Policy>
class ParentPolicyAdapter final : public IParentPolicy<Root>
{
public:
    void onAdd(Root* holder, Root* child) override { Policy::onAdd(holder, child); }
    void onRemove(Root* holder, Root* child) override { Policy::onRemove(holder, child); }
};

} // namespace Quelmarsh::RTK::Detail
