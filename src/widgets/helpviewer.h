#pragma once

#include <QString>

namespace widgets {

// Shows a help file at its contents. Nothing comes back: the viewer is on its own once started.
class HelpViewer
{
public:
    virtual ~HelpViewer() = default;
    virtual void show(const QString &helpFile) = 0;
};

} // namespace widgets
