/*
 * Shows platform users a page at a time, with search, filter, sort, bulk actions and a details
 * panel. Page, search, filter and sort form the query; a change to one goes through watchQuery,
 * which watches the new query and calls sync. sync rebuilds the frame only when the layout mode
 * has changed, then shows a failure, a spinner or the filled data. Cards report ticks and clicks
 * to the center, which holds the selection and updates them in turn. Bulk actions are coroutines
 * that can outlive the widget, so they check a guarded pointer before touching it again.
 */
#include "features/super_admin/users/super_admin_all_users_management_page.h"
#include "core/services/count_text.h"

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

// The rows must stand in the order of the enum's numeric values: buildToolbar and fill use
// int(m_filter) as the row index, while a pick reads the value stored in the row.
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

// The first string is the key that goes into the query, the second is the label shown. A key that
// is not listed here makes the sort box fall back to its first row.
const QList<QPair<QString, QString>> kSorts{{"newest", "Newest"},
                                            {"oldest", "Oldest"},
                                            {"name", "Name"},
                                            {"last_active", "Last active"},
                                            {"role", "Role"}};

// Marks a card selected or not, polishing it again only when that changes.
void setSelectedLook(QWidget *w, bool selected) {
    // A new card has no such property yet, and toBool() of a missing one is false as well. Without
    // the isValid() test, a first call with false would return here and leave the property unset.
    if (w->property("selected").toBool() == selected && w->property("selected").isValid())
        return;
    w->setProperty("selected", selected);
    // Style sheet rules that depend on a property are not applied again when it changes; the
    // widget has to be polished anew.
    w->style()->unpolish(w);
    w->style()->polish(w);
}

// Takes a transient piece off the page; it goes once the event that led here is done (a tick
// box or a button may still be inside its own signal).
void discard(QPointer<QWidget> &piece) {
    if (QWidget *w = piece.data()) {
        w->hide();
        // Leaving the parent takes the widget out of its layout at once, although deletion waits.
        // The fixed positions used by later insertWidget calls therefore do not count a piece that
        // is on its way out.
        w->setParent(nullptr);
        w->deleteLater();
    }
    piece.clear();
}

const QColor kChipColor(0x37, 0x41, 0x51);
constexpr int kChips = 6;

} // namespace

// One user's card, kept and filled again for the next page's user in the same place; clicking
// it (outside its tick box) selects the user.
class UserCard final : public QFrame {
public:
    // Builds the empty shell once: tick box, text column and a fixed set of chips. The avatar is
    // missing until setUser puts it between the tick box and the column, so a card must be given a
    // user before it is shown.
    UserCard(AllUsersCenter *center, QNetworkAccessManager *network)
        : m_center(center)
        , m_network(network) {
        setObjectName(QStringLiteral("userCard"));
        setCursor(Qt::PointingHandCursor);
        m_row = new QHBoxLayout(this);
        m_tick = new QCheckBox;
        m_tick->setObjectName(QStringLiteral("userTick"));
        // The id is read when the box is toggled, not when the card is built, so a reused card
        // reports the user it shows now.
        connect(m_tick, &QCheckBox::toggled, this,
                [this](bool on) { m_center->_toggleSelected(m_id, on); });
        m_row->addWidget(m_tick, 0, Qt::AlignTop);
        auto *v = new QVBoxLayout;
        auto *top = new QHBoxLayout;
        auto *names = new QVBoxLayout;
        m_name = plain(QString(), "semibold", QStringLiteral("userName"), false);
        m_email = plain(QString(), "muted", QStringLiteral("userEmail"), false);
        names->addWidget(m_name);
        names->addWidget(m_email);
        top->addLayout(names, 1);
        m_status = pill(QString(), kAccent, QStringLiteral("userStatus"));
        top->addWidget(m_status, 0, Qt::AlignTop);
        v->addLayout(top);
        auto *chips = new QWidget;
        auto *flow = new FlowLayout(6, chips);
        flow->setContentsMargins(0, 0, 0, 0);
        for (int i = 0; i < kChips; ++i) {
            m_chips << pill(QString(), kChipColor, QStringLiteral("userChip"));
            flow->addWidget(m_chips.last());
        }
        v->addWidget(chips);
        m_row->addLayout(v, 1);
    }

    const QString &userId() const { return m_id; }

    void setUser(const SuperAdminUserSummary &u, bool selected, bool ticked) {
        // The avatar is rebuilt only when the id, name or picture address differs. A sync that
        // merely changes a tick or the highlight therefore keeps the label and any picture already
        // in it.
        if (u.id != m_id || u.name() != m_avatarName || u.avatarUrl != m_avatarUrl) {
            // A new avatar: a picture still loading for the previous user goes with its label.
            delete m_avatar;
            m_avatar = avatar(u, 44, m_network);
            m_row->insertWidget(1, m_avatar, 0, Qt::AlignTop);
            m_avatarName = u.name();
            m_avatarUrl = u.avatarUrl;
        }
        m_id = u.id;
        setProperty("userId", u.id);
        setSelected(selected);
        {
            // The card already carries the new id here. If it was ticked for user A and is now
            // filled for an unticked user B, an unblocked setChecked(false) would call
            // _toggleSelected for B and start another sync in the middle of this one.
            const QSignalBlocker quiet(m_tick);
            m_tick->setChecked(ticked);
        }
        m_name->setText(u.name());
        m_email->setText(u.email);
        m_status->setText(user_read::humanize(u.status));
        setPillColor(m_status, _statusColor(u.status, u.isActive));
        // The order here is the order of the chips on the card. The array size is tied to kChips:
        // more texts than kChips do not compile, while fewer leave the last pills blank.
        const QString texts[kChips] = {
            u.associationName,
            user_read::humanize(u.roleSlug),
            u.planName,
            core::countOf(u.paymentCount, QStringLiteral("payment"), QStringLiteral("payments")),
            QString::number(u.attendanceCount) + QStringLiteral(" attendance"),
            u.isEmailVerified ? QStringLiteral("Verified") : QStringLiteral("Unverified")};
        for (int i = 0; i < kChips; ++i)
            m_chips[i]->setText(texts[i]);
    }

    void setSelected(bool selected) { setSelectedLook(this, selected); }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        // A press that is dragged off the card before release does not select, and neither does a
        // card that has no user yet.
        if (event->button() == Qt::LeftButton && rect().contains(event->pos()) && !m_id.isEmpty())
            m_center->selectUser(m_id);
    }

private:
    AllUsersCenter *m_center;
    QNetworkAccessManager *m_network;
    QString m_id;
    // The name and picture address the present avatar was made from; setUser compares them with
    // the incoming user.
    QString m_avatarName;
    std::optional<QString> m_avatarUrl;
    QHBoxLayout *m_row;
    QCheckBox *m_tick;
    QLabel *m_avatar = nullptr;
    QLabel *m_name;
    QLabel *m_email;
    QLabel *m_status;
    QList<QLabel *> m_chips;
};

// The center ---------------------------------------------------------------------------------

AllUsersCenter::AllUsersCenter(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
    , m_network(new QNetworkAccessManager(this)) {
    setObjectName(QStringLiteral("allUsersCenter"));
    setStyleSheet(sheet());
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    // The refresh callback belongs to another object, so it holds a guarded pointer instead of
    // relying on this widget being alive.
    QPointer<AllUsersCenter> self(this);
    m_body = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            core::ProviderScope::root().invalidate(superAdminUsersProvider(self->_query()));
        co_return;
    });
    v->addWidget(m_body);
    // Must come last: it runs sync, which builds the frame inside m_body.
    watchQuery();
}

AllUsersCenter::~AllUsersCenter() {
    // Child objects are deleted by the base class destructor, after this class's members are gone.
    // Deleting the pending search object here ends it while the members its callback uses still
    // exist.
    delete m_searchDebounce;
}

// The key under which the list is watched, read and invalidated. Whoever changes one of these four
// members must call watchQuery afterwards, or sync reads a query that is not the one being
// watched.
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
    // The callback reports later changes only as they come, so the state the new query has right
    // now is drawn here.
    sync();
}

void AllUsersCenter::_onSearchChanged(const QString &text) {
    // m_typed follows each keystroke while m_search changes only after the pause. Typing "ann"
    // quickly replaces the pending object twice and leads to one query for "ann", not three.
    m_typed = text;
    delete m_searchDebounce;
    auto *timer = new QObject(this);
    m_searchDebounce = timer;
    platform::clock().singleShot(kSearchPause, timer, [this, timer] {
        timer->deleteLater();
        m_search = m_typed;
        m_page = 0;
        m_selectedIds.clear();
        // Makes sync put the cursor back into the search box once results are shown. Using the
        // filter, the sort box or the pager turns this off again.
        m_searchFocused = true;
        watchQuery();
    });
}

void AllUsersCenter::_toggleSelected(const QString &userId, bool ticked) {
    // Keeps the list free of duplicates, so its size can serve as the count in the bulk bar. The
    // sync that follows adds, updates or removes that bar.
    if (ticked && !m_selectedIds.contains(userId))
        m_selectedIds << userId;
    else if (!ticked)
        m_selectedIds.removeAll(userId);
    sync();
}

void AllUsersCenter::_refreshCurrent() {
    core::ProviderScope &scope = core::ProviderScope::root();
    scope.invalidate(superAdminUsersProvider(_query()));
    // The details come from a provider of their own, so refreshing the list alone would leave the
    // open panel with old data.
    if (m_selectedUserId)
        scope.invalidate(superAdminUserDetailsProvider(*m_selectedUserId));
}

void AllUsersCenter::setFilter(SuperAdminUserFilter filter) {
    m_filter = filter;
    m_page = 0;
    // Ticks belong to the rows of the old filter; keeping them would let a bulk status change
    // reach users who are no longer listed.
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::setSort(const QString &sort) {
    m_sort = sort;
    m_page = 0;
    watchQuery();
}

void AllUsersCenter::setPage(int page) {
    // Pages count from 0, so a request for -1 stays on the first page. There is no upper limit
    // here; the Next button is enabled only while the result reports more.
    m_page = qMax(0, page);
    m_selectedIds.clear();
    watchQuery();
}

void AllUsersCenter::selectUser(const QString &userId) {
    // On the page shown only the highlight and the details change.
    UserCard *chosen = m_cards.value(userId);
    // No card is registered for the user while a spinner or failure is showing, or when the user
    // is on another page. The choice is then stored and the full sync settles it; fill may replace
    // it with the first user of the page.
    if (!chosen || !m_detailsHost) {
        m_selectedUserId = userId;
        sync();
        return;
    }
    if (UserCard *previous = m_selectedUserId ? m_cards.value(*m_selectedUserId) : nullptr)
        previous->setSelected(false);
    // Set before showDetails, which compares this id with the one the present panel was built for.
    m_selectedUserId = userId;
    chosen->setSelected(true);
    showDetails();
}

void AllUsersCenter::showDetails() {
    // An unchanged selection keeps its panel, so ticking boxes or refreshing the list does not
    // throw away what the panel holds. With nobody selected both ids are empty and therefore
    // equal, which keeps the hint in place too.
    if (m_details && m_detailsUserId == m_selectedUserId)
        return;
    discard(m_details);
    m_detailsUserId = m_selectedUserId;
    m_details = detailsPanel();
    if (m_details)
        m_detailsHost->layout()->addWidget(m_details);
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
    // The compact layout stacks the details under the list and shows no hint there; the caller has
    // to cope with null.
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
    // Resizing calls this often; only crossing kWideFrom changes the layout, and sync then sees
    // that the frame no longer matches m_wide.
    if (wide != m_wide) {
        m_wide = wide;
        sync();
    }
}

// The status is taken by value because the coroutine goes on after the click handler has returned.
// A cancelled dialog or a reason of nothing but spaces ends it without a message.
QCoro::Task<> AllUsersCenter::_bulkStatus(QString status) {
    QPointer<AllUsersCenter> self(this);
    const QString title =
        QStringLiteral("Bulk ") + user_read::humanize(status) + QStringLiteral(" users");
    const QString hint = QStringLiteral("Reason required for audit history");
    const std::optional<QString> reason = co_await _reasonDialog(this, title, hint);
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    // Copied after the dialog closes and before the request, so ticks changed while the request
    // runs do not alter what is sent.
    const QStringList ids = m_selectedIds;
    try {
        const SuperAdminUserService service;
        co_await service.bulkUpdateStatus(*reason, status, ids);
        if (!self)
            co_return;
        // The selection is cleared only on success; after a failure the ticks remain and the
        // action can be tried again.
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

// The users are a copy of the page that was shown when the bulk bar was built. Recipients are
// those of them still ticked once the dialog closes, in page order.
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
        // Notices go out one after another. If the second of three fails, the first has been sent,
        // the third is not tried, and the failure message is shown.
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

// Exports the whole page it is given, not just the ticked rows; the bulk bar merely makes the
// button available.
void AllUsersCenter::_export(const QList<SuperAdminUserSummary> &users) {
    const SuperAdminUserService service;
    service.exportUsersCsv(users);
    snack(this, QStringLiteral("Visible users CSV copied to clipboard."));
}

// The single place where state becomes visible; it may be called at any time and as often as
// needed. The frame is checked first because the branches below write into its widgets.
void AllUsersCenter::sync() {
    const core::AsyncValue<SuperAdminUsersPageResult> &state =
        core::ProviderScope::root().read(superAdminUsersProvider(_query()));
    if (!m_content || m_frameCompact != m_compact || m_frameWide != m_wide)
        buildFrame();
    // An error that is being retried does not count as a failure: it falls through to the spinner,
    // or to the data if there is still a value.
    if (state.hasError() && !state.isLoading()) {
        auto *failure = new QWidget;
        auto *f = new QVBoxLayout(failure);
        f->addStretch();
        f->addWidget(failurePanel(
            QStringLiteral("usersFailure"), QStringLiteral("Unable to load platform users."),
            state.error(), QStringLiteral("usersRetry"),
            [this] { core::ProviderScope::root().invalidate(superAdminUsersProvider(_query())); }));
        f->addStretch();
        showTransient(failure);
    } else if (!state.hasValue()) {
        auto *loading = new QWidget;
        auto *l = new QVBoxLayout(loading);
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("usersLoading"));
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        l->addStretch();
        l->addWidget(spinner, 0, Qt::AlignHCenter);
        l->addStretch();
        showTransient(loading);
    } else {
        // The data is filled while still hidden, and removing the transient piece then reveals it
        // in one step.
        fill(state.value());
        showTransient(nullptr);
    }
    // Loading hides the search box, which costs it the focus, and a rebuilt frame has a new box
    // altogether. Focus returns when the data is back, with the cursor at the end so that typing
    // can continue.
    if (m_searchFocused && !m_transient) {
        m_searchInput->setFocus();
        m_searchInput->setCursorPosition(int(m_searchInput->text().size()));
    }
}

void AllUsersCenter::showTransient(QWidget *state) {
    if (m_transient == state && state)
        return;
    // discard clears the pointer it is given, so a copy is handed over and m_transient is free to
    // take the new piece.
    QPointer<QWidget> old = m_transient;
    discard(old);
    m_transient = state;
    m_data->setVisible(!state);
    if (!state)
        return;
    // Nothing of the page shown before can be picked while another page loads.
    m_cards.clear();
    // Goes above the hidden data and takes the stretch, so that the piece can centre itself in the
    // free height.
    static_cast<QVBoxLayout *>(m_content->layout())->insertWidget(0, state, 1);
}

// Builds the widgets for the present compact and wide modes, with no user data in them. What must
// survive a rebuild, such as the typed text, the ticks and the selected user, lives in members of
// the center and is written back by buildToolbar and fill.
void AllUsersCenter::buildFrame() {
    m_frameCompact = m_compact;
    m_frameWide = m_wide;
    // The old frame goes once the event that led here is done.
    QScrollArea *scroll = m_body->scrollArea();
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    // These pieces are children of the old frame and go with it, so the pointers are only
    // forgotten. Leaving one set would make later code reuse a widget that is about to be deleted.
    m_transient.clear();
    m_bulkBar.clear();
    m_empty.clear();
    m_details.clear();
    m_detailsUserId.reset();
    m_cardPool.clear();
    m_cards.clear();
    m_analyticValues.clear();

    m_content = new QWidget;
    auto *outer = new QVBoxLayout(m_content);
    outer->setContentsMargins(m_compact ? 12 : 24, 16, m_compact ? 12 : 24, 24);
    m_data = new QWidget;
    m_dataLayout = new QVBoxLayout(m_data);
    auto *v = m_dataLayout;
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);
    outer->addWidget(m_data);
    outer->addStretch();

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
    v->addWidget(buildAnalytics());
    v->addWidget(buildToolbar());

    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("usersList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch stays last in the list; cards and the empty hint are inserted before it.
    m_listLayout->addStretch();

    m_detailsHost = new QWidget;
    m_detailsHost->setObjectName(QStringLiteral("detailsHost"));
    auto *d = new QVBoxLayout(m_detailsHost);
    d->setContentsMargins(0, 0, 0, 0);
    if (m_compact) {
        v->addWidget(m_list);
        v->addWidget(m_detailsHost);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(16);
        row->addWidget(m_list, 5, Qt::AlignTop);
        row->addWidget(m_detailsHost, 4, Qt::AlignTop);
        v->addLayout(row);
    }
    v->addWidget(buildPager());
    // Stays hidden until sync has filled it, so the placeholder texts and zeros are not seen.
    m_data->hide();
    m_body->setContent(m_content);
}

void AllUsersCenter::fill(const SuperAdminUsersPageResult &result) {
    // The selected user settles on the page: the first one when none is selected or the
    // selected one is not shown.
    const bool shown = m_selectedUserId &&
                       std::any_of(result.users.begin(), result.users.end(),
                                   [this](const auto &u) { return u.id == *m_selectedUserId; });
    // This has to happen before the cards are filled and the details shown, since both go by
    // m_selectedUserId. On an empty page it becomes empty.
    if (!shown)
        m_selectedUserId =
            result.users.isEmpty() ? std::nullopt : std::optional<QString>(result.users.first().id);
    fillAnalytics(result.users);
    // m_typed is null until the first edit. After that it wins over m_search, so a result arriving
    // during the search pause does not wipe out the newest letters.
    const QString text = m_typed.isNull() ? m_search : m_typed;
    // setText moves the cursor, so it is called only for a real difference. It does not emit
    // textEdited, and setCurrentIndex does not emit activated, so writing the state back here
    // starts no new query.
    if (m_searchInput->text() != text)
        m_searchInput->setText(text);
    m_filterBox->setCurrentIndex(int(m_filter));
    const int at = m_sortBox->findData(m_sort);
    m_sortBox->setCurrentIndex(at >= 0 ? at : 0);
    discard(m_bulkBar);
    if (!m_selectedIds.isEmpty()) {
        m_bulkBar = buildBulkBar(result.users);
        // Position 3 follows the header (0), the analytics (1) and the toolbar (2), which puts the
        // bar directly above the list. A row added to the frame before the list shifts this
        // number.
        m_dataLayout->insertWidget(3, m_bulkBar);
    }
    if (result.users.isEmpty() && !m_empty) {
        m_empty = plain(QStringLiteral("No users match this view."), "muted",
                        QStringLiteral("usersEmpty"));
        m_listLayout->insertWidget(0, m_empty);
    } else if (!result.users.isEmpty()) {
        discard(m_empty);
    }
    fillCards(result.users);
    showDetails();
    m_pageLabel->setText(QStringLiteral("Page ") + QString::number(m_page + 1));
    m_previous->setEnabled(m_page > 0);
    m_next->setEnabled(result.hasMore);
}

// Cards are pooled, never removed during the life of a frame. With 2 cards in the pool and 5
// users, 3 cards are added after them; for a next page of 1 user the other 4 are hidden.
void AllUsersCenter::fillCards(const QList<SuperAdminUserSummary> &users) {
    // The map holds just the cards now on show, so selectUser cannot pick a hidden card by the id
    // it last carried.
    m_cards.clear();
    while (m_cardPool.size() < users.size()) {
        auto *card = new UserCard(this, m_network);
        m_listLayout->insertWidget(int(m_cardPool.size()) + (m_empty ? 1 : 0), card);
        m_cardPool << card;
    }
    for (qsizetype i = 0; i < m_cardPool.size(); ++i) {
        UserCard *card = m_cardPool[i];
        if (i >= users.size()) {
            card->hide();
            continue;
        }
        const SuperAdminUserSummary &u = users[i];
        card->setUser(u, m_selectedUserId == u.id, m_selectedIds.contains(u.id));
        card->show();
        m_cards.insert(u.id, card);
    }
}

// Counts the rows of the current page, not the whole platform. Each condition adds 0 or 1, so a
// user who is both suspended and disabled counts once as restricted.
void AllUsersCenter::fillAnalytics(const QList<SuperAdminUserSummary> &users) {
    int active = 0, restricted = 0, verified = 0, paid = 0;
    for (const SuperAdminUserSummary &u : users) {
        active += u.isActive && u.status == QLatin1String("active");
        restricted += u.status == QLatin1String("suspended") || u.isDisabled();
        verified += u.isEmailVerified;
        paid += u.isPaidAssociation();
    }
    // Same order as the labels in buildAnalytics. The loop runs by the number of labels, so a new
    // label needs a value here, or the read goes past the array.
    const int values[] = {int(users.size()), active, restricted, verified, paid};
    for (qsizetype i = 0; i < m_analyticValues.size(); ++i)
        m_analyticValues[i]->setText(QString::number(values[i]));
}

QWidget *AllUsersCenter::buildAnalytics() {
    const char *labels[] = {"Visible", "Active", "Restricted", "Verified", "Paid plan"};
    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("analyticsStrip"));
    auto *h = new QHBoxLayout(strip);
    h->setContentsMargins(0, 0, 0, 0);
    for (const char *label : labels) {
        auto *tile = card(QStringLiteral("analytic_") + QString::fromLatin1(label));
        // In the narrow layout the tiles keep a fixed width and scroll sideways; in the wide one
        // they share the row equally.
        if (!m_wide)
            tile->setFixedWidth(158);
        auto *t = new QVBoxLayout(tile);
        m_analyticValues << plain(QStringLiteral("0"), "title", QStringLiteral("analyticValue"));
        t->addWidget(m_analyticValues.last());
        t->addWidget(plain(QString::fromLatin1(label), "muted"));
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
    m_filterBox = filter;
    filter->setObjectName(QStringLiteral("usersFilter"));
    filter->setToolTip(QStringLiteral("Filter"));
    for (const auto &[value, label] : kFilters)
        filter->addItem(label, int(value));
    filter->setCurrentIndex(int(m_filter));
    // activated fires on a user's pick, not on setCurrentIndex, so only a real choice resets the
    // page and the ticks.
    connect(filter, &QComboBox::activated, this, [this, filter](int index) {
        m_searchFocused = false;
        if (index >= 0)
            setFilter(SuperAdminUserFilter(filter->itemData(index).toInt()));
    });
    box->addWidget(filter, 2);
    auto *sort = new QComboBox;
    m_sortBox = sort;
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

// Built anew by fill whenever something is ticked, which keeps the count and the captured page of
// users current. The buttons hold their own copy of the users because the result passed in need
// not last until a click.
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
    // The returned task is dropped; the coroutine has already started and carries on by itself,
    // reporting through its own messages.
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

QWidget *AllUsersCenter::buildPager() {
    auto *pager = new QWidget;
    auto *h = new QHBoxLayout(pager);
    h->setContentsMargins(0, 0, 0, 0);
    m_pageLabel = plain(QStringLiteral("Page 1"), "", QStringLiteral("pageLabel"), false);
    h->addWidget(m_pageLabel);
    h->addStretch();
    m_previous = new QPushButton(QStringLiteral("Previous"));
    m_previous->setObjectName(QStringLiteral("pagePrevious"));
    connect(m_previous, &QPushButton::clicked, this, [this] {
        // Turning the page ends the search typing, so sync will not pull the focus back into the
        // search box.
        m_searchFocused = false;
        setPage(m_page - 1);
    });
    h->addWidget(m_previous);
    m_next = new QPushButton(QStringLiteral("Next"));
    m_next->setObjectName(QStringLiteral("pageNext"));
    connect(m_next, &QPushButton::clicked, this, [this] {
        m_searchFocused = false;
        setPage(m_page + 1);
    });
    h->addWidget(m_next);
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
    // Starts in the full layout; the first resize event corrects that if the page is narrower than
    // kCompactBelow.
    m_center = new AllUsersCenter(false);
    v->addWidget(m_center, 1);
}

void SuperAdminAllUsersManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    m_center->setCompact(width() < kCompactBelow);
}

} // namespace kelmar::super_admin
