/*
 * Holds the rule definitions as one literal table and answers lookups from it. The table is built
 * on the first call to definitions() and shared from then on, so byCode() and the callers of the
 * list read the same unchanging entries. Each entry pairs a rule's texts, category, channels and
 * cooldown with the threshold fields made by field(). config() turns those fields into the JSON
 * settings a rule starts with, so a field's key and default count as stored data while its label,
 * help, unit and limits do not.
 */
#include "features/automation/models/automation_rule_catalog.h"

namespace kelmar::automation {

namespace {

using C = AutomationCategory;
using Ch = AutomationChannel;

// Takes plain C strings so that the table stays readable, and converts them as UTF-8. A null
// `unit` means the field has none: "minimum_amount" passes nullptr and gets std::nullopt, whereas
// an empty string would give a unit that is present but blank.
AutomationRuleFieldSpec field(const char *key, const char *label, const char *help, int value,
                              const char *unit, std::optional<int> min, std::optional<int> max) {
    // Filled by position, so the order here must follow the members of AutomationRuleFieldSpec.
    // `min` and `max` share a type, as do the three texts, and swapping two of them would still
    // compile.
    return {QString::fromUtf8(key),
            QString::fromUtf8(label),
            QString::fromUtf8(help),
            value,
            unit ? std::optional<QString>(QString::fromUtf8(unit)) : std::nullopt,
            min,
            max};
}

// Each entry is filled by position: code, name, description, category, channels, cooldown in
// minutes, fields. A cooldown of 720 is twelve hours, 1440 a day and 10080 a week. The channel
// order is kept, which is why the weekly digest lists email first.
QList<AutomationRuleDefinition> build() {
    // Codes must be unique, since byCode() stops at the first match. Some are also spelled out in
    // the center page's lists for treasurers and secretaries, so renaming one here means renaming
    // it there too.
    return {
        {"dues_due_soon",
         "Dues due soon",
         "Warn members before invoice due dates and respect payment alert preferences.",
         C::finance,
         {Ch::inApp, Ch::email},
         720,
         {field("days_before_due", "Lead time",
                "How many days before the due date the alert should be sent.", 3, "days", 1, 14),
          field("minimum_amount", "Minimum invoice amount",
                "Ignore very small balances below this amount.", 0, nullptr, std::nullopt,
                std::nullopt)}},
        {"dues_overdue",
         "Overdue dues escalation",
         "Escalate overdue invoices to members and finance officers.",
         C::finance,
         {Ch::inApp, Ch::email, Ch::sms},
         1440,
         {field("days_overdue", "Overdue threshold",
                "How many days late before the first alert is generated.", 1, "days", 1, 30),
          field("escalate_after_days", "Officer escalation",
                "After this many overdue days, notify treasurer and admins too.", 7, "days", 1,
                90)}},
        {"payment_proof_pending_review",
         "Payment proof awaiting review",
         "Notify treasurer and admins when proofs stay unreviewed too long.",
         C::finance,
         {Ch::inApp, Ch::email},
         360,
         {field("pending_hours", "Pending review window",
                "Hours a proof can wait before the review team is reminded.", 12, "hours", 1, 72)}},
        {"contribution_target_reached",
         "Contribution target reached",
         "Celebrate when a contribution campaign reaches its target.",
         C::finance,
         {Ch::inApp, Ch::email},
         10080,
         {field("progress_threshold_percent", "Trigger threshold",
                "Percent of the target amount required before sending an alert.", 100, "%", 50,
                150)}},
        {"finance_collection_warning",
         "Collection performance warning",
         "Alert finance leaders when collections fall under target.",
         C::financeReport,
         {Ch::inApp, Ch::email},
         1440,
         {field("collection_rate_percent", "Collection warning floor",
                "Warn when the paid invoice ratio falls below this percentage.", 65, "%", 10,
                100)}},
        {"meeting_reminder",
         "Meeting reminder",
         "Remind invited participants before meetings begin.",
         C::event,
         {Ch::inApp, Ch::email},
         180,
         {field("hours_before_start", "Reminder lead time",
                "Hours before the meeting start time to send the reminder.", 24, "hours", 1, 168)}},
        {"meeting_rsvp_missing",
         "Missing RSVP follow-up",
         "Remind invitees who have not responded to upcoming meetings.",
         C::event,
         {Ch::inApp, Ch::email, Ch::sms},
         720,
         {field("hours_before_start", "Check window",
                "How many hours before the meeting to flag missing RSVPs.", 48, "hours", 2, 168)}},
        {"vote_starting_soon",
         "Vote opening soon",
         "Alert eligible voters before a ballot opens.",
         C::voting,
         {Ch::inApp, Ch::email},
         360,
         {field("hours_before_open", "Opening lead time",
                "Hours before a ballot starts to notify eligible voters.", 12, "hours", 1, 72)}},
        {"vote_closing_soon",
         "Vote closing soon",
         "Warn eligible voters before a ballot closes.",
         C::voting,
         {Ch::inApp, Ch::email, Ch::sms},
         180,
         {field("hours_before_close", "Closing lead time",
                "Hours before a ballot closes to send reminders.", 6, "hours", 1, 48)}},
        {"low_vote_turnout",
         "Low turnout warning",
         "Notify organizers when participation is lagging behind the quorum target.",
         C::voting,
         {Ch::inApp, Ch::email},
         360,
         {field("minimum_turnout_percent", "Turnout floor",
                "Warn organizers when turnout falls below this percentage.", 35, "%", 5, 100)}},
        {"inactive_member_watch",
         "Inactive member watchlist",
         "Flag inactive or disengaged members for follow-up.",
         C::engagement,
         {Ch::inApp, Ch::email},
         10080,
         {field("inactive_days", "Inactivity threshold",
                "Days without recent activity before members enter the watchlist.", 30, "days", 7,
                365)}},
        {"weekly_digest",
         "Weekly leadership digest",
         "Send weekly digests that summarize important association changes.",
         C::digest,
         {Ch::email, Ch::inApp},
         10080,
         {field("day_of_week", "Digest day",
                "Day of the week to compile and send the digest. Monday is 1.", 1, nullptr, 1, 7)}},
    };
}

} // namespace

// Only key and default go into the object. For "dues_overdue" the result is days_overdue = 1 and
// escalate_after_days = 7; a definition without fields gives an empty object.
QJsonObject AutomationRuleDefinition::config() const {
    QJsonObject out;
    // insert() replaces the value of an existing key, so two fields sharing a key within one rule
    // would leave only the later default.
    for (const AutomationRuleFieldSpec &f : fields)
        out.insert(f.key, f.defaultValue);
    return out;
}

const QList<AutomationRuleDefinition> &AutomationRuleCatalog::definitions() {
    // A function-local static is initialised once, on first use, even when several threads arrive
    // together. The returned reference stays valid until the program's static objects are
    // destroyed.
    static const QList<AutomationRuleDefinition> all = build();
    return all;
}

// Returns a copy, so a caller may keep or alter it without touching the shared table. The linear
// search is enough for a list this short.
std::optional<AutomationRuleDefinition> AutomationRuleCatalog::byCode(const QString &code) {
    for (const AutomationRuleDefinition &d : definitions())
        if (d.ruleCode == code)
            return d;
    // An unknown code is an ordinary outcome, not an error; callers have to test the optional
    // before reading it.
    return std::nullopt;
}

} // namespace kelmar::automation
