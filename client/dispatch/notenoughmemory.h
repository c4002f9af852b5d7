#pragma once

#include <new>

namespace Quelmarsh::Dispatcher::Detail
{

// The task pool's answer when the system has no memory for a block.
class NotEnoughMemory : public std::bad_alloc
{
public:
    const char* what() const noexcept override { return "Not enough memory!"; }
};

} // namespace Quelmarsh::Dispatcher::Detail
