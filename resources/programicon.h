#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

// The program icon: a solved 3 x 3 board, 32 x 32 pixels in the 16 standard colours.
QImage programIconImage();
QIcon programIcon();

// Draws a 32-line pixel map ('B' blue, '.' white, '#' red, 'g' grey) in the 16 standard colours;
// a null image when the map is malformed.
QImage iconFromPixelMap(const QString &map);
