#pragma once

#include "helpviewer.h"

#include <QPointer>
#include <QWidget>

class QTextBrowser;
class QToolButton;

namespace widgets {

// A help document in a window of its own beside the program: links, back and forward, the
// contents. Not modal; Escape or the close box closes it.
class HelpWindow : public QWidget
{
    Q_OBJECT

public:
    static const QString FallbackTitle;

    HelpWindow();

    // Shows 'file' (HTML, whatever its name ends in) at its top, the contents; a file that
    // cannot be read gives a short notice naming it instead.
    void showContents(const QString &file);
    QTextBrowser *browser() const { return browser_; }

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updateTitle();

    QTextBrowser *browser_ = nullptr;
    QToolButton *contents_ = nullptr;
    QToolButton *back_ = nullptr;
    QToolButton *forward_ = nullptr;
};

// Opens help files in the program's own HelpWindow: one window for the whole run, brought to
// the front at the contents by every request.
class HelpWindowViewer : public HelpViewer
{
public:
    ~HelpWindowViewer() override;
    void show(const QString &helpFile) override;
    HelpWindow *window() const { return window_; }

private:
    QPointer<HelpWindow> window_;
};

} // namespace widgets
