// The platform console's home screen for staff.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class SuperAdminDashboard : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar
