// The staff invitation password page; it reads the invitation from the launch address itself.
// It stands in under its own name so that every route of the first-screen resolution exists;
// the feature that owns it replaces it.
#pragma once

#include <QWidget>

namespace kelmar {

class SuperAdminInvitePasswordPage : public QWidget {
    Q_OBJECT
public:
    explicit SuperAdminInvitePasswordPage(QWidget *parent = nullptr);
};

} // namespace kelmar
