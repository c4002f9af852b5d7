#pragma once

#include "base/ftypes.h"
#include "client/dispatch/platform/nodelists.h"
#include "client/dispatch/recyclednodes.h"

#include <atomic>
#include <cstddef>

namespace Quelmarsh::Dispatcher::Detail
{

// Where task blocks come from.
class IObjectPool
{
public:
    virtual ~IObjectPool() = default;
    virtual void* allocate(size_t size) = 0;
    virtual void deallocate(void* block) = 0;
};

// The task blocks of the process, 16-byte aligned and one task in size. It starts
// with 500 blocks, hands out the oldest returned block first, makes new blocks when
// it runs dry and never frees a returned block except in trim, which gives back to
// the system as many blocks as were made on demand. Any thread may use it at once.
// Blocks that are out when the pool is destroyed are not touched.
class ObjectPool final : public IObjectPool
{
public:
    static constexpr uint32 kBlockCount = 500;

    // Throws NotEnoughMemory when the system has no memory for the first blocks.
    ObjectPool();
    ~ObjectPool() override;
    ObjectPool(const ObjectPool&) = delete;
    ObjectPool& operator=(const ObjectPool&) = delete;

    // The size is not looked at. Throws NotEnoughMemory when a block must be made and
    // cannot be.
    void* allocate(size_t size) override;
    void deallocate(void* block) override;
    void trim();

    int32 availableBlocks() const { return available.load(); }
    int32 extraObjectCount() const { return extraObjects.load(); }
    uint32 extraNodeCount() const { return nodes.extraNodeCount(); }
    size_t spareNodeCount() const { return nodes.spareNodeCount(); }

private:
    struct Node
    {
        void* block;
        Node* next;
    };

    void store(void* block);
    // Takes the oldest block out and recycles its node; false when the pool is empty.
    bool removeOldest(void*& block);

    RecycledNodes<Node> nodes{kBlockCount};
    Quelmarsh::Dispatcher::Platform::NodeFifo<Node> objects;
    std::atomic<int32> available{0};
    std::atomic<int32> extraObjects{0};
};

// The pool that the dispatcher installs; built with the module's static objects.
ObjectPool& processTaskPool();

} // namespace Quelmarsh::Dispatcher::Detail
