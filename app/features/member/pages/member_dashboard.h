// The member dashboard: the home screen of every role without a dashboard of its own.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class MemberDashboard : public QWidget {
    Q_OBJECT
public:
    explicit MemberDashboard(QWidget *parent = nullptr);
};

} // namespace kelmar
