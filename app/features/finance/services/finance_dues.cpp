// The dues rules of FinanceService and their assignments to members.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/time/association_time.h"
#include "features/finance/services/finance_service_support.h"

#include <QSet>

#include <vector>

namespace kelmar::finance {

using namespace support;

// Gives the moment a rule's first cycle begins: nine o'clock on the start day, or the present
// moment once that has passed. Saved today at 14:00 with today's start, a rule begins at 14:00;
// with a start three days on, it begins at 09:00 of that day. As the result can depend on the
// clock, a caller takes it once and hands the same value to each later step.
QDateTime FinanceService::_firstGenerationDate(const QDateTime &startDate) const {
    // 09:00 of the start's day in the zone the automation counts the association's days in.
    const QTimeZone zone = core::AssociationTime::calendarZone();
    // The day is taken after the change of zone, because one instant can fall on different days in
    // two zones: 23:30 UTC is already the next day at UTC+1.
    const QDateTime nine(startDate.toTimeZone(zone).date(), QTime(9, 0), zone);
    const QDateTime t = now();
    return nine < t ? t : nine;
}

namespace {

// Builds the columns that creating and editing a rule share. An unset optional field is still
// written, as a JSON null, so an edit that drops the end date also clears the stored one. The
// association, the creator and the status are left out: createDuesRule adds the first two, and an
// edit leaves all three as they are.
QJsonObject ruleColumns(const FinanceAccessContext &c, const DuesRuleInput &in,
                        const QDateTime &firstGeneration) {
    return {
        {"title", in.title.trimmed()},
        {"description", textOrNull(in.description.trimmed())},
        {"amount", centsToJson(in.amount)},
        {"currency", c.currency},
        {"frequency", FinanceFrequencyX::value(in.frequency)},
        {"due_day", in.dueDay ? QJsonValue(*in.dueDay) : QJsonValue()},
        {"due_date", in.dueDate ? QJsonValue(instant(*in.dueDate)) : QJsonValue()},
        {"custom_cycle_days", in.customCycleDays ? QJsonValue(*in.customCycleDays) : QJsonValue()},
        {"start_date", instant(in.startDate)},
        {"end_date", in.endDate ? QJsonValue(instant(*in.endDate)) : QJsonValue()},
        {"grace_period_days", in.gracePeriodDays},
        {"late_fee_amount", centsToJson(in.lateFeeAmount)},
        {"auto_reminders", in.autoReminders},
        {"applies_to_all", in.appliesToAll},
        {"applicable_roles", stringsToJson(in.applicableRoles)},
        {"selected_member_ids", stringsToJson(in.selectedMemberIds)},
        {"exempt_roles", stringsToJson(in.exemptRoles)},
        {"exempt_member_ids", stringsToJson(in.exemptMemberIds)},
        {"auto_generate_invoices", in.autoGenerateInvoices},
        {"next_generation_at", instant(firstGeneration)},
        {"updated_by", c.userId}};
}

// What the activity entry of a saved rule records.
QJsonObject ruleLogValues(const FinanceAccessContext &c, const DuesRuleInput &in) {
    return {{"amount", centsToJson(in.amount)},
            {"currency", c.currency},
            {"frequency", FinanceFrequencyX::value(in.frequency)}};
}

// Brings role names to the form compared with a member's lower-cased slug: " Treasurer " becomes
// "treasurer". Blank entries stay in, so a list holding one does not count as empty.
QStringList lowered(const QStringList &list) {
    QStringList out;
    for (const QString &s : list)
        out << s.trimmed().toLower();
    return out;
}

} // namespace

// Writes one assignment for each active member the rule reaches, then tells those members.
// Creating and editing both run it, so it upserts: a member who already has the assignment gets
// that row rewritten, not a second one. The parameters are values because a coroutine can outlive
// the call's temporaries, and a reference to one would dangle after a suspension.
QCoro::Task<> FinanceService::_syncDuesAssignments(FinanceAccessContext context,
                                                   DuesRuleInput input, QString ruleId,
                                                   QDateTime firstGeneration) const {
    const QList<QJsonObject> members =
        co_await _fetchActiveAssociationMembers(context.associationId);
    // An invoiced assignment whose next cycle lies after the new first date keeps it, so that
    // an edit never bills a cycle twice.
    auto existingQuery = db().from("dues_assignments")
                             .select("member_id, next_due_at, last_invoiced_at")
                             .eq("association_id", context.associationId)
                             .eq("dues_rule_id", ruleId);
    // Next due dates to preserve, by member id. With a new first date on day 10, an invoiced
    // assignment due on day 40 is kept; one due on day 5, or one never invoiced, is not and gets
    // day 10.
    QHash<QString, QDateTime> kept;
    const QJsonArray existingQueryRows = co_await existingQuery.rows();
    for (const QJsonValue &r : existingQueryRows) {
        const std::optional<QDateTime> next = read::date(r["next_due_at"]);
        if (!r["last_invoiced_at"].isNull() && next && *next > firstGeneration)
            kept.insert(read::text(r["member_id"]), *next);
    }
    const QStringList exemptRoles = lowered(input.exemptRoles);
    const QStringList roles = lowered(input.applicableRoles);
    QJsonArray rows;
    QStringList targeted;
    const QString stamp = instant(now());
    for (const QJsonObject &m : members) {
        const QString id = read::text(m["id"]);
        const QString role = read::text(m["role_slug"]).toLower();
        // Exemption is tested before the targeting lists and so wins over them, and over
        // appliesToAll as well.
        if (id.isEmpty() || input.exemptMemberIds.contains(id) || exemptRoles.contains(role))
            continue;
        // A restricted rule reaches a member by either list; an empty list reaches everyone.
        const bool roleMatches = roles.isEmpty() || roles.contains(role);
        // With roles {treasurer} and members {m7} on a restricted rule, m7 passes by this list
        // whatever the role, while m3 with another role fails both tests and is skipped.
        const bool memberMatches =
            input.selectedMemberIds.isEmpty() || input.selectedMemberIds.contains(id);
        if (!input.appliesToAll && !roleMatches && !memberMatches)
            continue;
        // The row is written as active whatever the state of the rule; for an edited rule,
        // updateDuesRule sets the status again once this method has returned.
        rows.append(QJsonObject{{"association_id", context.associationId},
                                {"dues_rule_id", ruleId},
                                {"member_id", id},
                                {"status", "active"},
                                {"is_exempt", false},
                                {"custom_amount", centsToJson(input.amount)},
                                {"next_due_at", instant(kept.value(id, firstGeneration))},
                                {"updated_at", stamp}});
        targeted << id;
    }
    if (!rows.isEmpty()) {
        auto upsert = db().from("dues_assignments").upsert(rows, "dues_rule_id,member_id");
        co_await upsert.execute();
    }
    const QString message =
        context.associationName + QStringLiteral(" has assigned a new dues cycle to your account.");
    const QJsonObject extra{{"dues_rule_id", ruleId}};
    std::vector<QCoro::Task<>> notices; // started at once, so that they travel side by side
    // QCoro tasks run from the moment they are created, so this loop starts the requests and the
    // next one only waits for them. Awaiting here would send the notices one after another.
    for (const QString &id : targeted)
        notices.push_back(
            _safeCreateNotification(QStringLiteral("/member/finance"), context.associationId,
                                    message, QStringLiteral("New dues cycle prepared"), id, extra));
    for (QCoro::Task<> &notice : notices)
        co_await std::move(notice);
}

// Bills the first cycle of a new rule: one invoice for each assignment that has none yet, then the
// dates of assignments and rule move on to the next cycle. It needs the rows _syncDuesAssignments
// stored and the same firstGeneration, the date by which invoices and assignments are matched
// below.
QCoro::Task<> FinanceService::_generateInitialDuesInvoices(FinanceAccessContext context,
                                                           QString ruleId, DuesRuleInput input,
                                                           QDateTime firstGeneration) const {
    auto assignmentsQuery = db().from("dues_assignments")
                                .select("id, member_id, custom_amount, is_exempt, next_due_at")
                                .eq("association_id", context.associationId)
                                .eq("dues_rule_id", ruleId)
                                .eq("status", "active");
    const QJsonArray assignments = co_await assignmentsQuery.rows();
    // The end of this cycle is also the start of the next: it goes into the invoices as the
    // period's end, and further down into next_due_at and next_generation_at.
    const QDateTime periodEnd =
        _advanceDate(firstGeneration, input.frequency, input.customCycleDays);
    auto existingQuery = db().from("member_invoices")
                             .select("assignment_id")
                             .eq("association_id", context.associationId)
                             .eq("dues_rule_id", ruleId)
                             .eq("issued_for_period_start", instant(firstGeneration));
    const QJsonArray existingQueryRows = co_await existingQuery.rows();
    const QSet<QString> invoiced = textsOf(existingQueryRows, "assignment_id");

    // One request for the whole rule; the cycle key refuses a concurrent second invoice, and
    // then each assignment takes the one-by-one road that re-reads what exists.
    QJsonArray rows;
    // Holds the assignments behind rows, so that the one-by-one road can start from them again.
    QList<QJsonObject> pending;
    for (const QJsonValue &v : assignments) {
        const QString id = read::text(v["id"]), member = read::text(v["member_id"]);
        if (read::trueOnly(v["is_exempt"]) || id.isEmpty() || member.isEmpty() ||
            invoiced.contains(id))
            continue;
        // A custom amount counts only above zero. With a rule amount of 2000 cents, a custom 1500
        // bills 1500 and a custom 0 bills 2000.
        const qint64 custom = read::cents(v["custom_amount"]);
        pending << v.toObject();
        rows.append(QJsonObject{{"association_id", context.associationId},
                                {"member_id", member},
                                {"dues_rule_id", ruleId},
                                {"assignment_id", id},
                                {"title", input.title.trimmed()},
                                {"description", textOrNull(input.description.trimmed())},
                                {"invoice_kind", "dues"},
                                {"amount", centsToJson(custom > 0 ? custom : input.amount)},
                                {"late_fee_amount", 0},
                                {"currency", context.currency},
                                {"due_date", instant(firstGeneration)},
                                {"issued_for_period_start", instant(firstGeneration)},
                                {"issued_for_period_end", instant(periodEnd)},
                                {"status", "unpaid"},
                                {"notes", "Initial dues invoice"},
                                {"created_by", context.userId}});
    }
    QList<QPair<QString, QJsonObject>> created; // member, {invoice_id, invoice_number}
    // C++ does not allow co_await inside a catch handler, so the handler only sets this flag and
    // the awaited work follows after it.
    bool oneByOne = false;
    if (!rows.isEmpty()) {
        try {
            auto insert = db().from("member_invoices")
                              .insert(rows)
                              .select("id, member_id, invoice_number, title");
            const QJsonArray insertRows = co_await insert.rows();
            for (const QJsonValue &r : insertRows)
                created << qMakePair(
                    read::text(r["member_id"]),
                    QJsonObject{{"invoice_id", r["id"]}, {"invoice_number", r["invoice_number"]}});
        } catch (const core::BackendException &e) {
            // Only a clash on a unique key has a remedy here; another backend error goes up to the
            // caller before this method has moved a date.
            if (!isUniqueConflict(e))
                throw;
            oneByOne = true;
        }
        if (oneByOne) {
            // The fallback goes through all of pending, not just the row that clashed.
            // _createInvoiceRecord sends the notice for each invoice it makes, which is why
            // created stays empty on this road: filling it would notify those members twice.
            for (const QJsonObject &a : pending) {
                const qint64 custom = read::cents(a["custom_amount"]);
                const QString assignment = read::text(a["id"]), member = read::text(a["member_id"]);
                const QString kind = QStringLiteral("dues"), title = input.title.trimmed(),
                              notes = QStringLiteral("Initial dues invoice");
                auto createInvoiceRecordTask = _createInvoiceRecord(
                    assignment, context, QString(), input.description, firstGeneration,
                    custom > 0 ? custom : input.amount, ruleId, kind, member, notes, title,
                    firstGeneration, periodEnd);
                co_await createInvoiceRecordTask;
            }
        }
    }
    const QString stamp = instant(now());
    if (!pending.isEmpty()) {
        // The dates move only after the invoices exist, so a failed insert leaves next_due_at on
        // the unbilled cycle. The filter on firstGeneration picks the assignments still standing
        // at this cycle; one that has already moved on is not moved again.
        auto advance = db().from("dues_assignments")
                           .update({{"next_due_at", instant(periodEnd)},
                                    {"last_invoiced_at", stamp},
                                    {"updated_at", stamp}})
                           .eq("association_id", context.associationId)
                           .eq("dues_rule_id", ruleId)
                           .eq("status", "active")
                           .eq("next_due_at", instant(firstGeneration));
        co_await advance.execute();
    }
    auto ruleUpdate = db().from("dues_rules")
                          .update({{"last_generated_at", stamp},
                                   {"next_generation_at", instant(periodEnd)},
                                   {"updated_at", stamp}})
                          .eq("id", ruleId);
    co_await ruleUpdate.execute();
    std::vector<QCoro::Task<>> notices;
    for (const auto &[member, data] : created)
        notices.push_back(_safeCreateNotification(
            QStringLiteral("/member/finance"), context.associationId,
            QStringLiteral("A new invoice is now available in your Kelmar finance center."),
            input.title.trimmed(), member, data));
    for (QCoro::Task<> &notice : notices)
        co_await std::move(notice);
}

// Stores a rule, then runs the steps that need its id: assignments, invoices if the rule asks for
// them, and the activity entry. The entry comes last because an exception in an earlier step ends
// the call, so nothing is logged as a success that did not get through.
QCoro::Task<QString> FinanceService::createDuesRule(DuesRuleInput input) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // Computed once for all the steps. The result may be the present moment, and a second call
    // would then give a later one, which the next_due_at filter in _generateInitialDuesInvoices
    // would not match.
    const QDateTime first = _firstGenerationDate(input.startDate);
    QJsonObject values = ruleColumns(c, input, first);
    values["association_id"] = c.associationId;
    values["created_by"] = c.userId;
    auto insert = db().from("dues_rules").insert(values).select("id");
    const QJsonObject row = co_await insert.single();
    const QString id = read::text(row["id"]);
    // Must come before the invoices, which are made from the assignments read back from the
    // database.
    co_await _syncDuesAssignments(c, input, id, first);
    if (input.autoGenerateInvoices)
        co_await _generateInitialDuesInvoices(c, id, input, first);
    const QString title = input.title.trimmed();
    const QJsonObject extra = ruleLogValues(c, input);
    auto logTask = _log(c, "create", c.displayName + " created a dues rule: " + title + ".", id,
                        "dues_rule", "invoice", title, extra, "success");
    co_await logTask;
    co_return id;
}

// Rewrites a rule and carries the change to its assignments and to its invoices that are still
// open. It makes no new invoices, even when the rule generates them automatically.
QCoro::Task<> FinanceService::updateDuesRule(QString ruleId, DuesRuleInput input) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // The update of the rule further down filters by id alone, so this lookup by association has
    // to come first. Its result is used without a test, which counts on ownedRow to throw when
    // there is no such rule.
    auto ownedRowTask = ownedRow(db(), QStringLiteral("dues_rules"), QStringLiteral("id, status"),
                                 c.associationId, ruleId, kRuleGone);
    const std::optional<QJsonObject> rule = co_await ownedRowTask;
    const QDateTime first = _firstGenerationDate(input.startDate);
    const bool active =
        read::text(rule->value("status"), QStringLiteral("active")) == QLatin1String("active");
    QJsonObject values = ruleColumns(c, input, first);
    const QString stamp = instant(now());
    values["updated_at"] = stamp;
    auto update = db().from("dues_rules").update(values).eq("id", ruleId);
    co_await update.execute();
    co_await _syncDuesAssignments(c, input, ruleId, first);
    // Has to follow the sync, which writes its rows as active: this step puts them back to
    // inactive when the rule is not active. In the other order, editing an archived rule would
    // switch its assignments on.
    auto assignments = db().from("dues_assignments")
                           .update({{"custom_amount", centsToJson(input.amount)},
                                    {"status", active ? "active" : "inactive"},
                                    {"updated_at", stamp}})
                           .eq("association_id", c.associationId)
                           .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    // The counterpart of kept in _syncDuesAssignments. With first on day 10, a never invoiced
    // assignment due on day 25 and an invoiced one due on day 5 both move to day 10; an invoiced
    // one due on day 40 matches neither condition and stays.
    auto firstDates = db().from("dues_assignments")
                          .update({{"next_due_at", instant(first)}})
                          .eq("association_id", c.associationId)
                          .eq("dues_rule_id", ruleId)
                          .or_("last_invoiced_at.is.null,next_due_at.lt." + instant(first));
    co_await firstDates.execute();
    // Paid and cancelled invoices keep the terms they were closed with. The others take the new
    // title, amounts and currency, while their due date and period stay as issued.
    auto invoices = db().from("member_invoices")
                        .update({{"title", input.title.trimmed()},
                                 {"description", textOrNull(input.description.trimmed())},
                                 {"amount", centsToJson(input.amount)},
                                 {"late_fee_amount", centsToJson(input.lateFeeAmount)},
                                 {"currency", c.currency},
                                 {"updated_at", stamp}})
                        .eq("association_id", c.associationId)
                        .eq("dues_rule_id", ruleId)
                        .not_("status", "in", "(paid,cancelled)");
    co_await invoices.execute();
    const QString title = input.title.trimmed();
    const QJsonObject extra = ruleLogValues(c, input);
    auto logTask = _log(c, "update", c.displayName + " updated the dues rule: " + title + ".",
                        ruleId, "dues_rule", "invoice", title, extra, "info");
    co_await logTask;
}

QCoro::Task<> FinanceService::updateDuesRuleStatus(QString ruleId, QString status) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // The status comes in as free text and goes straight into the row, so unknown words are
    // stopped before the first write.
    if (status != QLatin1String("active") && status != QLatin1String("inactive") &&
        status != QLatin1String("archived"))
        throw FinanceException(QStringLiteral("That dues status is not supported."));
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("dues_rules"), QStringLiteral("id, title, status"),
                 c.associationId, ruleId, kRuleGone);
    const std::optional<QJsonObject> rule = co_await ownedRowTask;
    const QString stamp = instant(now());
    auto update = db().from("dues_rules")
                      .update({{"status", status}, {"updated_by", c.userId}, {"updated_at", stamp}})
                      .eq("id", ruleId);
    co_await update.execute();
    // Assignments get two states here for the rule's three: archiving stores archived on the rule
    // and inactive on its assignments.
    auto assignments =
        db().from("dues_assignments")
            .update({{"status", status == QLatin1String("active") ? "active" : "inactive"},
                     {"updated_at", stamp}})
            .eq("association_id", c.associationId)
            .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    const QString title = read::text(rule->value("title"), QStringLiteral("Dues rule"));
    const QJsonObject extra{{"status", status}};
    const QString severity = status == QLatin1String("active") ? "success" : "info";
    auto logTask = _log(
        c, "update", c.displayName + " marked the dues rule \"" + title + "\" as " + status + ".",
        ruleId, "dues_rule", "invoice", title, extra, severity);
    co_await logTask;
}

// Removes a rule together with its assignments, but only while no invoice refers to it. The
// history test stands before both deletions, so a refused call has changed nothing.
QCoro::Task<> FinanceService::deleteDuesRule(QString ruleId) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto ownedRowTask = ownedRow(db(), QStringLiteral("dues_rules"), QStringLiteral("id, title"),
                                 c.associationId, ruleId, kRuleGone);
    const std::optional<QJsonObject> rule = co_await ownedRowTask;
    const QString ruleColumn = QStringLiteral("dues_rule_id");
    auto hasInvoicesTask = hasInvoices(db(), c.associationId, ruleColumn, ruleId);
    const bool history = co_await hasInvoicesTask;
    if (history)
        throw FinanceException(
            QStringLiteral("This dues rule already has invoice history. Mark it inactive or "
                           "archive it instead of deleting it."));
    // Assignments go before the rule, so that none is left pointing at a rule that no longer
    // exists.
    auto assignments = db().from("dues_assignments")
                           .delete_()
                           .eq("association_id", c.associationId)
                           .eq("dues_rule_id", ruleId);
    co_await assignments.execute();
    auto remove =
        db().from("dues_rules").delete_().eq("association_id", c.associationId).eq("id", ruleId);
    co_await remove.execute();
    const QString title = read::text(rule->value("title"), QStringLiteral("Dues rule"));
    auto logTask = _log(c, "delete", c.displayName + " deleted the dues rule: " + title + ".",
                        ruleId, "dues_rule", "delete", title, {}, "warning");
    co_await logTask;
}

// Runs the automation before reading, so that the list shows the rules as the automation leaves
// them.
QCoro::Task<QList<DuesRuleModel>> FinanceService::fetchDuesRules() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_await _runFinanceAutomation(c);
    co_return co_await _readDuesRules(c);
}

// Does no access check of its own; fetchDuesRules makes it before calling, and a new caller has to
// do the same.
QCoro::Task<QList<DuesRuleModel>> FinanceService::_readDuesRules(FinanceAccessContext c) const {
    // The id settles the order of rules created at the same moment, so the list does not shift
    // between two reads.
    auto q = db().from("dues_rules")
                 .select("*")
                 .eq("association_id", c.associationId)
                 .order("created_at", false)
                 .order("id");
    const QJsonArray qRows = co_await q.rows();
    co_return decodeAll<DuesRuleModel>(qRows);
}

} // namespace kelmar::finance
