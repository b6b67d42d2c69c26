/*
 * Lets an administrator search, filter and select members, then deactivate, reactivate, delete or
 * export them together. Filter changes lead to _loadMembers, which fetches the first page again,
 * while scrolling down appends further pages. An action passes through validation, a review sheet
 * unless it is an export, and the run itself, all on one copy of the selected ids. Methods change
 * fields and then call sync, which rebuilds the lists and refreshes the controls. arrange handles
 * window width separately and calls sync just when the summary's form changes. The last first page
 * is kept process-wide for the same user's next visit.
 */
#include "features/members/pages/bulk_members_actions_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/app_style_sheet.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "features/billing/widgets/billing_error_state.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/members/pages/edit_member_page.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/members/widgets/member_page_parts.h"
#include "features/shared/widgets/meetings_shell.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/shared/widgets/premium_surface.h"

#include "core/widgets/flow_layout.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace kelmar {

using namespace members;
using membership_ui::styledLabel;

namespace {

// The last first-page load, for the user it was taken for.
struct Snapshot {
    // The constructor compares this with the signed-in user and ignores the snapshot if they
    // differ, so one account is not shown another's members.
    QString userId;
    // Holds the first page alone, even if more were loaded by scrolling. The next offset is taken
    // from the number of rows, so paging from a restored snapshot goes on with the second page.
    QList<BulkMemberRecord> members;
    QStringList roleOptions;
    QString associationName;
    int total = 0, active = 0, inactive = 0;
    bool hasMore = false;
};

// One slot for the whole process, empty until a first-page load succeeds and overwritten by each
// later one. A failed load leaves it as it was.
std::optional<Snapshot> &snapshot() {
    static std::optional<Snapshot> s;
    return s;
}

const QColor kAmber(0xF5, 0x9E, 0x0B);

QString joinDate(const BulkMemberRecord &r) {
    if (!r.joinedAt)
        return QStringLiteral("Join date not available");
    return QStringLiteral("Joined ") + core::AssociationTime::longDate(*r.joinedAt);
}

// The object name goes to the value label and not to the tile, so a lookup by name finds the
// number itself. The returned surface wraps the box and is what callers size and place.
QWidget *summaryTile(const QString &label, const QString &value, const QString &name) {
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->addWidget(styledLabel(label, QStringLiteral("color:#6B7280;font-size:12px;")));
    v->addWidget(styledLabel(value, QStringLiteral("font-size:20px;font-weight:700;"), name));
    return new PremiumSurface(box);
}

} // namespace

// A row of controls that wraps onto further lines where the window gives it room, and keeps one
// line scrolling sideways where it does not, so that no control is squeezed or cut off.
class BulkMembersActionsPage::ButtonRow final : public QWidget {
public:
    // Builds the frame but lays out no controls. They are collected with add() and placed by the
    // first setWrapping call, so that call has to come after them.
    ButtonRow(const QString &name, bool alignRight)
        : m_alignRight(alignRight) {
        setObjectName(name);
        m_outer = new QHBoxLayout(this);
        m_outer->setContentsMargins(0, 0, 0, 0);
        m_outer->setSpacing(0);
        m_line = new QWidget;
        m_strip = new QScrollArea;
        m_strip->setObjectName(name + QStringLiteral("Strip"));
        m_strip->setFrameShape(QFrame::NoFrame);
        m_strip->setWidgetResizable(true);
        m_strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_strip->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
        m_outer->addWidget(m_strip);
        m_strip->hide();
    }

    // Adding a control does not place it. One added after setWrapping would stay out of the line
    // until the wrapping mode next changes.
    void add(QWidget *w) { m_items.append(w); }

    // Rebuilds the row in the other mode: the line is detached from its holder, its layout is
    // replaced, the controls are put back in their order, and the line goes either straight into
    // the row or into the sideways strip. The controls themselves survive, with their connections
    // and state.
    void setWrapping(bool wrap) {
        if (m_wrapping == wrap)
            return;
        m_wrapping = wrap;
        // A scroll area owns its widget, so the line is taken back before it goes anywhere else.
        // takeWidget returns it without deleting it.
        if (m_strip->widget() == m_line)
            m_strip->takeWidget();
        m_outer->removeWidget(m_line);
        // Clears what the earlier mode left, such as the strip or the stretch before a
        // right-aligned line. Deleting a layout item does not delete its widget, so m_strip stays
        // usable.
        while (QLayoutItem *item = m_outer->takeAt(0))
            delete item;
        // Deleting the old layout leaves its widgets in place, children of the line.
        delete m_line->layout();
        QLayout *lay = nullptr;
        if (wrap) {
            lay = new FlowLayout(8, m_line);
        } else {
            auto *h = new QHBoxLayout(m_line);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            lay = h;
        }
        // One height for the whole line, so that a label sits level with the buttons beside it
        // (a wrapping line places each item at the top of its row).
        int height = 0;
        for (QWidget *w : std::as_const(m_items)) {
            // Style sheet padding counts in the size hint once the widget is polished, so
            // polishing comes before measuring. With hints of 17 for a label and 34 for the
            // buttons, all of them get a minimum height of 34.
            w->ensurePolished();
            height = std::max(height, w->sizeHint().height());
        }
        for (QWidget *w : std::as_const(m_items)) {
            w->setMinimumHeight(height);
            lay->addWidget(w);
        }
        if (wrap) {
            if (m_alignRight)
                m_outer->addStretch(1);
            // A right-aligned line gets no stretch factor, so the spacer before it takes the free
            // width. A left-aligned one has no spacer and takes the full width itself.
            m_outer->addWidget(m_line, m_alignRight ? 0 : 1);
            m_line->show();
            m_strip->hide();
        } else {
            // The cast holds because lay was made as a QHBoxLayout when wrap is false. The stretch
            // takes up spare width, so the buttons keep their own size at the left.
            static_cast<QHBoxLayout *>(lay)->addStretch(1);
            m_strip->setWidget(m_line);
            m_outer->addWidget(m_strip);
            m_strip->show();
            // Room for the sideways scroll bar under the line, which would otherwise cover it.
            m_strip->setFixedHeight(m_line->sizeHint().height() +
                                    m_strip->horizontalScrollBar()->sizeHint().height());
        }
    }

private:
    bool m_alignRight;
    // Empty until the first call, and an empty optional equals neither true nor false. So even a
    // first setWrapping(false) passes the early return and builds the row; a plain bool starting
    // as false would skip it.
    std::optional<bool> m_wrapping;
    QHBoxLayout *m_outer = nullptr;
    // The one parent of the controls in both modes. It moves between the outer layout and the
    // strip, so the controls need no reparenting of their own.
    QWidget *m_line = nullptr;
    QScrollArea *m_strip = nullptr;
    QList<QWidget *> m_items;
};

BulkMembersActionsPage::BulkMembersActionsPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("BulkMembersActionsPage"));
    // Single shot, and start() on a running timer begins the interval again. Typing a word quickly
    // therefore leads to one request after the last keystroke and not one for each letter.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(searchDebounce);
    connect(&m_searchTimer, &QTimer::timeout, this, [this] { _loadMembers(true); });

    m_refresh = members::parts::iconButton(QStringLiteral("refresh"), QStringLiteral("bulkRefresh"),
                                           QStringLiteral("Refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { _loadMembers(true); });
    m_shell = new MeetingsShell(QStringLiteral("Bulk Member Actions"), QString(), {m_refresh});
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_shell, 1);

    // The content is built once; its lists are rebuilt by sync.
    m_content = new QWidget;
    auto *cv = new QVBoxLayout(m_content);
    cv->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("bulkScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { _onScroll(); });
    auto *inner = new QWidget;
    auto *iv = new QVBoxLayout(inner);
    iv->setContentsMargins(24, 8, 24, 24);
    iv->setSpacing(14);
    m_summary = new QWidget;
    m_summary->setObjectName(QStringLiteral("bulkSummary"));
    (new QVBoxLayout(m_summary))->setContentsMargins(0, 0, 0, 0);
    iv->addWidget(m_summary);
    m_bannerBox = new QWidget;
    new QHBoxLayout(m_bannerBox);
    m_bannerBox->layout()->setContentsMargins(0, 0, 0, 0);
    iv->addWidget(m_bannerBox);

    m_filters = new QWidget;
    m_filters->setObjectName(QStringLiteral("bulkFilters"));
    m_filtersRow = new QBoxLayout(QBoxLayout::LeftToRight, m_filters);
    m_filtersRow->setContentsMargins(0, 0, 0, 0);
    QBoxLayout *filters = m_filtersRow;
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("bulkSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search by name, email, or phone"));
    m_search->addAction(
        core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x6B, 0x72, 0x80)),
        QLineEdit::LeadingPosition);
    connect(m_search, &QLineEdit::textChanged, this, [this] { m_searchTimer.start(); });
    filters->addWidget(m_search, 3);
    m_statusBox = new QComboBox;
    m_statusBox->setObjectName(QStringLiteral("bulkStatus"));
    m_statusBox->addItem(QStringLiteral("All statuses"), int(BulkMembersStatusFilter::all));
    m_statusBox->addItem(QStringLiteral("Active"), int(BulkMembersStatusFilter::active));
    m_statusBox->addItem(QStringLiteral("Inactive"), int(BulkMembersStatusFilter::inactive));
    // activated is emitted when the user picks an item, not when code changes the current index.
    // The filter is stored before the load, which reads m_status as it starts.
    connect(m_statusBox, &QComboBox::activated, this, [this](int i) {
        m_status = BulkMembersStatusFilter(m_statusBox->itemData(i).toInt());
        _loadMembers(true);
    });
    m_roleBox = new QComboBox;
    m_roleBox->setObjectName(QStringLiteral("bulkRole"));
    // sync clears and refills this box on each full pass. Connected to currentIndexChanged, that
    // refill would start a load, whose own sync would refill the box again; activated stays silent
    // for changes made in code.
    connect(m_roleBox, &QComboBox::activated, this, [this](int i) {
        const QString role = m_roleBox->itemData(i).toString();
        // The "All roles" entry carries an empty string as its data, which becomes an empty
        // optional, meaning no role filter in the query.
        m_role = role.isEmpty() ? std::nullopt : std::optional<QString>(role);
        _loadMembers(true);
    });
    m_sortBox = new QComboBox;
    m_sortBox->setObjectName(QStringLiteral("bulkSort"));
    const QList<QPair<QString, BulkMembersSortOption>> sorts{
        {"Name", BulkMembersSortOption::name},
        {"Newest", BulkMembersSortOption::newest},
        {"Oldest", BulkMembersSortOption::oldest},
        {"Role", BulkMembersSortOption::role},
        {"Status", BulkMembersSortOption::status}};
    for (const auto &[label, option] : sorts)
        m_sortBox->addItem(label, int(option));
    connect(m_sortBox, &QComboBox::activated, this, [this](int i) {
        m_sort = BulkMembersSortOption(m_sortBox->itemData(i).toInt());
        _loadMembers(true);
    });
    filters->addWidget(m_statusBox, 1);
    filters->addWidget(m_roleBox, 1);
    filters->addWidget(m_sortBox, 1);

    m_toolbarRow = new ButtonRow(QStringLiteral("bulkToolbar"), false);
    ButtonRow *toolbar = m_toolbarRow;
    m_selectedCount = styledLabel({}, QStringLiteral("font-weight:600;"),
                                  QStringLiteral("bulkSelectedCount"), false);
    toolbar->add(m_selectedCount);
    m_selectVisible = new QPushButton;
    m_selectVisible->setObjectName(QStringLiteral("bulkSelectVisible"));
    connect(m_selectVisible, &QPushButton::clicked, this, [this] { _toggleSelectAllVisible(); });
    m_clearSelectionButton = new QPushButton(QStringLiteral("Clear selection"));
    m_clearSelectionButton->setObjectName(QStringLiteral("bulkClearSelection"));
    connect(m_clearSelectionButton, &QPushButton::clicked, this, [this] { _clearSelection(); });
    toolbar->add(m_selectVisible);
    toolbar->add(m_clearSelectionButton);
    // The header pinned above the scrolling list: the toolbar always, the filters on wide
    // windows (arrange moves them into the list's top on narrow ones).
    m_pinned = new QWidget;
    m_pinned->setObjectName(QStringLiteral("bulkPinnedHeader"));
    auto *pv = new QVBoxLayout(m_pinned);
    pv->setContentsMargins(24, 8, 24, 8);
    pv->setSpacing(10);
    // The filters start out in the pinned header, and arrange moves them from there. That is also
    // why the scrolling column at first holds just the summary, the banner box, the list and a
    // stretch.
    pv->addWidget(m_filters);
    pv->addWidget(m_toolbarRow);
    m_inner = iv;

    auto *list = new QWidget;
    m_listLayout = new QVBoxLayout(list);
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    iv->addWidget(list);
    iv->addStretch(1);
    m_scroll->setWidget(inner);
    cv->addWidget(m_pinned);
    cv->addWidget(m_scroll, 1);

    m_actionBar = new QWidget;
    m_actionBar->setObjectName(QStringLiteral("bulkActionBar"));
    auto *barLayout = new QVBoxLayout(m_actionBar);
    barLayout->setContentsMargins(24, 8, 24, 12);
    m_actionRow = new ButtonRow(QStringLiteral("bulkActions"), true);
    barLayout->addWidget(m_actionRow);
    ButtonRow *bar = m_actionRow;
    // A valid colour gives a filled button with white text. An empty {} is an invalid QColor and
    // selects the outlined style in the palette's colours.
    const QList<std::tuple<BulkMemberActionType, QString, QString, QString, QColor>> buttons{
        {BulkMemberActionType::deactivate, "Mark Inactive", "pause", "bulkDeactivate", kAmber},
        {BulkMemberActionType::reactivate, "Reactivate", "restart_alt", "bulkReactivate", {}},
        {BulkMemberActionType::exportCsv, "Export CSV", "download", "bulkExport", {}},
        {BulkMemberActionType::delete_, "Delete Members", "delete", "bulkDelete",
         membership_ui::kRed}};
    for (const auto &[action, label, icon, name, fill] : buttons) {
        const core::AppPalette &p = core::AppTheme::current().palette();
        auto *b = new QPushButton(
            core::MaterialIcons::icon(icon, fill.isValid() ? Qt::white : p.outlinedButtonText),
            label);
        b->setObjectName(name);
        b->setStyleSheet(
            (fill.isValid()
                 ? QStringLiteral("QPushButton{background:%1;color:white;border:none;"
                                  "border-radius:10px;padding:8px 14px;}")
                       .arg(fill.name())
                 : QStringLiteral("QPushButton{background:transparent;color:%1;border:1px solid "
                                  "%2;border-radius:10px;padding:8px 14px;}")
                       .arg(p.outlinedButtonText.name(), p.divider.name())) +
            core::disabledButtonRule(p));
        const BulkMemberActionType a = action;
        connect(b, &QPushButton::clicked, this, [this, a] { _handleAction(a); });
        bar->add(b);
        // Kept together with its action, so that sync can disable the buttons and change the text
        // of the one that is running.
        m_actionButtons.append({action, b});
    }
    m_clearButton = new QPushButton(
        core::MaterialIcons::icon(QStringLiteral("clear_all"), Qt::black), QStringLiteral("Clear"));
    m_clearButton->setObjectName(QStringLiteral("bulkClear"));
    connect(m_clearButton, &QPushButton::clicked, this, [this] { _clearSelection(); });
    bar->add(m_clearButton);
    cv->addWidget(m_actionBar);
    // The order is what sync relies on: index 0 is loading, 1 the error panel and 2 the content.
    m_states = new QStackedWidget;
    m_states->addWidget(new BillingLoadingState);
    m_states->addWidget(new QWidget); // the error panel's place
    m_states->addWidget(m_content);
    m_shell->setBody(m_states);
    // Comes before the first sync because it makes the first setWrapping calls, without which the
    // toolbar and action buttons would have no layout.
    arrange();

    // A snapshot of the same user fills the page without a request, and the Refresh button fetches
    // newer data. In the other case the load starts only if a backend client exists.
    const std::optional<QString> user = service_support::signedInUserId(nullptr);
    if (snapshot() && user && snapshot()->userId == *user) {
        const Snapshot &s = *snapshot();
        m_members = s.members;
        m_roleOptions = s.roleOptions;
        m_associationName = s.associationName;
        m_total = s.total;
        m_active = s.active;
        m_inactive = s.inactive;
        m_hasMore = s.hasMore;
        m_firstLoad = false;
        sync();
    } else {
        sync();
        if (core::BackendClient::hasInstance())
            _loadMembers(true);
    }
}

BulkMembersActionsPage::~BulkMembersActionsPage() = default;

// Looks for known phrases inside the text and does not compare the whole, because failureText can
// put "Exception: " in front. An unknown failure is returned unchanged, and a blank one gets the
// general sentence.
QString BulkMembersActionsPage::_friendlyError(const QString &failure) {
    if (failure.contains(QLatin1String("Only Association Administrators")))
        return QStringLiteral("Only Association Administrators can use bulk member actions.");
    if (failure.contains(QLatin1String("Unable to load your member access context")))
        return QStringLiteral(
            "Your admin access context could not be loaded for this association.");
    if (failure.contains(QLatin1String("not attached to an association")))
        return QStringLiteral("Your account is not attached to an association yet.");
    if (failure.trimmed().isEmpty())
        return QStringLiteral(
            "The requested member action could not be completed right now. Please try again.");
    return failure;
}

// Used for the buttons in sync as well as for the review sheet's title and confirm button, so the
// wording agrees. The last return covers a value outside the named enumerators.
QString BulkMembersActionsPage::actionLabel(BulkMemberActionType action) {
    switch (action) {
    case BulkMemberActionType::deactivate:
        return QStringLiteral("Mark Inactive");
    case BulkMemberActionType::reactivate:
        return QStringLiteral("Reactivate");
    case BulkMemberActionType::delete_:
        return QStringLiteral("Delete Members");
    case BulkMemberActionType::exportCsv:
        return QStringLiteral("Export CSV");
    }
    return {};
}

// Deleting needs the typed word and ignores the tick; other actions need the tick and ignore the
// text. Spaces around the word and its case do not matter, so " delete " is accepted while "delete
// all" is not.
bool BulkMembersActionsPage::_canSubmit(BulkMemberActionType action, bool ticked,
                                        const QString &typed) {
    if (action == BulkMemberActionType::delete_)
        return typed.trimmed().toUpper() == QLatin1String("DELETE");
    return ticked;
}

namespace {

// "Exception: <message>" for the service's own refusals, the backend's text otherwise.
QString failureText(std::exception_ptr error) {
    // Rethrowing is how the stored exception's type is found again. Something that is not a
    // std::exception ends in the empty text, which _friendlyError turns into its general message.
    try {
        std::rethrow_exception(error);
    } catch (const BulkMemberActionsException &e) {
        return QStringLiteral("Exception: ") + QString::fromUtf8(e.what());
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return {};
}

} // namespace

// With reset the first page is fetched again under the current search, filters and sort; without
// it the next page is added. A next-page call returns at once if one is already under way or
// nothing is left, so repeated scroll events do not fetch the same rows twice.
QCoro::Task<> BulkMembersActionsPage::_loadMembers(bool reset) {
    QPointer<BulkMembersActionsPage> self(this);
    if (reset) {
        m_error.reset();
        // The loading state appears only when there are no rows to show. On a filter change the
        // old list stays visible until the answer comes.
        if (m_members.isEmpty())
            m_firstLoad = true;
    } else {
        if (m_nextPage || !m_hasMore)
            co_return;
        m_nextPage = true;
    }
    // Shows the state just set before waiting: the loading page, or the "Loading..." line under
    // the list for a further page.
    sync();
    BulkMemberQuery query;
    query.search = m_search->text();
    query.statusFilter = m_status;
    query.roleFilter = m_role;
    query.sortOption = m_sort;
    query.pageSize = pageSize;
    // A further page starts after the rows already held, so with 50 members loaded the offset is
    // 50.
    query.offset = reset ? 0 : int(m_members.size());
    std::optional<BulkMembersFetchResult> result;
    QString failure;
    try {
        result = co_await m_service.fetchMembersForBulkActions(query);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    // Both flags go down before the result is looked at. Left up after a failure, m_firstLoad
    // would hide the error panel behind the loading state and m_nextPage would block further
    // paging.
    m_firstLoad = false;
    m_nextPage = false;
    // A failed load of either kind sets m_error, and sync then shows the error panel in place of
    // the whole content. The rows and the selection are not touched here.
    if (!result) {
        m_error = _friendlyError(failure);
        sync();
        co_return;
    }
    if (reset) {
        m_members = result->members;
        // The selection is cut down to members on the new first page, in the order they were
        // selected. With a, b and c selected and a page holding c and a, it becomes a, c. This
        // keeps an action from reaching people the list no longer shows.
        QStringList kept;
        for (const QString &id : std::as_const(m_selection))
            for (const BulkMemberRecord &r : std::as_const(m_members))
                if (r.id == id)
                    kept.append(id);
        m_selection = kept;
    } else {
        m_members.append(result->members);
    }
    m_associationName = result->associationName;
    m_total = result->totalCount;
    m_active = result->activeCount;
    m_inactive = result->inactiveCount;
    m_roleOptions = result->roleOptions;
    m_hasMore = result->hasMore;
    // Further pages are left out, so that the snapshot stays a first page with its matching
    // hasMore value.
    if (reset)
        snapshot() = Snapshot{service_support::signedInUserId(nullptr).value_or(QString()),
                              m_members,
                              m_roleOptions,
                              result->associationName,
                              m_total,
                              m_active,
                              m_inactive,
                              m_hasMore};
    sync();
}

// Loads on the way down alone, within 240 pixels of the end: with a maximum of 1000, from 760. The
// direction test keeps an upward move, such as the bar falling back when a list gets shorter, from
// asking for a page.
void BulkMembersActionsPage::_onScroll() {
    QScrollBar *bar = m_scroll->verticalScrollBar();
    const bool towardsEnd = bar->value() > m_lastScroll;
    m_lastScroll = bar->value();
    if (towardsEnd && bar->value() >= bar->maximum() - 240)
        _loadMembers(false);
}

// removeOne tells whether the id was there, so a single call both tests and removes. An id that
// was absent is appended, which keeps the order of selection.
void BulkMembersActionsPage::_toggleMember(const QString &id) {
    if (!m_selection.removeOne(id))
        m_selection.append(id);
    sync();
}

// Works on the loaded rows, without the administrator's own. If two of three selectable members
// are selected, the first press adds the third; a second press finds all three selected and
// removes them.
void BulkMembersActionsPage::_toggleSelectAllVisible() {
    QStringList selectable;
    for (const BulkMemberRecord &r : std::as_const(m_members))
        if (!r.isCurrentUser)
            selectable.append(r.id);
    // Settled once before the loop changes the selection. Tested inside the loop, the answer would
    // flip after the first removal.
    const bool all = !selectable.isEmpty() &&
                     std::all_of(selectable.begin(), selectable.end(),
                                 [this](const QString &id) { return m_selection.contains(id); });
    for (const QString &id : selectable) {
        if (all)
            m_selection.removeAll(id);
        else if (!m_selection.contains(id))
            m_selection.append(id);
    }
    sync();
}

void BulkMembersActionsPage::_clearSelection() {
    m_selection.clear();
    sync();
}

// Only stores the text and its colour choice. Callers follow it with sync, or the banner would not
// appear until some later rebuild.
void BulkMembersActionsPage::setBanner(const QString &text, bool error) {
    m_banner = text;
    m_bannerError = error;
}

// Checks the ids with the service, asks for confirmation and then runs the action. A refusal or a
// failure on the way ends in a red banner, while a cancelled review leaves the page as it was.
QCoro::Task<> BulkMembersActionsPage::_handleAction(BulkMemberActionType action) {
    if (m_running)
        co_return;
    QPointer<BulkMembersActionsPage> self(this);
    // A copy is taken because the selection can change while the coroutine waits. The ids that are
    // run are thus the same ones that were validated.
    const QStringList ids = m_selection;
    std::optional<BulkActionValidationResult> validation;
    QString failure;
    try {
        validation = co_await m_service.validateBulkAction(action, ids);
    } catch (...) {
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (!validation) {
        setBanner(_friendlyError(failure), true);
        sync();
        co_return;
    }
    // The service answered, but the action cannot go ahead. The first warning serves as the
    // banner's text, with a general sentence if there is none.
    if (!validation->canProceed()) {
        setBanner(validation->warnings.isEmpty()
                      ? QStringLiteral("No eligible members were available for this action.")
                      : validation->warnings.first(),
                  true);
        sync();
        co_return;
    }
    // An export goes straight to the run. The three actions that change members need a confirmed
    // sheet, and a page destroyed while the sheet was open ends the action here.
    if (action != BulkMemberActionType::exportCsv) {
        const bool confirmed = co_await _showReviewSheet(*validation);
        if (!self || !confirmed)
            co_return;
    }
    // Set before sync, so that the action buttons are disabled and the chosen one reads
    // "Working..." while the service runs.
    m_running = action;
    sync();
    bool failed = false;
    try {
        const BulkActionExecutionResult result = co_await m_service.run(action, ids);
        if (!self)
            co_return;
        // Red is kept for a run in which nothing succeeded. With 5 members, 3 failures and 2
        // successes still give a green banner, while 5 failures give a red one.
        setBanner(result.message, result.failedCount > 0 && result.successCount == 0);
        if (action != BulkMemberActionType::exportCsv) {
            // Members have changed, so the caches of the member index and edit pages are dropped,
            // or those pages could show old data. The sync shows the banner and the empty
            // selection at once, and the reload runs while m_running is still set, so the buttons
            // stay disabled until the list is fresh.
            m_selection.clear();
            members::MembersIndexPage::clearCache();
            members::clearEditMemberPageCache();
            sync();
            co_await _loadMembers(true);
        }
    } catch (...) {
        failed = true;
        failure = failureText(std::current_exception());
    }
    if (!self)
        co_return;
    if (failed)
        setBanner(_friendlyError(failure), true);
    // Reached after success and failure alike. Without it the guard at the top would turn away
    // further actions for the life of the page.
    m_running.reset();
    sync();
}

// Builds the sheet from the validation result and waits for an answer. True comes from the confirm
// button; without a navigator the answer is false, so the action does not run. The result is taken
// by value because the coroutine outlives the call that passed it.
QCoro::Task<bool> BulkMembersActionsPage::_showReviewSheet(BulkActionValidationResult validation) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return false;
    const BulkMemberActionType action = validation.action;
    const QString label = actionLabel(action);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("bulkReviewSheet"));
    auto *v = new QVBoxLayout(sheet);
    v->setContentsMargins(24, 12, 24, 20);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#D1D5DB;border-radius:2px;"));
    v->addWidget(handle, 0, Qt::AlignHCenter);
    v->addWidget(styledLabel(QStringLiteral("Review ") + label.toLower(),
                             QStringLiteral("font-size:18px;font-weight:700;"),
                             QStringLiteral("reviewTitle")));
    const int eligible = int(validation.eligibleMembers.size());
    v->addWidget(
        styledLabel(QStringLiteral("This action will affect %1 selected %2. Review the "
                                   "impacted list before continuing.")
                        .arg(eligible)
                        .arg(eligible == 1 ? QStringLiteral("member") : QStringLiteral("members")),
                    QStringLiteral("color:#4B5563;"), QStringLiteral("reviewIntro")));
    auto *summary = new QWidget;
    auto *sv = new QVBoxLayout(summary);
    const QList<QPair<QString, QString>> rows{
        {"Action", label},
        {"Selected", QString::number(validation.requestedCount)},
        {"Eligible now", QString::number(eligible)},
        {"Blocked or skipped", QString::number(validation.blockedMembers.size())}};
    for (const auto &[name, value] : rows) {
        auto *r = new QHBoxLayout;
        r->addWidget(
            styledLabel(name, QStringLiteral("color:%1;")
                                  .arg(core::AppTheme::current().palette().mutedText().name(
                                      QColor::HexArgb))),
            1);
        // Spaces are removed to form the object name, so "Eligible now" gives
        // reviewValue_Eligiblenow. QString::remove changes the string in place, hence the
        // temporary copy of the const name.
        r->addWidget(styledLabel(value, QStringLiteral("font-weight:600;"),
                                 QStringLiteral("reviewValue_") + QString(name).remove(' ')));
        sv->addLayout(r);
    }
    v->addWidget(summary);
    if (!validation.warnings.isEmpty()) {
        QStringList lines;
        for (const QString &w : std::as_const(validation.warnings))
            lines.append(QStringLiteral("• ") + w);
        v->addWidget(
            styledLabel(lines.join('\n'),
                        core::AppTheme::current().palette().tinted(QColor(0xB4, 0x53, 0x09), 0.12) +
                            QStringLiteral("border-radius:10px;padding:10px;"),
                        QStringLiteral("reviewWarnings")));
    }
    // The height limit makes a long list scroll within its own area, so that hundreds of names do
    // not push the confirmation and the buttons down the sheet.
    auto listOf = [](const QStringList &lines, int maxHeight, const QString &name) {
        auto *area = new QScrollArea;
        area->setObjectName(name);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setMaximumHeight(maxHeight);
        auto *w = new QWidget;
        auto *lv = new QVBoxLayout(w);
        for (const QString &line : lines)
            lv->addWidget(styledLabel(line, QString()));
        area->setWidget(w);
        return area;
    };
    QStringList affected;
    for (const BulkMemberRecord &r : std::as_const(validation.eligibleMembers))
        affected.append(r.fullName() + QStringLiteral(" · ") + r.email + QStringLiteral(" · ") +
                        r.roleLabel);
    v->addWidget(
        styledLabel(QStringLiteral("Affected members"), QStringLiteral("font-weight:700;")));
    v->addWidget(listOf(affected, 280, QStringLiteral("reviewAffected")));
    if (!validation.blockedMembers.isEmpty()) {
        QStringList blocked;
        for (const BulkActionBlockedMember &b : std::as_const(validation.blockedMembers))
            blocked.append(b.member.fullName() + QStringLiteral(": ") + b.reason);
        v->addWidget(
            styledLabel(QStringLiteral("Blocked members"), QStringLiteral("font-weight:700;")));
        v->addWidget(listOf(blocked, 180, QStringLiteral("reviewBlocked")));
    }
    // One of these two is created and the other stays null: the text field for deleting, the
    // checkbox otherwise. The update lambda tests both pointers for that reason.
    QLineEdit *typed = nullptr;
    QCheckBox *tick = nullptr;
    if (action == BulkMemberActionType::delete_) {
        v->addWidget(styledLabel(QStringLiteral("Type DELETE to confirm"), QString()));
        typed = new QLineEdit;
        typed->setObjectName(QStringLiteral("reviewConfirmText"));
        v->addWidget(typed);
    } else {
        // Exports do not get this far, so an action that is neither deleting nor deactivating is a
        // reactivation, and the second text fits it.
        tick = new QCheckBox(
            action == BulkMemberActionType::deactivate
                ? QStringLiteral("I understand these members will become inactive but can be "
                                 "reactivated later.")
                : QStringLiteral("I understand this action will restore access for the selected "
                                 "inactive members."));
        tick->setObjectName(QStringLiteral("reviewConfirmCheck"));
        v->addWidget(tick);
    }
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    auto *confirm = new QPushButton(label);
    confirm->setObjectName(QStringLiteral("reviewConfirm"));
    // Starts disabled because update runs on a change of the field or checkbox and not when the
    // sheet is built.
    confirm->setEnabled(false);
    buttons->addWidget(cancel, 1);
    buttons->addWidget(confirm, 1);
    v->addLayout(buttons);
    const QString fill = action == BulkMemberActionType::deactivate ? kAmber.name()
                         : action == BulkMemberActionType::delete_  ? membership_ui::kRed.name()
                                                                    : QStringLiteral("#7C3AED");
    auto update = [confirm, tick, typed, action, fill] {
        const bool ok =
            _canSubmit(action, tick && tick->isChecked(), typed ? typed->text() : QString());
        confirm->setEnabled(ok);
        confirm->setStyleSheet(ok ? QStringLiteral("QPushButton{background:%1;color:white;"
                                                   "border:none;border-radius:10px;padding:10px;}")
                                        .arg(fill)
                                  : QString());
    };
    // The sheet is the context object of these connections, so they end when it is destroyed and
    // the lambda does not touch controls that are gone.
    if (typed)
        connect(typed, &QLineEdit::textChanged, sheet, update);
    if (tick)
        connect(tick, &QCheckBox::toggled, sheet, update);
    connect(cancel, &QPushButton::clicked, sheet,
            [sheet] { membership_ui::closePopup(sheet, false); });
    connect(confirm, &QPushButton::clicked, sheet,
            [sheet] { membership_ui::closePopup(sheet, true); });
    const QVariant answer = co_await nav->showBottomSheet(sheet);
    // An invalid answer counts as a refusal, so a sheet that ends without a choice does not start
    // the action.
    co_return answer.isValid() && answer.toBool();
}

namespace {

// A member row that reports a press released inside it (its checkbox takes its own clicks).
class TappableRow final : public QFrame {
public:
    // Left empty on the administrator's own row, where a release then does nothing.
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        QFrame::mouseReleaseEvent(event);
        // A press dragged off the row before release does not count. The tap is put off to the
        // event loop because it makes sync replace the rows, this one included, and should not do
        // so inside the row's own handler. With the row as context, the timer does nothing if the
        // row is deleted first.
        if (onTap && event->button() == Qt::LeftButton && rect().contains(event->pos()))
            QTimer::singleShot(0, this, [tap = onTap] { tap(); });
    }
};

// Smallest widths in pixels for each arrangement, the value itself included: at 920 the header is
// wide, at 919 it is not.
constexpr int kWideHeader = 920, kMidHeader = 560, kWideActions = 760, kWideSummary = 1024;

} // namespace

// The wide header is the tallest because it holds the filters as well as the toolbar. Narrower
// ones hold the toolbar alone: 1000 gives 176, 700 gives 116 and 500 gives 98.
int BulkMembersActionsPage::_pinnedHeaderExtent(int width) {
    return width >= kWideHeader ? 176 : width >= kMidHeader ? 116 : 98;
}

void BulkMembersActionsPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    arrange();
}

// Runs on each resize but does its work only when a threshold is crossed. The thresholds met are
// added as 8, 4, 2 and 1, so a width of 1100 gives 15, 1000 gives 7, 800 gives 3 and 500 gives 0.
void BulkMembersActionsPage::arrange() {
    const int w = width();
    const int widthClass = (w >= kWideSummary ? 8 : 0) + (w >= kWideHeader ? 4 : 0) +
                           (w >= kMidHeader ? 2 : 0) + (w >= kWideActions ? 1 : 0);
    if (widthClass == m_arrangedFor)
        return;
    // The summary is the part that sync builds by width, so just a crossing of 1024 calls for it.
    // Going from 1100 to 1000 turns 15 into 7 and triggers it, while 1000 to 800 does not. The
    // test for a negative value skips it on the first arrangement.
    const bool summaryChanged = m_arrangedFor >= 0 && (m_arrangedFor >= 8) != (w >= kWideSummary);
    m_arrangedFor = widthClass;
    const bool wide = w >= kWideHeader;
    // Filters: one row with the search three times a drop-down's width, else stacked; pinned with
    // the toolbar on wide windows, scrolling at the list's top otherwise.
    m_filtersRow->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // The current parent tells where the filters are, so they move only when they are in the wrong
    // place. Index 0 puts them back above the toolbar.
    if (wide && m_filters->parentWidget() != m_pinned) {
        m_inner->removeWidget(m_filters);
        static_cast<QVBoxLayout *>(m_pinned->layout())->insertWidget(0, m_filters);
    } else if (!wide && m_filters->parentWidget() == m_pinned) {
        // In the scrolling column the summary has index 0 and the banner box 1, so inserting at 2
        // pushes the member list down to 3.
        m_pinned->layout()->removeWidget(m_filters);
        m_inner->insertWidget(2, m_filters); // under the summary and the banner
    }
    // Qt hides a widget when its parent changes, so the filters are shown again after a move.
    m_filters->show();
    m_pinned->setFixedHeight(_pinnedHeaderExtent(w));
    m_toolbarRow->setWrapping(wide);
    m_actionRow->setWrapping(w >= kWideActions);
    if (summaryChanged)
        sync();
}

// Builds one row from the record and the current selection. The row keeps no link to the record,
// so a change shows up when sync builds the rows anew.
QWidget *BulkMembersActionsPage::memberRow(const BulkMemberRecord &r) {
    auto *row = new TappableRow;
    row->setObjectName(QStringLiteral("bulkMemberRow"));
    row->setProperty("memberId", r.id);
    row->setStyleSheet(QStringLiteral("QFrame#bulkMemberRow{border-bottom:1px solid %1;}")
                           .arg(core::AppTheme::current().palette().divider.name()));
    auto *h = new QHBoxLayout(row);
    auto *check = new QCheckBox;
    check->setObjectName(QStringLiteral("bulkMemberCheck"));
    check->setChecked(m_selection.contains(r.id));
    // Administrators cannot select their own row. _toggleSelectAllVisible leaves it out too, so
    // neither way puts their own id into the selection.
    check->setEnabled(!r.isCurrentUser);
    // The lambda needs its own copy, since r refers into m_members and a reload replaces that list
    // while the row may still be on screen.
    const QString id = r.id;
    connect(check, &QCheckBox::clicked, this, [this, id] { _toggleMember(id); });
    // A tap anywhere on the row toggles it as the checkbox does; never the administrator's own.
    if (!r.isCurrentUser)
        row->onTap = [check = QPointer<QCheckBox>(check)] {
            if (check)
                check->click();
        };
    h->addWidget(check);
    h->addWidget(members::parts::initialsAvatar(r.fullName().left(1).toUpper(), 40,
                                                QColor(0xED, 0xE9, 0xFE), QColor(0x7C, 0x3A, 0xED),
                                                r.avatarUrl.value_or(QString())));
    auto *text = new QVBoxLayout;
    // The name and its pills wrap, so that a narrow window never cuts the row off.
    auto *topBox = new QWidget;
    auto *top = new FlowLayout(6, topBox);
    top->addWidget(styledLabel(r.fullName(), QStringLiteral("font-weight:700;"),
                               QStringLiteral("bulkMemberName")));
    top->addWidget(members::parts::chip(
        r.isActive ? QStringLiteral("Active") : QStringLiteral("Inactive"),
        r.isActive ? QColor(0x10, 0xB9, 0x81) : kAmber, QStringLiteral("bulkMemberStatus")));
    top->addWidget(members::parts::chip(r.roleLabel, QColor(0x7C, 0x3A, 0xED),
                                        QStringLiteral("bulkMemberRole")));
    if (r.isCurrentUser)
        top->addWidget(members::parts::chip(QStringLiteral("Protected"), QColor(0x37, 0x41, 0x51),
                                            QStringLiteral("bulkMemberProtected")));
    text->addWidget(topBox);
    text->addWidget(
        styledLabel((r.email.isEmpty() ? QStringLiteral("No email provided") : r.email) +
                        QStringLiteral("  ·  ") +
                        (r.phone.isEmpty() ? QStringLiteral("No phone provided") : r.phone),
                    QStringLiteral("color:#6B7280;")));
    text->addWidget(styledLabel(joinDate(r), QStringLiteral("color:#9CA3AF;font-size:12px;"),
                                QStringLiteral("bulkMemberJoined")));
    h->addLayout(text, 1);
    return row;
}

// Called by sync alone. Rows are released with deleteLater because the rebuild can start from a
// click on a checkbox inside one of them, which must still exist when its signal returns.
void BulkMembersActionsPage::rebuildList() {
    while (QLayoutItem *item = m_listLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_members.isEmpty()) {
        m_listLayout->addWidget(members::parts::emptyState(
            QStringLiteral("group_off"), QStringLiteral("No members matched this view"),
            QStringLiteral("Try a different search term, role filter, or status filter to continue "
                           "bulk member operations.")));
        return;
    }
    auto *header = new QHBoxLayout;
    header->addWidget(
        styledLabel(QStringLiteral("Member review list"), QStringLiteral("font-weight:700;")), 1);
    header->addWidget(
        styledLabel(QStringLiteral("%1 of %2 visible").arg(m_members.size()).arg(m_total),
                    QStringLiteral("color:#6B7280;"), QStringLiteral("bulkVisibleCount")));
    // The header layout is placed in a widget of its own because the clearing loop above deletes
    // widgets and bare items. A nested layout would lose its item there but leave its labels
    // behind on the list.
    auto *headerBox = new QWidget;
    headerBox->setLayout(header);
    m_listLayout->addWidget(headerBox);
    for (const BulkMemberRecord &r : std::as_const(m_members))
        m_listLayout->addWidget(memberRow(r));
    if (m_nextPage)
        m_listLayout->addWidget(styledLabel(QStringLiteral("Loading..."), QString(),
                                            QStringLiteral("bulkLoadingMore")));
}

// Brings the controls in line with the fields and can be called at any time after construction.
// Loading is tested before the error, and either one returns early, leaving the content as it last
// was until a pass that shows it.
void BulkMembersActionsPage::sync() {
    m_refresh->setEnabled(!m_running);
    if (m_firstLoad) {
        m_states->setCurrentIndex(0);
        return;
    }
    if (m_error) {
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("bulkTryAgain"));
        connect(retry, &QPushButton::clicked, this, [this] {
            // Clearing the rows first makes _loadMembers raise m_firstLoad, so the loading state
            // replaces the error panel. With rows left in place, the old list would come back
            // while the request runs.
            m_members.clear();
            _loadMembers(true);
        });
        // The old panel is fetched before the insertion, which moves it from 1 to 2 and the
        // content from 2 to 3. Removing it brings the content back to 2, the index used for it
        // elsewhere.
        QWidget *old = m_states->widget(1);
        m_states->insertWidget(
            1, new BillingErrorState(QStringLiteral("Bulk member actions are unavailable"),
                                     *m_error, retry));
        m_states->removeWidget(old);
        old->deleteLater();
        m_states->setCurrentIndex(1);
        return;
    }
    m_states->setCurrentIndex(2);

    // Summary tiles.
    QLayout *summary = m_summary->layout();
    while (QLayoutItem *item = summary->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Five tiles in a row from 1024 px; narrower, the association over a sideways row of the
    // other four, 160 px each.
    const bool oneRow = width() >= kWideSummary;
    auto *row = new QWidget;
    auto *tiles = new QHBoxLayout(row);
    tiles->setContentsMargins(0, 0, 0, 0);
    QWidget *association = summaryTile(QStringLiteral("Association"),
                                       m_associationName.value_or(QStringLiteral("Loading")),
                                       QStringLiteral("tileAssociation"));
    // In one row the association is the first of five tiles. In the narrow form it goes straight
    // into the summary's layout, above the strip added further down.
    if (oneRow)
        tiles->addWidget(association);
    else
        summary->addWidget(association);
    const QList<std::tuple<QString, int, QString>> counts{
        {QStringLiteral("Members"), m_total, QStringLiteral("tileMembers")},
        {QStringLiteral("Active"), m_active, QStringLiteral("tileActive")},
        {QStringLiteral("Inactive"), m_inactive, QStringLiteral("tileInactive")},
        {QStringLiteral("Selected"), int(m_selection.size()), QStringLiteral("tileSelected")}};
    for (const auto &[label, value, name] : counts) {
        QWidget *tile = summaryTile(label, QString::number(value), name);
        if (!oneRow)
            tile->setFixedWidth(160);
        tiles->addWidget(tile);
    }
    if (oneRow) {
        summary->addWidget(row);
    } else {
        // Keeps the fixed-width tiles together at the left when the strip is wider than the four
        // of them.
        tiles->addStretch(1);
        auto *strip = new QScrollArea;
        strip->setObjectName(QStringLiteral("bulkSummaryStrip"));
        strip->setFrameShape(QFrame::NoFrame);
        strip->setWidgetResizable(true);
        strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        strip->setWidget(row);
        strip->setFixedHeight(row->sizeHint().height() + 4);
        summary->addWidget(strip);
    }

    // Banner.
    QLayout *bannerLayout = m_bannerBox->layout();
    // The Dismiss button sits in the banner removed here and its click leads to this loop, so the
    // banner is deleted later and not at once.
    while (QLayoutItem *item = bannerLayout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Hidden when there is no banner, because an empty but visible box would still take up the
    // column's spacing.
    m_bannerBox->setVisible(m_banner.has_value());
    if (m_banner) {
        auto *banner = new QFrame;
        banner->setObjectName(QStringLiteral("bulkBanner"));
        banner->setStyleSheet(
            QStringLiteral("QFrame#bulkBanner{background:%1;border-radius:12px;}")
                .arg(m_bannerError ? membership_ui::kRed.name() : membership_ui::kGreen.name()));
        auto *bh = new QHBoxLayout(banner);
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(m_bannerError ? QStringLiteral("warning")
                                                                  : QStringLiteral("check_circle"),
                                                    20, Qt::white));
        bh->addWidget(icon);
        bh->addWidget(styledLabel(*m_banner, QStringLiteral("color:white;"),
                                  QStringLiteral("bulkBannerText")),
                      1);
        auto *dismiss =
            members::parts::iconButton(QStringLiteral("close"), QStringLiteral("bulkBannerDismiss"),
                                       QStringLiteral("Dismiss"), Qt::white);
        connect(dismiss, &QToolButton::clicked, this, [this] {
            m_banner.reset();
            sync();
        });
        bh->addWidget(dismiss);
        bannerLayout->addWidget(banner);
    }

    // Role options.
    const QString currentRole = m_role.value_or(QString());
    m_roleBox->clear();
    m_roleBox->addItem(QStringLiteral("All roles"), QString());
    for (const QString &slug : std::as_const(m_roleOptions))
        m_roleBox->addItem(BulkMemberActionsService::readableRole(slug), slug);
    m_roleBox->setCurrentIndex(qMax(0, m_roleBox->findData(currentRole)));

    // Toolbar.
    m_selectedCount->setText(QStringLiteral("%1 selected").arg(m_selection.size()));
    QStringList selectable;
    for (const BulkMemberRecord &r : std::as_const(m_members))
        if (!r.isCurrentUser)
            selectable.append(r.id);
    // all_of is true for an empty range, so the first test is needed: without it an empty list, or
    // one with just the administrator's own row, would label the button "Clear visible".
    const bool allSelected =
        !selectable.isEmpty() &&
        std::all_of(selectable.begin(), selectable.end(),
                    [this](const QString &id) { return m_selection.contains(id); });
    m_selectVisible->setText(allSelected ? QStringLiteral("Clear visible")
                                         : QStringLiteral("Select all visible"));
    m_selectVisible->setEnabled(!selectable.isEmpty());
    m_clearSelectionButton->setEnabled(!m_selection.isEmpty());

    rebuildList();

    // The bar shows only while something is selected, so the page offers no action on an empty
    // selection.
    m_actionBar->setVisible(!m_selection.isEmpty());
    for (const auto &[action, button] : std::as_const(m_actionButtons)) {
        button->setEnabled(!m_running);
        // An empty m_running equals no action, so all the buttons then get their normal labels.
        // While one runs, it alone reads "Working..." and the rest keep their text but are
        // disabled.
        button->setText(m_running == action ? QStringLiteral("Working...") : actionLabel(action));
    }
    m_clearButton->setEnabled(!m_running);
}

} // namespace kelmar
