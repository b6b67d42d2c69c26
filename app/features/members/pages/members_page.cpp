/*
 * Shows the member directory as a searchable list and opens a member's community profile on a
 * click. A cache shared by all pages of the process lets a reopened page paint at once and refresh
 * silently, while a first visit keeps a loading view up until the fetch and a short transition are
 * over. m_all holds the full fetched list and m_shown the part that passes the search; rows are
 * built from m_shown alone. The widgets must exist before the cache is shown or a load starts,
 * because both end in writes to m_body and m_list.
 */
#include "core/navigation/app_navigator.h"
#include "core/navigation/page_destinations.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"
#include "features/billing/widgets/billing_loading_state.h"
#include "features/members/pages/member_directory_pages.h"
#include "features/members/services/member_service.h"
#include "features/members/widgets/member_page_parts.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kelmar::members {

namespace {

// The user id is stored with the list and compared before reuse, so a change of account does not
// show the previous user's members. The flag tells a fetched but empty list from one that was not
// fetched yet.
struct MembersCache {
    QList<MemberModel> members;
    bool filled = false;
    QString userId;
};

MembersCache &cache() {
    static MembersCache c;
    return c;
}

} // namespace

// Keeps the input order and looks for the text, ignoring case, anywhere in the name, phone or
// location: "ann" finds "Joanna Reed". The phone is optional and is tested before it is read.
// Spaces in the text count, since it is not trimmed.
QList<MemberModel> MembersPage::filterMembers(const QList<MemberModel> &members,
                                              const QString &text) {
    if (text.isEmpty())
        return members;
    const QString needle = text.toLower();
    QList<MemberModel> out;
    for (const MemberModel &m : members)
        if (m.fullName().toLower().contains(needle) ||
            (m.phone() && m.phone()->toLower().contains(needle)) ||
            m.location().toLower().contains(needle))
            out.append(m);
    return out;
}

// Takes the first two words, not the first and last: "ada maria king" gives "AM", "ada" gives "A"
// and an empty name gives "U".
QString MembersPage::_getInitials(const QString &fullName) {
    const QStringList words = fullName.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() < 2)
        return fullName.isEmpty() ? QStringLiteral("U") : fullName.left(1).toUpper();
    return (words[0].left(1) + words[1].left(1)).toUpper();
}

MembersPage::MembersPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("MembersPage"));
    // Without a signed-in user this is an empty string. It serves both as the cache key and to
    // recognise one's own row.
    m_userId = service_support::signedInUserId(nullptr).value_or(QString());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(
        parts::titleBar(this, QStringLiteral("Members"), QStringLiteral("membersBack")));
    m_body = new QStackedWidget;
    // The loading view must go in first: the stack is switched by number, 0 for loading and 1 for
    // the content added further down.
    m_body->addWidget(new BillingLoadingState);
    auto *content = new QWidget;
    auto *cv = new QVBoxLayout(content);
    cv->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("membersSearchBar"));
    m_search->setPlaceholderText(QStringLiteral("Search members..."));
    const core::AppPalette &p = core::AppTheme::current().palette();
    m_search->addAction(core::MaterialIcons::icon(QStringLiteral("search"), p.outlinedButtonText),
                        QLineEdit::LeadingPosition);
    // The theme's field, set apart from the page by its own fill.
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit{border:none;border-radius:12px;padding:10px;"
                       "background:%1;margin:12px 16px;}")
            .arg(p.isDark() ? p.surface.lighter(140).name() : QStringLiteral("#F3F4F6")));
    connect(m_search, &QLineEdit::textChanged, this,
            [this](const QString &t) { _searchMembers(t); });
    cv->addWidget(m_search);
    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    cv->addWidget(divider);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    // One sheet for every row: a sheet of each row's own would be parsed and polished per row.
    list->setStyleSheet(
        QStringLiteral("QPushButton#memberListItem{background:transparent;text-align:left;"
                       "border:none;border-bottom:1px solid %1;padding:8px 16px;}"
                       "#memberListName{font-weight:600;}#memberListLocation{color:%2;}")
            .arg(p.divider.name(), p.mutedText().name(QColor::HexArgb)));
    // The parent of this layout is the widget that carries the shared sheet, which is why
    // _loadMembers polishes through it.
    m_list = new QVBoxLayout(list);
    m_list->setSpacing(0);
    scroll->setWidget(list);
    cv->addWidget(scroll, 1);
    m_body->addWidget(content);
    outer->addWidget(m_body, 1);

    const MembersCache &c = cache();
    // m_loading is cleared before sync, or sync would show the loading view in place of the cached
    // rows. The silent load then brings the list up to date.
    if (c.filled && c.userId == m_userId) {
        m_all = c.members;
        m_shown = c.members;
        m_loading = false;
        sync();
        _loadMembers(true);
    } else {
        sync();
        _loadMembers();
    }
}

MembersPage::~MembersPage() = default;

// A silent load swaps the rows under the user's eyes; the other kind fills them behind the loading
// view and then reveals them.
QCoro::Task<> MembersPage::_loadMembers(bool silent) {
    // The page may be closed while the fetch runs, so the guarded pointer is tested after each
    // wait before a member is touched.
    QPointer<MembersPage> self(this);
    auto fetchMembersTask = MemberService().fetchMembers();
    const QList<MemberModel> members = co_await fetchMembersTask;
    if (!self)
        co_return;
    cache() = MembersCache{members, true, m_userId};
    m_all = members;
    if (silent) {
        // The search field is usable during a silent refresh, so its current text is applied again
        // to the new list.
        m_shown = filterMembers(members, m_search->text());
        sync();
        co_return;
    }
    m_shown = members;
    // The loading view stays for the transition after the members arrive; the rows are made
    // and polished behind it meanwhile, so that its end only shows them.
    buildRows();
    m_list->parentWidget()->ensurePolished();
    auto sleepTask = platform::clock().sleep(transition);
    co_await sleepTask;
    if (!self)
        co_return;
    m_loading = false;
    m_body->setCurrentIndex(1);
}

void MembersPage::_searchMembers(const QString &text) {
    // Filters from the full list, not from the rows on show, so that deleting a letter brings
    // members back.
    m_shown = filterMembers(m_all, text);
    sync();
}

void MembersPage::sync() {
    m_body->setCurrentIndex(m_loading ? 0 : 1);
    if (!m_loading)
        buildRows();
}

void MembersPage::buildRows() {
    // An item taken from a layout belongs to the caller and does not own its widget, so both are
    // released here. The closing stretch has no widget.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (m_shown.isEmpty()) {
        // An empty result has two causes, told apart by the search text: nothing matched, or there
        // are no members.
        const bool searching = !m_search->text().isEmpty();
        m_list->addWidget(parts::emptyState(
            QStringLiteral("people"),
            searching ? QStringLiteral("No members found") : QStringLiteral("No members yet"),
            searching ? QStringLiteral("Try a different search term") : QString()));
        return;
    }
    for (int i = 0; i < m_shown.size(); ++i) {
        const MemberModel &m = m_shown[i];
        const bool self = m.id() == m_userId;
        auto *row = new QPushButton;
        row->setObjectName(QStringLiteral("memberListItem"));
        row->setProperty("memberId", m.id());
        row->setFlat(true);
        row->setMinimumHeight(72);
        auto *h = new QHBoxLayout(row);
        h->addWidget(
            parts::initialsAvatar(_getInitials(m.fullName()), 48,
                                  self ? QColor(0xF3, 0xF4, 0xF6) : QColor(0xED, 0xE9, 0xFE),
                                  self ? QColor(0x9C, 0xA3, 0xAF) : QColor(0x7C, 0x3A, 0xED),
                                  // one's own row keeps the initials, picture or not
                                  self ? QString() : m.avatarUrl().value_or(QString())));
        auto *text = new QVBoxLayout;
        auto *name = new ElidedLabel;
        name->setText(m.fullName().isEmpty() ? QStringLiteral("Unknown User") : m.fullName());
        name->setObjectName(QStringLiteral("memberListName"));
        text->addWidget(name);
        auto *place = new QHBoxLayout;
        place->setSpacing(4);
        auto *pin = new QLabel;
        pin->setObjectName(QStringLiteral("memberListPin"));
        pin->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("location_on"), 14,
                                        core::AppTheme::current().palette().outlinedButtonText));
        place->addWidget(pin);
        auto *location = new ElidedLabel;
        location->setText(m.location());
        // Plain text keeps a location with angle brackets from being read as markup.
        location->setTextFormat(Qt::PlainText);
        location->setObjectName(QStringLiteral("memberListLocation"));
        place->addWidget(location, 1);
        text->addLayout(place);
        h->addLayout(text, 1);
        if (self) {
            h->addWidget(parts::chip(QStringLiteral("You"), QColor(0x7C, 0x3A, 0xED),
                                     QStringLiteral("memberListYou")));
            row->setEnabled(false);
            // The effect fades the row together with its child widgets, which an opacity in the
            // sheet would not do for all of them.
            auto *dim = new QGraphicsOpacityEffect(row);
            dim->setOpacity(0.5);
            row->setGraphicsEffect(dim);
        } else {
            // The id is copied because m refers into m_shown, which the next search or load
            // replaces while the handler lives on.
            const QString id = m.id();
            connect(row, &QPushButton::clicked, this, [this, id] {
                if (core::AppNavigator *nav = core::AppNavigator::of(this))
                    nav->push(core::buildCommunityProfile(id));
            });
        }
        m_list->addWidget(row);
    }
    // Takes up the spare height so that a few rows stay at the top.
    m_list->addStretch(1);
}

} // namespace kelmar::members
