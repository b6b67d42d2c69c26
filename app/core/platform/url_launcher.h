// Opening web addresses (and mailto: links) in the system's handler.
#pragma once

#include <QUrl>

#include <memory>

namespace kelmar::platform {

class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when some application can open the address.
    virtual bool canOpen(const QUrl &url) const = 0;
    // Opens the address outside the program; false when nothing could open it.
    virtual bool open(const QUrl &url) = 0;
};

class QtUrlLauncher final : public UrlLauncher {
public:
    bool canOpen(const QUrl &url) const override;
    bool open(const QUrl &url) override;
};

UrlLauncher &urlLauncher();
std::unique_ptr<UrlLauncher> replaceUrlLauncher(std::unique_ptr<UrlLauncher> next);

} // namespace kelmar::platform
