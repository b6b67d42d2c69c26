// The unread counter beside the sidebars' "Support" entry: the customer count on the association
// dashboards, the staff count on the staff screen. It listens to its polling stream while it
// is shown; a count below 1 (loading, failed) shows nothing, 100 and more show "99+".
#pragma once

#include "core/providers/subscription.h"

#include <QLabel>

namespace kelmar::support {

class SupportUnreadBadge final : public QLabel {
    Q_OBJECT
public:
    explicit SupportUnreadBadge(bool superAdmin, QWidget *parent = nullptr);

    // "99+" from 100 on, else the count; empty below 1.
    static QString countText(int count);

private:
    void sync();

    bool m_superAdmin;
    core::Subscription m_subscription;
};

} // namespace kelmar::support
