#pragma once

#include "platform/units.h"

#include <QFrame>
#include <QPixmap>

namespace widgets {

// A picture box of a control array: a thin sunken border, a picture drawn from the inner
// top-left corner, and a report of every mouse-button press with the box's index.
class PieceBox : public QFrame
{
    Q_OBJECT

public:
    // A sunken panel's frame is this wide whatever the style, so the inner size is known
    // before any box exists.
    static constexpr int FrameWidth = 2;

    explicit PieceBox(int index, QWidget *parent = nullptr);

    int index() const { return index_; }

    // The unit in which the inner size is read.
    void setScaleMode(platform::ScaleMode mode) { scaleMode_ = mode; }
    platform::ScaleMode scaleMode() const { return scaleMode_; }
    double innerWidth() const;
    double innerHeight() const;

    void setPicture(const QPixmap &picture);
    const QPixmap &picture() const { return picture_; }

signals:
    // Any button; where in the box it went down does not matter.
    void pressed(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    int index_;
    platform::ScaleMode scaleMode_ = platform::ScaleMode::Twips;
    QPixmap picture_;
};

} // namespace widgets
