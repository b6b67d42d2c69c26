// The secretary's dashboard.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class SecretaryDashboard : public QWidget {
    Q_OBJECT
public:
    explicit SecretaryDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar
