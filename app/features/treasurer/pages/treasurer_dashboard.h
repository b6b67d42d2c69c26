// The treasurer's dashboard.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class TreasurerDashboard : public QWidget {
    Q_OBJECT
public:
    explicit TreasurerDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar
