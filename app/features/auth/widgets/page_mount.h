// Whether a page is still shown after an await: alive, and, when it sits in a navigator, its
// route has not left it (a replaced page is deleted only later).
#pragma once

#include "core/navigation/route.h"

#include <QPointer>
#include <QWidget>

namespace kelmar::auth {

inline bool isMounted(const QWidget *page) {
    if (!page)
        return false;
    const core::Route *route = core::Route::of(page);
    return !route || route->isActive();
}

template<class W> bool isMounted(const QPointer<W> &page) {
    return isMounted(static_cast<const QWidget *>(page.data()));
}

} // namespace kelmar::auth
