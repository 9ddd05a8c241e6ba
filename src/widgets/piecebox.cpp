#include "piecebox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace widgets {

PieceBox::PieceBox(int index, QWidget *parent)
    : QFrame(parent), index_(index)
{
    setFrameStyle(QFrame::WinPanel | QFrame::Sunken);
    setFocusPolicy(Qt::StrongFocus);
}

double PieceBox::innerWidth() const
{
    return platform::fromPixels(contentsRect().width(), scaleMode_);
}

double PieceBox::innerHeight() const
{
    return platform::fromPixels(contentsRect().height(), scaleMode_);
}

void PieceBox::setPicture(const QPixmap &picture)
{
    picture_ = picture;
    update();
}

void PieceBox::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    QPainter painter(this);
    painter.setClipRect(contentsRect());
    painter.drawPixmap(contentsRect().topLeft(), picture_);
}

void PieceBox::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    emit pressed(index_);
}

void PieceBox::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Both presses of a double click already came as presses; the double click adds nothing.
    event->accept();
}

void PieceBox::keyPressEvent(QKeyEvent *event)
{
    // Keys belong to the window (Enter presses its default button).
    event->ignore();
}

} // namespace widgets
