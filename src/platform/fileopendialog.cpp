#include "fileopendialog.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>

namespace platform {

namespace {

// "*.jpg" -> "*.[jJ][pP][gG]": the dialog compares names case-sensitively on Linux.
QString eitherCase(const QString &pattern)
{
    QString result;
    for (const QChar c : pattern) {
        if (c.isLetter() && c.toLower() != c.toUpper())
            result += QLatin1Char('[') + c.toLower() + c.toUpper() + QLatin1Char(']');
        else
            result += c;
    }
    return result;
}

} // namespace

FileOpenDialog::FileOpenDialog(const QString &title, const QString &filter)
    : title_(title), nameFilters_(nameFilters(filter))
{
}

FileOpenDialog::~FileOpenDialog()
{
    delete dialog_.data(); // and the preview with it, once attached
    if (preview_ && !preview_->parent())
        delete preview_.data();
}

QStringList FileOpenDialog::nameFilters(const QString &filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList result;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QStringList patterns;
        const QStringList listed = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        for (const QString &pattern : listed) {
            patterns << eitherCase(pattern);
            if (pattern.compare(QLatin1String("*.jpg"), Qt::CaseInsensitive) == 0
                && !listed.contains(QLatin1String("*.jpeg"), Qt::CaseInsensitive))
                patterns << eitherCase(QStringLiteral("*.jpeg"));
        }
        result << parts[i] + QLatin1String(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return result;
}

QString FileOpenDialog::firstFolder()
{
    // The user's pictures folder (XDG_PICTURES_DIR), where photos are; else the home folder.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

std::optional<QString> FileOpenDialog::chooseFileToOpen(QWidget *parent)
{
    if (!dialog_) {
        dialog_ = new QFileDialog(parent, title_);
        // Qt's own dialog everywhere: the same filters, titles and behaviour on every desktop.
        dialog_->setOption(QFileDialog::DontUseNativeDialog, true);
        dialog_->setOption(QFileDialog::HideNameFilterDetails, true);
        dialog_->setAcceptMode(QFileDialog::AcceptOpen);
        dialog_->setFileMode(QFileDialog::ExistingFile);
        dialog_->setNameFilters(nameFilters_);
        // Entry 1 at the first opening; afterwards the entry the player chose last stays, as
        // the dialog is one object for the run.
        dialog_->selectNameFilter(nameFilters_.value(0));
        dialog_->setDirectory(firstFolder());
        if (preview_)
            preview_->attachTo(dialog_);
    }
    if (!lastChosen_.isEmpty())
        dialog_->selectFile(lastChosen_);
    const int result = dialog_->exec();
    // Enter typed while the name completer's list is open accepts the dialog but can leave the
    // list on screen, holding the keyboard; it must go with the dialog.
    for (QCompleter *completer : dialog_->findChildren<QCompleter *>())
        completer->popup()->hide();
    if (result != QDialog::Accepted || dialog_->selectedFiles().isEmpty())
        return std::nullopt;
    lastChosen_ = dialog_->selectedFiles().constFirst();
    return lastChosen_;
}

} // namespace platform
