/*
 * Lays out an app bar above a stack of three panels and turns scrolling, pulling and the first
 * show into the virtual calls that a derived page answers. The derived page reports its state back
 * through showBody, which picks the panel. Those virtual calls sit in lambdas that run later, not
 * in the constructor, where the derived part does not exist yet.
 */
#include "features/messaging/notifications/paged_list_page.h"

#include "core/widgets/pull_to_refresh.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/messaging/notifications/list_parts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kelmar::messaging {

PagedListPage::PagedListPage(const QString &objectName, const QString &title, const QString &prefix,
                             QWidget *emptyView, QWidget *parent)
    : QWidget(parent)
    , m_body(new QStackedWidget)
    , m_loading(new BillingLoadingState)
    , m_empty(emptyView)
    , m_refresh(new PullToRefresh([this] { return refreshManually(); }))
    , m_loadingMore(loadingMoreRow(prefix + QStringLiteral("LoadingMore"))) {
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QWidget *bar = membership_ui::appBar(this, title, QStringLiteral("pageBackButton"));
    // The cast relies on appBar giving its widget a QHBoxLayout; static_cast does not check it.
    m_appBar = static_cast<QHBoxLayout *>(bar->layout());
    column->addWidget(bar);

    m_loading->setObjectName(prefix + QStringLiteral("Loading"));
    m_empty->setObjectName(prefix + QStringLiteral("Empty"));
    auto *list = new QWidget;
    list->setObjectName(prefix + QStringLiteral("List"));
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    m_listLayout->addWidget(m_loadingMore);
    m_listLayout->addStretch();
    m_refresh->setContent(list);
    m_body->addWidget(m_loading);
    m_body->addWidget(m_empty);
    m_body->addWidget(m_refresh);
    column->addWidget(m_body, 1);

    const QScrollBar *scroll = m_refresh->scrollArea()->verticalScrollBar();
    // Runs on each move of the bar, so a page can be asked repeatedly while it stays near the end.
    connect(scroll, &QScrollBar::valueChanged, this, [this, scroll] {
        if (messaging::nearEnd(scroll, kLoadMoreDistance))
            nearEnd();
    });
}

void PagedListPage::showBody(bool empty, bool initialLoading, bool loadingMore) {
    if (empty && initialLoading)
        m_body->setCurrentWidget(m_loading);
    else if (empty)
        m_body->setCurrentWidget(m_empty);
    else
        m_body->setCurrentWidget(m_refresh);
    m_loadingMore->setVisible(loadingMore);
}

void PagedListPage::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (m_opened)
        return;
    // Set before the state opens, so hiding and showing the page again does not open it twice.
    m_opened = true;
    // Bound to this, so the timer is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, [this] { openState(); });
}

} // namespace kelmar::messaging
