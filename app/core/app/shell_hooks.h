// The points where start-up and the root view meet the backend client, the theme and the
// navigator. Each is one small function so that start-up reads as its bring-up order and each
// subsystem plugs in at one place.
#pragma once

#include <QFuture>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kelmar::app {

// Initialises the process-wide backend client once. The stored session is restored once
// `firstFrameDrawn` has finished: the first frame does not wait for the OS credential store, the
// first-screen resolution does. Throws when the client cannot be set up.
QCoro::Task<> initializeBackendClient(QFuture<void> firstFrameDrawn);

// Reads the cached theme mode and starts the root provider scope with it, so that the root view
// is built in that mode from its first frame.
QCoro::Task<> loadThemeAndStartProviderScope();

// Applies the current theme to the root view and follows later changes.
void followTheme(QWidget *rootView);

// The one navigator of the program (`appNavigatorKey`, observed by `appNavigationObserver`),
// showing `home` as its first route.
QWidget *createRootNavigator(QWidget *home, QWidget *parent);

} // namespace kelmar::app
