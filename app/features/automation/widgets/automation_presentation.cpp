/*
 * Turns automation values into what the center displays: names, icons and colours for enum values,
 * readable text for slugs, dates and rule settings, and a ready-styled label. Apart from the label
 * builder, which allocates a widget, the functions only compute a result from their argument. Keys
 * without wording of their own fall back to a shared word capitaliser.
 */
#include "features/automation/widgets/automation_presentation.h"

#include "core/theme/app_theme.h"
#include "core/time/association_time.h"

#include <QHash>
#include <QJsonObject>
#include <QLabel>

namespace kelmar::automation {

namespace {

// One palette serves categories, deliveries and runs, so changing a colour here changes it in all
// of them: green marks both a sent delivery and a completed run.
const QColor kGreen(0x10, 0xB9, 0x81), kBlue(0x3B, 0x82, 0xF6), kViolet(0x7C, 0x3A, 0xED),
    kAmber(0xF5, 0x9E, 0x0B), kPurple(0x8B, 0x5C, 0xF6), kLilac(0xC4, 0xA1, 0xFF),
    kRed(0xEF, 0x44, 0x44);

// Splits on underscores and lowers all but the first letter of each word: "low_vote_turnout" gives
// "Low Vote Turnout", but "SMS_alert" gives "Sms Alert". Empty parts are skipped, so doubled
// underscores leave no extra spaces.
QString capitalisedWords(const QString &text) {
    QStringList parts;
    for (const QString &part : text.split(u'_', Qt::SkipEmptyParts))
        parts << part.left(1).toUpper() + part.mid(1).toLower();
    return parts.join(u' ');
}

} // namespace

// Every case returns, so the empty look at the end is reached only by a value outside the listed
// categories.
AutomationLook categoryLook(AutomationCategory category) {
    switch (category) {
    case AutomationCategory::finance:
        return {QStringLiteral("Finance"), QStringLiteral("account_balance_wallet"), kGreen};
    case AutomationCategory::event:
        return {QStringLiteral("Meetings & Events"), QStringLiteral("event"), kBlue};
    case AutomationCategory::voting:
        return {QStringLiteral("Voting"), QStringLiteral("how_to_vote"), kViolet};
    case AutomationCategory::governance:
        return {QStringLiteral("Governance"), QStringLiteral("gavel"), kAmber};
    case AutomationCategory::newsletter:
        return {QStringLiteral("Broadcast"), QStringLiteral("campaign"), kPurple};
    case AutomationCategory::system:
        return {QStringLiteral("System"), QStringLiteral("settings_suggest"), kViolet};
    case AutomationCategory::financeReport:
        return {QStringLiteral("Report & Analytics"), QStringLiteral("bar_chart"), kLilac};
    case AutomationCategory::roleAssignment:
        return {QStringLiteral("Role Assignment"), QStringLiteral("verified_user"), kViolet};
    case AutomationCategory::engagement:
        return {QStringLiteral("Member Engagement"), QStringLiteral("groups"), kBlue};
    case AutomationCategory::digest:
        return {QStringLiteral("Digests"), QStringLiteral("summarize"), kAmber};
    case AutomationCategory::aiAdvisor:
        return {QStringLiteral("AI Advisor"), QStringLiteral("auto_awesome"), kPurple};
    }
    return {};
}

// Statuses carry no icon, only wording and colour. All skipped statuses share amber and differ by
// their reason, and read is violet to stand apart from the green of sent and delivered.
AutomationLook deliveryStatusLook(NotificationDeliveryStatus status) {
    switch (status) {
    case NotificationDeliveryStatus::queued:
        return {QStringLiteral("Queued"), {}, kBlue};
    case NotificationDeliveryStatus::sent:
        return {QStringLiteral("Sent"), {}, kGreen};
    case NotificationDeliveryStatus::skippedPreferenceDisabled:
        return {QStringLiteral("Skipped: preference disabled"), {}, kAmber};
    case NotificationDeliveryStatus::skippedUserInactive:
        return {QStringLiteral("Skipped: user inactive"), {}, kAmber};
    case NotificationDeliveryStatus::skippedProviderMissing:
        return {QStringLiteral("Skipped: provider missing"), {}, kAmber};
    case NotificationDeliveryStatus::skippedDuplicate:
        return {QStringLiteral("Skipped: duplicate"), {}, kAmber};
    case NotificationDeliveryStatus::failed:
        return {QStringLiteral("Failed"), {}, kRed};
    case NotificationDeliveryStatus::delivered:
        return {QStringLiteral("Delivered"), {}, kGreen};
    case NotificationDeliveryStatus::read:
        return {QStringLiteral("Read"), {}, kViolet};
    }
    return {};
}

// Unlike the look functions, a value outside the cases gets a real colour here, the red of a
// failed run.
QColor runStatusColor(AutomationRunStatus status) {
    switch (status) {
    case AutomationRunStatus::running:
        return kBlue;
    case AutomationRunStatus::completed:
        return kGreen;
    case AutomationRunStatus::partial:
        return kAmber;
    case AutomationRunStatus::failed:
        return kRed;
    }
    return kRed;
}

QString channelIcon(AutomationChannel channel) {
    switch (channel) {
    case AutomationChannel::inApp:
        return QStringLiteral("notifications");
    case AutomationChannel::email:
        return QStringLiteral("alternate_email");
    case AutomationChannel::sms:
        return QStringLiteral("sms");
    case AutomationChannel::push:
        return QStringLiteral("phone_iphone");
    }
    return {};
}

// The table holds wordings the fallback could not always produce: "dues_overdue_escalation" would
// become "Dues Overdue Escalation" instead of "Overdue Dues Escalation". It is built once, on the
// first call. An unlisted type such as "event_cancelled" still reads well as "Event Cancelled".
QString formatAlertType(const QString &alertType) {
    static const QHash<QString, QString> known{
        {QStringLiteral("dues_due_soon"), QStringLiteral("Dues Due Soon")},
        {QStringLiteral("dues_overdue"), QStringLiteral("Dues Overdue")},
        {QStringLiteral("dues_overdue_escalation"), QStringLiteral("Overdue Dues Escalation")},
        {QStringLiteral("payment_proof_pending_review"), QStringLiteral("Payment Proof Review")},
        {QStringLiteral("contribution_target_reached"),
         QStringLiteral("Contribution Target Reached")},
        {QStringLiteral("finance_collection_warning"), QStringLiteral("Collection Warning")},
        {QStringLiteral("meeting_reminder"), QStringLiteral("Meeting Reminder")},
        {QStringLiteral("meeting_rsvp_missing"), QStringLiteral("Missing RSVP Follow-up")},
        {QStringLiteral("vote_starting_soon"), QStringLiteral("Vote Opening Soon")},
        {QStringLiteral("vote_closing_soon"), QStringLiteral("Vote Closing Soon")},
        {QStringLiteral("low_vote_turnout"), QStringLiteral("Low Vote Turnout")},
        {QStringLiteral("inactive_member_watch"), QStringLiteral("Inactive Member Watchlist")},
        {QStringLiteral("weekly_digest"), QStringLiteral("Weekly Leadership Digest")},
    };
    const auto it = known.constFind(alertType);
    return it != known.constEnd() ? *it : capitalisedWords(alertType);
}

// Only this slug needs its own wording, as the fallback would give "Assoc Admin"; "super_admin"
// becomes "Super Admin" without help.
QString formatRoleLabel(const QString &roleSlug) {
    if (roleSlug == QLatin1String("assoc_admin"))
        return QStringLiteral("Association Admin");
    return capitalisedWords(roleSlug);
}

QString formatDateTime(const QDateTime &time) {
    return core::AssociationTime::shortDate(time) + QStringLiteral(", ") +
           core::AssociationTime::time(time);
}

// Joins the settings into one line in the object's key order, which Qt keeps sorted:
// {"days_before": 3, "repeat": true} gives "days before: 3  •  repeat: true".
QString configSummary(const QJsonObject &config) {
    if (config.isEmpty())
        return QStringLiteral("No thresholds configured yet.");
    QStringList entries;
    for (auto it = config.begin(); it != config.end(); ++it) {
        const QJsonValue v = it.value();
        QString value;
        // JSON numbers are read as doubles. Whole ones are printed as integers, so 1000000 does
        // not turn into "1e+06", and others with up to 15 significant digits, so 0.1 stays "0.1".
        if (v.isDouble()) {
            const double d = v.toDouble();
            value =
                d == double(qint64(d)) ? QString::number(qint64(d)) : QString::number(d, 'g', 15);
        } else if (v.isString()) {
            value = v.toString();
        } else if (v.isBool()) {
            value = v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        } else {
            // Arrays and nested objects also end up here and are shown as "null", not expanded.
            value = QStringLiteral("null");
        }
        entries << QString(it.key()).replace(u'_', u' ') + QStringLiteral(": ") + value;
    }
    return entries.join(QStringLiteral("  •  "));
}

// The label is created without a parent, so the caller must put it in a layout or give it one for
// it to be deleted. A size of 0 or less keeps the default font size.
QLabel *automationLabel(const QString &text, const QString &name, int size, bool bold, bool muted) {
    auto *l = new QLabel(text);
    l->setObjectName(name);
    // rule names, member names and provider errors are shown as written
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    // Size and weight go on the font, and helper texts take the theme's secondary text colour
    // from the app sheet's "muted" rule: a style sheet on each of the center's labels would be
    // parsed, and matched again each time a box around it is put in place.
    if (size > 0 || bold) {
        // Starts from a copy of the label's own font, so the family and whatever is not set here
        // stay as they were; the copy takes effect only through setFont.
        QFont font = l->font();
        if (size > 0)
            font.setPixelSize(size);
        if (bold)
            font.setWeight(QFont::DemiBold);
        l->setFont(font);
    }
    // Set before the label is first shown, so the sheet's rule already matches when the style is
    // applied; a later change would need the label to be polished again.
    if (muted)
        l->setProperty("muted", true);
    return l;
}

} // namespace kelmar::automation
