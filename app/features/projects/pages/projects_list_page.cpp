/*
 * Lists an association's active projects as cards and lets the user open the editor for those they
 * uploaded. Loading goes from the user id to the association id to the projects, and sync()
 * redraws the whole body from the members at each change of state. The refresh button, the pull
 * gesture and a successful edit all go through _refreshProjects(), which repeats only the last
 * step with the association id already known. Coroutines that touch the page after a suspension
 * first check a QPointer, as the page may have been closed meanwhile.
 */
#include "features/projects/pages/projects_list_page.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/pull_to_refresh.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/projects/models/project_rules.h"
#include "features/projects/pages/edit_project_page.h"
#include "features/projects/widgets/project_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;
namespace rules = project_rules;

ProjectsListPage::ProjectsListPage(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ProjectsListPage"));
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    auto *bar = new QHBoxLayout;
    bar->addWidget(membership_ui::appBar(this, QStringLiteral("All Projects"),
                                         QStringLiteral("projectsListBack")),
                   1);
    auto *refresh = new QToolButton;
    refresh->setObjectName(QStringLiteral("projectsListRefresh"));
    refresh->setIcon(core::MaterialIcons::icon(QStringLiteral("refresh"),
                                               core::AppTheme::current().palette().onSurface));
    // The returned task is dropped here and the load carries on by itself. The pull gesture below
    // hands its task on instead, so the widget can tell when the refresh is over.
    connect(refresh, &QToolButton::clicked, this, [this] { _refreshProjects(); });
    bar->addWidget(refresh);
    v->addLayout(bar);
    auto *pull = new PullToRefresh([this] { return _refreshProjects(); });
    pull->setObjectName(QStringLiteral("projectsListPull"));
    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(16, 16, 16, 16);
    pull->setContent(content);
    v->addWidget(pull, 1);
    // Needs m_body, so it comes after the layout is built; it draws the initial state before the
    // first read starts.
    sync();
    _loadCurrentUser();
}

// Shows exactly one of four states, tested in the order loading, error, empty, cards. The error
// comes before the list, so a failed reload hides projects that were loaded earlier.
void ProjectsListPage::sync() {
    clearLayout(m_body);
    if (m_isLoading) {
        auto *spinner = new QProgressBar;
        spinner->setObjectName(QStringLiteral("projectsListLoading"));
        spinner->setRange(0, 0);
        m_body->addWidget(spinner);
    } else if (m_error) {
        // The retry repeats only the project read, which clears m_error and puts the spinner in
        // place of this panel.
        QWidget *panel = errorPanel(*m_error, [this] { _loadProjects(); });
        panel->setObjectName(QStringLiteral("projectsListError"));
        m_body->addWidget(panel);
    } else if (m_projects.isEmpty()) {
        QWidget *panel =
            emptyPanel(QStringLiteral("folder_open"), QStringLiteral("No projects yet"),
                       QStringLiteral("Create your first project to get started"));
        panel->setObjectName(QStringLiteral("projectsListEmpty"));
        m_body->addWidget(panel);
    } else {
        for (const QJsonValue &value : m_projects) {
            const QJsonObject row = value.toObject();
            auto *card = new QWidget;
            card->setObjectName(QStringLiteral("projectsListRow"));
            auto *h = new QHBoxLayout(card);
            auto *icon = new QLabel;
            icon->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("folder"), 22,
                                                        QColor(0x7C, 0x3A, 0xED)));
            h->addWidget(icon);
            auto *texts = new QVBoxLayout;
            const QJsonValue name = row.value(QStringLiteral("project_name"));
            const QJsonValue description = row.value(QStringLiteral("description"));
            // A missing or null name becomes "Untitled", while an empty string is a string and
            // stays empty. The description below follows the same rule.
            texts->addWidget(
                styledLabel(name.isString() ? name.toString() : QStringLiteral("Untitled"),
                            QStringLiteral("font-weight:700;"), {}, false));
            texts->addWidget(styledLabel(description.isString() ? description.toString()
                                                                : QStringLiteral("No description"),
                                         QStringLiteral("color:#6B7280;"), {}, false));
            h->addLayout(texts, 1);
            // Only the uploader's own cards get an edit button. It depends on m_userId, which
            // _loadCurrentUser() sets before any projects are read.
            if (m_userId && rules::text(row, "uploaded_by") == *m_userId) {
                auto *edit = new QToolButton;
                edit->setObjectName(QStringLiteral("projectsListEdit"));
                edit->setIcon(
                    core::MaterialIcons::icon(QStringLiteral("edit"), QColor(0x7C, 0x3A, 0xED)));
                const QString id = rules::text(row, "id");
                // The lambda holds copies of id and row, since the loop variables are gone by the
                // time of a click. The method needs this-> because the local button has the same
                // name.
                connect(edit, &QToolButton::clicked, this,
                        [this, id, row] { this->edit(id, row); });
                h->addWidget(edit);
            }
            m_body->addWidget(card);
        }
    }
    // Added again after every clear, it keeps the content at the top when it is shorter than the
    // page.
    m_body->addStretch();
}

// Opens the editor and waits for its result. Both parameters are copies, so they last through the
// suspension.
QCoro::Task<> ProjectsListPage::edit(QString id, QJsonObject row) {
    QPointer<ProjectsListPage> self(this);
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    auto *page = new EditProjectPage(id, row);
    const QVariant result = co_await nav->push(page);
    // Only a result that converts to true reloads the list; an empty QVariant converts to false.
    // The pointer is tested first, as the list may have gone while the editor was open.
    if (self && result.toBool())
        co_await _refreshProjects();
}

QCoro::Task<> ProjectsListPage::_loadCurrentUser() {
    const std::optional<QString> uid = service_support::signedInUserId(nullptr);
    if (!uid)
        co_return;
    // Set before the next step, so the first cards drawn already know which projects are the
    // user's own.
    m_userId = uid;
    co_await _loadAssociationId();
}

// Turns the user's row into m_associationId, the condition for any project read, and then starts
// that read.
QCoro::Task<> ProjectsListPage::_loadAssociationId() {
    QPointer<ProjectsListPage> self(this);
    try {
        const QString columns = QStringLiteral("association_id");
        const std::optional<QJsonObject> row = co_await membership_ui::ownUserRow(columns);
        if (!self || !row)
            co_return;
        const QString association = rules::text(*row, "association_id");
        // An empty id is stored as no value, so _loadProjects() needs a single test.
        m_associationId =
            association.isEmpty() ? std::nullopt : std::optional<QString>(association);
        co_await _loadProjects();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading association: "),
                                      std::current_exception());
        if (self) {
            // Loading is switched off along with setting the message, because sync() tests it
            // first and would keep the spinner.
            m_error = QStringLiteral("Failed to load association data");
            m_isLoading = false;
            sync();
        }
    }
}

// Reads all active projects in one go, newest first, without paging. Without an association it
// returns before changing any state.
QCoro::Task<> ProjectsListPage::_loadProjects() {
    if (!m_associationId)
        co_return;
    QPointer<ProjectsListPage> self(this);
    // State is set before sync(), so the spinner replaces the cards or the old error while the
    // read runs.
    m_isLoading = true;
    m_error.reset();
    sync();
    try {
        const auto query = core::BackendClient::instance()
                               .from(rules::table)
                               .select(QStringLiteral("*"))
                               .eq(QStringLiteral("association_id"), *m_associationId)
                               .eq(QStringLiteral("is_active"), true)
                               .order(QStringLiteral("created_at"), false);
        const QJsonArray rows = co_await query.rows();
        if (!self)
            co_return;
        // The old list is replaced only once the read has succeeded; a failure keeps it in memory
        // behind the error panel.
        m_projects = rows;
        m_isLoading = false;
        sync();
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading projects: "),
                                      std::current_exception());
        if (self) {
            m_error = QStringLiteral("Failed to load projects");
            m_isLoading = false;
            sync();
        }
    }
}

QCoro::Task<> ProjectsListPage::_refreshProjects() {
    co_await _loadProjects();
}

} // namespace kelmar::documents
