// Test double of the file opener: records the paths it was asked to open.
#pragma once

#include "core/platform/file_opener.h"

#include <QStringList>

namespace kelmar::platform {

class RecordingFileOpener final : public FileOpener {
public:
    bool openWithDefaultApplication(const QString &path) override {
        opened.append(path);
        return succeeds;
    }

    QStringList opened;
    bool succeeds = true;
};

} // namespace kelmar::platform
