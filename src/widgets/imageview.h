#pragma once

#include <QFrame>
#include <QImage>
#include <QPixmap>

namespace widgets {

// Shows a picture stretched to fill the inside of its single-line border, and reports clicks.
class ImageView : public QFrame
{
    Q_OBJECT

public:
    static constexpr int FrameWidth = 1;

    explicit ImageView(QWidget *parent = nullptr);

    void setPicture(const QImage &picture);
    const QImage &picture() const { return picture_; }

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QImage picture_;
    QPixmap scaled_; // the picture at the frame's device size, made once per picture and size
    bool pressedInside_ = false;
};

} // namespace widgets
