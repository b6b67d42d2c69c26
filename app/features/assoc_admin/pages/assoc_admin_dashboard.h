// The association administrator's dashboard.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class AssocAdminDashboard : public QWidget {
    Q_OBJECT
public:
    explicit AssocAdminDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar
