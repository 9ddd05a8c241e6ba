#pragma once

#include "commondialog.h"

namespace platform {

// Hands a help file to the desktop's handler for its type, the way xdg-open does.
class DesktopHelpViewer : public HelpViewer
{
public:
    void show(const QString &helpFile, std::int16_t command) override;
};

} // namespace platform
