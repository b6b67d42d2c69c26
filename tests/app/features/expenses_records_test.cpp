// The governance records read from backend rows, the choice lists' stored texts, the typed and
// stored amounts in cents, the dashboard counts and the filter key, without a backend.
#include "core/platform/manual_clock.h"
#include "features/expenses/models/financial_governance_types.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace kelmar;
using namespace kelmar::expenses;

namespace {

// Malformed JSON yields an empty object rather than an error, so a typing slip in a literal
// behaves like "{}" and shows up only as default values.
QJsonObject row(const char *json) {
    return QJsonDocument::fromJson(json).object();
}

// Fixes the current time at 5 March 2026, 09:30, for one scope. The installed clock is owned by
// the platform; manual is only a borrowed pointer for reading it, and previous keeps the replaced
// clock alive until the destructor puts it back.
struct ClockAt {
    platform::ManualClock *manual;
    std::unique_ptr<platform::Clock> previous;
    ClockAt()
        : manual(new platform::ManualClock(QDateTime(QDate(2026, 3, 5), QTime(9, 30)))) {
        previous = platform::replaceClock(std::unique_ptr<platform::Clock>(manual));
    }
    // Without this the fixed time would leak into later tests. The manual pointer must not be used
    // once the clock has been swapped out.
    ~ClockAt() { platform::replaceClock(std::move(previous)); }
};

} // namespace

TEST(ExpensesRecords, EnumerationsReadTheirStoredTextsAndFallBack) {
    struct Case {
        const char *text;
        int expected;
    };
    using S = FinancialGovernanceStatus;
    // Status texts are trimmed and matched without regard to case. A text outside the list, such
    // as "archived", and an empty one both become pending, so an unknown row is treated as still
    // open. The int casts let one Case type serve two enumerations.
    for (const Case &c : {Case{" Approved ", int(S::approved)}, Case{"QUERIED", int(S::queried)},
                          Case{"cancelled", int(S::cancelled)}, Case{"archived", int(S::pending)},
                          Case{"", int(S::pending)}, Case{"closed", int(S::pending)}})
        EXPECT_EQ(int(FinancialGovernanceStatusX::fromValue(c.text)), c.expected) << c.text;

    using M = OfflinePaymentMethod;
    // Case is ignored but the underscore is not: "BANK_TRANSFER" matches, while "bank transfer"
    // and "bankTransfer" do not and end as other.
    for (const Case &c :
         {Case{"Bank_Transfer", int(M::bankTransfer)}, Case{"BANK_TRANSFER", int(M::bankTransfer)},
          Case{"bank transfer", int(M::other)}, Case{"bankTransfer", int(M::other)},
          Case{"external_deposit", int(M::externalDeposit)}})
        EXPECT_EQ(int(OfflinePaymentMethodX::fromValue(c.text)), c.expected) << c.text;

    EXPECT_EQ(ExpenseCategoryX::fromValue("salaries"), ExpenseCategory::salaries);
    EXPECT_EQ(ExpenseCategoryX::fromValue("Salaries"), ExpenseCategory::salaries);
    // The display label is not a stored text, so reading it back gives misc instead of salaries.
    EXPECT_EQ(ExpenseCategoryX::fromValue("Salaries / Stipends"), ExpenseCategory::misc);
    EXPECT_EQ(ExpenseCategoryX::label(ExpenseCategory::salaries), "Salaries / Stipends");
    EXPECT_EQ(ExpenseCategoryX::all().size(), 15);
    EXPECT_EQ(ExpenseUrgencyX::fromValue("urgent"), ExpenseUrgency::normal);
    EXPECT_EQ(OfflinePaymentCategoryX::fromValue("GRANT"), OfflinePaymentCategory::grant);

    // The fallback here is offlinePayment itself, so "x" and the empty text give the same result
    // as the real stored value.
    for (const char *t : {"offline_payment", "offlinePayment", "x", ""})
        EXPECT_EQ(FinancialGovernanceRecordTypeX::fromValue(t),
                  FinancialGovernanceRecordType::offlinePayment)
            << t;
    EXPECT_EQ(FinancialGovernanceRecordTypeX::fromValue(" EXPENSE"),
              FinancialGovernanceRecordType::expense);
    // Two spellings exist for one type: storedValue gives the underscore form and name the
    // camel-case form. They must not be swapped where a text is written to the backend.
    EXPECT_EQ(
        FinancialGovernanceRecordTypeX::storedValue(FinancialGovernanceRecordType::offlinePayment),
        "offline_payment");
    EXPECT_EQ(FinancialGovernanceRecordTypeX::name(FinancialGovernanceRecordType::offlinePayment),
              "offlinePayment");
    EXPECT_EQ(FinancialGovernanceStatusX::color(S::queried), QColor("#F59E0B"));
    EXPECT_EQ(FinancialGovernanceStatusX::label(S::pending), "Pending approval");
}

TEST(ExpensesRecords, RowsReadTolerantlyWithTheirDefaults) {
    // The clock has to be in place before now is taken and before a row is read, or the dates
    // filled in by default could not be compared exactly.
    ClockAt clock;
    const QDateTime now = clock.manual->now();
    struct Case {
        const char *name;
        const char *json;
        qint64 cents;
        const char *currency;
        bool dateIsNow;
    };
    // Stored amounts may be numbers or plain decimal text: 1250.5 and "1250.50" both give 125050
    // cents. Text with a thousands separator is not read and gives 0, unlike a typed amount. A
    // blank currency becomes USD, and a slashed date counts as no date.
    for (const Case &c : {
             Case{"empty", "{}", 0, "USD", true},
             Case{"blank currency, slashed date",
                  R"({"currency":"   ","expense_date":"07/03/2026"})", 0, "USD", true},
             Case{"number", R"({"amount":1250.5,"currency":"EUR","expense_date":"2026-03-07"})",
                  125050, "EUR", false},
             Case{"text", R"({"amount":"1250.50"})", 125050, "USD", true},
             Case{"text with a separator", R"({"amount":"1,250.50"})", 0, "USD", true},
             Case{"garbage", R"({"amount":true})", 0, "USD", true},
         }) {
        const ExpenseRecord r = ExpenseRecord::fromMap(row(c.json));
        EXPECT_EQ(r.amountCents, c.cents) << c.name;
        EXPECT_EQ(r.currency, c.currency) << c.name;
        // A date that is missing or unreadable takes the clock's time. Only the EUR row carries a
        // readable one, 7 March, which differs from the clock's 5 March.
        EXPECT_EQ(r.expenseDate == now, c.dateIsNow) << c.name;
        EXPECT_EQ(r.title, "Expense") << c.name;
        EXPECT_EQ(r.vendorName, "Not provided") << c.name;
        EXPECT_EQ(r.paymentMethod, "Not provided") << c.name;
        EXPECT_EQ(r.createdByName, "Treasurer") << c.name;
        EXPECT_EQ(r.status, FinancialGovernanceStatus::pending) << c.name;
        EXPECT_EQ(r.category, ExpenseCategory::misc) << c.name;
    }

    // The documents come as a separate argument, not from the row. A title of spaces counts as
    // missing and takes the default, while the id is trimmed to "p1".
    const OfflinePaymentRecord p = OfflinePaymentRecord::fromMap(
        row(R"({"id":" p1 ","title":"  ","source_name":"Ada","amount":20,"payment_method":"POS",
                "status":"Approved ","created_at":"2026-03-01T10:00:00Z"})"),
        {FinancialDocumentModel::fromMap(row("{}"))});
    EXPECT_EQ(p.id, "p1");
    EXPECT_EQ(p.title, "Offline payment");
    EXPECT_EQ(p.sourceName, "Ada");
    EXPECT_EQ(p.amountCents, 2000);
    EXPECT_EQ(p.paymentMethod, OfflinePaymentMethod::pos);
    EXPECT_EQ(p.status, FinancialGovernanceStatus::approved);
    // QDateTime compares instants, so this holds in whatever time zone the test runs.
    EXPECT_EQ(p.createdAt,
              QDateTime::fromString("2026-03-01T10:00:00Z", Qt::ISODate).toLocalTime());
    ASSERT_EQ(p.documents.size(), 1);
    EXPECT_EQ(p.documents[0].fileName, "Document");
    EXPECT_EQ(p.documents[0].uploadedByName, "Uploader");

    const FinancialReviewMessage text = FinancialReviewMessage::fromMap(
        row(R"({"record_type":"expense","is_admin_query":"true","message":" ok "})"));
    // The text "true" is not a JSON boolean and does not mark an administrator's query; the last
    // check below shows that a real true does.
    EXPECT_FALSE(text.isAdminQuery);
    EXPECT_EQ(text.recordType, FinancialGovernanceRecordType::expense);
    EXPECT_EQ(text.message, "ok");
    EXPECT_EQ(text.createdByName, "Reviewer");
    EXPECT_EQ(text.createdAt, now);
    EXPECT_TRUE(FinancialReviewMessage::fromMap(row(R"({"is_admin_query":true})")).isAdminQuery);
}

TEST(ExpensesRecords, TypedAmountsAreExactCentsAboveZero) {
    struct Case {
        const char *typed;
        const char *prefix;
        std::optional<qint64> cents;
    };
    // Half a cent rounds up: 0.005 gives 1 and 2.675 gives 268, where binary floating point would
    // fall just short and give 267. An amount that rounds to 0 is refused. Commas must separate
    // groups of three digits, so "12,50" fails instead of turning into 1250. The largest amount
    // accepted here is 999999999999.99; one cent more is refused.
    for (const Case &c : {
             Case{"1,250.50", "", 125050},
             Case{"1,234,567", "", 123456700},
             Case{"1250.5", "", 125050},
             Case{"$ 12", "$", 1200},
             Case{"₦1,000", "₦", 100000},
             Case{"0.005", "", 1},
             Case{"0.004", "", std::nullopt},
             Case{"2.675", "", 268},
             Case{".5", "", 50},
             Case{"12,50", "", std::nullopt},
             Case{"1,2345", "", std::nullopt},
             Case{"12,", "", std::nullopt},
             Case{"0", "", std::nullopt},
             Case{"-5", "", std::nullopt},
             Case{"abc", "", std::nullopt},
             Case{"", "", std::nullopt},
             Case{"1e3", "", std::nullopt},
             Case{"1000000000000", "", std::nullopt},
             Case{"999999999999.99", "", 99999999999999},
         })
        EXPECT_EQ(
            parseTypedGovernanceAmount(QString::fromUtf8(c.typed), QString::fromUtf8(c.prefix)),
            c.cents)
            << c.typed;
}

TEST(ExpensesRecords, CountsAndFilterKeys) {
    FinancialGovernanceDashboardData d;
    for (const char *s : {"pending", "pending", "queried", "approved"}) {
        ExpenseRecord e;
        e.status = FinancialGovernanceStatusX::fromValue(s);
        d.expenses.append(e);
    }
    OfflinePaymentRecord p;
    p.status = FinancialGovernanceStatus::queried;
    d.offlinePayments.append(p);
    // Both counts span expenses and offline payments: two pending expenses give 2, and one queried
    // expense plus one queried payment give 2.
    EXPECT_EQ(d.pendingApprovalsCount(), 2);
    EXPECT_EQ(d.queriedCount(), 2);

    const FinancialGovernanceFilter a{FinancialGovernanceStatus::approved, "rent"};
    const FinancialGovernanceFilter b{FinancialGovernanceStatus::approved, "rent"};
    const FinancialGovernanceFilter c{FinancialGovernanceStatus::approved, "Rent"};
    const FinancialGovernanceFilter none{std::nullopt, "rent"};
    // Equal filters must hash alike and unequal ones must order one way or the other, or lookups
    // by this key would miss or merge entries. The search text is compared with its case, so
    // "rent" and "Rent" are different keys.
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_NE(a, c);
    EXPECT_NE(a, none);
    EXPECT_FALSE(a < b || b < a);
    EXPECT_TRUE(a < c || c < a);
}
