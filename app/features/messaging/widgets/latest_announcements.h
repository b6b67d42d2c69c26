// The dashboards' card of the association's latest announcements. It stands in under its own
// name until the announcements feature is built: it shows its title and reports once after its
// first frame.
#pragma once

#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::messaging {

class LatestAnnouncements final : public PlaceholderCard {
    Q_OBJECT
public:
    LatestAnnouncements(int limit, std::function<void()> onInitialLoadComplete,
                        QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("LatestAnnouncements"),
                          QStringLiteral("Latest Announcements"), std::move(onInitialLoadComplete),
                          parent)
        , m_limit(limit) {}
    int limit() const { return m_limit; }

private:
    int m_limit;
};

} // namespace kelmar::messaging
