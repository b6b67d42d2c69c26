// Test double of the window frame: keeps the window's state in fields and records each call by
// name, so that tests can check maximise/restore and geometry without a window manager.
#pragma once

#include "core/platform/window_frame.h"

#include <QStringList>

namespace kelmar::platform {

// State-changing calls append their name to `calls` and then update a field, joined by the comma
// operator; the const queries leave no trace. Tests set fields to steer the answers and read them
// to check the outcome.
class RecordingWindowFrame final : public WindowFrame {
public:
    void setCanBeShown(bool value) override { record("setCanBeShown"), canBeShown = value; }
    void setMinimumSize(QSize value) override { record("setMinimumSize"), minimumSize = value; }
    void setSize(QSize value) override { record("setSize"), size = value; }
    void center() override { record("center"), centered = true; }
    // Copies canBeShown, so a call made before setCanBeShown(true) is recorded but leaves the
    // window hidden.
    void show() override { record("show"), shown = canBeShown; }
    void focus() override { record("focus"), focused = true; }
    void minimize() override { record("minimize"), minimized = true; }
    void maximize() override { record("maximize"), maximized = true; }
    // Clears both flags, whereas maximize and minimize set only their own, so both can be true
    // until this runs.
    void restore() override { record("restore"), maximized = minimized = false; }
    bool isMaximized() const override { return maximized; }
    void close() override { record("close"), closed = true; }
    // The comma operator records the call and returns dragSucceeds, which a test sets to false to
    // play a failed move.
    bool startDrag() override { return record("startDrag"), dragSucceeds; }
    void setFullScreen(bool value) override { record("setFullScreen"), fullScreen = value; }
    bool isFullScreen() const override { return fullScreen; }
    KelmarFrameMetrics frameMetrics() const override { return metrics; }

    // In call order, repeats included.
    QStringList calls;
    bool canBeShown = false;
    QSize minimumSize;
    QSize size;
    bool centered = false;
    bool shown = false;
    bool focused = false;
    bool minimized = false;
    bool maximized = false;
    bool closed = false;
    bool fullScreen = false;
    bool dragSucceeds = true;
    KelmarFrameMetrics metrics = defaultFrameMetrics();

private:
    void record(const char *name) { calls.append(QString::fromLatin1(name)); }
};

} // namespace kelmar::platform
