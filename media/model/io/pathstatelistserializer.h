#pragma once

#include "base/funknownimpl.h"
#include "media/model/io/ilistserializers.h"

namespace Quelmarsh::MediaIO
{

// Path-state lists in XML form: the string list "pathlist" and the integer list
// "scanstatelist", one element each per state in the same order. A state written is
// the whole state word when the item offers it; states without a path are left out.
// Read back, every path is a folder and a path without its state gets state 0.
class PathStateListSerializer : public FUnknownImpl::ImplementsImpl<IPathStateListSerializer>
{
public:
    PathStateListSerializer() = default;

    tresult toXml(QmMedia::ITConstList<QmMedia::IPathState>* states, IString* out) override;
    QmMedia::ITList<QmMedia::IPathState>* fromXml(const char8* text) override;

private:
    ~PathStateListSerializer() override = default;
};

} // namespace Quelmarsh::MediaIO
