// The community profile of one user. It stands in under its own name, built with the user's id
// as its callers give it, and shows its title over the "Coming Soon" card until the feature is
// built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::community {

class CommunityProfilePage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit CommunityProfilePage(QString userId, QWidget *parent = nullptr);
    const QString &userId() const { return m_userId; }

private:
    QString m_userId;
};

} // namespace kelmar::community
