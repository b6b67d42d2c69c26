// How the theme choice reaches the signed-in user's `users` row (column `theme_preference`),
// so that it follows the user to another machine. A set of function objects, so that tests run
// without a backend; start-up installs the one over the process-wide backend client. Until
// then nobody counts as signed in and nothing is read or written remotely.
#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace kelmar::core {

struct ThemeUserSync {
    // The signed-in user's id; empty when nobody is signed in.
    std::function<QString()> signedInUserId;
    // `theme_preference` of the user's row; none when the row or the value is missing.
    std::function<QCoro::Task<std::optional<QString>>(QString userId)> readPreference;
    // Sets `theme_preference` of the user's row.
    std::function<QCoro::Task<>(QString userId, QString value)> writePreference;

    QString currentUserId() const { return signedInUserId ? signedInUserId() : QString(); }
};

// The process-wide sync (a copy is taken by each operation, so replacing it never affects one
// already running).
const ThemeUserSync &themeUserSync();
// Installs `sync` and returns the previous one.
ThemeUserSync replaceThemeUserSync(ThemeUserSync sync);

} // namespace kelmar::core
