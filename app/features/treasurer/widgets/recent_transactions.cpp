/*
 * Reads the latest payments of the signed-in user's association and draws them as rows. The
 * constructor builds the frame, draws once and starts _loadTransactions, which also runs whenever
 * the card is shown again. A load gathers its results in locals, copies them into the fields and
 * then calls render, which rebuilds the list from those fields alone. normalizeTransaction turns a
 * JSON row into display text, and its status word then picks the colour and icon.
 */
#include "features/treasurer/widgets/recent_transactions.h"

#include "core/backend/backend_client.h"
#include "core/navigation/app_navigator.h"
#include "core/services/service_support.h"
#include "core/services/time_stamps.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/time/association_time.h"
#include "core/widgets/shown_again.h"
#include "features/dashboards/activity_rows.h"
#include "features/dashboards/card_first_load.h"
#include "features/dashboards/card_frame.h"
#include "features/dashboards/dashboard_money.h"
#include "features/finance/pages/finance_pages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::treasurer {

namespace {

// Picks the stamp that fits the raw lower-case status, not the display word. An approved row with
// an empty approved_at falls back to submitted_at, as does a pending one. A stamp that is present
// but can't be parsed gives an empty string, with no second fallback.
QString pickedDate(const QJsonObject &row, const QString &status) {
    QString stamp;
    if (status == QLatin1String("approved"))
        stamp = dashboards::rowText(row, "approved_at");
    else if (status == QLatin1String("rejected"))
        stamp = dashboards::rowText(row, "rejected_at");
    if (stamp.isEmpty())
        stamp = dashboards::rowText(row, "submitted_at");
    const std::optional<QDateTime> at = parseTimestamp(stamp);
    return at ? core::AssociationTime::longDate(*at) : QString();
}

// Expects the display word made by normalizeTransaction. Passing the raw "approved" would fall
// through to the amber used for "Pending"; statusIcon works the same way.
QColor statusColor(const QString &status) {
    if (status == QLatin1String("Paid"))
        return QColor("#10B981");
    if (status == QLatin1String("Rejected"))
        return QColor("#EF4444");
    return QColor("#F59E0B");
}

QString statusIcon(const QString &status) {
    if (status == QLatin1String("Paid"))
        return QStringLiteral("check_circle_outline");
    if (status == QLatin1String("Rejected"))
        return QStringLiteral("error_outline");
    return QStringLiteral("pending_outlined");
}

} // namespace

// Missing or blank fields get a default, so a sparse row can still be drawn. The "users" and
// "member_invoices" objects exist because the query in _loadTransactions embeds them; change the
// two together.
TransactionRow normalizeTransaction(const QJsonObject &row, const QString &currency) {
    TransactionRow t;
    QStringList names;
    const QJsonObject payer = row.value("users").toObject();
    // Blank parts are dropped before joining, so " Ada " with an empty last name gives "Ada"
    // without a trailing space, and two blanks give "Member".
    for (const char *column : {"first_name", "last_name"}) {
        const QString part = dashboards::rowText(payer, column).trimmed();
        if (!part.isEmpty())
            names << part;
    }
    t.name = names.isEmpty() ? QStringLiteral("Member") : names.join(QLatin1Char(' '));
    t.amount = dashboards::formatMoney(currency, dashboards::toDouble(row.value("gross_amount")));
    const QString status = dashboards::rowText(row, "status").trimmed().toLower();
    // Whatever is neither approved nor rejected becomes "Pending", which is how
    // "pending_confirmation" gets its word.
    t.status = status == QLatin1String("approved")   ? QStringLiteral("Paid")
               : status == QLatin1String("rejected") ? QStringLiteral("Rejected")
                                                     : QStringLiteral("Pending");
    t.date = pickedDate(row, status);
    const QString kind =
        dashboards::rowText(row.value("member_invoices").toObject(), "invoice_kind");
    // A payment without an invoice, or with another kind, counts as "Dues".
    t.type = kind.trimmed().toLower() == QLatin1String("contribution")
                 ? QStringLiteral("Contribution")
                 : QStringLiteral("Dues");
    return t;
}

RecentTransactions::RecentTransactions(core::BackendClient *client, QWidget *parent)
    : QWidget(parent)
    , m_client(client) {
    setObjectName(QStringLiteral("RecentTransactions"));
    const dashboards::CardFrame card = dashboards::buildCardFrame(
        this, QStringLiteral("recentTransactionsCard"), QStringLiteral("Recent Transactions"),
        QStringLiteral("View All >"), QStringLiteral("transactionsViewAll"));
    card.link->setStyleSheet(
        QStringLiteral("color:#7C3AED;font-weight:600;font-size:12px;border:none;"
                       "background:transparent;"));
    connect(card.link, &QPushButton::clicked, this, [this] { openAll(); });
    m_list = new QVBoxLayout;
    m_list->setSpacing(12);
    card.column->addLayout(m_list);
    // With m_loading still true and no rows, this first draw leaves the list empty instead of
    // claiming there are no transactions.
    render();
    // The coroutine starts running at once, inside the constructor, so m_list must already exist
    // for the render at its end.
    _loadTransactions();
    // m_loading is not set back to true, so a reload leaves the present rows or note in place
    // until its result arrives.
    core::onShownAgain(this, [this] { _loadTransactions(); });
}

core::BackendClient &RecentTransactions::backend() const {
    return service_support::resolveClient(m_client);
}

QCoro::Task<> RecentTransactions::openAll() {
    if (core::AppNavigator *nav = core::AppNavigator::of(this)) {
        auto pushTask = nav->push(new finance::FinanceRecentTransactionsPage);
        co_await pushTask;
    }
}

// With no signed-in user or no association, rows stays absent without counting as a failure:
// earlier rows remain, and an empty card shows the "none yet" note.
QCoro::Task<> RecentTransactions::_loadTransactions() {
    // The card can be destroyed while a read is awaited; this pointer then turns null.
    QPointer<RecentTransactions> self(this);
    std::optional<QString> currency;
    std::optional<QJsonArray> rows;
    bool failed = false;
    try {
        core::BackendClient &client = backend();
        if (const std::optional<QString> userId = service_support::signedInUserId(m_client)) {
            const std::optional<QString> a =
                co_await dashboards::readAssociationId(client, *userId);
            if (a && !a->isEmpty()) {
                const core::PostgrestQuery currencyQuery =
                    client.from("associations").select("currency").eq("id", *a);
                const std::optional<QJsonObject> association = co_await currencyQuery.maybeSingle();
                const QString code =
                    association ? association->value("currency").toString().trimmed() : QString();
                // A missing association row or a blank currency gives "USD", while " EUR " has
                // already been trimmed to "EUR".
                currency = code.isEmpty() ? QStringLiteral("USD") : code;
                // The order is by submission, not by decision, so a payment approved today but
                // submitted before five others in these states is left out.
                const core::PostgrestQuery query =
                    client.from("member_payments")
                        .select("gross_amount, status, submitted_at, approved_at, rejected_at, "
                                "users!member_id(first_name,last_name), "
                                "member_invoices!invoice_id(invoice_kind)")
                        .eq("association_id", *a)
                        .in("status", QStringList{"approved", "pending_confirmation", "rejected"})
                        .order("submitted_at", false)
                        .limit(5);
                rows = co_await query.rows();
            }
        }
    } catch (...) {
        // Catching here keeps the error inside the coroutine, so the flags below are still updated
        // and the card can say that the load failed.
        service_support::printFailure(QStringLiteral("Error loading recent transactions: "),
                                      std::current_exception());
        failed = true;
    }
    // Must come before the first write to a field after the awaits.
    if (!self)
        co_return;
    m_loading = false;
    // A failed reload keeps the rows shown.
    m_failed = failed && (m_failed || _rows.isEmpty());
    // Currency and rows are replaced together, so the amounts are drawn in the currency read by
    // the same load.
    if (rows) {
        _currency = currency.value_or(QStringLiteral("USD"));
        _rows = *rows;
    }
    render();
}

// Rebuilds the list from scratch. The failure note takes precedence over the empty one, and the
// empty one waits until a load has ended.
void RecentTransactions::render() {
    dashboards::clearLayout(m_list);
    QWidget *host = m_list->parentWidget();
    const auto &palette = core::AppTheme::current().palette();
    const QString muted = palette.mutedText().name();
    auto note = [&](const QString &text, const char *name) {
        auto *label = new QLabel(text, host);
        label->setObjectName(QLatin1String(name));
        label->setWordWrap(true);
        label->setStyleSheet(QStringLiteral("font-size:12px;color:%1;").arg(muted));
        m_list->addWidget(label);
    };
    if (m_failed) {
        note(QStringLiteral("Unable to load recent transactions right now."), "transactionsError");
        return;
    }
    if (_rows.isEmpty()) {
        if (!m_loading)
            note(QStringLiteral("No recent finance transactions yet."), "transactionsEmpty");
        return;
    }
    // as_const keeps the loop from detaching, and so copying, the implicitly shared array.
    for (const QJsonValue &v : std::as_const(_rows)) {
        const TransactionRow t = normalizeTransaction(v.toObject(), _currency);
        const QColor color = statusColor(t.status);
        // The alpha of 26 out of 255 is about a tenth. For "Paid", #10B981 becomes
        // rgba(16,185,129,26), the chip's pale background behind text in the full colour.
        const QString tint = QStringLiteral("rgba(%1,%2,%3,26)")
                                 .arg(color.red())
                                 .arg(color.green())
                                 .arg(color.blue());
        auto *row = new QWidget(host);
        row->setObjectName(QStringLiteral("transactionRow"));
        auto *h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(12);
        h->addWidget(dashboards::tintedIcon(statusIcon(t.status), 20, color, 40, row));
        auto *text = new QVBoxLayout;
        text->setSpacing(2);
        auto *name = new QLabel(t.name, row);
        // The name comes from stored data; plain text stops QLabel from reading markup in it as
        // rich text.
        name->setTextFormat(Qt::PlainText);
        name->setObjectName(QStringLiteral("transactionName"));
        // Ignoring the width hint lets a long name be cut off instead of widening the row and
        // pushing the amount out.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        name->setStyleSheet(QStringLiteral("font-size:13px;font-weight:500;"));
        text->addWidget(name);
        auto *meta = new QLabel(t.type + QStringLiteral(" • ") + t.date, row);
        meta->setObjectName(QStringLiteral("transactionMeta"));
        meta->setStyleSheet(QStringLiteral("font-size:10px;color:%1;").arg(muted));
        text->addWidget(meta);
        h->addLayout(text, 1);
        auto *right = new QVBoxLayout;
        right->setSpacing(4);
        auto *amount = new QLabel(t.amount, row);
        amount->setObjectName(QStringLiteral("transactionAmount"));
        amount->setStyleSheet(QStringLiteral("font-size:13px;font-weight:600;"));
        right->addWidget(amount, 0, Qt::AlignRight);
        auto *chip = new QLabel(t.status, row);
        chip->setObjectName(QStringLiteral("transactionStatus"));
        chip->setStyleSheet(
            QStringLiteral("color:%1;background:%2;border-radius:6px;padding:1px 6px;"
                           "font-size:9px;")
                .arg(color.name(), tint));
        right->addWidget(chip, 0, Qt::AlignRight);
        h->addLayout(right);
        m_list->addWidget(row);
    }
}

} // namespace kelmar::treasurer
