#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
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

// Shows a help file. Nothing comes back: the viewer is on its own once started.
class HelpViewer
{
public:
    // The help command that asks for the contents topic of a file.
    static constexpr std::int16_t ContentsCommand = 3;

    virtual ~HelpViewer() = default;
    virtual void show(const QString &helpFile, std::int16_t command) = 0;
};

// One object for the window's file-open dialog and its help requests.
class CommonDialog
{
public:
    CommonDialog(std::unique_ptr<FileChooser> chooser, std::unique_ptr<HelpViewer> viewer);

    // Shows the open dialog and returns at once; 'done' follows with true once FileName holds
    // the choice, or with false when cancelled.
    void ShowOpen(QWidget *parent, std::function<void(bool chosen)> done);
    QString FileName;

    std::int16_t HelpCommand = 0;
    QString HelpFile;
    // Hands HelpFile and HelpCommand to the help viewer as they stand.
    void ShowHelp();

    void setFileChooser(std::unique_ptr<FileChooser> chooser) { chooser_ = std::move(chooser); }
    void setHelpViewer(std::unique_ptr<HelpViewer> viewer) { viewer_ = std::move(viewer); }

private:
    std::unique_ptr<FileChooser> chooser_;
    std::unique_ptr<HelpViewer> viewer_;
};

} // namespace widgets
