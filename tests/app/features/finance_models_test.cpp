// Finance records, money texts, labels, the cycle steps and late fees (the shared cases the
// server's automation also passes) and the two CSV exports, without a backend.
#include "support/scoped_time_zone.h"

#include "core/platform/manual_clock.h"
#include "core/time/association_time.h"
#include "features/finance/models/finance_models.h"
#include "features/finance/pages/finance_widgets.h"
#include "features/finance/services/finance_service.h"
#include "features/finance/utils/finance_formatters.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::finance;

namespace {

// A literal that fails to parse comes back as an empty object, not an error, so a typing mistake
// in a test's JSON shows up as every field taking its fallback.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// The folder comes from an environment variable. EXPECT is used because a function returning a
// value can't hold an ASSERT. With the file missing the result is an empty object and the loops
// over it run zero times, so this expectation is what turns the test red.
QJsonObject sharedCases() {
    QFile f(qEnvironmentVariable("KELMAR_TEST_FIXTURES") + "/finance/dues_dates.json");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Give the text a "Z" or an offset. Without one, Qt reads it on the machine's clock and the
// instant changes with the zone the test runs in.
QDateTime utc(const QString &iso) {
    return QDateTime::fromString(iso, Qt::ISODate).toUTC();
}

// A wall-clock time in whatever zone the machine has at that moment. Expected values built here
// therefore match code that also works on the machine's clock, which is why the tests using it
// leave the association's settings cleared.
QDateTime local(int y, int m, int d, int h = 0, int min = 0, int s = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

} // namespace

// Calls the two date functions directly, with the zone passed in, so neither the machine's zone
// nor the association's settings are part of the input.
TEST(FinanceDuesDates, ClientStepsAndLateFeesMatchTheSharedCases) {
    for (const QJsonValue &v : sharedCases()["advance"].toArray()) {
        const QJsonObject c = v.toObject();
        const QTimeZone zone(c["zone"].toString().toUtf8());
        // Only a JSON number counts as a custom length; a missing or null value is passed on as
        // "not given" rather than as zero days.
        const QJsonValue days = c["customDays"];
        // The start is moved into the case's zone before the step, because a day or a month has to
        // be counted on that zone's calendar. Counted in UTC, an evening in Los Angeles would
        // already belong to the next day.
        const QDateTime next =
            advanceFinanceDate(utc(c["from"].toString()).toTimeZone(zone),
                               FinanceFrequencyX::fromValue(c["frequency"].toString()),
                               days.isDouble() ? std::optional<int>(days.toInt()) : std::nullopt);
        EXPECT_EQ(next.toUTC(), utc(c["to"].toString())) << c["name"].toString().toStdString();
    }
    for (const QJsonValue &v : sharedCases()["lateFee"].toArray()) {
        const QJsonObject c = v.toObject();
        // The base goes in as cents and the fee comes back as cents. The invoice's own amount
        // isn't a parameter, so the fee can't depend on it.
        const qint64 fee = calculateInvoiceLateFee(utc(c["due"].toString()), c["grace"].toInt(),
                                                   utc(c["at"].toString()), read::cents(c["base"]),
                                                   QTimeZone(c["zone"].toString().toUtf8()));
        // The fixture keeps fees as text, so the cents are formatted before comparing and no
        // floating point number enters the check.
        EXPECT_EQ(centsText(fee), c["fee"].toString()) << c["name"].toString().toStdString();
    }
}

TEST(FinanceDuesDates, AnInvoicesDueDayIsTheAssociationsOnEveryMachine) {
    // The server's late-fee cases read through the member's invoice, with the association in
    // each case's zone, on machines in UTC and in Tokyo.
    for (const char *machine : {"UTC", "Asia/Tokyo"}) {
        // Lives for one pass of the outer loop, so each machine zone covers all the shared cases
        // and the fixed example after them.
        test::ScopedTimeZone machineZone(machine);
        for (const QJsonValue &v : sharedCases()["lateFee"].toArray()) {
            const QJsonObject c = v.toObject();
            SCOPED_TRACE(std::string(machine) + " " + c["name"].toString().toStdString());
            // These settings are shared by the whole process. They have to be in place before the
            // invoice is asked for its boundaries, since the invoice takes no zone as an argument.
            core::AssociationTime::setSettings({c["zone"].toString(), {}, {}});
            QJsonObject invoice{{"invoice_kind", "dues"},
                                {"amount", 20},
                                {"due_date", c["due"]},
                                {"status", "unpaid"},
                                {"grace_period_days", c["grace"]},
                                {"late_fee_base_amount", c["base"]}};
            const FinanceInvoiceModel i = FinanceInvoiceModel::fromMap(invoice);
            const QDateTime at = utc(c["at"].toString());
            EXPECT_EQ(centsText(i.lateFeeAt(at)), c["fee"].toString());
            // The amount of 20 is 2000 cents; the total is that plus the fee at the same moment.
            EXPECT_EQ(i.totalDueAt(at), 2000 + i.lateFeeAt(at));
        }
        // Harbourview's dues: due 11:26 on 5 January, Pacific time, with five days' grace: late
        // from the end of the 10th there (07:59:59 UTC on the 11th), whatever the machine's day.
        core::AssociationTime::setSettings({"America/Los_Angeles", "MM/DD/YYYY", "12h"});
        const FinanceInvoiceModel i = FinanceInvoiceModel::fromMap(
            row(R"({"invoice_kind":"dues","amount":25,"due_date":"2027-01-05T19:26:03.971+00:00",
                    "grace_period_days":5,"late_fee_base_amount":5})"));
        // The due time is 11:26 Pacific on the 5th, and the boundary is the last second of that
        // day: 23:59:59 at UTC-8 is 07:59:59 UTC on the 6th. The hour and the milliseconds of the
        // stored time don't matter.
        EXPECT_EQ(i.dueBoundary(), utc("2027-01-06T07:59:59Z"));
        // Five days of grace move the boundary from the 6th to the 11th, at the same second.
        EXPECT_EQ(i.lateStartsAt(), utc("2027-01-11T07:59:59Z"));
        const finance_widgets::TimerBanner banner =
            finance_widgets::invoiceTimerBanner(i, utc("2026-12-31T19:00:00Z"));
        // From 31 December 19:00:00 ten days lead to 10 January 19:00:00, and 12h 59m 59s more to
        // 07:59:59 on the 11th. The countdown runs to the end of the grace, while the caption
        // keeps the due date itself.
        EXPECT_EQ(banner.line, "Payment enters late in 10d 12h 59m 59s");
        EXPECT_EQ(banner.caption, "Due date: 01/05/2027 • Grace: 5 days");
        // The boundary second still belongs to the grace. One second later the whole base of 5.00
        // is owed.
        EXPECT_EQ(i.lateFeeAt(utc("2027-01-11T07:59:59Z")), 0);
        EXPECT_EQ(i.lateFeeAt(utc("2027-01-11T08:00:00Z")), 500);
    }
    // Later tests build their expectations on the machine's clock and would fail with these
    // settings left behind. The checks above are EXPECTs, so a failed one doesn't skip this call.
    core::AssociationTime::clear();
}

// The code is passed exactly as written, odd case and spaces included; the text is UTF-8 because
// of the currency symbols.
struct MoneyCase {
    const char *code;
    qint64 cents;
    const char *text;
};

TEST(FinanceMoney, SymbolGroupingSignAndTwoDecimals) {
    // The minus goes before the symbol, and cents are padded, so 5 gives 0.05. Known codes are
    // matched after trimming and in any case (" chf " gives CHF). An unknown one is printed as it
    // came, hence the lower-case "xof", and an empty one takes the dollar sign.
    const MoneyCase cases[] = {{"USD", 123450, "$1,234.50"},
                               {"ngn", 100000000, "₦1,000,000.00"},
                               {"EUR", 0, "€0.00"},
                               {"GBP", -250000, "-£2,500.00"},
                               {"USD", 123456700, "$1,234,567.00"},
                               {"USD", 12300, "$123.00"},
                               {"USD", 100000, "$1,000.00"},
                               {" chf ", 1200, "CHF12.00"},
                               {"xof", 1200, "xof12.00"},
                               {"", 1200, "$12.00"},
                               {"KES", 5, "KSh0.05"},
                               {"USD", -1, "-$0.01"}};
    for (const MoneyCase &c : cases)
        EXPECT_EQ(formatFinanceMoney(c.code, c.cents), QString::fromUtf8(c.text)) << c.text;
}

TEST(FinanceMoney, AmountsAreExactCentsRoundedHalfAwayFromZero) {
    EXPECT_EQ(read::cents(QJsonValue(12.34)), 1234);
    // In binary the sum is 0.30000000000000004, so the reader has to round to the nearest cent
    // instead of comparing or cutting off.
    EXPECT_EQ(read::cents(QJsonValue(0.1 + 0.2)), 30);
    EXPECT_EQ(read::cents(QJsonValue(QStringLiteral(" 99.99 "))), 9999);
    // The second argument is the fallback, already in cents, for text that isn't a number.
    EXPECT_EQ(read::cents(QJsonValue(QStringLiteral("lots")), 7), 7);
    EXPECT_EQ(roundedDivide(100000, 3), 33333) << "1000 over 3 members";
    // Halves move away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3. Plain integer
    // division would give 2 and -2.
    EXPECT_EQ(roundedDivide(5, 2), 3);
    EXPECT_EQ(roundedDivide(-5, 2), -3);
    AssociationPaymentSettingsModel s = AssociationPaymentSettingsModel::empty("a", "USD");
    // With an empty settings record the fee works out at 1.5%: 10000 cents give 150, and 3333 give
    // 49.995, which is rounded.
    EXPECT_EQ(FinanceService::_calculatePlatformFee(s, 10000), 150);
    EXPECT_EQ(FinanceService::_calculatePlatformFee(s, 3333), 50) << "49.995 rounds up";
}

// Due on the 10th with five days' grace: the grace runs from the first second of the 11th through
// 23:59:59 on the 15th, and the fee starts after that second.
TEST(FinanceInvoice, LateFeeRuleAtItsBoundaries) {
    FinanceInvoiceModel i = FinanceInvoiceModel::fromMap(
        row(R"({"invoice_kind":"dues","amount":20,"due_date":"2031-06-10T08:00:00",
                "dues_rules":{"grace_period_days":5,"late_fee_amount":10}})"));
    EXPECT_EQ(i.dueBoundary(), local(2031, 6, 10, 23, 59, 59));
    // The due day's last second is on time, so it doesn't count as grace yet.
    EXPECT_FALSE(i.isWithinGrace(local(2031, 6, 10, 23, 59, 59)));
    EXPECT_TRUE(i.isWithinGrace(local(2031, 6, 11)));
    EXPECT_FALSE(i.isPastDue(local(2031, 6, 15, 23, 59, 59)));
    EXPECT_TRUE(i.isPastDue(local(2031, 6, 16)));
    // The base of 10.00 applies at once. Each full 24 hours after 23:59:59 on the 15th then adds
    // 20 cents: one second short of the first day it is still 1000, and on that second it is 1020.
    EXPECT_EQ(i.lateFeeAt(local(2031, 6, 16)), 1000);
    EXPECT_EQ(i.lateFeeAt(local(2031, 6, 16, 23, 59, 58)), 1000);
    EXPECT_EQ(i.lateFeeAt(local(2031, 6, 16, 23, 59, 59)), 1020);
    // Three full days have passed, so 1000 + 3 * 20 = 1060. The daily part grows in a straight
    // line and isn't compounded.
    EXPECT_EQ(i.totalDueAt(local(2031, 6, 18, 23, 59, 59)), 2000 + 1060);

    // Paid, the fee stays what it was when paid; paid without a time, what was stored.
    FinanceInvoiceModel paid = i;
    paid.status = QStringLiteral("paid");
    paid.paidAt = local(2031, 6, 17, 12, 0, 0);
    // Paid at noon on the 17th, one full day after the boundary, so the fee is held at 1020 even
    // when asked for in 2032.
    EXPECT_EQ(paid.lateFeeAt(local(2032, 1, 1)), 1020);
    // Asking about a moment before the payment still gives that moment's fee: the earlier of the
    // two times counts.
    EXPECT_EQ(paid.lateFeeAt(local(2031, 6, 16)), 1000);
    paid.paidAt.reset();
    paid.storedLateFee = 1040;
    EXPECT_EQ(paid.lateFeeAt(local(2032, 1, 1)), 1040);

    // The row's own keys win over the joined rule; without a base the stored fee is flat.
    FinanceInvoiceModel flat = FinanceInvoiceModel::fromMap(
        row(R"({"invoice_kind":"dues","due_date":"2031-06-10T08:00:00","late_fee_amount":7.5,
                "grace_period_days":0,"late_fee_base_amount":0,
                "dues_rules":{"grace_period_days":5,"late_fee_amount":10}})"));
    // With zero days of grace the boundary is the due day's own last second, and the fee begins
    // with the next one. It stays at 7.50 a year later, because there is no base to grow from.
    EXPECT_EQ(flat.lateFeeAt(local(2031, 6, 10, 23, 59, 59)), 0);
    EXPECT_EQ(flat.lateFeeAt(local(2031, 6, 11)), 750);
    EXPECT_EQ(flat.lateFeeAt(local(2032, 6, 11)), 750);
    EXPECT_FALSE(flat.isWithinGrace(local(2031, 6, 11)));

    FinanceInvoiceModel contribution = FinanceInvoiceModel::fromMap(
        row(R"({"invoice_kind":"contribution","due_date":"2031-06-10T08:00:00",
                "late_fee_amount":5,"dues_rules":{"late_fee_amount":10}})"));
    // Late fees are for dues. The kind decides, even though both the row and its joined rule carry
    // an amount.
    EXPECT_EQ(contribution.lateFeeAt(local(2040, 1, 1)), 0);
}

// Two sorts of bad input are told apart. Missing, null or unreadable values take a default, while
// a value of the wrong type in a strict field throws FinanceReadError.
TEST(FinanceRecords, MissingAndMalformedValuesTakeTheirFallbacks) {
    const FinanceInvoiceModel i = FinanceInvoiceModel::fromMap(
        row(R"({"amount":"oops","users":{"first_name":" Ada ","last_name":null}})"));
    EXPECT_EQ(i.status, "unpaid");
    EXPECT_EQ(i.currency, "USD");
    EXPECT_EQ(i.amount, 0);
    // The names are trimmed and a null one is left out, so no stray space remains.
    EXPECT_EQ(i.memberName, "Ada");
    EXPECT_FALSE(i.duesRuleId.has_value());
    EXPECT_EQ(FinancePaymentModel::fromMap(row("{}")).gatewayProvider, "manual");
    EXPECT_EQ(PaymentProofModel::fromMap(row("{}")).storageBucket, "documents");
    EXPECT_EQ(PaymentProofModel::fromMap(row("{}")).status, "pending");

    const DuesRuleModel rule = DuesRuleModel::fromMap(
        row(R"({"frequency":" One-Time ","applies_to_all":null,"auto_reminders":false,
                "applicable_roles":["treasurer",3],"due_day":12})"));
    // The frequency is matched after trimming and in any case. One that isn't recognised becomes
    // monthly, as the "fortnightly" row shows.
    EXPECT_EQ(rule.frequency, FinanceFrequency::oneTime);
    EXPECT_TRUE(rule.appliesToAll) << "unless false";
    EXPECT_FALSE(rule.autoReminders);
    // A role that isn't text is turned into text instead of being dropped.
    EXPECT_EQ(rule.applicableRoles, (QStringList{"treasurer", "3"}));
    EXPECT_EQ(rule.dueDay, 12);
    EXPECT_EQ(DuesRuleModel::fromMap(row(R"({"frequency":"fortnightly"})")).frequency,
              FinanceFrequency::monthly);
    // Whole-number fields accept neither a fraction nor a number written as text. Here reading the
    // row fails as a whole, so a caller has to expect the exception.
    EXPECT_THROW(DuesRuleModel::fromMap(row(R"({"due_day":4.5})")), FinanceReadError);
    EXPECT_THROW(DuesRuleModel::fromMap(row(R"({"custom_cycle_days":"7"})")), FinanceReadError);
    EXPECT_THROW(FinanceInvoiceModel::fromMap(row(R"({"users":"Ada"})")), FinanceReadError);

    // The progress comes from the caller in cents, not from the row. The row's title and campaign
    // type fill the project's name and type, which it doesn't give.
    const ContributionCampaignModel c = ContributionCampaignModel::fromMap(
        row(R"({"title":"Roof","target_amount":"1000","is_mandatory":"true",
                "allow_online_payment":null,"campaign_type":"fundraising"})"),
        2500);
    EXPECT_EQ(c.projectName, "Roof");
    EXPECT_EQ(c.projectType, "fundraising");
    EXPECT_EQ(c.projectBudget, 100000);
    EXPECT_FALSE(c.isMandatory) << "true only";
    EXPECT_TRUE(c.allowOnlinePayment);
    EXPECT_EQ(c.progressAmount, 2500);

    // An existing row without the key reads as not accepting transfers, whereas an association
    // with no row starts out accepting them with proof required. The two ways of building the
    // record must not be swapped.
    EXPECT_FALSE(
        AssociationPaymentSettingsModel::fromMap(row("{}"), "a", "EUR").acceptsBankTransfer);
    const AssociationPaymentSettingsModel empty =
        AssociationPaymentSettingsModel::empty("a", "EUR");
    EXPECT_TRUE(empty.acceptsBankTransfer);
    EXPECT_TRUE(empty.bankRequiresProof);
    EXPECT_EQ(empty.settlementMode, "association_direct");
}

// The label is worked out from several fields: without an account id it is "Not connected",
// enabled payouts rank above enabled charges, and requirements still due ask for action.
TEST(FinanceRecords, PayoutAccountStatus) {
    const auto label = [](const char *json) {
        return StripeConnectAccountModel::fromMap(row(json)).statusLabel();
    };
    EXPECT_EQ(label("{}"), "Not connected");
    EXPECT_EQ(
        label(R"({"stripe_account_id":"acct","charges_enabled":true,"payouts_enabled":true})"),
        "Payouts enabled");
    // A reason for being disabled doesn't take the label away while charges are enabled.
    EXPECT_EQ(label(R"({"stripe_account_id":"acct","charges_enabled":true,
                        "requirements_disabled_reason":"x"})"),
              "Payments enabled");
    // The stored onboarding status alone doesn't lead to "Action required"; that label comes from
    // the list of requirements, as the next case shows.
    EXPECT_EQ(label(R"({"stripe_account_id":"acct","onboarding_status":"Action_Required"})"),
              "Verification pending");
    const StripeConnectAccountModel due = StripeConnectAccountModel::fromMap(row(
        R"({"stripe_account_id":"acct","requirements_currently_due":[" ","external_account"]})"));
    // Blank entries are dropped on reading, so they can't count as something still due.
    EXPECT_EQ(due.requirementsCurrentlyDue, QStringList{"external_account"});
    EXPECT_EQ(due.statusLabel(), "Action required");
}

TEST(FinanceLabels, SlugsStatusesMethodsAndDates) {
    EXPECT_EQ(humanizeSlugLabel("bank_transfer"), "Bank Transfer");
    // The rest of each word is lowered, and a doubled underscore leaves no empty word between the
    // others.
    EXPECT_EQ(humanizeSlugLabel("PENDING_confirmation"), "Pending Confirmation");
    EXPECT_EQ(humanizeSlugLabel("stripe__connect"), "Stripe Connect");
    EXPECT_EQ(humanizeSlugLabel("   "), "Not set");
    EXPECT_EQ(financeStatusLabel("approved"), "Paid");
    EXPECT_EQ(financeStatusColor(" PAID "), QColor(0x10B981));
    EXPECT_EQ(financeStatusLabel("on_hold"), "On Hold");
    EXPECT_EQ(financeMethodLabel(" Bank_Transfer "), "Bank Transfer");
    EXPECT_EQ(financeMethodLabel("crypto_wallet"), "Crypto Wallet");
    EXPECT_EQ(financeMethodLabel(""), "Not set");
    FinancePaymentModel p = FinancePaymentModel::fromMap(
        row(R"({"submitted_at":"2026-03-01T10:00:00","approved_at":"2026-03-05T10:00:00",
                "rejected_at":"2026-03-04T10:00:00"})"));
    // The approval date is used first; once it is cleared, the rejection date takes its place.
    // With no association settings the day comes before the month, so this is 5 March.
    EXPECT_EQ(financeTransactionDateLabel(p), "Approved 05/03/2026");
    p.approvedAt.reset();
    EXPECT_EQ(financeTransactionDateLabel(p), "Rejected 04/03/2026");
}

TEST(FinanceExports, InvoiceAndLedgerCsvByteForByte) {
    // Times as their readers read them: on the association's clock (Pacific) in its formats,
    // whatever the machine's zone; a stored time without an offset is the machine's.
    test::ScopedTimeZone machine("Asia/Tokyo");
    core::AssociationTime::setSettings({"America/Los_Angeles", "MM/DD/YYYY", "12h"});
    QList<FinanceInvoiceModel> invoices;
    // 12:00 UTC in June is 05:00 Pacific, at UTC-7. The comma in the title forces quotes around
    // that field.
    invoices << FinanceInvoiceModel::fromMap(row(
        R"({"invoice_number":"INV-2031-000001","title":"Dues, June","invoice_kind":"dues",
            "amount":5,"late_fee_amount":10.2,"currency":"USD",
            "due_date":"2031-06-10T12:00:00+00:00","status":"overdue",
            "users":{"first_name":"Ada","last_name":"Obi","email":"ada@example.test"}})"));
    // The raw string needs its own delimiter because the title contains a closing bracket followed
    // by a quote. The due time has no offset, so it is 09:00 in Tokyo: midnight UTC on 1 July and
    // 17:00 Pacific on 30 June.
    invoices << FinanceInvoiceModel::fromMap(row(
        R"J({"invoice_number":"INV-2031-000002","title":"=HYPERLINK(\"x\")",
            "invoice_kind":"contribution","amount":333.33,"currency":"NGN",
            "due_date":"2031-07-01T09:00:00","status":"paid",
            "paid_at":"2031-07-02T10:30:00Z","users":{"first_name":"Bo"}})J"));
    // A leading "=" gets an apostrophe so that a spreadsheet shows it as text, and inner quotes
    // are doubled. Rows are joined by CRLF with none after the last, so an unpaid last column ends
    // its row with a bare comma.
    EXPECT_EQ(FinanceService::invoicesCsv(invoices).toStdString(),
              "Invoice Number,Member,Email,Title,Kind,Amount,Late Fee,Currency,Due Date,Status,"
              "Paid At\r\n"
              "INV-2031-000001,Ada Obi,ada@example.test,\"Dues, June\",dues,5.00,10.20,USD,"
              "06/10/2031 05:00 AM,overdue,\r\n"
              "INV-2031-000002,Bo,,\"'=HYPERLINK(\"\"x\"\")\",contribution,333.33,0.00,NGN,"
              "06/30/2031 05:00 PM,paid,07/02/2031 03:30 AM");
    EXPECT_EQ(FinanceService::invoicesCsv({}).toStdString(),
              "Invoice Number,Member,Email,Title,Kind,Amount,Late Fee,Currency,Due Date,Status,"
              "Paid At");

    const QJsonArray ledger = QJsonDocument::fromJson(R"([
        {"entry_type":"income","direction":"credit","amount":12.5,"currency":"USD",
         "status":"posted","description":"Member payment received",
         "occurred_at":"2031-06-10T12:00:00+00:00"},
        {"entry_type":"platform_fee","direction":"debit","amount":0,"currency":"USD",
         "status":"posted","description":null,"occurred_at":"2031-06-10T12:00:00+00:00"}])")
                                  .array();
    // Ledger amounts are written as the JSON number stands, 12.5 and 0, without the two decimals
    // the invoice export uses. A null description leaves an empty field.
    EXPECT_EQ(FinanceService::ledgerCsv(ledger).toStdString(),
              "Entry Type,Direction,Amount,Currency,Status,Description,Occurred At\r\n"
              "income,credit,12.5,USD,posted,Member payment received,06/10/2031 05:00 AM\r\n"
              "platform_fee,debit,0,USD,posted,,06/10/2031 05:00 AM");
    core::AssociationTime::clear();
}

TEST(FinanceProofs, StoredFileNamesKeepOnlySafeCharacters) {
    EXPECT_EQ(FinanceService::cleanProofFileName("receipt [june] #2.pdf"), "receipt june 2.pdf");
    // Separators go but dots stay, so a path collapses into one plain name.
    EXPECT_EQ(FinanceService::cleanProofFileName("../../etc/passwd"), "....etcpasswd");
    // The null character is added as a QChar because inside a C string literal it would end the
    // text.
    EXPECT_EQ(FinanceService::cleanProofFileName(QString("a") + QChar(0) + "b.png"), "ab.png");
    // Letters outside ASCII are kept, as are underscores and hyphens.
    EXPECT_EQ(FinanceService::cleanProofFileName("reçu_été-1.png"), "reçu_été-1.png");
}

TEST(FinanceDues, FirstGenerationIsNineOnTheStartDayOrNow) {
    // "Now" is fixed at 10:00 on 10 March 2031, so the dates below can be written out in full.
    auto clock = std::make_unique<platform::ManualClock>(local(2031, 3, 10, 10, 0));
    // The clock is shared by the process. The old one is kept here and must be put back at the
    // end, or later tests would run at the fixed time.
    auto previous = platform::replaceClock(std::move(clock));
    const FinanceService service;
    // The start's own hour is ignored: 18:00 on the 12th becomes 09:00 that day.
    EXPECT_EQ(service._firstGenerationDate(local(2031, 3, 12, 18, 0)), local(2031, 3, 12, 9, 0));
    // Nine o'clock on the start day has already passed at 10:00, so the result is now. A start
    // long past ends the same way.
    EXPECT_EQ(service._firstGenerationDate(local(2031, 3, 10, 8, 0)), local(2031, 3, 10, 10, 0));
    EXPECT_EQ(service._firstGenerationDate(local(2030, 1, 1)), local(2031, 3, 10, 10, 0));
    platform::replaceClock(std::move(previous));
}
