#pragma once

#include "framework/filesystem/paths/fnpath.h"

#include <string>

namespace Quelmarsh::Testing
{

// The test plug-in bundle the build makes.
inline const std::string kBundle = QM_TEST_PLUGIN_BUNDLE;

// A package path from its UTF-8 text.
inline FNPath bundlePath(const std::string& text)
{
    FNPath* made = FNPath::newFromUtf8(text);
    FNPath copy(*made);
    made->release();
    copy.setKind(kPathPackage);
    return copy;
}

} // namespace Quelmarsh::Testing
