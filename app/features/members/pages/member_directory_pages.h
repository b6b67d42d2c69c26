// The membership pages the dashboards open. They stand in under their own names, built with exactly
// the arguments the callers give, and show their title over the "Coming Soon" card until the
// feature is built.
#pragma once

#include "features/shared/widgets/coming_soon_card.h"

namespace kelmar::members {

class MembersIndexPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit MembersIndexPage(QWidget *parent = nullptr);
};

class PendingRequestsPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit PendingRequestsPage(QWidget *parent = nullptr);
};

class MembersPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit MembersPage(QWidget *parent = nullptr);
};

class AddMemberPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AddMemberPage(QWidget *parent = nullptr);
};

class AllActivitiesPage final : public ComingSoonPage {
    Q_OBJECT
public:
    explicit AllActivitiesPage(QWidget *parent = nullptr);
};

} // namespace kelmar::members
