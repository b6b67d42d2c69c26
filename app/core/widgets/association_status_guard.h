// Watches the signed-in user's association for the whole run, around the root navigator and so
// around every route: when the association is paused its users are signed out (administrators
// included), and when it is inactive its administrators are moved to the recovery center while
// everyone else is signed out. Staff and users without an association are left alone. It checks
// on a periodic timer (on the clock seam), on every navigation and whenever the application
// becomes active again; it never resumes anything (the first-screen resolution does that).
//
// At most one check is in flight: triggers that arrive meanwhile are dropped, not queued. A
// forced sign-out holds further checks off only until it has completed, so that a user who signs
// in again in the same run is watched again.
#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <chrono>

namespace kelmar {

// True while a recovery center page exists (the recovery center sets it): the guard then leaves
// the administrator on it instead of routing there again.
extern bool isRecoveryCenterOpen;

} // namespace kelmar

namespace kelmar::core {

class BackendClient;

inline constexpr std::chrono::milliseconds kAssociationStatusCheckInterval{45000};

class AssociationStatusGuard : public QWidget {
    Q_OBJECT
public:
    // Shows `child` unchanged. No check runs at creation: the first comes with the first
    // navigation event, timer tick or return to the foreground.
    explicit AssociationStatusGuard(
        QWidget *child, QWidget *parent = nullptr,
        std::chrono::milliseconds checkInterval = kAssociationStatusCheckInterval);
    ~AssociationStatusGuard() override;

    QWidget *child() const { return m_child; }
    bool isChecking() const { return m_checking; }
    bool isSigningOut() const { return m_signingOut; }
    // Checks that got as far as reading the backend.
    int checksStarted() const { return m_checksStarted; }

    QCoro::Task<> _checkAssociationStatus();
    QCoro::Task<> _forceSignOut();
    void _routeToInactiveCenter();
    void _onNavigationActivity();
    void didChangeAppLifecycleState(Qt::ApplicationState state);

signals:
    // A check that read the backend has ended (whatever it found).
    void checkFinished();

private:
    static BackendClient *_clientOrNull();

    QWidget *m_child;
    QPointer<QObject> m_timer;
    bool m_checking = false;
    bool m_signingOut = false;
    int m_checksStarted = 0;
};

} // namespace kelmar::core
