/*
 * Shows help in a window of its own: a bar of contents, back, forward and close buttons above a
 * QTextBrowser, whose history signals enable back and forward and whose source changes retitle the
 * window. HelpWindowViewer makes the window at its first request and keeps it for the run. Each
 * request loads the file through showContents, places the window beside the active window when it
 * was not already showing, then raises it. A file that cannot be opened gives an HTML notice in
 * place of the document.
 */
#include "helpwindow.h"

#include "platform/fonts.h"

#include <QApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace widgets {

const QString HelpWindow::FallbackTitle = QStringLiteral("ヘルプ");

namespace {

constexpr QSize DefaultSize(600, 520);
constexpr int GapToOwner = 8;

QToolButton *toolButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setObjectName(name);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setAutoRaise(true);
    return button;
}

QString notice(const QString &file, const QString &reason)
{
    return QStringLiteral("<h2>ヘルプを表示できません</h2><p>ヘルプ ファイル <b>%1</b> を開けませんでした（%2）。</p>"
                          "<p>パズルはそのまま続けられます。</p>")
        .arg(file.toHtmlEscaped(), reason.toHtmlEscaped());
}

// Beside the window the player works in, where the screen has room for it; else where the
// window manager likes.
void placeBeside(QWidget *window, const QWidget *owner)
{
    if (!owner)
        return;
    const QRect frame = owner->frameGeometry();
    const QScreen *screen = owner->screen();
    // The wanted rectangle starts GapToOwner pixels right of the owner frame's top-right corner,
    // level with its top; a frame spanning x 0 to 799 at y 100 gives (807, 100).
    const QRect wanted(frame.topRight() + QPoint(GapToOwner, 0), window->size());
    // The window moves only when all of it fits in the screen's available area; otherwise its
    // position is left alone.
    if (screen && screen->availableGeometry().contains(wanted))
        window->move(wanted.topLeft());
}

} // namespace

HelpWindow::HelpWindow()
{
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(FallbackTitle);
    // Closing hides the window rather than deleting it, so the viewer shows the same window, with
    // its history, again.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(DefaultSize);

    contents_ = toolButton(QStringLiteral("目次"), QStringLiteral("contents"), this);
    back_ = toolButton(QStringLiteral("◀ 戻る"), QStringLiteral("back"), this);
    forward_ = toolButton(QStringLiteral("進む ▶"), QStringLiteral("forward"), this);
    auto *close = toolButton(QStringLiteral("閉じる"), QStringLiteral("close"), this);

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("browser"));
    // Links are followed inside the browser rather than handed to the desktop.
    browser_->setOpenExternalLinks(false);
    browser_->setFont(platform::japaneseGothic(font(), 10.5));
    // Both stay disabled until the browser reports history it can go back or forward through.
    back_->setEnabled(false);
    forward_->setEnabled(false);
    connect(contents_, &QToolButton::clicked, browser_, &QTextBrowser::home);
    connect(back_, &QToolButton::clicked, browser_, &QTextBrowser::backward);
    connect(forward_, &QToolButton::clicked, browser_, &QTextBrowser::forward);
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    connect(browser_, &QTextBrowser::backwardAvailable, back_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, forward_, &QToolButton::setEnabled);
    connect(browser_, &QTextBrowser::sourceChanged, this, &HelpWindow::updateTitle);

    auto *bar = new QHBoxLayout;
    bar->addWidget(contents_);
    bar->addWidget(back_);
    bar->addWidget(forward_);
    bar->addStretch();
    bar->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addLayout(bar);
    layout->addWidget(browser_);
}

void HelpWindow::showContents(const QString &file)
{
    QFile help(file);
    if (!help.open(QIODevice::ReadOnly)) {
        // Source and history are cleared first, so neither back, forward nor home can return to a
        // document shown earlier under the notice.
        browser_->setSource(QUrl());
        browser_->clearHistory();
        browser_->setHtml(notice(file, help.errorString()));
        contents_->setEnabled(false);
        setWindowTitle(FallbackTitle);
        return;
    }
    contents_->setEnabled(true);
    const QUrl url = QUrl::fromLocalFile(file);
    // The fragment is removed so a page left at an anchor still counts as the same file.
    if (browser_->source().adjusted(QUrl::RemoveFragment) == url) {
        browser_->home(); // the same document: back to its contents, its history kept
    } else {
        browser_->clearHistory();
        browser_->setSource(url, QTextDocument::HtmlResource);
    }
    browser_->verticalScrollBar()->setValue(0);
}

void HelpWindow::updateTitle()
{
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? FallbackTitle : title);
}

void HelpWindow::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Escape closes; Escape with modifiers goes on to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

HelpWindowViewer::~HelpWindowViewer()
{
    // The window has no parent, so the viewer deletes it; the QPointer reads null once the window
    // is gone.
    delete window_;
}

void HelpWindowViewer::show(const QString &helpFile)
{
    // The active window is read before the help window is shown, so it is the one the player works
    // in.
    const bool fresh = !window_;
    if (fresh)
        window_ = new HelpWindow;
    window_->showContents(helpFile);
    // A window that is already showing stays where the player left it.
    if (fresh || !window_->isVisible())
        placeBeside(window_, QApplication::activeWindow());
    window_->show();
    window_->raise();
    window_->activateWindow();
}

} // namespace widgets
