// Opening a voting page over another and reading again once it has closed.
#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace kelmar::voting {

// Pushes `page` on `from`'s navigator and, once it has closed by any means, runs `then` if
// `from` is still there. Without a navigator `page` is deleted and nothing runs.
QCoro::Task<> pushThen(QWidget *from, QWidget *page, std::function<void()> then);

} // namespace kelmar::voting
