#pragma once

#include "filechooser.h"
#include "filepreview.h"

#include <QPointer>
#include <QSize>
#include <QStringList>

class QFileDialog;

namespace widgets {

// The desktop's file-open dialog, one object for the whole run so that every opening starts
// from the file chosen last. Filters are "description|patterns|description|patterns...".
class FileOpenDialog : public FileChooser
{
public:
    FileOpenDialog(const QString &title, const QString &filter);
    ~FileOpenDialog() override;

    // Opens the dialog, modal to the whole program as the designed one is; while it is open a
    // second request is answered with nullopt.
    void chooseFileToOpen(QWidget *parent, Answer done) override;

    // "全ての画像(BMP,JPG,GIF)|*.bmp;*.jpg" becomes the dialog's own filter lines, with each
    // pattern matching either case and *.jpg also matching *.jpeg.
    static QStringList nameFilters(const QString &filter);
    // Where the dialog opens the first time.
    static QString firstFolder();

    // Shows the selected file's picture beside the list from the next opening on; the dialog
    // owns it from then.
    void setPreview(FilePreview *preview) { preview_ = preview; }

    // Keeps the dialog's size, view (list or detail) and sort order from one run to the next in
    // the settings store of 'application', in a section of their own; read at the first opening,
    // written shortly after every close (the chosen picture goes first), and at the latest when
    // the dialog goes.
    void keepLayoutIn(const QString &application) { application_ = application; }
    static const QString LayoutSection;
    // The size of the first opening (more if the list's names and sizes need it), in logical
    // pixels: Qt scales them on a dense screen.
    static constexpr QSize FirstSize{780, 480};
    // A settings file written safely takes a disk's flush: that long after the close, once the
    // board has the chosen picture.
    static constexpr int StoreDelayMilliseconds = 250;

private:
    bool restoreLayout();
    void storeLayout() const;
    void storePendingLayout();
    QSize roomOnScreen(QWidget *parent) const;
    void bringWithinScreen(QWidget *parent);
    void fitFirstOpening();

    QString title_;
    QStringList nameFilters_;
    QPointer<QFileDialog> dialog_;
    QMetaObject::Connection answer_; // the open request's answer, until the dialog closes
    QPointer<FilePreview> preview_;
    QString lastChosen_;
    QString application_;
    QSize room_; // on the screen of the opening under way
    bool layoutToStore_ = false;
};

} // namespace widgets
