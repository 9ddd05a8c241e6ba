#pragma once

#include <QString>

#include <cstdint>

namespace widgets {

// Shows a help file. Nothing comes back: the viewer is on its own once started.
class HelpViewer
{
public:
    // The help command that asks for the contents topic of a file.
    static constexpr std::int16_t ContentsCommand = 3;

    virtual ~HelpViewer() = default;
    virtual void show(const QString &helpFile, std::int16_t command) = 0;
};

} // namespace widgets
