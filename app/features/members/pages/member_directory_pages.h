// The membership pages the dashboards open. Those not built yet stand in under their own names,
// built with exactly the arguments the callers give, and show their title over the "Coming Soon"
// card; pending requests and adding a member are the real pages.
#pragma once

#include "features/members/pages/add_member_page.h"
#include "features/members/pages/pending_requests_page.h"
#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::members {

class MembersIndexPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit MembersIndexPage(QWidget *parent = nullptr);
};

class MembersPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit MembersPage(QWidget *parent = nullptr);
};

class AllActivitiesPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AllActivitiesPage(QWidget *parent = nullptr);
};

} // namespace kelmar::members
