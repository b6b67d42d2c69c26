// The contribution campaigns of FinanceService and the invoices they make.
#include "features/finance/services/finance_service.h"

#include "core/backend/backend_client.h"
#include "core/backend/backend_exception.h"
#include "core/services/invoice_statuses.h"
#include "core/services/time_stamps.h"
#include "core/time/association_time.h"
#include "features/finance/services/finance_service_support.h"

#include <QSet>

#include <algorithm>

namespace kelmar::finance {

using namespace support;

// Loads the project within the caller's association and refuses it unless it is active, planning
// or ongoing, and not past its end. The returned row is the source of the names, budget and dates
// that the create and update methods copy, so both call this before they write anything. The
// onCreate flag only picks the wording of the last error.
QCoro::Task<QJsonObject> FinanceService::_checkContributionProject(FinanceAccessContext context,
                                                                   QString projectId,
                                                                   bool onCreate) const {
    auto q = db().from("projects")
                 .select(kProjectColumns)
                 .eq("association_id", context.associationId)
                 .eq("id", projectId);
    const std::optional<QJsonObject> project = co_await q.maybeSingle();
    // A missing row, another association's project and one without a true is_active all end in the
    // same message, so the caller cannot tell them apart.
    if (!project || !read::trueOnly(project->value("is_active")))
        throw FinanceException(
            QStringLiteral("That project is no longer available for contribution setup."));
    const QString status = norm(project->value("status"));
    if (status != QLatin1String("planning") && status != QLatin1String("ongoing"))
        throw FinanceException(
            QStringLiteral("Only planning or ongoing projects can accept contributions."));
    // A date without a time counts to the end of that day.
    const QString end = read::text(project->value("end_date"));
    std::optional<QDateTime> endsAt = parseTimestamp(end);
    const QDate endDay = QDate::fromString(end, Qt::ISODate);
    if (endDay.isValid())
        endsAt = QDateTime(endDay, QTime(23, 59, 59, 999), Qt::LocalTime);
    // For an end date of 2030-06-30, endsAt is 23:59:59.999 on that day in local time, so the
    // project is still accepted during its last day and refused from midnight on. If neither parse
    // gave a value, endsAt is empty and the project has no time limit.
    if (endsAt && *endsAt < now())
        throw FinanceException(
            onCreate ? QStringLiteral("This project has already passed its end date and can no "
                                      "longer be opened for contributions.")
                     : QStringLiteral("This project has already passed its end date and can no "
                                      "longer be used for contributions."));
    co_return *project;
}

// Works out one member's mandatory share in cents. An empty result means that nothing is
// mandatory: campaignColumns then stores a null amount, and _syncMandatoryContributionInvoices
// takes it as the signal to cancel open shares. Budget and member count matter only for mandatory
// campaigns, so a voluntary one may be saved without a budget or active members.
QCoro::Task<std::optional<qint64>>
FinanceService::_resolveContributionAmountPerMember(int activeMembers, bool isMandatory,
                                                    qint64 budget) const {
    if (!isMandatory)
        co_return std::nullopt;
    if (budget <= 0)
        throw FinanceException(QStringLiteral(
            "Set a valid project budget before making this contribution mandatory for members."));
    // Besides giving the user a reason, this keeps the division below from having a zero divisor.
    if (activeMembers <= 0)
        throw FinanceException(QStringLiteral(
            "No active members are available to assign this mandatory contribution to right now."));
    // The share is a whole number of cents, so the shares need not add up to the budget. With a
    // budget of 10000 and 3 members, no whole share times 3 gives 10000; a share of 3333 collects
    // 9999.
    co_return roundedDivide(budget, activeMembers);
}

namespace {

// Gives the due date as text, which the synchronisation writes as it is when it refreshes an
// invoice and parses when it creates one. For a project without an end date the 14 days count from
// the moment of the call, so each save of the campaign moves the due date of its open mandatory
// invoices forward.
QString mandatoryDueDate(const QJsonObject &project) {
    const QString end = read::text(project["end_date"]);
    return end.isEmpty() ? instant(now().addDays(14)) : end;
}

// Builds the columns that create and update have in common, copied from the project as it is now.
// The copy does not follow later project edits until the campaign is saved again. The association
// and the creator are left out because only an insert may set them; an update must not overwrite
// the creator. Status is left out too, so saving the settings does not reopen a completed or
// cancelled campaign.
QJsonObject campaignColumns(const FinanceAccessContext &c, const QJsonObject &project,
                            std::optional<qint64> amountPerMember, bool isMandatory,
                            bool isVoluntary, bool allowOnline, bool allowManual) {
    // A missing budget or share is written as JSON null rather than 0, which keeps "not set"
    // distinct from a zero amount. Both due_date and end_date take the project's end date and stay
    // null without one; the 14-day fallback applies to the invoices only.
    return {{"project_id", project["id"]},
            {"title", read::text(project["project_name"], QStringLiteral("Project contribution"))},
            {"description", textOrNull(read::text(project["description"]))},
            {"campaign_type",
             read::text(project["project_type"], QStringLiteral("project_contribution"))},
            {"target_amount", project["budget"].isNull() ? QJsonValue() : project["budget"]},
            {"amount_per_member", amountPerMember ? centsToJson(*amountPerMember) : QJsonValue()},
            {"currency", c.currency},
            {"is_mandatory", isMandatory},
            {"is_voluntary", isVoluntary},
            {"allow_online_payment", allowOnline},
            {"allow_manual_transfer", allowManual},
            {"start_date", project["start_date"]},
            {"due_date", project["end_date"]},
            {"end_date", project["end_date"]},
            {"updated_by", c.userId}};
}

} // namespace

// Opens a campaign in a fixed order: permission, project check, share, campaign row, invoices, log
// entry. The share is resolved before the insert so that a mandatory campaign without a budget or
// active members is refused while nothing has been written. The campaign row must come before the
// invoices because they carry its id.
QCoro::Task<QString> FinanceService::createContributionCampaign(QString projectId, bool isMandatory,
                                                                bool isVoluntary,
                                                                bool allowOnlinePayment,
                                                                bool allowManualTransfer) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    const QJsonObject project = co_await _checkContributionProject(c, projectId, true);
    const QList<QJsonObject> members = co_await _fetchActiveAssociationMembers(c.associationId);
    auto resolveContributionAmountPerMemberTask = _resolveContributionAmountPerMember(
        int(members.size()), isMandatory, read::cents(project["budget"]));
    const std::optional<qint64> share = co_await resolveContributionAmountPerMemberTask;
    QJsonObject values = campaignColumns(c, project, share, isMandatory, isVoluntary,
                                         allowOnlinePayment, allowManualTransfer);
    values["association_id"] = c.associationId;
    values["created_by"] = c.userId;
    auto insert = db().from("contribution_campaigns").insert(values).select("id");
    const QJsonObject created = co_await insert.single();
    const QString id = read::text(created["id"]);
    const QString name =
        read::text(project["project_name"], QStringLiteral("Project contribution"));
    // For a campaign that is not mandatory, share is empty and this call takes the cancelling
    // branch, which finds no invoices for an id that has just been created.
    auto syncMandatoryContributionInvoicesTask =
        _syncMandatoryContributionInvoices(c, id, name, read::text(project["description"]),
                                           mandatoryDueDate(project), isMandatory, share);
    co_await syncMandatoryContributionInvoicesTask;
    const QJsonObject extra{{"project_id", projectId}, {"target_amount", project["budget"]}};
    auto logTask = _log(c, "create",
                        c.displayName + " opened a contribution campaign for " +
                            read::text(project["project_name"], QStringLiteral("a project")) + ".",
                        id, "contribution", "payment", name, extra, "success");
    co_await logTask;
    co_return id;
}

// Saves the settings again from the project's current data, and projectId may name a different
// project than before. The share is recomputed from today's budget and member count, so it can
// change even when the flags do not. With a budget of 12000, going from 3 to 4 active members
// lowers it from 4000 to 3000.
QCoro::Task<> FinanceService::updateContributionCampaign(QString campaignId, QString projectId,
                                                         bool isMandatory, bool isVoluntary,
                                                         bool allowOnlinePayment,
                                                         bool allowManualTransfer) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // This lookup is given the association id, while the campaign update further down filters by
    // campaign id alone, so it has to run before that update.
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("contribution_campaigns"), QStringLiteral("id, title"),
                 c.associationId, campaignId, kCampaignGone);
    const std::optional<QJsonObject> existing = co_await ownedRowTask;
    const QJsonObject project = co_await _checkContributionProject(c, projectId, false);
    const QList<QJsonObject> members = co_await _fetchActiveAssociationMembers(c.associationId);
    auto resolveContributionAmountPerMemberTask = _resolveContributionAmountPerMember(
        int(members.size()), isMandatory, read::cents(project["budget"]));
    const std::optional<qint64> share = co_await resolveContributionAmountPerMemberTask;
    QJsonObject values = campaignColumns(c, project, share, isMandatory, isVoluntary,
                                         allowOnlinePayment, allowManualTransfer);
    const QString stamp = instant(now());
    values["updated_at"] = stamp;
    auto update = db().from("contribution_campaigns").update(values).eq("id", campaignId);
    co_await update.execute();
    const QString name =
        read::text(project["project_name"], QStringLiteral("Project contribution"));
    QJsonObject invoiceValues{{"title", name},
                              {"description", textOrNull(read::text(project["description"]))},
                              {"currency", c.currency},
                              {"updated_at", stamp}};
    // Without a share the amount is left out of the update, so the invoices keep their old figure;
    // the synchronisation below then cancels those still owed.
    if (share)
        invoiceValues["amount"] = centsToJson(*share);
    // This reaches the campaign's mandatory invoices in any status other than paid and cancelled,
    // so one in pending_confirmation gets the new texts and amount as well. The synchronisation
    // that follows refreshes owed invoices only, and it is the one that sets their due date.
    auto invoices = db().from("member_invoices")
                        .update(invoiceValues)
                        .eq("association_id", c.associationId)
                        .eq("contribution_campaign_id", campaignId)
                        .eq("notes", kMandatoryMarker)
                        .not_("status", "in", "(paid,cancelled)");
    co_await invoices.execute();
    auto syncMandatoryContributionInvoicesTask =
        _syncMandatoryContributionInvoices(c, campaignId, name, read::text(project["description"]),
                                           mandatoryDueDate(project), isMandatory, share);
    co_await syncMandatoryContributionInvoicesTask;
    const QJsonObject extra{{"project_id", projectId}, {"target_amount", project["budget"]}};
    auto logTask = _log(c, "update", c.displayName + " updated the project contribution settings.",
                        campaignId, "contribution", "payment", name, extra, "info");
    co_await logTask;
}

// Brings the mandatory invoices in line with the campaign: active members without a share get one,
// open shares are refreshed, and open shares of members who are no longer active are cancelled.
// Mandatory invoices are recognised by kMandatoryMarker in their notes, so the campaign's
// voluntary invoices are never touched. It compares with the stored rows first, so running it
// again with the same input refreshes the open invoices and adds no second share.
QCoro::Task<> FinanceService::_syncMandatoryContributionInvoices(
    FinanceAccessContext context, QString campaignId, QString title, QString description,
    QString dueDate, bool isMandatory, std::optional<qint64> amountPerMember) const {
    const QString stamp = instant(now());
    // The empty test must stand before the dereference. A share that rounds to 0 is treated like
    // no share at all, so no zero invoices are made.
    if (!isMandatory || !amountPerMember || *amountPerMember <= 0) {
        // Replacing the notes removes the marker, so later runs no longer see these rows. If the
        // contribution becomes mandatory again, the members concerned get new invoices, while
        // those whose paid invoice still has the marker are not charged twice.
        auto cancel = db().from("member_invoices")
                          .update({{"status", "cancelled"},
                                   {"cancelled_at", stamp},
                                   {"updated_at", stamp},
                                   {"notes", "Mandatory contribution requirement was removed."}})
                          .eq("association_id", context.associationId)
                          .eq("contribution_campaign_id", campaignId)
                          .eq("notes", kMandatoryMarker)
                          .in("status", core::owedInvoiceStatuses());
        co_await cancel.execute();
        co_return;
    }
    const QList<QJsonObject> members =
        co_await _fetchActiveAssociationMembers(context.associationId);
    auto existing = db().from("member_invoices")
                        .select("id, member_id, status, notes")
                        .eq("association_id", context.associationId)
                        .eq("contribution_campaign_id", campaignId)
                        .eq("notes", kMandatoryMarker);
    QHash<QString, QList<QJsonObject>> byMember;
    const QJsonArray existingRows = co_await existing.rows();
    // Rows without a member id are dropped here. Grouped under an empty key they would never match
    // an active member, and the last loop would cancel them.
    for (const QJsonValue &r : existingRows)
        if (!read::text(r["member_id"]).isEmpty())
            byMember[read::text(r["member_id"])] << r.toObject();
    const auto isOpen = [](const QJsonObject &i) {
        return core::isOwedInvoiceStatus(norm(i["status"]));
    };
    QSet<QString> active;
    for (const QJsonObject &m : members) {
        const QString id = read::text(m["id"]);
        if (id.isEmpty())
            continue;
        // The id is recorded before any of the continue statements below. Otherwise a member with
        // an open or settled share would look inactive to the last loop.
        active.insert(id);
        const QList<QJsonObject> own = byMember.value(id);
        const auto open = std::find_if(own.begin(), own.end(), isOpen);
        // An open share is adjusted in place, so the member keeps the same invoice. If a member
        // has several, only the first one in the returned rows is refreshed.
        if (open != own.end()) {
            auto refresh = db().from("member_invoices")
                               .update({{"title", title},
                                        {"description", textOrNull(description)},
                                        {"amount", centsToJson(*amountPerMember)},
                                        {"currency", context.currency},
                                        {"due_date", dueDate},
                                        {"updated_at", stamp}})
                               .eq("association_id", context.associationId)
                               .eq("id", read::text(open->value("id")));
            co_await refresh.execute();
            continue;
        }
        // A paid share, or one awaiting confirmation, counts as this member's full duty even if
        // the amount has changed since. A member who paid 3000 is not billed again when the share
        // rises to 5000. Any other status, such as cancelled, does not count, and a new invoice
        // follows.
        const bool settled = std::any_of(own.begin(), own.end(), [](const QJsonObject &i) {
            const QString s = norm(i["status"]);
            return s == "pending_confirmation" || s == "paid";
        });
        if (settled)
            continue;
        // Another request may add the same share between the read above and this insert, so a
        // unique conflict is passed over and the loop goes on with the next member. Any other
        // error ends the run: invoices already made stay, and a later run finds them and continues
        // with the members who have none.
        try {
            // A due date that cannot be parsed makes the new invoice due at once instead of
            // stopping the run.
            const QDateTime due = parseTimestamp(dueDate).value_or(now());
            const QString kind = QStringLiteral("contribution");
            auto createInvoiceRecordTask = _createInvoiceRecord(
                QString(), context, campaignId, description, due, *amountPerMember, QString(), kind,
                id, kMandatoryMarker, title);
            co_await createInvoiceRecordTask;
        } catch (const core::BackendException &e) {
            // A concurrent save made this member's share already.
            if (!isUniqueConflict(e))
                throw;
        }
    }
    // Handles members who have marked invoices but are missing from the active list. Paid and
    // pending invoices stay as records; only open ones are cancelled. Their notes lose the marker
    // here too, so a member who becomes active again and has no other marked invoice gets a new
    // share at the next run.
    for (auto it = byMember.cbegin(); it != byMember.cend(); ++it) {
        if (active.contains(it.key()))
            continue;
        for (const QJsonObject &i : it.value()) {
            if (!isOpen(i))
                continue;
            auto cancel =
                db().from("member_invoices")
                    .update({{"status", "cancelled"},
                             {"cancelled_at", stamp},
                             {"updated_at", stamp},
                             {"notes", "Mandatory contribution invoice was cancelled because the "
                                       "member is no longer active."}})
                    .eq("association_id", context.associationId)
                    .eq("id", read::text(i["id"]));
            co_await cancel.execute();
        }
    }
}

// Changes the state of the campaign row only and writes no invoices, so cancelling a campaign here
// does not cancel the shares its members still owe. Leaving "active" takes the campaign off the
// members' list and makes createContributionInvoiceForMember refuse it.
QCoro::Task<> FinanceService::updateContributionCampaignStatus(QString campaignId,
                                                               QString status) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // The comparison is exact, without norm, because the value is stored as given and later
    // matched against "active". "Active" with a capital letter is refused.
    if (status != QLatin1String("active") && status != QLatin1String("completed") &&
        status != QLatin1String("cancelled"))
        throw FinanceException(QStringLiteral("That contribution status is not supported."));
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("contribution_campaigns"), QStringLiteral("id, title"),
                 c.associationId, campaignId, kCampaignGone);
    const std::optional<QJsonObject> campaign = co_await ownedRowTask;
    auto update =
        db().from("contribution_campaigns")
            .update({{"status", status}, {"updated_by", c.userId}, {"updated_at", instant(now())}})
            .eq("id", campaignId);
    co_await update.execute();
    const QString title =
        read::text(campaign->value("title"), QStringLiteral("Contribution campaign"));
    const QJsonObject extra{{"status", status}};
    const QString severity = status == QLatin1String("completed") ? "success" : "info";
    auto logTask = _log(c, "update",
                        c.displayName + " marked the contribution campaign \"" + title + "\" as " +
                            status + ".",
                        campaignId, "contribution", "payment", title, extra, severity);
    co_await logTask;
}

// Removes a campaign only while hasInvoices finds nothing for it. Since a mandatory campaign gets
// its invoices on creation, deletion mainly suits voluntary campaigns that nobody has used yet.
QCoro::Task<> FinanceService::deleteContributionCampaign(QString campaignId) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    auto ownedRowTask =
        ownedRow(db(), QStringLiteral("contribution_campaigns"), QStringLiteral("id, title"),
                 c.associationId, campaignId, kCampaignGone);
    // The title has to be read before the delete, because the log entry needs it after the row is
    // gone.
    const std::optional<QJsonObject> campaign = co_await ownedRowTask;
    const QString campaignColumn = QStringLiteral("contribution_campaign_id");
    auto hasInvoicesTask = hasInvoices(db(), c.associationId, campaignColumn, campaignId);
    const bool history = co_await hasInvoicesTask;
    if (history)
        throw FinanceException(
            QStringLiteral("This contribution already has finance records. Cancel it instead of "
                           "deleting it so your audit trail stays intact."));
    auto remove = db().from("contribution_campaigns")
                      .delete_()
                      .eq("association_id", c.associationId)
                      .eq("id", campaignId);
    co_await remove.execute();
    const QString title =
        read::text(campaign->value("title"), QStringLiteral("Contribution campaign"));
    auto logTask =
        _log(c, "delete", c.displayName + " deleted the contribution campaign: " + title + ".",
             campaignId, "contribution", "delete", title, {}, "warning");
    co_await logTask;
}

QCoro::Task<QHash<QString, qint64>> FinanceService::_sumApprovedContributionPayments() const {
    // What every campaign of the caller's association has raised, from all its members' approved
    // payments: one server-side sum, the same for a member (who reads only their own invoices)
    // as for the managers.
    const auto call = db().rpc("contribution_campaign_progress");
    const QJsonValue result = co_await call.execute();
    QHash<QString, qint64> totals;
    // Totals are in cents. A result that is not an array gives an empty map, and a campaign
    // missing from the result gets no entry, so readers must supply their own default.
    for (const QJsonValue &r : result.toArray())
        totals.insert(read::text(r["campaign_id"]), read::cents(r["raised"]));
    co_return totals;
}

// Shared reader for the managers' list and the members' list. The filter on
// projects.association_id acts on the embedded project: a project of another association comes
// back as null, but its campaign stays in the list.
QCoro::Task<QList<ContributionCampaignModel>>
FinanceService::_readCampaigns(FinanceAccessContext context, bool activeOnly) const {
    // The campaigns with their projects embedded (only the association's own), and the progress
    // of every campaign of the association, both under way at once.
    auto q =
        db().from("contribution_campaigns")
            .select(QStringLiteral("*, projects!project_id(") + kProjectColumns + QLatin1Char(')'))
            .eq("association_id", context.associationId)
            .eq("projects.association_id", context.associationId);
    if (activeOnly)
        q.eq("status", "active");
    // Newest first; the id settles ties, so campaigns with the same creation time keep a stable
    // order between reads.
    q.order("created_at", false).order("id");
    auto rowsRead = q.rows();
    auto progressRead = _sumApprovedContributionPayments();
    const QJsonArray rows = co_await rowsRead;
    const QHash<QString, qint64> progressById = co_await progressRead;
    QList<ContributionCampaignModel> out;
    // A campaign without an entry in the progress map gets value()'s default of 0, so it shows as
    // having raised nothing.
    for (const QJsonValue &r : rows)
        out << ContributionCampaignModel::fromMap(r.toObject(),
                                                  progressById.value(read::text(r["id"])));
    co_return out;
}

// Passes false so that managers also see completed and cancelled campaigns.
QCoro::Task<QList<ContributionCampaignModel>> FinanceService::fetchContributionCampaigns() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    co_return co_await _readCampaigns(c, false);
}

// Has no manager check because members call it for themselves; they get active campaigns only,
// with the totals raised by the whole association.
QCoro::Task<QList<ContributionCampaignModel>>
FinanceService::fetchActiveMemberContributionCampaigns() const {
    const FinanceAccessContext c = co_await getAccessContext();
    co_return co_await _readCampaigns(c, true);
}

// Lists the projects a manager can pick, applying in the query rules like those
// _checkContributionProject enforces on saving. That check is still needed, since a project can
// change or end between listing and saving.
QCoro::Task<QList<AssociationProjectModel>>
FinanceService::fetchEligibleContributionProjects() const {
    const FinanceAccessContext c = co_await getAccessContext();
    _assertManager(c);
    // Today is taken in the association's calendar zone, so the list changes at its midnight. The
    // filter includes today: on 2030-06-30 a project ending that day is still offered, as is one
    // without an end date.
    const QString today =
        now().toTimeZone(core::AssociationTime::calendarZone()).date().toString(Qt::ISODate);
    auto q = db().from("projects")
                 .select("id, project_name, description, project_type, status, budget, "
                         "start_date, end_date, cover_image_url")
                 .eq("association_id", c.associationId)
                 .eq("is_active", true)
                 .in("status", QStringList{"planning", "ongoing"})
                 .or_("end_date.is.null,end_date.gte." + today)
                 .order("created_at", false);
    const QJsonArray rows = co_await q.rows();
    auto cq = db().from("contribution_campaigns")
                  .select("project_id, status")
                  .eq("association_id", c.associationId);
    const QJsonArray cqRows = co_await cq.rows();
    // Campaigns of any status count, cancelled ones included. Projects that have one are flagged,
    // not removed, so the choice is left to the caller.
    const QSet<QString> withCampaign = textsOf(cqRows, "project_id");
    QList<AssociationProjectModel> out;
    for (const QJsonValue &r : rows) {
        QJsonObject row = r.toObject();
        row["has_contribution_campaign"] = withCampaign.contains(read::text(row["id"]));
        out << AssociationProjectModel::fromMap(row);
    }
    co_return out;
}

// Gives the calling member an invoice to pay, either an open mandatory share or a new one. The
// member is always the caller, never a parameter, which is why no manager check is made. The
// amount is in cents and is only a wish: for a purely mandatory campaign the stored share replaces
// it.
QCoro::Task<FinanceInvoiceModel>
FinanceService::createContributionInvoiceForMember(QString campaignId, qint64 amount) const {
    _ownWrite();
    const FinanceAccessContext c = co_await getAccessContext();
    if (amount <= 0)
        throw FinanceException(
            QStringLiteral("Enter a valid contribution amount before continuing."));
    auto ownedRowTask = ownedRow(db(), QStringLiteral("contribution_campaigns"),
                                 QStringLiteral("*"), c.associationId, campaignId, kCampaignGone);
    const std::optional<QJsonObject> campaign = co_await ownedRowTask;
    // A campaign without a status counts as active.
    if (read::text(campaign->value("status"), QStringLiteral("active")) != QLatin1String("active"))
        throw FinanceException(
            QStringLiteral("This contribution campaign is no longer accepting payments."));
    // Stays empty when the campaign has no project or the project is not found; title and
    // description then come from the copies on the campaign.
    QJsonObject project;
    const QString projectId = read::text(campaign->value("project_id"));
    if (!projectId.isEmpty()) {
        auto pq = db().from("projects")
                      .select(kProjectColumns)
                      .eq("association_id", c.associationId)
                      .eq("id", projectId);
        const std::optional<QJsonObject> found = co_await pq.maybeSingle();
        project = found.value_or(QJsonObject{});
    }
    const QString dueText =
        read::text(campaign->value("due_date"), read::text(campaign->value("end_date")));
    // Falls back from the campaign's due date to its end date and then to 7 days from now.
    const QDateTime due = parseTimestamp(dueText).value_or(now().addDays(7));
    const bool mandatory = read::trueOnly(campaign->value("is_mandatory"));
    const bool voluntary = read::trueOnly(campaign->value("is_voluntary"));
    const std::optional<qint64> share = read::nullableCents(campaign->value("amount_per_member"));
    QString notes = mandatory && voluntary
                        ? QStringLiteral("Additional project contribution invoice")
                        : QStringLiteral("Project contribution invoice");
    // Only a mandatory campaign with a positive share needs the look-up; otherwise the entered
    // amount is invoiced as it is.
    if (mandatory && share && *share > 0) {
        // Only the member's newest marked invoice decides what happens next; older ones are not
        // considered.
        auto newest = db().from("member_invoices")
                          .select("id, status")
                          .eq("association_id", c.associationId)
                          .eq("member_id", c.userId)
                          .eq("contribution_campaign_id", campaignId)
                          .eq("notes", kMandatoryMarker)
                          .order("created_at", false)
                          .limit(1);
        const std::optional<QJsonObject> own = co_await newest.maybeSingle();
        QString existingId;
        if (own) {
            const QString s = norm(own->value("status"));
            // An owed share comes first, even if the campaign also takes voluntary payments. A
            // member who enters 5000 while a share of 3000 is open gets the 3000 invoice back.
            // Once that is paid, the same request creates an additional invoice of 5000 if the
            // campaign is voluntary too, and is refused if it is not.
            if (core::isOwedInvoiceStatus(s))
                existingId = read::text(own->value("id"));
            else if (s == "pending_confirmation")
                throw FinanceException(QStringLiteral(
                    "Your required contribution for this project is already awaiting review."));
            else if (s == "paid" && !voluntary)
                throw FinanceException(QStringLiteral(
                    "You have already settled your required contribution for this project."));
        }
        if (!existingId.isEmpty()) {
            auto readInvoiceTask = readInvoice(db(), c.associationId, existingId);
            co_return co_await readInvoiceTask;
        }
        // With no voluntary part the member cannot choose the sum: entering 5000 against a share
        // of 3000 creates an invoice of 3000.
        if (!voluntary) {
            amount = *share;
            // Without one, the member's own share is the mandatory one, so the campaign's
            // synchronisation finds it and charges nothing more.
            if (!own)
                notes = kMandatoryMarker;
        }
    }
    // The project's current name and description take precedence over the campaign's copies, which
    // date from its last save.
    const QString title = read::text(project["project_name"], read::text(campaign->value("title")));
    const QString description =
        read::text(project["description"], read::text(campaign->value("description")));
    const QString kind = QStringLiteral("contribution");
    auto createInvoiceRecordTask =
        _createInvoiceRecord(QString(), c, campaignId, description, due, amount, QString(), kind,
                             c.userId, notes, title);
    const QString id = co_await createInvoiceRecordTask;
    auto readInvoiceTask2 = readInvoice(db(), c.associationId, id);
    co_return co_await readInvoiceTask2;
}

} // namespace kelmar::finance
