/*
 * Shows the directory of staff accounts one page at a time and lets permitted viewers add an
 * account, change a role, resend the setup mail or delete an account. The page number, search text
 * and filter form a query, and that query selects the provider entry to watch. When the entry
 * changes, sync() reads it and rebuilds the whole body as failure, spinner or data. Changes run as
 * coroutines that may open a page or dialog first, call the service, and then usually invalidate
 * the current entry so the list is read again. They hold the page through a QPointer, since it can
 * be destroyed while they are suspended.
 */
#include "features/super_admin/admins/super_admins_management_page.h"

#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/providers/provider_scope.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/shared/widgets/membership_ui.h"
#include "features/super_admin/admins/create_super_admin_page.h"
#include "features/super_admin/admins/super_admin_directory_service.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

// The filter box selects its row by the number of the enum value, so the rows here must stand in
// the same order as those numbers. The enum value itself travels as the item's data and the text
// is just the label.
const QList<QPair<SuperAdminDirectoryFilter, QString>> kFilters{
    {SuperAdminDirectoryFilter::all, "All admins"},
    {SuperAdminDirectoryFilter::active, "Active"},
    {SuperAdminDirectoryFilter::inactive, "Inactive"},
    {SuperAdminDirectoryFilter::suspended, "Suspended"},
    {SuperAdminDirectoryFilter::owners, "Owners"},
    {SuperAdminDirectoryFilter::admins, "Platform admins"}};

// The first string is the level sent to the service, the second is what the user reads. The role
// dialog falls back to row 1, so "admin" has to stay in second place.
const QList<QPair<QString, QString>> kRoleLevels{{"owner", "Platform Owner"},
                                                 {"admin", "Platform Administrator"},
                                                 {"support", "Platform Support"},
                                                 {"auditor", "Platform Auditor"}};

// Draws the text in the given colour on a 12% tint of the same colour. For QColor(0x7C, 0x3A,
// 0xED) the style gets rgba(124,58,237,0.12) as background and #7c3aed as text colour.
QLabel *pill(const QString &text, const QColor &color) {
    auto *l = new QLabel(text);
    l->setObjectName(QStringLiteral("statusPill"));
    // Status and access level come from the records, and a QLabel would otherwise detect markup in
    // them and render it as rich text.
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,0.12);color:%4;border-radius:10px;"
                                    "padding:2px 8px;font-size:11px;font-weight:600;")
                         .arg(color.red())
                         .arg(color.green())
                         .arg(color.blue())
                         .arg(color.name()));
    return l;
}

// Builds a flat icon button without a parent. The caller connects its click and adds it to a
// layout, which gives it its parent.
QToolButton *action(const QString &name, const QString &icon, const QString &tip,
                    const QColor &color) {
    auto *b = new QToolButton;
    b->setObjectName(name);
    b->setAutoRaise(true);
    b->setToolTip(tip);
    b->setIcon(core::MaterialIcons::icon(icon, color));
    return b;
}

// With a colour, the message goes to a coloured bar for four seconds. Without one, it goes to the
// navigator's own snack bar, and if no navigator is found for the widget, nothing is shown.
void snack(QWidget *context, const QString &text, std::optional<QColor> color) {
    if (color) {
        membership_ui::showColoredSnackBar(context, text, *color, std::chrono::seconds(4),
                                           QStringLiteral("directorySnack"));
    } else if (core::AppNavigator *nav = core::AppNavigator::of(context)) {
        nav->showSnackBarMessage(text);
    }
}

// Turns a caught exception into text for the user by throwing it again and sorting it by type. A
// std::exception gives its what() text, read as UTF-8 and without the "Bad state: " prefix;
// anything else ends in the service's fallback sentence.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return withoutBadState(QString::fromUtf8(e.what()));
    } catch (...) {
    }
    return SuperAdminDirectoryService::kFallback;
}

} // namespace

// The body widget has to exist before watchQuery() runs, because that call draws at once through
// sync(), which hands its content to m_body.
SuperAdminsManagementPage::SuperAdminsManagementPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("SuperAdminsManagementPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    v->addWidget(membership_ui::appBar(this, QStringLiteral("Super Admins"),
                                       QStringLiteral("directoryBack")));
    QPointer<SuperAdminsManagementPage> self(this);
    // The refresh callback belongs to the child widget, so it checks the page through the
    // QPointer. Its task ends as soon as the entry is invalidated and does not wait for the new
    // read; the result arrives through the watch.
    m_body = new PullToRefresh([self]() -> QCoro::Task<> {
        if (self)
            self->refetch();
        co_return;
    });
    v->addWidget(m_body, 1);
    watchQuery();
}

// Ends a search pause that is still running while the page's members exist. As a child object the
// timer would otherwise be deleted in the base class destructor, after m_typed and m_search are
// already gone.
SuperAdminsManagementPage::~SuperAdminsManagementPage() {
    delete m_searchTimer;
}

// Builds the key under which watchQuery(), refetch() and sync() find the provider entry. After a
// change to m_page, m_search or m_filter, watchQuery() must follow, or sync() would read an entry
// that the page is not watching. m_page counts from zero.
SuperAdminDirectoryQuery SuperAdminsManagementPage::_query() const {
    return SuperAdminDirectoryQuery{m_page, 20, m_search, m_filter};
}

// Moves the watch to the entry of the current query by replacing the handle in m_watch. The direct
// sync() draws that entry's present state without waiting for a change to be reported.
void SuperAdminsManagementPage::watchQuery() {
    m_watch = core::ProviderScope::root().watch(superAdminDirectoryProvider(_query()), this,
                                                [this] { sync(); });
    sync();
}

// Invalidates the entry of the current page, search and filter. Entries for other queries are not
// invalidated here. The page redraws when the watch reports the change.
void SuperAdminsManagementPage::refetch() {
    core::ProviderScope::root().invalidate(superAdminDirectoryProvider(_query()));
}

// Waits for a pause in typing before searching. Typing "a" and then "an" within kSearchPause
// deletes the first timer object and starts a second, so one search for "an" is made. m_typed is
// stored at once, so that a rebuild during the pause can put the text back into the new input.
void SuperAdminsManagementPage::_onSearch(const QString &text) {
    m_typed = text;
    delete m_searchTimer;
    // A bare QObject serves as the context of the single shot, so deleting it is how a pending
    // pause is dropped.
    auto *timer = new QObject(this);
    m_searchTimer = timer;
    platform::clock().singleShot(kSearchPause, timer, [this, timer] {
        // The callback is running on behalf of this object, so it is deleted later from the event
        // loop and not on the spot.
        timer->deleteLater();
        m_search = m_typed;
        // A new search can have fewer pages than the old one, so reading starts again at the first
        // page. setFilter() resets the page for the same reason.
        m_page = 0;
        watchQuery();
    });
}

void SuperAdminsManagementPage::setFilter(SuperAdminDirectoryFilter filter) {
    m_filter = filter;
    m_page = 0;
    watchQuery();
}

// Takes the page number as given, without a range check. The limits come from the buttons in
// buildData(): Previous is disabled on page 0 and Next when the result has no more records.
void SuperAdminsManagementPage::setPage(int page) {
    m_page = page;
    watchQuery();
}

void SuperAdminsManagementPage::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Rebuilds the body just when the width crosses kCompactBelow. Without the comparison, each
    // pixel of a window drag would recreate all the widgets, including the search input.
    if ((width() < kCompactBelow) != m_compact) {
        m_compact = width() < kCompactBelow;
        sync();
    }
}

// Builds a new widget tree from the provider state and gives it to m_body, so widgets made by an
// earlier call must not be kept. What has to survive a rebuild, such as the typed text, the filter
// and the page, lives in members.
void SuperAdminsManagementPage::sync() {
    // Computed here as well as in resizeEvent(), because the first call comes from the
    // constructor, before a resize event has set it.
    m_compact = width() < kCompactBelow;
    const core::AsyncValue<SuperAdminDirectoryResult> &state =
        core::ProviderScope::root().read(superAdminDirectoryProvider(_query()));
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(m_compact ? 12 : 24, 16, m_compact ? 12 : 24, 24);
    // An error is shown only once loading has ended. During a retry the code falls through to the
    // list if the state still has a value, and to the spinner if it has none. A finished error
    // takes precedence over a value.
    if (state.hasError() && !state.isLoading()) {
        auto *failure = new QWidget;
        failure->setObjectName(QStringLiteral("directoryFailure"));
        auto *f = new QVBoxLayout(failure);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QStringLiteral("error_outline"), QColor(0xEF, 0x44, 0x44))
                .pixmap(40, 40));
        f->addWidget(icon, 0, Qt::AlignHCenter);
        f->addWidget(
            membership_ui::styledLabel(QStringLiteral("Unable to load Super Admin accounts."),
                                       QStringLiteral("font-weight:700;")),
            0, Qt::AlignHCenter);
        auto *message =
            membership_ui::styledLabel(state.error(), QString(), QStringLiteral("directoryError"));
        // Limits the error text to about three lines, so a long message cannot push the retry
        // button far down. With a line spacing of 15 this gives 15 * 3 + 4 = 49 pixels.
        message->setMaximumHeight(message->fontMetrics().lineSpacing() * 3 + 4);
        f->addWidget(message, 0, Qt::AlignHCenter);
        auto *retry = new QPushButton(QStringLiteral("Try again"));
        retry->setObjectName(QStringLiteral("directoryRetry"));
        connect(retry, &QPushButton::clicked, this, [this] { refetch(); });
        f->addWidget(retry, 0, Qt::AlignHCenter);
        v->addStretch();
        v->addWidget(failure);
        v->addStretch();
    } else if (!state.hasValue()) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("directoryLoading"));
        // Equal minimum and maximum turn a QProgressBar into a busy indicator, as the progress of
        // the read is not known.
        spinner->setRange(0, 0);
        spinner->setMaximumWidth(160);
        v->addStretch();
        v->addWidget(spinner, 0, Qt::AlignHCenter);
        v->addStretch();
    } else {
        v->addWidget(buildData(state.value()));
        v->addStretch();
    }
    m_body->setContent(content);
}

// Builds the header, counters, toolbar, list and paging buttons for one result. The result is a
// reference that is used during the build; click handlers must copy what they need from it,
// because they run later.
QWidget *SuperAdminsManagementPage::buildData(const SuperAdminDirectoryResult &result) {
    auto *data = new QWidget;
    auto *v = new QVBoxLayout(data);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(16);

    // Header.
    auto *header = new QBoxLayout(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    auto *texts = new QVBoxLayout;
    texts->addWidget(membership_ui::styledLabel(QStringLiteral("Platform administrators"),
                                                QStringLiteral("font-size:22px;font-weight:700;")));
    texts->addWidget(membership_ui::styledLabel(
        QStringLiteral("Manage the verified people trusted with Kelmar platform operations."),
        QStringLiteral("color:#6B7280;")));
    header->addLayout(texts, 1);
    if (result.currentIsActive) {
        auto *add = new QPushButton(QStringLiteral("Add Super Admin"));
        add->setObjectName(QStringLiteral("addSuperAdminButton"));
        add->setIcon(core::MaterialIcons::icon(QStringLiteral("person_add"), Qt::white));
        add->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border:none;"
                                          "border-radius:10px;padding:10px 18px;}"));
        // Copied to a local so that the click handler does not hold a reference to the result.
        const bool owner = result.currentIsOwner;
        connect(add, &QPushButton::clicked, this, [this, owner] { _openCreatePage(owner); });
        header->addWidget(add, 0, m_compact ? Qt::Alignment() : Qt::AlignTop);
    }
    v->addLayout(header);

    // Counters of the page shown.
    int live = 0, owners = 0, pending = 0;
    // The flags are added as 0 or 1, and one record can count in several tiles. Three records, two
    // of them live, one an owner and one unverified, give 3, 2, 1 and 1. These numbers cover the
    // records of this page, not the whole directory.
    for (const SuperAdminDirectoryRecord &r : result.records) {
        live += r.isLive();
        owners += r.isPlatformOwner;
        pending += !r.isEmailVerified;
    }
    auto *metrics = new QGridLayout;
    metrics->setSpacing(12);
    const struct {
        const char *label;
        int value;
        const char *icon;
    } tiles[] = {{"Directory", int(result.records.size()), "groups"},
                 {"Active", live, "verified_user"},
                 {"Owners", owners, "workspace_premium"},
                 {"Invite pending", pending, "mark_email_unread"}};
    const int perRow = m_compact ? 2 : 4;
    for (int i = 0; i < 4; ++i) {
        auto *tile = new QFrame;
        // The object name is made from the label, for example "metric_Owners", so changing a label
        // also changes the name by which the tile is found.
        tile->setObjectName(QStringLiteral("metric_") + QString::fromLatin1(tiles[i].label));
        tile->setStyleSheet(
            QStringLiteral("QFrame{border:1px solid palette(mid);border-radius:12px;}"
                           "QLabel{border:none;}"));
        auto *t = new QVBoxLayout(tile);
        auto *icon = new QLabel;
        icon->setPixmap(
            core::MaterialIcons::icon(QString::fromLatin1(tiles[i].icon), QColor(0x7C, 0x3A, 0xED))
                .pixmap(20, 20));
        t->addWidget(icon);
        auto *value = new QLabel(QString::number(tiles[i].value));
        value->setObjectName(QStringLiteral("metricValue"));
        value->setStyleSheet(QStringLiteral("font-size:22px;font-weight:700;"));
        t->addWidget(value);
        t->addWidget(new QLabel(QString::fromLatin1(tiles[i].label)));
        // Places the tiles row by row. The fourth tile, i = 3, lands in row 1, column 1 when
        // compact (3 / 2 and 3 % 2), and in row 0, column 3 when wide.
        metrics->addWidget(tile, i / perRow, i % perRow);
    }
    v->addLayout(metrics);

    // Toolbar.
    auto *toolbar = new QBoxLayout(m_compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    m_searchInput = new QLineEdit;
    m_searchInput->setObjectName(QStringLiteral("directorySearch"));
    m_searchInput->setPlaceholderText(QStringLiteral("Search name, email, department..."));
    m_searchInput->addAction(
        core::MaterialIcons::icon(QStringLiteral("search"), QColor(0x6B, 0x72, 0x80)),
        QLineEdit::LeadingPosition);
    // During the typing pause m_typed is ahead of m_search, so it is preferred. m_search is used
    // while m_typed is null, as it is before the first edit.
    m_searchInput->setText(m_typed.isNull() ? m_search : m_typed);
    // textEdited reports changes by the user and not setText(), so refilling the input on a
    // rebuild does not start another search.
    connect(m_searchInput, &QLineEdit::textEdited, this,
            [this](const QString &t) { _onSearch(t); });
    toolbar->addWidget(m_searchInput, 3);
    m_filterInput = new QComboBox;
    m_filterInput->setObjectName(QStringLiteral("directoryFilter"));
    for (const auto &[filter, label] : kFilters)
        m_filterInput->addItem(
            core::MaterialIcons::icon(QStringLiteral("filter_list"), QColor(0x6B, 0x72, 0x80)),
            label, int(filter));
    // Uses the enum's number as the row, which relies on the order of kFilters. The signal
    // connected below, activated, fires on a user's choice, so restoring the row here does not
    // call setFilter() and start a loop of rebuilds.
    m_filterInput->setCurrentIndex(int(m_filter));
    connect(m_filterInput, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            setFilter(SuperAdminDirectoryFilter(m_filterInput->itemData(index).toInt()));
    });
    toolbar->addWidget(m_filterInput, 2);
    v->addLayout(toolbar);

    // The list.
    auto *surface = new QFrame;
    surface->setObjectName(QStringLiteral("directorySurface"));
    surface->setStyleSheet(
        QStringLiteral("#directorySurface{border:1px solid palette(mid);border-radius:16px;}"));
    auto *s = new QVBoxLayout(surface);
    auto *head = new QHBoxLayout;
    auto *headTexts = new QVBoxLayout;
    headTexts->addWidget(membership_ui::styledLabel(QStringLiteral("Super Admin directory"),
                                                    QStringLiteral("font-weight:700;")));
    headTexts->addWidget(membership_ui::styledLabel(
        QStringLiteral("Access, verification and operational ownership."),
        QStringLiteral("color:#6B7280;")));
    head->addLayout(headTexts, 1);
    head->addWidget(membership_ui::styledLabel(QString::number(result.records.size()) +
                                                   QStringLiteral(" shown"),
                                               QString(), QStringLiteral("directoryShown"), false));
    s->addLayout(head);
    if (result.records.isEmpty()) {
        s->addWidget(membership_ui::styledLabel(
            QStringLiteral("No Super Admin accounts match this view."),
            QStringLiteral("color:#6B7280;"), QStringLiteral("directoryEmpty")));
    }
    for (const SuperAdminDirectoryRecord &record : result.records)
        s->addWidget(buildTile(record, result));
    v->addWidget(surface);

    // Pagination.
    auto *pages = new QHBoxLayout;
    auto *previous = new QPushButton(QStringLiteral("Previous"));
    previous->setObjectName(QStringLiteral("pagePrevious"));
    previous->setIcon(core::MaterialIcons::icon(QStringLiteral("chevron_left"),
                                                core::AppTheme::current().palette().onSurface));
    previous->setEnabled(m_page > 0);
    connect(previous, &QPushButton::clicked, this, [this] { setPage(m_page - 1); });
    pages->addWidget(previous);
    pages->addWidget(
        membership_ui::styledLabel(QStringLiteral("Page ") + QString::number(m_page + 1), QString(),
                                   QStringLiteral("pageLabel"), false));
    pages->addStretch();
    auto *next = new QPushButton(QStringLiteral("Next"));
    next->setObjectName(QStringLiteral("pageNext"));
    next->setIcon(core::MaterialIcons::icon(QStringLiteral("chevron_right"),
                                            core::AppTheme::current().palette().onSurface));
    next->setEnabled(result.hasMore);
    connect(next, &QPushButton::clicked, this, [this] { setPage(m_page + 1); });
    pages->addWidget(next);
    v->addLayout(pages);
    return data;
}

// Picks the first time that is present, in the order login, last seen, created. A login wins even
// if the last seen time is later. With none of the three, a fixed sentence is returned.
QString SuperAdminsManagementPage::activityLine(const SuperAdminDirectoryRecord &r) {
    QString label;
    std::optional<QDateTime> at;
    if (r.lastLoginAt) {
        label = QStringLiteral("Last signed in");
        at = r.lastLoginAt;
    } else if (r.lastSeen) {
        label = QStringLiteral("Last active");
        at = r.lastSeen;
    } else if (r.createdAt) {
        label = QStringLiteral("Added");
        at = r.createdAt;
    }
    if (!at)
        return QStringLiteral("Activity has not been recorded yet");
    // The fixed US locale keeps the month names and AM/PM in English, like the rest of the page,
    // whatever the system language is. The time is converted to the local zone first; a local
    // 14:07 reads "2:07 PM".
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    return label + QLatin1Char(' ') +
           us.toString(at->toLocalTime(), QStringLiteral("MMM d, yyyy \u2022 h:mm AP"));
}

QWidget *SuperAdminsManagementPage::buildTile(const SuperAdminDirectoryRecord &record,
                                              const SuperAdminDirectoryResult &result) {
    auto *tile = new QWidget;
    tile->setObjectName(QStringLiteral("adminTile"));
    // The tiles share one object name, so the record's id is attached as a property to tell them
    // apart.
    tile->setProperty("recordId", record.id);
    auto *h = new QHBoxLayout(tile);
    h->setContentsMargins(4, 10, 4, 10);
    const QString name = record.name();
    auto *avatar = new QLabel(name.isEmpty() ? QStringLiteral("A") : name.left(1).toUpper());
    avatar->setFixedSize(44, 44);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background:rgba(124,58,237,0.15);color:#7C3AED;"
                                         "border-radius:22px;font-weight:700;"));
    h->addWidget(avatar, 0, Qt::AlignTop);
    auto *v = new QVBoxLayout;
    auto *top = new QHBoxLayout;
    auto *nameLabel = membership_ui::styledLabel(name, QStringLiteral("font-weight:600;"),
                                                 QStringLiteral("adminName"), false);
    top->addWidget(nameLabel, 1);
    // An active viewer may resend the setup mail for a record that is neither an owner nor live.
    // Changing a role or deleting needs an owner as viewer, and is not offered on owner records or
    // on the viewer's own record. So an active viewer who is not an owner sees just the mail
    // button on a suspended administrator.
    const bool mayResend = result.currentIsActive && !record.isPlatformOwner && !record.isLive();
    const bool mayManage = result.currentIsOwner && !record.isPlatformOwner &&
                           record.id != result.currentSuperAdminId.value_or(QString());
    if (mayResend) {
        auto *b = action(QStringLiteral("resendSetupButton"), QStringLiteral("mail_outline"),
                         QStringLiteral("Resend password setup"), QColor(0x7C, 0x3A, 0xED));
        // The record is captured by value, because the list it came from can be replaced before
        // the click. The handlers take it by value too, so that the copy lives in the coroutine's
        // frame across its suspensions.
        connect(b, &QToolButton::clicked, this, [this, record] { _resendPasswordSetup(record); });
        top->addWidget(b);
    }
    if (mayManage) {
        auto *role = action(QStringLiteral("changeRoleButton"), QStringLiteral("manage_accounts"),
                            QStringLiteral("Change Super Admin role"),
                            core::AppTheme::current().palette().onSurface);
        connect(role, &QToolButton::clicked, this, [this, record] { _updateRole(record); });
        top->addWidget(role);
        auto *del = action(QStringLiteral("deleteAdminButton"), QStringLiteral("delete_outline"),
                           QStringLiteral("Delete Super Admin"), QColor(0xEF, 0x44, 0x44));
        connect(del, &QToolButton::clicked, this, [this, record] { _confirmDelete(record); });
        top->addWidget(del);
    }
    v->addLayout(top);
    v->addWidget(membership_ui::styledLabel(record.email, QStringLiteral("color:#6B7280;"),
                                            QStringLiteral("adminEmail"), false));
    auto *pills = new QHBoxLayout;
    pills->addWidget(record.isPlatformOwner
                         ? pill(QStringLiteral("Platform owner"), QColor(0xD9, 0x77, 0x06))
                         : pill(directoryLabel(record.accessLevel), QColor(0x7C, 0x3A, 0xED)));
    pills->addWidget(record.isLive()
                         ? pill(QStringLiteral("Active"), QColor(0x10, 0xB9, 0x81))
                         : pill(QString(record.status).replace(QLatin1Char('_'), QLatin1Char(' ')),
                                QColor(0xEF, 0x44, 0x44)));
    if (!record.isEmailVerified)
        pills->addWidget(pill(QStringLiteral("Invite pending"), QColor(0x93, 0x33, 0xEA)));
    pills->addStretch();
    v->addLayout(pills);
    v->addWidget(membership_ui::styledLabel(
        (record.jobTitle.isEmpty() ? QStringLiteral("Platform Super Admin") : record.jobTitle) +
            QStringLiteral(" \u2022 ") +
            (record.department.isEmpty() ? QStringLiteral("Kelmar Platform Operations")
                                         : record.department),
        QString(), QStringLiteral("adminProfileLine"), false));
    v->addWidget(membership_ui::styledLabel(activityLine(record), QStringLiteral("color:#6B7280;"),
                                            QStringLiteral("adminActivity"), false));
    h->addLayout(v, 1);
    return tile;
}

// Opens the creation page and waits until it is closed. Only a result that converts to true causes
// a new read; going back without a result gives an invalid QVariant, which converts to false.
QCoro::Task<> SuperAdminsManagementPage::_openCreatePage(bool canCreateOwner) {
    QPointer<SuperAdminsManagementPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *page = new CreateSuperAdminPage(canCreateOwner);
    const QVariant result = co_await nav->push(page);
    if (self && result.toBool())
        self->refetch();
}

// Asks for the new level in a dialog, sends it, and then reads the list again. The page can be
// destroyed during either wait, so self is checked after both before the page is touched.
QCoro::Task<> SuperAdminsManagementPage::_updateRole(SuperAdminDirectoryRecord record) {
    QPointer<SuperAdminsManagementPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("roleDialog"));
    dialog->setMinimumWidth(420);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Update Super Admin role"),
                                            QStringLiteral("font-size:18px;font-weight:700;")));
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Choose the platform role for ") +
                                                record.name() + QLatin1Char('.'),
                                            QString()));
    v->addWidget(new QLabel(QStringLiteral("Platform role")));
    auto *level = new QComboBox;
    level->setObjectName(QStringLiteral("roleLevel"));
    for (const auto &[value, label] : kRoleLevels)
        level->addItem(label, value);
    // An unknown level shows as an administrator but is sent unchanged until a choice is made.
    auto chosen = std::make_shared<QString>(record.accessLevel.trimmed().toLower());
    // " Support " has been trimmed and lowered to "support" and selects row 2. A level that is not
    // in the list gives -1 and shows row 1, while the shared string keeps the original level.
    const int at = level->findData(*chosen);
    level->setCurrentIndex(at >= 0 ? at : 1);
    connect(level, &QComboBox::activated, dialog, [level, chosen](int index) {
        *chosen = index >= 0 ? level->itemData(index).toString() : QStringLiteral("admin");
    });
    v->addWidget(level);
    v->addWidget(membership_ui::styledLabel(
        QStringLiteral("Owners can promote a non-owner to Platform Owner. Existing Owner accounts "
                       "remain protected and cannot be changed or removed here."),
        QStringLiteral("font-size:11px;color:#6B7280;")));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("roleCancel"));
    cancel->setFlat(true);
    auto *save = new QPushButton(QStringLiteral("Save role"));
    save->setObjectName(QStringLiteral("roleSave"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    // The string is shared between the box's handler and this one, so Save passes on the latest
    // choice as the dialog's result.
    connect(save, &QPushButton::clicked, dialog,
            [dialog, chosen] { membership_ui::closePopup(dialog, *chosen); });
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(dialog);
    // Cancel closes the dialog without a value, which arrives as an invalid QVariant and ends the
    // action before the service is called.
    if (!self || !result.isValid())
        co_return;
    const QString chosenLevel = result.toString();
    try {
        // The service object lives in the coroutine's frame, so it stays alive until the awaited
        // call has finished. A failure of that call is thrown out of co_await and handled below.
        const SuperAdminDirectoryService service;
        co_await service.updateRole(record.id, chosenLevel);
        if (!self)
            co_return;
        self->refetch();
        snack(self, QStringLiteral("Super Admin role updated."), membership_ui::kGreen);
    } catch (...) {
        if (self)
            snack(self, errorText(std::current_exception()), membership_ui::kRed);
    }
}

// Sends the mail without asking first and does not read the list again. Unlike the other changes,
// a failure shows one fixed sentence and not the error's own text; both messages use the
// uncoloured snack bar.
QCoro::Task<> SuperAdminsManagementPage::_resendPasswordSetup(SuperAdminDirectoryRecord record) {
    QPointer<SuperAdminsManagementPage> self(this);
    try {
        const SuperAdminDirectoryService service;
        co_await service.resendPasswordSetup(record.id);
        if (self)
            snack(self,
                  QStringLiteral("A password setup email was sent to ") + record.email +
                      QLatin1Char('.'),
                  std::nullopt);
    } catch (...) {
        if (self)
            snack(self, QStringLiteral("Unable to send a new password setup email."), std::nullopt);
    }
}

// Deletes an account after a typed confirmation, with an optional reason. Like the role change, it
// checks after both waits that the page still exists.
QCoro::Task<> SuperAdminsManagementPage::_confirmDelete(SuperAdminDirectoryRecord record) {
    QPointer<SuperAdminsManagementPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("deleteDialog"));
    dialog->setMinimumWidth(460);
    dialog->setMaximumWidth(580);
    auto *v = new QVBoxLayout(dialog);
    v->setContentsMargins(24, 24, 24, 20);
    auto *icon = new QLabel;
    icon->setPixmap(
        core::MaterialIcons::icon(QStringLiteral("warning_amber"), QColor(0xEF, 0x44, 0x44))
            .pixmap(32, 32));
    v->addWidget(icon);
    v->addWidget(membership_ui::styledLabel(QStringLiteral("Delete Super Admin account?"),
                                            QStringLiteral("font-size:18px;font-weight:700;")));
    v->addWidget(membership_ui::styledLabel(
        QStringLiteral("This permanently removes ") + record.name() +
            QStringLiteral(" from Supabase Auth and Kelmar platform access. Historical records "
                           "are preserved safely."),
        QString()));
    v->addWidget(new QLabel(QStringLiteral("Reason (optional)")));
    auto *reason = new QPlainTextEdit;
    reason->setObjectName(QStringLiteral("deleteReason"));
    // Fixes the reason box at about three lines of text; a line spacing of 15 gives 61 pixels.
    reason->setFixedHeight(reason->fontMetrics().lineSpacing() * 3 + 16);
    v->addWidget(reason);
    v->addWidget(new QLabel(QStringLiteral("Type DELETE to confirm")));
    auto *confirm = new QLineEdit;
    confirm->setObjectName(QStringLiteral("deleteConfirm"));
    v->addWidget(confirm);
    auto *buttons = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("deleteCancel"));
    auto *remove = new QPushButton(QStringLiteral("Delete account"));
    remove->setObjectName(QStringLiteral("deleteAccount"));
    remove->setStyleSheet(QStringLiteral("QPushButton{background:#EF4444;color:white;border:none;"
                                         "border-radius:10px;padding:8px 18px;}"
                                         "QPushButton:disabled{background:#FCA5A5;}"));
    remove->setEnabled(false);
    // The button follows the text on every change, so it is disabled again if the word is altered.
    // Outer spaces are ignored but case counts: " DELETE " enables it, "delete" does not.
    connect(confirm, &QLineEdit::textChanged, remove, [remove](const QString &t) {
        remove->setEnabled(t.trimmed() == QLatin1String("DELETE"));
    });
    connect(cancel, &QPushButton::clicked, dialog, [dialog] { membership_ui::closePopup(dialog); });
    connect(remove, &QPushButton::clicked, dialog, [dialog, reason] {
        // A list: the empty list means "no reason", so that the dialog's result is always valid.
        const QString text = reason->toPlainText().trimmed();
        membership_ui::closePopup(dialog, text.isEmpty() ? QStringList{} : QStringList{text});
    });
    buttons->addWidget(cancel, 1);
    buttons->addWidget(remove, 1);
    v->addLayout(buttons);
    const QVariant result = co_await nav->showDialog(dialog);
    if (!self || !result.isValid())
        co_return;
    const QStringList given = result.toStringList();
    // Unpacks the list made by the dialog: an empty list becomes no reason, and a list with one
    // text becomes that text. first() must not be called on an empty list, hence the test before
    // it.
    const std::optional<QString> why =
        given.isEmpty() ? std::nullopt : std::optional<QString>(given.first());
    try {
        const SuperAdminDirectoryService service;
        co_await service.delete_(record.id, why);
        if (!self)
            co_return;
        self->refetch();
        // The name comes from the coroutine's own copy of the record, so it is available even
        // though the list is being read again.
        snack(self, record.name() + QStringLiteral(" was removed from Super Admin access."),
              membership_ui::kGreen);
    } catch (...) {
        if (self)
            snack(self, errorText(std::current_exception()), membership_ui::kRed);
    }
}

} // namespace kelmar::super_admin
