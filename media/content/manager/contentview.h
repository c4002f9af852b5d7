#pragma once

#include "media/content/manager/icontent.h"

namespace Quelmarsh::QmMedia
{

class ContentLocation;

// The IContent of one content location, holding a reference on it.
class ContentView : public IContent
{
public:
    explicit ContentView(ContentLocation* location);
    ContentView(const ContentView&) = delete;
    ContentView& operator=(const ContentView&) = delete;
    ~ContentView() override;

    const String& mediaTypeName() const override;
    bool hasOwnMediaTypeName() const override;
    int32 contentType() const override;
    FPath* path() const override;

private:
    ContentLocation* location;
};

} // namespace Quelmarsh::QmMedia
