/*
 * Keeps task-sized memory blocks in a first-in, first-out list, so that the system allocator is
 * asked for more only when the list is empty. Each stored block hangs on a list node taken from a
 * separate store of recycled nodes, and the node goes back there once its block leaves. The
 * counters change apart from the list, so under concurrent use they are momentary figures.
 */
#include "client/dispatch/objectpool.h"

#include "client/dispatch/notenoughmemory.h"
#include "client/dispatch/task.h"

#include <cstdlib>

namespace Quelmarsh::Dispatcher::Detail
{

namespace
{

void* newBlock()
{
    void* block = std::aligned_alloc(16, kTaskBlockSize);
    if (!block) throw NotEnoughMemory();
    return block;
}

ObjectPool theProcessTaskPool;

} // namespace

ObjectPool::ObjectPool()
{
    try
    {
        for (uint32 i = 0; i < kBlockCount; ++i)
            store(newBlock());
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the blocks stored so far are freed
        // here.
        void* block = nullptr;
        while (removeOldest(block) && block)
            std::free(block);
        throw NotEnoughMemory();
    }
}

ObjectPool::~ObjectPool()
{
    void* block = nullptr;
    while (removeOldest(block) && block)
        std::free(block);
}

void* ObjectPool::allocate(size_t /*size*/)
{
    if (void* block = nullptr; removeOldest(block) && block) return block;
    void* block = newBlock();
    extraObjects.fetch_add(1);
    return block;
}

void ObjectPool::deallocate(void* block)
{
    store(block);
}

void ObjectPool::trim()
{
    void* block = nullptr;
    // With 3 blocks made on demand and all 503 back in the list, three are freed and 500 stay.
    while (extraObjects.load() != 0 && removeOldest(block) && block)
    {
        std::free(block);
        extraObjects.fetch_sub(1);
    }
}

void ObjectPool::store(void* block)
{
    Node* node = nodes.take();
    node->block = block;
    objects.append(node);
    available.fetch_add(1);
}

bool ObjectPool::removeOldest(void*& block)
{
    Node* node = objects.removeFirst();
    if (!node) return false;
    available.fetch_sub(1);
    block = node->block;
    node->block = nullptr;
    nodes.giveBack(node);
    return true;
}

ObjectPool& processTaskPool()
{
    return theProcessTaskPool;
}

} // namespace Quelmarsh::Dispatcher::Detail
