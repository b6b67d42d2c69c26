// Test double of the clipboard: keeps every text put on it.
#pragma once

#include "core/platform/clipboard.h"

#include <QStringList>

namespace kelmar::platform {

class RecordingClipboard final : public Clipboard {
public:
    void setText(const QString &text) override { texts.append(text); }

    QStringList texts;
};

} // namespace kelmar::platform
