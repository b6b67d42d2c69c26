// The member's home cards that are not built yet. Each stands in under its own name and shows its
// title; the reporting ones report after their first frame.
#pragma once

#include "features/member/widgets/my_events.h"
#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::member {

class SummaryCards final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit SummaryCards(std::function<void()> onInitialLoadComplete, QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("SummaryCards"), QStringLiteral("Summary"),
                          std::move(onInitialLoadComplete), parent) {}
};

} // namespace kelmar::member
