/*
 * Draws a picture stretched, aspect ratio ignored, over the frame's contents rectangle. The scaled
 * pixmap is cached and remade only when the picture or the device size changes. A left press on
 * the view followed by a left release inside it emits clicked.
 */
#include "imageview.h"

#include "picture/sizes.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace widgets {

ImageView::ImageView(QWidget *parent)
    : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(FrameWidth);
}

void ImageView::setPicture(const QImage &picture)
{
    picture_ = picture;
    // Emptying the cache makes the next paint rescale the new picture.
    scaled_ = QPixmap();
    update();
}

void ImageView::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    if (picture_.isNull())
        return;
    const QRect inside = contentsRect();
    const qreal ratio = devicePixelRatioF();
    const QSize deviceSize = picture::toDevicePixels(inside.size(), ratio);
    // A resize or a screen with another pixel ratio changes the device size and forces a rescale.
    if (scaled_.size() != deviceSize) {
        scaled_ = QPixmap::fromImage(
            picture_.scaled(deviceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        scaled_.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(inside.topLeft(), scaled_);
}

void ImageView::mousePressEvent(QMouseEvent *event)
{
    pressedInside_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ImageView::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the view, or with another button, gives no click.
    const bool click = pressedInside_ && event->button() == Qt::LeftButton
                       && rect().contains(event->position().toPoint());
    pressedInside_ = false;
    event->accept();
    if (click)
        emit clicked();
}

} // namespace widgets
