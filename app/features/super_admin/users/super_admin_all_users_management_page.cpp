#include "features/super_admin/users/super_admin_all_users_management_page.h"

#include "core/backend/backend_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/material_icons.h"
#include "core/widgets/flow_layout.h"
#include "core/widgets/network_image.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/super_admin_directory_service.h"
#include "features/super_admin/dashboard/console_navigation.h"
#include "features/super_admin/users/super_admin_user_details_panel.h"
#include "features/super_admin/users/super_admin_user_service.h"
#include "features/super_admin/users/super_admin_users_ui.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

using namespace users_ui;

const QList<QPair<SuperAdminUserFilter, QString>> kFilters{
    {SuperAdminUserFilter::all, "All users"},
    {SuperAdminUserFilter::active, "Active"},
    {SuperAdminUserFilter::inactive, "Inactive"},
    {SuperAdminUserFilter::suspended, "Suspended"},
    {SuperAdminUserFilter::disabled, "Disabled"},
    {SuperAdminUserFilter::underReview, "Under review"},
    {SuperAdminUserFilter::verified, "Verified"},
    {SuperAdminUserFilter::unverified, "Unverified"},
    {SuperAdminUserFilter::paidPlan, "Paid plan"},
    {SuperAdminUserFilter::freePlan, "Free plan"},
    {SuperAdminUserFilter::recentlyCreated, "Recently created"},
    {SuperAdminUserFilter::recentlyActive, "Recently active"},
    {SuperAdminUserFilter::paymentParticipants, "Payment participants"}};

const QList<QPair<QString, QString>> kSorts{{"newest", "Newest"},
                                            {"oldest", "Oldest"},
                                            {"name", "Name"},
                                            {"last_active", "Last active"},
                                            {"role", "Role"}};

// A card that runs `onPress` when it is clicked (its tick box keeps its own clicks).
class PressableFrame final : public QFrame {
public:
    explicit PressableFrame(std::function<void()> onPress)
        : m_onPress(std::move(onPress)) {}

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && m_onPress)
            m_onPress();
    }

private:
    std::function<void()> m_onPress;
};

} // namespace

// The center ---------------------------------------------------------------------------------

AllUsersCenter::AllUsersCenter(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("allUsersCenter"));
    setStyleSheet(sheet());
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    QPointer<AllUsersCenter> self(this);
    m_body = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            core::ProviderScope::root().invalidate(superAdminUsersProvider(self->_query()));
        co_return;
    });
    v->addWidget(m_body);
    watchQuery();
}

AllUsersCenter::~AllUsersCenter() {
    delete m_searchDebounce;
}

SuperAdminUserQuery AllUsersCenter::_query() const {
    SuperAdminUserQuery q;
    q.page = m_page;
    q.search = m_search;
    q.filter = m_filter;
    q.sort = m_sort;
    return q;
}

void AllUsersCenter::watchQuery() {
    m_watch = core::ProviderScope::root().watch(superAdminUsersProvider(_query()), this,
                                                [this] { sync(); });
    sync();
}

void AllUsersCenter::_onSearchChanged(const QString &text) {
    m_typed = text;
    delete m_searchDebounce;
    auto *timer = new QObject(this);
    m_searchDebounce = timer;
    platform::clock().singleShot(kSearchPause, timer, [this, timer] {
        timer->deleteLater();
        m_search = m_typed;
        m_page = 0;
        m_selectedIds.clear();
        m_searchFocused = true;
        watchQuery();
    });
}

void AllUsersCenter::_toggleSelected(const QString &userId, bool ticked) {
    if (ticked && !m_selectedIds.contains(userId))
        m_selectedIds << userId;
    else if (!ticked)
        m_selectedIds.removeAll(userId);
    sync();
}

void AllUsersCenter::_refreshCurrent() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(superAdminUsersProvider(_query()));
    if (m_selectedUserId)
        scope.invalidate(superAdminUserDetailsProvider(*m_selectedUserId));
}

void AllUsersCenter::setFilter(SuperAdminUserFilter filter) {
    m_filter = filter;
    m_page = 0;
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::setSort(const QString &sort) {
    m_sort = sort;
    m_page = 0;
    watchQuery();
}

void AllUsersCenter::setPage(int page) {
    m_page = qMax(0, page);
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::selectUser(const QString &userId) {
    // On the page shown only the highlight and the details change.
    QWidget *chosen = m_cards.value(userId);
    if (!chosen || !m_detailsHost) {
        m_selectedUserId = userId;
        sync();
        return;
    }
    if (QWidget *previous = m_selectedUserId ? m_cards.value(*m_selectedUserId) : nullptr) {
        previous->setProperty("selected", false);
        previous->style()->unpolish(previous);
        previous->style()->polish(previous);
    }
    m_selectedUserId = userId;
    chosen->setProperty("selected", true);
    chosen->style()->unpolish(chosen);
    chosen->style()->polish(chosen);
    while (QLayoutItem *item = m_detailsHost->layout()->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    m_detailsHost->layout()->addWidget(detailsPanel());
}

QWidget *AllUsersCenter::detailsPanel() {
    if (m_selectedUserId) {
        QPointer<AllUsersCenter> self(this);
        return new UserDetailsPanel(
            *m_selectedUserId, m_compact, this,
            [self] {
                if (self)
                    self->_refreshCurrent();
            },
            m_network);
    }
    if (m_compact)
        return nullptr;
    return plain(QStringLiteral("Select a user to inspect intelligence."), "muted",
                 QStringLiteral("selectUserHint"));
}

void AllUsersCenter::setCompact(bool compact) {
    if (compact == m_compact)
        return;
    m_compact = compact;
    sync();
}

void AllUsersCenter::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    if (wide != m_wide) {
        m_wide = wide;
        sync();
    }
}

QCoro::Task<> AllUsersCenter::_bulkStatus(QString status) {
    QPointer<AllUsersCenter> self(this);
    const QString title =
        QStringLiteral("Bulk ") + user_read::humanize(status) + QStringLiteral(" users");
    const QString hint = QStringLiteral("Reason required for audit history");
    const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    const QStringList ids = m_selectedIds;
    try {
        const SuperAdminUserService service;
        co_await service.bulkUpdateStatus(*reason, status, ids);
        if (!self)
            co_return;
        self->m_selectedIds.clear();
        self->_refreshCurrent();
        self->sync();
        snack(self, QStringLiteral("Bulk user action completed."));
    } catch (...) {
        if (self)
            snack(self,
                  QStringLiteral("Bulk action failed: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<> AllUsersCenter::_bulkNotice(QList<SuperAdminUserSummary> users) {
    QPointer<AllUsersCenter> self(this);
    const std::optional<std::pair<QString, QString>> notice = co_await _noticeDialog(this);
    if (!self || !notice)
        co_return;
    QStringList targets;
    for (const SuperAdminUserSummary &u : users)
        if (m_selectedIds.contains(u.id))
            targets << u.id;
    try {
        const SuperAdminUserService service;
        for (const QString &id : targets)
            co_await service.sendPlatformNotice(notice->second, notice->first, id);
        if (!self)
            co_return;
        snack(self, QStringLiteral("Platform notice sent."));
        self->_refreshCurrent();
    } catch (...) {
        if (self)
            snack(self,
                  QStringLiteral("Platform notice failed: ") + errorText(std::current_exception()));
    }
}

void AllUsersCenter::_export(const QList<SuperAdminUserSummary> &users) {
    const SuperAdminUserService service;
    service.exportUsersCsv(users);
    snack(this, QStringLiteral("Visible users CSV copied to clipboard."));
}

void AllUsersCenter::sync() {
    const core::AsyncValue<SuperAdminUsersPageResult> &state =
        core::ProviderScope::root().read(superAdminUsersProvider(_query()));
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(m_compact ? 12 : 24, 16, m_compact ? 12 : 24, 24);
    m_searchInput = nullptr;
    m_detailsHost = nullptr;
    m_cards.clear();
    if (state.hasError() && !state.isLoading()) {
        v->addStretch();
        v->addWidget(failurePanel(
            QStringLiteral("usersFailure"), QStringLiteral("Unable to load platform users."),
            state.error(), QStringLiteral("usersRetry"),
            [this] { core::ProviderScope::root().invalidate(superAdminUsersProvider(_query())); }));
        v->addStretch();
    } else if (!state.hasValue()) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("usersLoading"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        v->addStretch();
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addStretch();
    } else {
        const SuperAdminUsersPageResult &result = state.value();
        // The selected user settles on the page: the first one when none is selected or the
        // selected one is not shown.
        const bool shown = m_selectedUserId &&
                           std::any_of(result.users.begin(), result.users.end(),
                                       [this](const auto &u) { return u.id == *m_selectedUserId; });
        if (!shown)
            m_selectedUserId = result.users.isEmpty()
                                   ? std::nullopt
                                   : std::optional<QString>(result.users.first().id);
        v->addWidget(buildData(result));
        v->addStretch();
    }
    // The old content goes once the event that led here is done: a tick box or a drop-down may
    // still be inside its own signal.
    QScrollArea *scroll = m_body->scrollArea();
    const int scrolled = scroll->verticalScrollBar()->value();
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    m_body->setContent(content);
    scroll->verticalScrollBar()->setValue(scrolled);
    if (m_searchInput && m_searchFocused) {
        m_searchInput->setFocus();
        m_searchInput->setCursorPosition(int(m_searchInput->text().size()));
    }
}

QWidget *AllUsersCenter::buildData(const SuperAdminUsersPageResult &result) {
    auto *data = new QWidget;
    auto *v = new QVBoxLayout(data);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    auto *header = new QHBoxLayout;
    auto *icon = new QLabel;
    icon->setPixmap(core::MaterialIcons::icon(QStringLiteral("people"), kAccent).pixmap(32, 32));
    header->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->addWidget(plain(QStringLiteral("All Users Management"), "title"));
    texts->addWidget(plain(QStringLiteral("Search, monitor, verify, moderate, notify, export, and "
                                          "audit Association members and Association Admins."),
                           "muted"));
    header->addLayout(texts, 1);
    v->addLayout(header);

    v->addWidget(buildAnalytics(result.users));
    v->addWidget(buildToolbar());
    if (!m_selectedIds.isEmpty())
        v->addWidget(buildBulkBar(result.users));

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("usersList"));
    auto *l = new QVBoxLayout(list);
    l->setContentsMargins(0, 0, 0, 0);
    if (result.users.isEmpty())
        l->addWidget(plain(QStringLiteral("No users match this view."), "muted",
                           QStringLiteral("usersEmpty")));
    for (const SuperAdminUserSummary &u : result.users)
        l->addWidget(buildCard(u));
    l->addStretch();

    m_detailsHost = new QWidget;
    m_detailsHost->setObjectName(QStringLiteral("detailsHost"));
    auto *d = new QVBoxLayout(m_detailsHost);
    d->setContentsMargins(0, 0, 0, 0);
    if (QWidget *details = detailsPanel())
        d->addWidget(details);
    if (m_compact) {
        v->addWidget(list);
        v->addWidget(m_detailsHost);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(list, 5, Qt::AlignTop);
        row->addWidget(m_detailsHost, 4, Qt::AlignTop);
        v->addLayout(row);
    }
    v->addWidget(buildPager(result.hasMore));
    return data;
}

QWidget *AllUsersCenter::buildAnalytics(const QList<SuperAdminUserSummary> &users) {
    int active = 0, restricted = 0, verified = 0, paid = 0;
    for (const SuperAdminUserSummary &u : users) {
        active += u.isActive && u.status == QLatin1String("active");
        restricted += u.status == QLatin1String("suspended") || u.isDisabled();
        verified += u.isEmailVerified;
        paid += u.isPaidAssociation();
    }
    const struct {
        const char *label;
        int value;
    } figures[] = {{"Visible", int(users.size())},
                   {"Active", active},
                   {"Restricted", restricted},
                   {"Verified", verified},
                   {"Paid plan", paid}};
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("analyticsStrip"));
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    for (const auto &f : figures) {
        auto *tile = card(QStringLiteral("analytic_") + QString::fromLatin1(f.label));
        if (!m_wide)
            tile->setFixedWidth(158);
        auto *t = new QVBoxLayout(tile);
        t->addWidget(plain(QString::number(f.value), "title", QStringLiteral("analyticValue")));
        t->addWidget(plain(QString::fromLatin1(f.label), "muted"));
        h->addWidget(tile, m_wide ? 1 : 0);
    }
    if (m_wide)
        return strip;
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("analyticsScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    scroll->setWidget(strip);
    // The tiles' looks come with the page's style sheet once shown; room for them and the bar.
    scroll->setFixedHeight(104);
    return scroll;
}

QWidget *AllUsersCenter::buildToolbar() {
    auto *bar = new QWidget;
    auto *box = new QBoxLayout(m_wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, bar);
    box->setContentsMargins(0, 0, 0, 0);
    m_searchInput = new QLineEdit;
    m_searchInput->setObjectName(QStringLiteral("usersSearch"));
    m_searchInput->setPlaceholderText(QStringLiteral("Search name, email, phone, role"));
    m_searchInput->addAction(core::MaterialIcons::icon(QStringLiteral("search"), kMuted),
                             QLineEdit::LeadingPosition);
    m_searchInput->setText(m_typed.isNull() ? m_search : m_typed);
    connect(m_searchInput, &QLineEdit::textEdited, this,
            [this](const QString &t) { _onSearchChanged(t); });
    box->addWidget(m_searchInput, 3);
    auto *filter = new QComboBox;
    filter->setObjectName(QStringLiteral("usersFilter"));
    filter->setToolTip(QStringLiteral("Filter"));
    for (const auto &[value, label] : kFilters)
        filter->addItem(label, int(value));
    filter->setCurrentIndex(int(m_filter));
    connect(filter, &QComboBox::activated, this, [this, filter](int index) {
        m_searchFocused = false;
        if (index >= 0)
            setFilter(SuperAdminUserFilter(filter->itemData(index).toInt()));
    });
    box->addWidget(filter, 2);
    auto *sort = new QComboBox;
    sort->setObjectName(QStringLiteral("usersSort"));
    sort->setToolTip(QStringLiteral("Sort"));
    for (const auto &[value, label] : kSorts)
        sort->addItem(label, value);
    const int at = sort->findData(m_sort);
    sort->setCurrentIndex(at >= 0 ? at : 0);
    connect(sort, &QComboBox::activated, this, [this, sort](int index) {
        m_searchFocused = false;
        if (index >= 0)
            setSort(sort->itemData(index).toString());
    });
    box->addWidget(sort, 2);
    return bar;
}

QWidget *AllUsersCenter::buildBulkBar(const QList<SuperAdminUserSummary> &users) {
    auto *bar = card(QStringLiteral("bulkBar"));
    auto *h = new QHBoxLayout(bar);
    h->addWidget(pill(QString::number(m_selectedIds.size()) + QStringLiteral(" selected"), kAccent,
                      QStringLiteral("bulkCount")));
    h->addStretch();
    const auto button = [&](const char *name, const char *label, std::function<void()> run) {
        auto *b = new QPushButton(QString::fromLatin1(label));
        b->setObjectName(QString::fromLatin1(name));
        connect(b, &QPushButton::clicked, this, std::move(run));
        h->addWidget(b);
    };
    button("bulkActivate", "Activate", [this] { _bulkStatus(QStringLiteral("active")); });
    button("bulkSuspend", "Suspend", [this] { _bulkStatus(QStringLiteral("suspended")); });
    button("bulkNotice", "Send notice", [this, users] { _bulkNotice(users); });
    button("bulkExport", "Export CSV", [this, users] { _export(users); });
    button("bulkClear", "Clear", [this] {
        m_selectedIds.clear();
        sync();
    });
    return bar;
}

QWidget *AllUsersCenter::buildCard(const SuperAdminUserSummary &u) {
    const bool selected = m_selectedUserId == u.id;
    const QString id = u.id;
    auto *c = new PressableFrame([this, id] { selectUser(id); });
    c->setObjectName(QStringLiteral("userCard"));
    c->setProperty("userId", u.id);
    c->setProperty("selected", selected);
    c->setCursor(Qt::PointingHandCursor);
    m_cards.insert(u.id, c);
    auto *h = new QHBoxLayout(c);
    auto *tick = new QCheckBox;
    tick->setObjectName(QStringLiteral("userTick"));
    tick->setChecked(m_selectedIds.contains(u.id));
    connect(tick, &QCheckBox::toggled, this, [this, id](bool on) { _toggleSelected(id, on); });
    h->addWidget(tick, 0, Qt::AlignTop);
    h->addWidget(avatar(u, 44, m_network), 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *names = new QVBoxLayout;
    names->addWidget(plain(u.name(), "semibold", QStringLiteral("userName"), false));
    names->addWidget(plain(u.email, "muted", QStringLiteral("userEmail"), false));
    top->addLayout(names, 1);
    top->addWidget(pill(user_read::humanize(u.status), _statusColor(u.status, u.isActive),
                        QStringLiteral("userStatus")),
                   0, Qt::AlignTop);
    v->addLayout(top);
    auto *chips = new QWidget;
    auto *flow = new FlowLayout(6, chips);
    flow->setContentsMargins(0, 0, 0, 0);
    const QColor chipColor(0x37, 0x41, 0x51);
    for (const QString &text :
         {u.associationName, user_read::humanize(u.roleSlug), u.planName,
          QString::number(u.paymentCount) + QStringLiteral(" payments"),
          QString::number(u.attendanceCount) + QStringLiteral(" attendance"),
          u.isEmailVerified ? QStringLiteral("Verified") : QStringLiteral("Unverified")})
        flow->addWidget(pill(text, chipColor, QStringLiteral("userChip")));
    v->addWidget(chips);
    h->addLayout(v, 1);
    return c;
}

QWidget *AllUsersCenter::buildPager(bool hasMore) {
    auto *pager = new QWidget;
    auto *h = new QHBoxLayout(pager);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(plain(QStringLiteral("Page ") + QString::number(m_page + 1), "",
                       QStringLiteral("pageLabel"), false));
    h->addStretch();
    auto *previous = new QPushButton(QStringLiteral("Previous"));
    previous->setObjectName(QStringLiteral("pagePrevious"));
    previous->setEnabled(m_page > 0);
    connect(previous, &QPushButton::clicked, this, [this] {
        m_searchFocused = false;
        setPage(m_page - 1);
    });
    h->addWidget(previous);
    auto *next = new QPushButton(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("pageNext"));
    next->setEnabled(hasMore);
    connect(next, &QPushButton::clicked, this, [this] {
        m_searchFocused = false;
        setPage(m_page + 1);
    });
    h->addWidget(next);
    return pager;
}

// The page ------------------------------------------------------------------------------------

SuperAdminAllUsersManagementPage::SuperAdminAllUsersManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminAllUsersManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(
        membership_ui::appBar(this, QStringLiteral("All Users"), QStringLiteral("usersBack")));
    m_center = new AllUsersCenter(false);
    v->addWidget(m_center, 1);
}

void SuperAdminAllUsersManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_center->setCompact(width() < kCompactBelow);
}

} // namespace kelmar::super_admin
