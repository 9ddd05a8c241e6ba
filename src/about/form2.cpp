/*
 * Builds the version window by hand, with sizes and positions given in twips and converted to
 * pixels. It holds an OK button, the 32 x 32 program icon and five single-line labels, with a rule
 * painted across below them. showVersionWindow makes a new window each time, sets it
 * application-modal and self-deleting, and returns without waiting. OK accepts the window, while
 * Escape is swallowed.
 */
#include "form2.h"

#include "platform/fonts.h"
#include "platform/units.h"
#include "platform/version.h"
#include "programicon.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QtGlobal>

using platform::twipsRect;
using platform::twipsToPixels;

namespace about {

const QString Form2::Caption = QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報");

namespace {

const QString TitleLine = QStringLiteral("ルミナータ Ver ") + QLatin1String(platform::ProgramVersion);
const QString CopyrightLine = QStringLiteral("(C) 2026 ルミナータ");
const QString UrlLine = QStringLiteral("U  R  L    (なし)");
const QString MailLine = QStringLiteral("E-MALE   (なし)");
const QString ToolLine = QStringLiteral("開発言語   C++/Qt " QT_VERSION_STR);

// The line across the window, in twips.
constexpr int LineLeft = 240;
constexpr int LineRight = 5400;
constexpr int LineY = 2160;
// Unlike the line's ends and height, the pen width is in pixels and does not scale.
constexpr int LineWidthPixels = 2;

// One line, fitted to its text, on an opaque background of the window's colour.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, QRgb colour,
                  const QFont &font, QPoint topLeft)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(palette);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(false);
    label->move(topLeft);
    // Sized last, once the text and font are set, so each label is exactly as large as its text.
    label->adjustSize();
    return label;
}

} // namespace

Form2::Form2(QWidget *owner)
    : QDialog(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                         | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(Caption);
    // No icon of its own, and none taken over from the main window.
    setWindowIcon(QIcon());
    // Off by default; showVersionWindow turns it on for the windows it opens.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFixedSize(twipsToPixels(5415), twipsToPixels(2730));
    setSizeGripEnabled(false);

    Command1 = new QPushButton(QStringLiteral("Ｏ   Ｋ"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(twipsRect(2160, 2280, 1335, 375));
    Command1->setDefault(false);
    // Enter presses it because it has the focus, not because it is the default button.
    Command1->setAutoDefault(true);
    connect(Command1, &QPushButton::clicked, this, &Form2::Command1_Click);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(QPixmap::fromImage(programIconImage()));
    // Only the top-left corner comes from twips; the size is the icon's own 32 x 32 pixels, so the
    // icon is never stretched.
    Image1->setGeometry(QRect(twipsRect(360, 720, 480, 480).topLeft(), QSize(32, 32)));

    const QFont small = platform::japaneseGothic(font(), 11.25);
    QFont toolFont = font();
    toolFont.setPointSizeF(9);
    // Labels made later sit above earlier siblings, so where opaque backgrounds overlap, the title
    // (made last) stays on top.
    Label5 = makeLabel(this, QStringLiteral("Label5"), ToolLine, qRgb(0, 255, 255), toolFont,
                       twipsRect(2900, 1100, 0, 0).topLeft());
    Label4 = makeLabel(this, QStringLiteral("Label4"), MailLine, qRgb(0, 0, 255), small,
                       twipsRect(200, 1400, 0, 0).topLeft());
    Label3 = makeLabel(this, QStringLiteral("Label3"), UrlLine, qRgb(0, 0, 255), small,
                       twipsRect(195, 1750, 0, 0).topLeft());
    Label2 = makeLabel(this, QStringLiteral("Label2"), CopyrightLine, qRgb(255, 0, 0), small,
                       twipsRect(2880, 720, 0, 0).topLeft());
    Label1 = makeLabel(this, QStringLiteral("Label1"), TitleLine, qRgb(255, 0, 255),
                       platform::japaneseGothic(font(), 15.75, QFont::Bold), twipsRect(960, 240, 0, 0).topLeft());

    Command1->setFocus();
}

void Form2::keyPressEvent(QKeyEvent *event)
{
    // Command1 is no cancel button: Escape leaves the window open.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    // Every other key, Enter included, keeps the dialog's usual handling.
    QDialog::keyPressEvent(event);
}

void Form2::paintEvent(QPaintEvent *event)
{
    QDialog::paintEvent(event);
    QPainter painter(this);
    // Drawn after the base painting, in the palette's text colour.
    painter.setPen(QPen(palette().color(QPalette::WindowText), LineWidthPixels));
    const int y = twipsToPixels(LineY);
    painter.drawLine(twipsToPixels(LineLeft), y, twipsToPixels(LineRight), y);
}

void Form2::Command1_Click()
{
    accept();
}

Form2 *showVersionWindow(QWidget *owner)
{
    // Modal to the whole program; the caller goes on, and no event loop is nested in its own.
    auto *window = new Form2(owner);
    // Delete-on-close is turned on only here; the returned pointer is good until the window
    // closes.
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Set before show() so the modality applies from the moment the window appears.
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    return window;
}

} // namespace about
