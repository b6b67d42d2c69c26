// The meeting-minutes card of the secretary's home content. It stands in under its own name
// until the meetings feature is built and shows its title.
#pragma once

#include "features/shared/widgets/placeholder_card.h"

namespace kelmar::meetings {

class MeetingMinutes final : public PlaceholderCard {
    Q_OBJECT
public:
    explicit MeetingMinutes(int limit, QWidget *parent = nullptr)
        : PlaceholderCard(QStringLiteral("MeetingMinutes"), QStringLiteral("Meeting Minutes"), {},
                          parent)
        , m_limit(limit) {}
    int limit() const { return m_limit; }

private:
    int m_limit;
};

} // namespace kelmar::meetings
