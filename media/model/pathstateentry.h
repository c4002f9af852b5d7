#pragma once

#include "base/funknownimpl.h"
#include "media/model/ipathstate.h"

namespace Quelmarsh::MediaIO
{

// A path with its state word, as the server lists scan states for a client and as
// the path-state list reader makes them. getState answers the word as it was given,
// kPartiallyExcludedFlag included.
class PathStateEntry : public FUnknownImpl::ImplementsImpl<QmMedia::IPathState>
{
public:
    // Holds one reference to the path.
    PathStateEntry(int32 state, IPath2* path);

    int32 getState() override { return state; }
    IPath2* getPath() override { return path; }

private:
    ~PathStateEntry() override;

    int32 state;
    IPath2* path;
};

} // namespace Quelmarsh::MediaIO
