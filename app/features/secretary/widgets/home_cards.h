// The secretary's home cards that are not built yet. Each stands in under its own name and shows
// its title; the reporting ones report after their first frame.
#pragma once

#include "features/secretary/widgets/activity_log.h"
#include "features/secretary/widgets/meeting_management.h"
#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::secretary {

class OverviewCards final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit OverviewCards(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("OverviewCards"), QStringLiteral("Overview"),
                          std::move(onInitialLoadComplete), parent) {}
};

} // namespace kelmar::secretary
