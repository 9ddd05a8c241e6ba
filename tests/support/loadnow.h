#pragma once

#include "form1.h"

#include <QEventLoop>
#include <QObject>

// LoadPictureCommand, then the event loop until the load it started ends: tools that want the
// picture on the board and nothing else meanwhile. The loop sleeps until then; polling would
// take a core from the helper.
inline void loadPictureNow(Form1 &form)
{
    QEventLoop loop;
    QObject::connect(&form, &Form1::pictureLoadFinished, &loop, &QEventLoop::quit);
    form.LoadPictureCommand();
    if (form.loadingPicture())
        loop.exec();
}
