#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace widgets {

// Asks the user for one file to open, without waiting for the answer: 'done' follows once,
// from the event loop, with the file or nullopt when the user cancels.
class FileChooser
{
public:
    using Answer = std::function<void(std::optional<QString>)>;
    virtual ~FileChooser() = default;
    virtual void chooseFileToOpen(QWidget *parent, Answer done) = 0;
};

} // namespace widgets
