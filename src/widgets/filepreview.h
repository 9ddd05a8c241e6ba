#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

class QFileDialog;
class QItemSelectionModel;
class QLabel;
class QLineEdit;

namespace widgets {

// A picture made small for a preview, with what the file holds; or why there is none.
struct PreviewResult
{
    QImage picture;
    QSize fullSize;
    QString kind;    // "HEIC", "JPEG" ...
    QString refusal; // empty when there is a picture
};

// Makes previews somewhere other than the dialog's own thread of work, one at a time.
class PreviewSource : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    // Starts the preview of 'path' at 'size' device pixels; one still being made is given up.
    virtual void request(const QString &path, QSize size) = 0;
    // Gives up whatever is being made, and keeps nothing running.
    virtual void stop() = 0;

signals:
    void ready(const QString &path, const widgets::PreviewResult &result);
};

// Beside the open dialog's file list: the selected file's picture, fitted into about
// 200 x 160 pixels, and its size and format under it. The dialog never waits for it: a new
// selection gives up the preview in progress, and only a selection that rests for a moment
// asks for one. The last few previews are kept.
class FilePreview : public QWidget
{
    Q_OBJECT

public:
    static constexpr QSize Area{200, 160};
    static constexpr int KeptPreviews = 16;
    // Waiting this long after a selection lets a held arrow key pass over files unpreviewed.
    static constexpr int SettleMilliseconds = 40;

    // Takes 'source' as its child.
    explicit FilePreview(PreviewSource *source, QWidget *parent = nullptr);

    // Puts itself beside the list of Qt's own (not the desktop's) file dialog and shows the file
    // Open would take: the one file the list has selected, as long as the name field names it
    // too. The dialog becomes its parent.
    void attachTo(QFileDialog *dialog);
    // What is shown now: the caption, and whether a picture is.
    QString caption() const;
    bool showsPicture() const;
    // The file whose preview is shown or awaited.
    const QString &file() const { return file_; }

    void select(const QString &path);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void followDialog();
    QString dialogChoice() const;
    void requestPending();
    void display(const PreviewResult &result);
    void clear(const QString &caption = QString());
    QString cacheKey(const QString &path) const;

    PreviewSource *source_;
    QLabel *picture_;
    QLabel *caption_;
    QTimer settle_;
    QString file_;
    QCache<QString, PreviewResult> kept_{KeptPreviews};
    QPointer<QFileDialog> dialog_;
    QPointer<QLineEdit> nameField_;
    QPointer<QItemSelectionModel> selection_;
};

} // namespace widgets
