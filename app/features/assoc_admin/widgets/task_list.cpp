/*
 * Shows finance records of the signed-in user's association as at most four clickable rows, those
 * not yet approved first. _loadTasks reads offline payments and expenses, topTasks turns the rows
 * into tasks, ranks them and cuts the list, and refresh redraws it from m_loading, m_failed and
 * m_tasks. A click on a row or on the card's link creates a page and hands it to open, which
 * pushes it on the navigator. The list is read at construction and again when the widget is shown
 * again.
 */
#include "features/assoc_admin/widgets/task_list.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/platform/clock.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/activity_rows.h"
#include "features/dashboards/card_first_load.h"
#include "features/dashboards/card_frame.h"
#include "features/expenses/pages/expenses_pages.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelmar::assoc_admin {

using expenses::FinancialGovernanceRecordType;

namespace {

// Writes a JSON number with up to 15 significant digits and no trailing zeros: 1250.50 becomes
// "1250.5" and 42 becomes "42". Text passes unchanged, and null or a missing field gives "0".
QString plainNumber(const QJsonValue &v) {
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isString())
        return v.toString();
    return QStringLiteral("0");
}

// One clickable row, filled from a task at construction and not updated afterwards. The click
// leaves through a std::function, so the class needs no signals and no Q_OBJECT.
class TaskRow final : public QFrame {
public:
    TaskRow(const FinancialTask &task, std::function<void()> onTap, QWidget *parent)
        : QFrame(parent)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("taskRow"));
        setCursor(Qt::PointingHandCursor);
        const QColor color = task.isApproved() ? QColor("#10B981") : QColor("#EF4444");
        setStyleSheet(
            QStringLiteral("QFrame#taskRow{border:1px solid palette(mid);border-radius:12px;}"));
        auto *h = new QHBoxLayout(this);
        h->setContentsMargins(12, 10, 12, 10);
        auto *tile = new QLabel(this);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setPixmap(core::MaterialIcons::pixmap(
            task.type == FinancialGovernanceRecordType::expense ? QStringLiteral("receipt_long")
                                                                : QStringLiteral("payments"),
            20, color));
        // The alpha runs to 255, so 26 gives a tint of about a tenth behind the full-strength
        // icon.
        tile->setStyleSheet(QStringLiteral("background:rgba(%1,%2,%3,26);border-radius:10px;")
                                .arg(color.red())
                                .arg(color.green())
                                .arg(color.blue()));
        h->addWidget(tile);
        auto *text = new QVBoxLayout;
        auto *top = new QHBoxLayout;
        auto *title = new QLabel(task.title, this);
        title->setTextFormat(Qt::PlainText);
        title->setObjectName(QStringLiteral("taskTitle"));
        title->setStyleSheet(QStringLiteral("font-weight:600;"));
        top->addWidget(title, 1);
        auto *badge = new QLabel(task.priority, this);
        badge->setObjectName(QStringLiteral("taskPriority"));
        badge->setStyleSheet(
            QStringLiteral("color:%1;background:rgba(%2,%3,%4,26);border-radius:8px;"
                           "padding:1px 8px;font-size:11px;")
                .arg(color.name())
                .arg(color.red())
                .arg(color.green())
                .arg(color.blue()));
        top->addWidget(badge);
        text->addLayout(top);
        auto *subtitle = new QLabel(task.subtitle, this);
        // The record's title and submitter come from the database, and a QLabel left on automatic
        // detection would render markup-like text as rich text.
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setObjectName(QStringLiteral("taskSubtitle"));
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(QStringLiteral("color:#6B7280;font-size:12px;"));
        text->addWidget(subtitle);
        auto *due = new QLabel(QStringLiteral("🕒 ") + task.dueLabel, this);
        due->setObjectName(QStringLiteral("taskDue"));
        due->setStyleSheet(QStringLiteral("color:#9CA3AF;font-size:11px;"));
        text->addWidget(due);
        h->addLayout(text, 1);
        auto *chevron = new QLabel(this);
        chevron->setPixmap(
            core::MaterialIcons::pixmap(QStringLiteral("chevron_right"), 20, QColor("#9CA3AF")));
        h->addWidget(chevron);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on a release inside the row, so dragging off before letting go cancels the click;
        // other buttons open nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
        QFrame::mouseReleaseEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

} // namespace

// Builds one display task from a row of either table, with fallback wording for empty text: title
// "Roof repair", amount 1250.5 and no submitter give "Roof repair • submitted by Treasurer •
// amount 1250.5".
FinancialTask FinancialTask::fromRow(const QJsonObject &row, FinancialGovernanceRecordType type,
                                     const QDateTime &loadedAt) {
    FinancialTask t;
    const QJsonValue id = row.value("id");
    t.id = id.isString() ? id.toString() : plainNumber(id);
    t.type = type;
    t.status = expenses::FinancialGovernanceStatusX::fromValue(dashboards::rowText(row, "status"));
    const bool approved = t.isApproved();
    t.title = (approved ? QStringLiteral("Approved ") : QStringLiteral("Review ")) +
              (type == FinancialGovernanceRecordType::expense ? QStringLiteral("expense")
                                                              : QStringLiteral("offline income"));
    const QString title = dashboards::rowText(row, "title");
    const QString by = dashboards::rowText(row, "created_by_name");
    t.subtitle = (title.isEmpty() ? QStringLiteral("Financial record") : title) +
                 QStringLiteral(" • submitted by ") +
                 (by.isEmpty() ? QStringLiteral("Treasurer") : by) + QStringLiteral(" • amount ") +
                 plainNumber(row.value("amount"));
    t.priority = approved ? QStringLiteral("Approved") : QStringLiteral("High");
    t.dueLabel = approved ? QStringLiteral("Completed") : QStringLiteral("Due: Today");
    // A missing or unreadable time becomes the load time, which ranks the task among the newest of
    // its group instead of dropping it.
    const std::optional<QDateTime> created = parseTimestamp(dashboards::rowText(row, "created_at"));
    t.createdAt = created ? created->toLocalTime() : loadedAt;
    return t;
}

QList<FinancialTask> topTasks(const QList<QJsonObject> &offlineRows,
                              const QList<QJsonObject> &expenseRows, const QDateTime &loadedAt) {
    QList<FinancialTask> all;
    for (const QJsonObject &row : offlineRows)
        all << FinancialTask::fromRow(row, FinancialGovernanceRecordType::offlinePayment, loadedAt);
    for (const QJsonObject &row : expenseRows)
        all << FinancialTask::fromRow(row, FinancialGovernanceRecordType::expense, loadedAt);
    // Unapproved tasks come first, then newer before older. With three pending and five approved
    // tasks, the cut to four leaves the three pending and the newest approved one. The sort is
    // stable, so equal times keep their input order, offline payments before expenses.
    std::stable_sort(all.begin(), all.end(), [](const FinancialTask &a, const FinancialTask &b) {
        if (a.isApproved() != b.isApproved())
            return !a.isApproved();
        return a.createdAt > b.createdAt;
    });
    if (all.size() > 4)
        all.resize(4);
    return all;
}

TaskList::TaskList(QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("TaskList"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("taskListCard"), QStringLiteral("Task List"),
        QStringLiteral("View All >"), QStringLiteral("tasksViewAll"));
    connect(card.link, &QPushButton::clicked, this,
            [this] { open(new expenses::ExpenseReviewCenterPage); });
    m_rows = new QVBoxLayout;
    m_rows->setSpacing(10);
    card.column->addLayout(m_rows);
    // Drawn before the read starts, so the card has content while the first load is under way.
    refresh();
    _loadTasks();
    // Back from a review, here or elsewhere, the list is read again.
    core::onShownAgain(this, [this] { _loadTasks(); });
}

// Takes charge of page, which both callers create without a parent; with no navigator to receive
// it, it is deleted here because nothing else would free it.
QCoro::Task<> TaskList::open(QWidget *page) {
    core::AppNavigator *nav = core::AppNavigator::of(this);
    if (!nav) {
        delete page;
        co_return;
    }
    co_await nav->push(page);
}

// Gathers the result in a local optional and touches members only at the end. Absent means the
// read failed; an empty list is a valid answer, also given when nobody is signed in or the user
// has no association.
QCoro::Task<> TaskList::_loadTasks() {
    QPointer<TaskList> self(this);
    std::optional<QList<FinancialTask>> tasks;
    try {
        std::optional<QString> associationId;
        if (const std::optional<QString> user = service_support::signedInUserId(nullptr)) {
            auto readAssociationIdTask =
                dashboards::readAssociationId(core::BackendClient::instance(), *user);
            associationId = co_await readAssociationIdTask;
        }
        QList<FinancialTask> loaded;
        if (associationId && !associationId->isEmpty()) {
            core::BackendClient &client = core::BackendClient::instance();
            auto query = [&](const char *table) {
                return client.from(table)
                    .select("id, title, amount, status, created_by_name, created_at")
                    .eq("association_id", *associationId)
                    .in("status", QStringList{"pending", "approved"})
                    .order("created_at", false)
                    .limit(8);
            };
            // The queries are named locals, so the objects rows() is called on stay alive in the
            // coroutine frame until both reads end. Both reads start before the first co_await on
            // them and therefore overlap.
            const core::PostgrestQuery offlineQuery = query("offline_payments");
            const core::PostgrestQuery expenseQuery = query("expenses");
            QCoro::Task<QJsonArray> offlineRead = offlineQuery.rows();
            QCoro::Task<QJsonArray> expenseRead = expenseQuery.rows();
            const QJsonArray offline = co_await offlineRead;
            const QJsonArray spent = co_await expenseRead;
            QList<QJsonObject> offlineRows, expenseRows;
            for (const QJsonValue &v : offline)
                offlineRows << v.toObject();
            for (const QJsonValue &v : spent)
                expenseRows << v.toObject();
            loaded = topTasks(offlineRows, expenseRows, platform::clock().now());
        }
        // Reached only when nothing threw, so a failure in either table discards the whole load
        // and not just that table's rows.
        tasks = loaded;
    } catch (...) {
        service_support::printFailure(QStringLiteral("Error loading finance tasks: "),
                                      std::current_exception());
    }
    // The widget may have been destroyed during a wait, so this test comes before the first use of
    // a member.
    if (!self)
        co_return;
    m_loading = false;
    if (tasks) {
        m_tasks = *tasks;
        m_loaded = true;
        m_failed = false;
    } else {
        m_failed = !m_loaded; // a failed reload keeps the rows shown
    }
    refresh();
}

// Shows one of four states, tested in the order loading, failed, empty, rows. The first three
// return early, so the order decides which one wins when several apply.
void TaskList::refresh() {
    dashboards::clearLayout(m_rows);
    QWidget *host = m_rows->parentWidget();
    auto note = [&](const QString &text, const char *name) {
        auto *label = new QLabel(text, host);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("color:#6B7280;background:#F9FAFB;border-radius:10px;"
                                            "padding:14px;"));
        m_rows->addWidget(label);
    };
    if (m_loading) {
        auto *spinner = new QProgressBar(host);
        spinner->setObjectName(QStringLiteral("tasksLoading"));
        // A minimum and maximum of 0 put a QProgressBar in its busy mode, which shows activity
        // without a percentage.
        spinner->setRange(0, 0);
        spinner->setFixedSize(24, 24);
        spinner->setTextVisible(false);
        m_rows->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    if (m_failed) {
        note(QStringLiteral("Unable to load finance tasks right now."), "tasksError");
        return;
    }
    if (m_tasks.isEmpty()) {
        note(QStringLiteral("Approved finance actions will appear here after review."),
             "tasksEmpty");
        return;
    }
    for (const FinancialTask &task : std::as_const(m_tasks)) {
        // Copied for the callback, which runs on a later click: task refers into m_tasks, and a
        // reload replaces that list.
        const QString id = task.id;
        const FinancialGovernanceRecordType type = task.type;
        m_rows->addWidget(new TaskRow(
            task, [this, id, type] { open(new expenses::ExpenseDetailsPage(id, type)); }, host));
    }
}

} // namespace kelmar::assoc_admin
