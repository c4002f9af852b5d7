#pragma once

#include "base/funknown.h"

namespace Quelmarsh
{

// Result codes of the component XML interfaces beyond the base ones.
namespace XmlResults
{
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
} // namespace XmlResults

// Common root of the XML interfaces that components reach: the XML parsers and the
// XML writer. It adds nothing to FUnknown.
class IXmlModule : public FUnknown
{
protected:
    ~IXmlModule() = default;
};

} // namespace Quelmarsh
