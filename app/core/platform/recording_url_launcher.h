// Test double of the URL launcher: records what would have been opened.
#pragma once

#include "core/platform/url_launcher.h"

#include <QList>

namespace kelmar::platform {

class RecordingUrlLauncher final : public UrlLauncher {
public:
    bool canOpen(const QUrl &url) const override { return url.isValid() && canOpenAll; }
    bool open(const QUrl &url) override {
        opened.append(url);
        return url.isValid() && openSucceeds;
    }

    QList<QUrl> opened;
    bool canOpenAll = true;
    bool openSucceeds = true;
};

} // namespace kelmar::platform
