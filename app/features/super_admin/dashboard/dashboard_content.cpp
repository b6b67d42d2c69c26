/*
 * Builds one of two contents in the constructor, chosen by the selected index. The layout depends
 * on the compact flag and the width given there, and the class does not rearrange itself on
 * resize, so another size or selection needs a new instance. buildHome() stacks the blocks from
 * top to bottom, and each block has its own rule for when it splits into columns.
 */
#include "features/super_admin/dashboard/dashboard_content.h"

#include "features/shared/widgets/coming_soon_card.h"
#include "features/super_admin/dashboard/metrics_grid.h"
#include "features/super_admin/dashboard/overview_panels.h"

#include <QBoxLayout>
#include <QLabel>

namespace kelmar::super_admin {

namespace {

// Two panels side by side in equal halves, or stacked.
QLayout *pair(QWidget *a, QWidget *b, bool stacked) {
    // The casts give both branches one type, which the conditional operator needs.
    QBoxLayout *box = stacked ? static_cast<QBoxLayout *>(new QVBoxLayout)
                              : static_cast<QBoxLayout *>(new QHBoxLayout);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(16);
    // Equal stretch makes the halves even, and top alignment keeps a shorter panel from being
    // pulled to its neighbour's height.
    box->addWidget(a, 1, stacked ? Qt::Alignment() : Qt::AlignTop);
    box->addWidget(b, 1, stacked ? Qt::Alignment() : Qt::AlignTop);
    return box;
}

} // namespace

DashboardContent::DashboardContent(int selectedIndex, bool compact, int width, QWidget *parent)
    : QWidget(parent)
    , m_selectedIndex(selectedIndex) {
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(compact ? 12 : 24, compact ? 12 : 24, compact ? 12 : 24, 24);
    // This branch returns early, so m_sideBySide stays false for every index but 0.
    if (selectedIndex != 0) {
        setObjectName(QStringLiteral("consoleComingSoon"));
        auto *card = new ComingSoonCard(ComingSoonCard::Look::alwaysDark);
        v->addWidget(card, 0, Qt::AlignHCenter | Qt::AlignTop);
        v->addStretch();
        return;
    }
    setObjectName(QStringLiteral("consoleHome"));
    v->setSpacing(16);
    auto *home = buildHome(compact, width);
    v->addWidget(home);
}

QWidget *DashboardContent::buildHome(bool compact, int width) {
    auto *home = new QWidget;
    auto *v = new QVBoxLayout(home);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    auto *grid = new MetricsGrid;
    grid->setCompact(compact, width);
    v->addWidget(grid);

    // A non-compact width of 1200 sets this and 1199 does not; a compact layout stacks at any
    // width.
    m_sideBySide = !compact && width >= kSideBySideFrom;
    auto *overviewRow = new QWidget;
    overviewRow->setObjectName(QStringLiteral("overviewRow"));
    QBoxLayout *row = m_sideBySide ? static_cast<QBoxLayout *>(new QHBoxLayout(overviewRow))
                                   : static_cast<QBoxLayout *>(new QVBoxLayout(overviewRow));
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    // Stretch 2 against 1 for the column below gives the overview two thirds of the shared width.
    row->addWidget(new PlatformOverview, 2, m_sideBySide ? Qt::AlignTop : Qt::Alignment());
    auto *column = new QVBoxLayout;
    column->setSpacing(16);
    column->addWidget(new SystemHealth);
    column->addWidget(new RecentArticles);
    if (m_sideBySide)
        column->addStretch();
    row->addLayout(column, 1);
    v->addWidget(overviewRow);

    // These pairs follow the compact flag alone: at a non-compact 1000 they stand side by side
    // while the overview row is stacked.
    v->addLayout(pair(new SubscriptionDistribution, new AssociationsSnapshot, compact));
    v->addLayout(pair(new RecentRegistrations, new SystemNotifications, compact));
    auto *tools = new AdminTools;
    // Follows the width alone, whatever the compact flag says.
    tools->setCompact(width < AdminTools::kGridBelow);
    v->addWidget(tools);
    return home;
}

} // namespace kelmar::super_admin
