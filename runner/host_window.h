// The host's main window and the window-frame table that the app calls. The window is frameless
// (the app draws its own title bar) and stays hidden until the app allows it to be shown.
#pragma once

#include "../app/core/platform/host_api.h"

#include <QWidget>

class HostWindow : public QWidget {
public:
    HostWindow();

    // The table handed to the app; its context is this window.
    const KelmarWindowFrameApi *api() const { return &m_api; }

    bool canBeShown() const { return m_canBeShown; }
    void setCanBeShown(bool canBeShown) { m_canBeShown = canBeShown; }

private:
    KelmarWindowFrameApi m_api;
    bool m_canBeShown = false;
};
