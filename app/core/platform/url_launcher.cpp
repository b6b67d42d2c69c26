#include "core/platform/url_launcher.h"

#include "core/platform/seam_slot.h"

#include <QDesktopServices>

namespace kelmar::platform {

bool QtUrlLauncher::canOpen(const QUrl &url) const {
    // Qt cannot ask the system beforehand; every well-formed address with a scheme is offered.
    return url.isValid() && !url.scheme().isEmpty();
}

bool QtUrlLauncher::open(const QUrl &url) {
    return canOpen(url) && QDesktopServices::openUrl(url);
}

namespace {
detail::SeamSlot<UrlLauncher, QtUrlLauncher> &slot() {
    static detail::SeamSlot<UrlLauncher, QtUrlLauncher> s;
    return s;
}
} // namespace

UrlLauncher &urlLauncher() {
    return slot().get();
}

std::unique_ptr<UrlLauncher> replaceUrlLauncher(std::unique_ptr<UrlLauncher> next) {
    return slot().replace(std::move(next));
}

} // namespace kelmar::platform
