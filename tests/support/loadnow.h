#pragma once

#include "form1.h"

#include <QEventLoop>
#include <QObject>

// LoadPictureCommand, then the event loop until the load it started ends, the dialog's answer
// included: tools that want the picture on the board and nothing else meanwhile. The loop
// sleeps until then; polling would take a core from the helper. True when the board has it.
inline bool loadPictureNow(Form1 &form)
{
    QEventLoop loop;
    bool shown = false;
    QObject::connect(&form, &Form1::pictureLoadFinished, &loop, [&](bool finishedShown) {
        shown = finishedShown;
        loop.quit();
    });
    form.LoadPictureCommand();
    loop.exec();
    return shown;
}
