// The dashboards and CSV exports of FinanceService.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/platform/file_dialogs.h"
#include "core/platform/file_opener.h"
#include "core/services/csv.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"
#include "features/finance/services/finance_service_support.h"

#include <QSaveFile>
#include <QSet>

#include <algorithm>

namespace kelmar::finance {

using namespace support;

// The manager check stands before the automation, so a refusal thrown there leaves both the
// automation and the reads unstarted. The automation is awaited to its end first, so that the
// figures are read from the rows as it leaves them.
QCoro::Task<FinanceDashboardData> FinanceService::fetchFinanceDashboard() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_await _runFinanceAutomation(c);
    co_return co_await _readFinanceDashboard(c);
}

namespace {

// Awaits `task` into `out`; a failure is kept in `failure` unless an earlier one is.
template<class T, class Out>
QCoro::Task<> settle(QCoro::Task<T> task, Out &out, std::exception_ptr &failure) {
    try {
        // If the task throws, the assignment does not happen and `out` keeps the value it had
        // before.
        out = co_await std::move(task);
    } catch (...) {
        // Which failure counts as the first follows the order of the settle calls, not the moment
        // at which the reads failed.
        if (!failure)
            failure = std::current_exception();
    }
}

} // namespace

// Runs the dashboard and four list reads side by side and joins them with settle. A failed read
// does not end the method at once: the remaining reads are still awaited, and the kept failure is
// thrown afterwards.
QCoro::Task<FinanceCenterData>
FinanceService::fetchFinanceCenter(QString invoiceStatusFilter) const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_await _runFinanceAutomation(c);
    // One wave after the automation: every read starts here, no more than the client's
    // connections carry at once (the dashboard's active counts come from the lists).
    auto dashboard = _readFinanceDashboard(c, true);
    auto rules = _readDuesRules(c);
    auto campaigns = _readCampaigns(c, false);
    auto invoices = _readInvoices(c, QString(), invoiceStatusFilter, false);
    auto approvals = _readPendingApprovals(c);
    FinanceCenterData out;
    std::exception_ptr failure;
    // settle takes `out` and `failure` by reference. Both are locals of this coroutine and are
    // declared before the settle tasks, so they outlive them.
    auto settleTask = settle(std::move(dashboard), out.dashboard, failure);
    co_await settleTask;
    auto settleTask2 = settle(std::move(rules), out.duesRules, failure);
    co_await settleTask2;
    auto settleTask3 = settle(std::move(campaigns), out.campaigns, failure);
    co_await settleTask3;
    auto settleTask4 = settle(std::move(invoices), out.invoices, failure);
    co_await settleTask4;
    auto settleTask5 = settle(std::move(approvals), out.pendingApprovals, failure);
    co_await settleTask5;
    // The rethrow comes before the counting below, so no centre data with a missing part is
    // returned.
    if (failure)
        std::rethrow_exception(failure);
    // The comparison adds 1 or 0, so two active rules among three add 2. The sums rely on the
    // dashboard having been read with countsFromLists set; otherwise its own counts would already
    // be in these fields and the active entries would count twice.
    for (const DuesRuleModel &r : std::as_const(out.duesRules))
        out.dashboard.activeDuesRules += r.status == QLatin1String("active");
    for (const ContributionCampaignModel &m : std::as_const(out.campaigns))
        out.dashboard.activeCampaigns += m.status == QLatin1String("active");
    co_return out;
}

// Builds the manager's figures from overlapping reads. With countsFromLists set, the two reads for
// active campaigns and active rules are not started and their counts stay untouched, so the caller
// has to fill them in from its own lists.
QCoro::Task<FinanceDashboardData>
FinanceService::_readFinanceDashboard(FinanceAccessContext c, bool countsFromLists) const {
    FinanceDashboardData d;
    d.context = c;
    const QDateTime t = now();
    // Midnight on the first of the current month: any time on 17 May gives 1 May, 00:00. The same
    // value bounds the month's query and the contributors' filter further down, so both speak of
    // the same month.
    const QDateTime monthStart(QDate(t.date().year(), t.date().month(), 1), QTime(0, 0));

    // Every read but the overdue members' names starts here, all under way at once; each is
    // awaited where its figures are made. Rows tied in their order come by id, so that the same
    // data reads back the same.
    auto settingsRead = _fetchPaymentSettings(c);
    // The query is a named local declared before its read, so it stays alive as long as the read
    // started from it. The queries below follow the same pattern.
    auto recent = db().from("member_payments")
                      .select(kPaymentColumns)
                      .eq("association_id", c.associationId)
                      .order("submitted_at", false)
                      .order("id")
                      .limit(5);
    auto recentRead = recent.rows();
    auto month =
        db().from("member_payments")
            .select("gross_amount, payment_method, platform_fee, net_amount_to_association")
            .eq("association_id", c.associationId)
            .eq("status", "approved")
            .gte("approved_at", instant(monthStart));
    auto monthRead = month.rows();
    auto fees = db().from("association_platform_fees")
                    .select("platform_fee, fee_status, collected_at, created_at")
                    .eq("association_id", c.associationId);
    auto feesRead = fees.rows();
    auto ruleValuesRead = ruleFeeValues(db(), c.associationId);
    auto invoices = db().from("member_invoices")
                        .select("id, member_id, invoice_kind, amount, late_fee_amount, due_date, "
                                "status, dues_rule_id")
                        .eq("association_id", c.associationId)
                        .order("id");
    auto invoicesRead = invoices.rows();
    auto campaigns = db().from("contribution_campaigns")
                         .select("id, status")
                         .eq("association_id", c.associationId)
                         .eq("status", "active");
    // An optional holds the read because it may not be started at all; whether it has a value
    // later decides if there is a result to await.
    std::optional<QCoro::Task<QJsonArray>> campaignsRead;
    if (!countsFromLists)
        campaignsRead.emplace(campaigns.rows());
    auto rules = db().from("dues_rules")
                     .select("id")
                     .eq("association_id", c.associationId)
                     .eq("status", "active");
    std::optional<QCoro::Task<QJsonArray>> rulesRead;
    if (!countsFromLists)
        rulesRead.emplace(rules.rows());
    // Every approved payment: the fees of all time, and this month's contributors.
    auto top = db().from("member_payments")
                   .select("member_id, gross_amount, platform_fee, approved_at, "
                           "users!member_id(first_name,last_name,email)")
                   .eq("association_id", c.associationId)
                   .eq("status", "approved")
                   .order("id");
    auto topRead = top.rows();
    auto proofs =
        db().from("payment_proofs").select("id, status").eq("association_id", c.associationId);
    auto proofsRead = proofs.rows();
    auto awaiting = db().from("member_payments")
                        .select(kPaymentColumns)
                        .eq("association_id", c.associationId)
                        .eq("status", "pending_confirmation")
                        .order("submitted_at", false)
                        .order("id");
    auto awaitingRead = awaiting.rows();
    // The names of the overdue invoices' members, embedded: the six shown are among them.
    auto overdueNames = db().from("member_invoices")
                            .select("member_id, users!member_id(first_name,last_name,email)")
                            .eq("association_id", c.associationId)
                            .in("status", overdueCandidateStatuses());
    auto overdueNamesRead = overdueNames.rows();

    d.settings = co_await settingsRead;
    const QJsonArray recentRows = co_await recentRead;
    d.recentPayments = decodeAll<FinancePaymentModel>(recentRows);

    const QJsonArray monthRows = co_await monthRead;
    for (const QJsonValue &r : monthRows) {
        const qint64 gross = read::cents(r["gross_amount"]);
        // A row without a stored net amount gets gross minus platform fee: 10000 cents gross with
        // a fee of 250 gives 9750. A stored net amount is taken as it is, even if it differs from
        // that sum.
        const qint64 net = r["net_amount_to_association"].isNull()
                               ? gross - read::cents(r["platform_fee"])
                               : read::cents(r["net_amount_to_association"]);
        d.grossThisMonth += gross;
        d.netThisMonth += net;
        d.platformFeesCollectedThisMonth += read::cents(r["platform_fee"]);
        // Payments without a method are gathered under "other", so the amounts by method still add
        // up to the month's gross.
        d.grossByMethodThisMonth[read::text(r["payment_method"], QStringLiteral("other"))] += gross;
    }

    const QJsonArray feesRows = co_await feesRead;
    for (const QJsonValue &r : feesRows) {
        // A fee without a status counts as accrued and therefore as outstanding. Lower-casing lets
        // the comparisons below match whatever case was stored.
        const QString status = read::text(r["fee_status"], QStringLiteral("accrued")).toLower();
        const qint64 fee = read::cents(r["platform_fee"]);
        // The fees taken are those of the approved payments, read with them below.
        if (status == QLatin1String("accrued") || status == QLatin1String("pending")) {
            d.platformFeesOutstanding += fee;
        }
    }

    // The totals need no member names: only the six overdue entries shown are named, from the
    // read of the overdue invoices' members, and the rules' fee values come from one read of the
    // rules.
    const QHash<QString, QJsonObject> ruleValues = co_await ruleValuesRead;
    // `counted` takes in the invoices that are not cancelled, and `paid` is a subset of it, so the
    // rate made from them lies between 0 and 1.
    int counted = 0, paid = 0;
    QList<FinanceMemberAmount> overdue;
    QList<FinanceInvoiceModel> open;
    const QStringList mayRunLate = overdueCandidateStatuses();
    const QJsonArray invoicesRows = co_await invoicesRead;
    for (const QJsonValue &r : invoicesRows) {
        // A missing status reads as unpaid, so such an invoice lowers the collection rate and is
        // added to the open ones.
        const QString status = read::text(r["status"], QStringLiteral("unpaid"));
        if (status == QLatin1String("cancelled"))
            continue;
        ++counted;
        if (status == QLatin1String("paid")) {
            ++paid;
            continue;
        }
        // The model is filled in just as far as the amounts and the overdue test need. Title,
        // number and member name are not read, so the entries of `open` serve for totals and not
        // for display.
        FinanceInvoiceModel m;
        m.memberId = read::text(r["member_id"]);
        m.invoiceKind = read::text(r["invoice_kind"]);
        m.amount = read::cents(r["amount"]);
        m.status = status;
        m.storedLateFee = read::cents(r["late_fee_amount"]);
        // An invoice whose rule is not found gets an empty object here, and with it a grace period
        // of 0 days.
        const QJsonObject rule = ruleValues.value(read::text(r["dues_rule_id"]));
        m.gracePeriodDays = read::integer(rule["grace_period_days"], 0);
        // The fee fields are set before hasLateFeePolicy() is asked, since its answer decides
        // below whether the due date is read and which amount is shown as due.
        m.lateFeeBaseAmount = read::cents(rule["late_fee_amount"]);
        // The dates of an invoice with a fee policy, and of one that may have run late since
        // the automation's pass.
        if (m.hasLateFeePolicy() || mayRunLate.contains(status))
            m.dueDate = read::dateOrNow(r["due_date"]);
        // With a fee policy the amount due is worked out for the time `t`; without one it is the
        // plain invoice amount. The same `t` serves the whole method, so the figures agree on one
        // moment.
        const qint64 due = m.hasLateFeePolicy() ? m.totalDueAt(t) : m.amount;
        open << m;
        // Overdue by the one rule the overdue amount follows, whether or not the automation
        // has marked it yet.
        if (m.isOverdueAt(t)) {
            ++d.overdueInvoices;
            // Name and email stay empty for now; they are looked up after the list has been cut to
            // the entries shown.
            overdue << FinanceMemberAmount{m.memberId, {}, {}, due};
        }
    }
    // The six largest, largest first: the first is the largest follow-up.
    std::stable_sort(overdue.begin(), overdue.end(),
                     [](const FinanceMemberAmount &a, const FinanceMemberAmount &b) {
                         // The comparison has to be strict, as the sort requires. Equal amounts
                         // keep the order of the query by invoice id: a with 500, b with 900 and c
                         // with 500 come out as b, a, c.
                         return a.amount > b.amount;
                     });
    // Entries stand for invoices, not members, so a member with two large overdue invoices can
    // take two of the six places.
    if (overdue.size() > 6)
        overdue.resize(6);
    // Of five invoices with one cancelled and three paid, the rate is 3 / 4 = 0.75. The test for
    // zero avoids dividing 0 by 0 when there is nothing to count.
    d.collectionRate = counted == 0 ? 0.0 : double(paid) / double(counted);
    // The read is already under way, so it is awaited even when nothing turned out to be overdue;
    // a failure in it surfaces either way.
    const QJsonArray overdueNameRows = co_await overdueNamesRead;
    if (!overdue.isEmpty()) {
        // A member with several late invoices comes back in several rows. They carry the same
        // user, so it does no harm that a later row replaces an earlier one.
        QHash<QString, QJsonObject> byId;
        for (const QJsonValue &r : overdueNameRows)
            byId.insert(read::text(r["member_id"]), read::nested(r.toObject(), "users"));
        for (FinanceMemberAmount &o : overdue) {
            const QJsonObject u = byId.value(o.memberId);
            QStringList parts;
            // Empty parts are left out before joining, so a member with just a last name gets no
            // leading space.
            for (const char *key : {"first_name", "last_name"})
                if (!read::text(u.value(QLatin1String(key))).isEmpty())
                    parts << read::text(u.value(QLatin1String(key)));
            o.name = parts.join(QLatin1Char(' '));
            o.email = read::text(u["email"]);
        }
    }
    d.overdueMembers = overdue;
    // Both totals are made from `open`, not from the list cut to six, so they cover the invoices
    // that are not shown as well.
    d.overdueAmount = overdueDuesAt(open, t);
    d.outstanding = outstandingDuesAt(open, t);
    const QJsonArray awaitingRows = co_await awaitingRead;
    d.awaitingPayments = decodeAll<FinancePaymentModel>(awaitingRows);
    // This figure is the sum of the waiting payments' gross amounts, not their number.
    for (const FinancePaymentModel &p : std::as_const(d.awaitingPayments))
        d.awaitingConfirmation += p.grossAmount;

    if (campaignsRead) {
        const QJsonArray campaignRows = co_await *campaignsRead;
        d.activeCampaigns = int(campaignRows.size());
    }
    if (rulesRead) {
        const QJsonArray activeRuleRows = co_await *rulesRead;
        d.activeDuesRules = int(activeRuleRows.size());
    }

    QList<FinanceMemberAmount> contributors;
    // Maps a member to a position in `contributors`. A position stays valid while the list grows,
    // whereas a pointer to an element could be left dangling when the list reallocates.
    QHash<QString, qsizetype> byMember;
    const QJsonArray topRows = co_await topRead;
    for (const QJsonValue &r : topRows) {
        // The fee is added before the date test below, so payments from earlier months, or without
        // an approval date, still count towards the all-time total.
        d.platformFeesCollected += read::cents(r["platform_fee"]);
        const std::optional<QDateTime> approved = read::date(r["approved_at"]);
        if (!approved || *approved < monthStart)
            continue;
        const QString member = read::text(r["member_id"]);
        auto it = byMember.constFind(member);
        if (it == byMember.cend()) {
            const QJsonObject u = read::nested(r.toObject(), "users");
            // The position is taken before the append, when the list's size equals the index the
            // new entry will get: 0 for the first member, 1 for the second.
            byMember.insert(member, contributors.size());
            contributors << FinanceMemberAmount{
                member, _displayName(read::text(u["first_name"]), read::text(u["last_name"])),
                read::text(u["email"]), 0};
            // The earlier lookup had ended at cend() and the insert may have rearranged the hash,
            // so the iterator is fetched anew before it is used.
            it = byMember.constFind(member);
        }
        // Payments of 300 by A, 500 by B and 400 by A leave two entries, A with 700 and B with
        // 500.
        contributors[*it].amount += read::cents(r["gross_amount"]);
    }
    std::stable_sort(contributors.begin(), contributors.end(),
                     [](const FinanceMemberAmount &a, const FinanceMemberAmount &b) {
                         return a.amount > b.amount;
                     });
    // With fewer than six contributors, mid() returns those there are.
    d.topContributors = contributors.mid(0, 6);

    const QJsonArray proofsRows = co_await proofsRead;
    for (const QJsonValue &r : proofsRows) {
        // A proof without a status counts as pending; states other than pending and rejected add
        // to neither figure.
        const QString s = read::text(r["status"], QStringLiteral("pending"));
        d.pendingProofs += s == QLatin1String("pending");
        d.rejectedProofs += s == QLatin1String("rejected");
    }
    // A rate of 0.95 with one overdue invoice misses the first text and gets the second. An
    // association without invoices has a rate of 0.0 and so gets the last one.
    if (d.collectionRate >= 0.9 && d.overdueInvoices == 0)
        d.healthText =
            QStringLiteral("Collections are healthy and the current dues cycle is moving cleanly.");
    else if (d.collectionRate >= 0.7)
        d.healthText = QStringLiteral("Collections are stable, but there is still room to tighten "
                                      "follow-up and overdue recovery.");
    else
        d.healthText = QStringLiteral("Collection health needs attention. Review overdue members "
                                      "and pending confirmations quickly.");
    co_return d;
}

// Open to members as well as managers, so there is no manager check; the invoices, payments,
// receipts and proofs are instead read for c.userId. The rows are then matched with each other in
// memory, payments first, because the sets built from them steer the later loops.
QCoro::Task<MemberFinanceDashboardData> FinanceService::fetchMemberFinanceDashboard() const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_await _runFinanceAutomation(c);
    MemberFinanceDashboardData d;
    d.context = c;
    // The five reads start together. Each payment comes with its proofs' ids (a payment
    // waiting for confirmation with a proof shows its invoice as pending), and the member's
    // proofs with their states come newest first.
    auto offeredRead = _readCampaigns(c, true);
    auto invoicesRead = _readInvoices(c, c.userId, QStringLiteral("all"), true);
    auto payQuery = db().from("member_payments")
                        .select(kPaymentColumns + QStringLiteral(", payment_proofs(id)"))
                        .eq("association_id", c.associationId)
                        .eq("member_id", c.userId)
                        .order("submitted_at", false);
    auto paymentsRead = payQuery.rows();
    auto receiptQuery = db().from("payment_receipts")
                            .select(kReceiptColumns)
                            .eq("association_id", c.associationId)
                            .eq("member_id", c.userId)
                            .order("paid_at", false);
    auto receiptsRead = receiptQuery.rows();
    auto proofQuery = db().from("payment_proofs")
                          .select("invoice_id, status, uploaded_at")
                          .eq("association_id", c.associationId)
                          .eq("member_id", c.userId)
                          .order("uploaded_at", false);
    auto proofsRead = proofQuery.rows();
    const QList<ContributionCampaignModel> offered = co_await offeredRead;
    const QList<FinanceInvoiceModel> invoices = co_await invoicesRead;
    const QJsonArray paymentRows = co_await paymentsRead;
    const QJsonArray receiptQueryRows = co_await receiptsRead;
    const QJsonArray proofRows = co_await proofsRead;
    d.receipts = decodeAll<FinanceReceiptModel>(receiptQueryRows);

    // The latest proof's state of each invoice a payment was made for; the invoices of waiting
    // payments with a proof.
    QSet<QString> paidInvoiceIds, awaiting;
    for (const QJsonValue &r : paymentRows) {
        const FinancePaymentModel p = FinancePaymentModel::fromMap(r.toObject());
        // The payments keep the query's order, newest first, which the search for the newest
        // waiting payment further down depends on.
        d.payments << p;
        if (!p.invoiceId.isEmpty())
            paidInvoiceIds.insert(p.invoiceId);
        // A waiting payment without a proof does not count here, so its invoice keeps its stored
        // status.
        if (p.status == QLatin1String("pending_confirmation") && !p.id.isEmpty() &&
            !r["payment_proofs"].toArray().isEmpty())
            awaiting.insert(p.invoiceId);
    }
    for (const QJsonValue &r : proofRows) {
        const QString invoice = read::text(r["invoice_id"]);
        // The rows come newest first, so the first proof met for an invoice wins and older ones
        // are skipped: one rejected yesterday and another pending today give "pending".
        if (paidInvoiceIds.contains(invoice) && !d.latestProofStatusByInvoice.contains(invoice))
            d.latestProofStatusByInvoice.insert(
                invoice, read::text(r["status"], QStringLiteral("pending")).toLower());
    }
    QSet<QString> campaignsWithInvoice;
    const QDateTime t = now();
    // Taken by value because the status may be replaced below; the list that was read stays as it
    // was.
    for (FinanceInvoiceModel m : invoices) {
        // The optional is tested before it is dereferenced. The invoice's status plays no part:
        // even a paid one marks its campaign as invoiced.
        if (m.invoiceKind == QLatin1String("contribution") && m.contributionCampaignId &&
            !m.contributionCampaignId->isEmpty())
            campaignsWithInvoice.insert(*m.contributionCampaignId);
        // The status has to be replaced before the sorting below, which goes by it.
        if (awaiting.contains(m.id))
            m.status = QStringLiteral("pending_confirmation");
        // A rejected invoice is still owed: it is listed with what is owed and, for a new proof,
        // with the uploads.
        if (m.isOwed())
            d.outstandingInvoices << m;
        // This chain is separate from the isOwed() test above, so one invoice can stand both among
        // the outstanding ones and in a list by status.
        if (m.isAwaitingConfirmation())
            d.pendingInvoices << m;
        else if (m.status == QLatin1String("rejected"))
            d.rejectedInvoices << m;
        else if (m.status == QLatin1String("paid"))
            d.paidInvoices << m;
    }
    d.outstandingTotal = outstandingDuesAt(d.outstandingInvoices, t);
    // What each invoice awaiting confirmation was paid with: its newest waiting payment, or what
    // the invoice asks when none is listed.
    for (const FinanceInvoiceModel &i : std::as_const(d.pendingInvoices)) {
        const auto paid =
            std::find_if(d.payments.cbegin(), d.payments.cend(), [&](const FinancePaymentModel &p) {
                return p.invoiceId == i.id && p.status == QLatin1String("pending_confirmation");
            });
        // If an invoice of 5000 has a waiting payment of 3000, 3000 is added; with no such payment
        // listed, the 5000 is.
        d.awaitingConfirmationTotal += paid != d.payments.cend() ? paid->grossAmount : i.amount;
    }
    // A mandatory campaign is dropped once the member has an invoice for it, since it is then met
    // through that invoice. A voluntary one stays on offer even after a contribution.
    for (const ContributionCampaignModel &campaign : offered)
        if (!(campaign.isMandatory && campaignsWithInvoice.contains(campaign.id)))
            d.campaigns << campaign;
    co_return d;
}

// Exports ----------------------------------------------------------------------------------------

namespace {

QString cell(const QJsonValue &v) {
    if (v.isNull() || v.isUndefined())
        return {};
    // Fifteen significant digits keep amounts readable: the default of six would turn 1234567.89
    // into 1.23457e+06.
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 15);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    // Arrays and objects come out as an empty cell, because toString() returns an empty string for
    // values that are not strings.
    return v.toString();
}

// The rows are taken by value so that guarding changes a copy. It happens cell by cell before the
// document is put together, while the cell borders are still known; the header row passes through
// it too.
QString csvText(QList<QStringList> rows) {
    for (QStringList &row : rows)
        for (QString &c : row)
            c = Csv::guardFormula(c);
    return Csv::document(rows);
}

// A time as the exports' readers read it: on the association's clock in its formats.
QString exportTime(const QString &stored) {
    // Text that cannot be parsed as a time is exported as it was stored, so one odd value neither
    // stops the export nor vanishes from it.
    const std::optional<QDateTime> t = parseTimestamp(stored);
    return t ? core::AssociationTime::dateTime(*t) : stored;
}

} // namespace

// Turns raw ledger rows into CSV text. The cells are matched to the headings by position alone, so
// a new column needs its heading and its cell at the same place, and its field in the select of
// exportLedgerCsv.
QString FinanceService::ledgerCsv(const QJsonArray &entries) {
    QList<QStringList> rows{
        {"Entry Type", "Direction", "Amount", "Currency", "Status", "Description", "Occurred At"}};
    for (const QJsonValue &e : entries)
        rows << QStringList{cell(e["entry_type"]),
                            cell(e["direction"]),
                            cell(e["amount"]),
                            cell(e["currency"]),
                            cell(e["status"]),
                            cell(e["description"]),
                            exportTime(cell(e["occurred_at"]))};
    return csvText(rows);
}

// The late fee column shows the fee stored with the invoice, not one worked out for the day of the
// export. An invoice without a payment time leaves its last cell empty.
QString FinanceService::invoicesCsv(const QList<FinanceInvoiceModel> &invoices) {
    QList<QStringList> rows{{"Invoice Number", "Member", "Email", "Title", "Kind", "Amount",
                             "Late Fee", "Currency", "Due Date", "Status", "Paid At"}};
    for (const FinanceInvoiceModel &i : invoices)
        rows << QStringList{i.invoiceNumber,
                            i.memberName,
                            i.memberEmail,
                            i.title,
                            i.invoiceKind,
                            centsText(i.amount),
                            centsText(i.storedLateFee),
                            i.currency,
                            core::AssociationTime::dateTime(i.dueDate),
                            i.status,
                            i.paidAt ? core::AssociationTime::dateTime(*i.paidAt) : QString()};
    return csvText(rows);
}

// Returns the path written to, or nullopt when no path was chosen. Failing to write is reported by
// an exception, so callers can tell it from a cancelled dialog.
QCoro::Task<std::optional<QString>> FinanceService::_saveCsv(QString text,
                                                             QString suggestedName) const {
    platform::SaveFileRequest request;
    request.title = QStringLiteral("Save finance export");
    request.suggestedName = suggestedName;
    request.nameFilters = {QStringLiteral("CSV files (*.csv)")};
    auto saveFileTask = platform::fileDialogs().saveFile(request);
    QString path = co_await saveFileTask;
    if (path.trimmed().isEmpty())
        co_return std::nullopt;
    // The ending is compared in lower case, so "Report.CSV" stays as it is, while "report" becomes
    // "report.csv" and "report.txt" becomes "report.txt.csv".
    if (!path.toLower().endsWith(QLatin1String(".csv")))
        path += QStringLiteral(".csv");
    // QSaveFile writes to a temporary file and puts it in place on commit(), so a failure on the
    // way leaves an existing file of that name untouched. The condition runs from left to right
    // and stops at the first step that fails.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
        throw std::runtime_error(("Could not write " + path).toStdString());
    // Opened after the commit, because until then the new content is not under this path.
    platform::fileOpener().openWithDefaultApplication(path);
    co_return path;
}

// The manager check comes before the query, so a refusal reads no ledger rows and opens no dialog.
// Entries are exported newest first.
QCoro::Task<std::optional<QString>> FinanceService::exportLedgerCsv() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto q = db().from("finance_ledger_entries")
                 .select("entry_type, direction, amount, currency, status, description, "
                         "occurred_at")
                 .eq("association_id", c.associationId)
                 .order("occurred_at", false);
    const QJsonArray rows = co_await q.rows();
    auto saveCsvTask = _saveCsv(
        ledgerCsv(rows), Csv::exportFileName(QStringLiteral("kelmar_finance_ledger"), now()));
    co_return co_await saveCsvTask;
}

// The rows come from fetchInvoices with the given filter, and the save dialog opens after they
// have arrived, so a failed read shows no dialog.
QCoro::Task<std::optional<QString>> FinanceService::exportInvoicesCsv(QString statusFilter) const {
    const QList<FinanceInvoiceModel> invoices = co_await fetchInvoices(statusFilter);
    auto saveCsvTask =
        _saveCsv(invoicesCsv(invoices),
                 Csv::exportFileName(QStringLiteral("kelmar_finance_invoices"), now()));
    co_return co_await saveCsvTask;
}

} // namespace kelmar::finance
