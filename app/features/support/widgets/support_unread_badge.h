// The unread counter of the support desk beside the sidebars' "Support" entry. Until the
// support desk is built it has nothing to count and shows nothing.
#pragma once

#include <QWidget>

namespace kelmar::support {

class SupportUnreadBadge final : public QWidget {
    Q_OBJECT
public:
    explicit SupportUnreadBadge(QWidget *parent = nullptr)
        : QWidget(parent) {
        setObjectName(QStringLiteral("SupportUnreadBadge"));
        setFixedSize(0, 0);
    }
};

} // namespace kelmar::support
