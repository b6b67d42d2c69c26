// The governance screens: the centre with its five tabs, the approval centre and the queries
// list, a record's details with the administrator's decisions, the activity page, and the two
// submission forms. They share the association's dashboard data (the activity page loads its
// own, keyed by its filter), so a decision or a message refreshes every open one.
//
// Object names: "ExpensesCenterPage" ("governanceTabs", "recordIncomeButton",
// "createExpenseButton", "activityButton", "governanceRefresh", "governanceQueueLine"),
// "ExpenseReviewCenterPage", "FinancialQueriesPage", "ExpenseDetailsPage" ("approveButton",
// "queryButton", "rejectButton", "documentRow"), "TreasurerFinancialActivityPage"
// ("activitySearch", "statusChip"), "CreateExpensePage" and "RecordOfflinePaymentPage"
// ("submitForApproval" with its "submitSpinner", "attachFiles", "amountField", "amountPrefix",
// "fieldError").
#pragma once

#include "core/providers/subscription.h"
#include "features/expenses/models/financial_governance_types.h"
#include "features/expenses/services/financial_governance_service.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

namespace kelmar {
class BusySpinner;
}

namespace kelmar::expenses {

class FinancialGovernanceShell;

class ExpensesCenterPage final : public QWidget {
    Q_OBJECT
public:
    static constexpr int tabCount = 5;
    static constexpr int headerRowWidth = 760;
    explicit ExpensesCenterPage(int initialTab, QWidget *parent = nullptr);
    int initialTab() const { return m_initialTab; }
    int currentTab() const { return m_tab; }

private:
    void render();
    QWidget *buildContent(const FinancialGovernanceDashboardData &data);

    int m_initialTab;
    int m_tab;
    FinancialGovernanceShell *m_shell;
    core::Subscription m_watch;
};

// The approval list for `data`, or, without data, a page of its own over the shared data.
class ExpenseReviewCenterPage final : public QWidget {
    Q_OBJECT
public:
    explicit ExpenseReviewCenterPage(
        std::optional<FinancialGovernanceDashboardData> data = std::nullopt,
        QWidget *parent = nullptr);

private:
    void render();
    FinancialGovernanceShell *m_shell = nullptr;
    core::Subscription m_watch;
};

class FinancialQueriesPage final : public QWidget {
    Q_OBJECT
public:
    explicit FinancialQueriesPage(const FinancialGovernanceDashboardData &data,
                                  QWidget *parent = nullptr);
};

class ExpenseDetailsPage final : public QWidget {
    Q_OBJECT
public:
    ExpenseDetailsPage(QString recordId, FinancialGovernanceRecordType type,
                       QWidget *parent = nullptr);
    QString recordId() const { return m_recordId; }
    FinancialGovernanceRecordType recordType() const { return m_type; }

    QCoro::Task<> _approve();
    // Opens the text dialog of a query (`reject` false) or a rejection and sends what is typed.
    QCoro::Task<> _textAction(bool reject);
    QCoro::Task<> openDocument(FinancialDocumentModel document);

private:
    void render();
    QWidget *buildContent(const FinancialGovernanceDashboardData &data);

    QString m_recordId;
    FinancialGovernanceRecordType m_type;
    FinancialGovernanceShell *m_shell;
    core::Subscription m_watch;
};

class TreasurerFinancialActivityPage final : public QWidget {
    Q_OBJECT
public:
    explicit TreasurerFinancialActivityPage(QWidget *parent = nullptr);
    FinancialGovernanceFilter filter() const;
    void setStatusFilter(std::optional<FinancialGovernanceStatus> status);

private:
    void watchFilter();
    void renderList();
    void renderChips();

    std::optional<FinancialGovernanceStatus> m_status;
    QLineEdit *m_search;
    QWidget *m_chips;
    QVBoxLayout *m_listArea;
    FinancialGovernanceFilter m_watched;
    core::Subscription m_watch;
};

// What the two forms share: fields, date row, file picking, the currency prefix, validation and
// the submit sequence; each form adds its own fields and call.
class GovernanceFormPage : public QWidget {
    Q_OBJECT
public:
    QString currencyPrefix() const { return m_prefix; }
    QDateTime date() const { return m_date; }
    const QList<FinancialDocumentUpload> &selectedFiles() const { return m_files; }
    bool isBusy() const { return m_busy; }
    QCoro::Task<> _pickFiles();
    QCoro::Task<> _pickDate();
    QCoro::Task<> _submit();

protected:
    GovernanceFormPage(const QString &title, const QString &objectName, QWidget *parent);
    QLineEdit *_textField(QVBoxLayout *into, const QString &label, bool required,
                          bool amount = false);
    QPlainTextEdit *_textArea(QVBoxLayout *into, const QString &label, int lines);
    QComboBox *_dropdown(QVBoxLayout *into, const QString &label, const QStringList &items,
                         int current);
    void _dateTile(QVBoxLayout *into, const QString &title);
    void _fileButton(QVBoxLayout *into, const QString &icon, const QString &label);
    void _submitButton(QVBoxLayout *into, const QString &icon);
    QVBoxLayout *_card(QVBoxLayout *into, const QString &title);
    QVBoxLayout *formColumn() const { return m_column; }
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Shows each field's error below it; true when none has one.
    bool validate();
    qint64 amountCents() const;
    QStringList tags() const;
    // Sends a submission in the association's currency; returns the new record's id.
    using Sender = std::function<QCoro::Task<QString>(FinancialGovernanceService &, QString,
                                                      FinancialSubmissionProgress *)>;
    // Reads the form's values at the press: the submission goes on when the page closes while it
    // runs.
    virtual Sender prepare() const = 0;

private:
    struct Field {
        QWidget *input;
        QLabel *error;
        QString label;
        bool required;
        bool amount;
    };
    QCoro::Task<> _loadCurrencyPrefix();
    void renderFiles();
    // Disabled with the spinner in place of the icon while busy.
    void setBusy(bool busy);
    void placeSpinner();

    QVBoxLayout *m_column;
    QList<Field> m_fields;
    QLineEdit *m_amount = nullptr;
    QLabel *m_prefixLabel = nullptr;
    QLabel *m_dateLabel = nullptr;
    QPushButton *m_filesButton = nullptr;
    QString m_filesLabel;
    QPushButton *m_submit = nullptr;
    QIcon m_submitIcon;
    BusySpinner *m_spinner = nullptr;
    QString m_prefix;
    QDateTime m_date;
    QList<FinancialDocumentUpload> m_files;
    bool m_busy = false;
    // Shared with a submission still running after the page has closed.
    std::shared_ptr<FinancialSubmissionProgress> m_progress =
        std::make_shared<FinancialSubmissionProgress>();

protected:
    QLineEdit *m_tags = nullptr;
};

class CreateExpensePage final : public GovernanceFormPage {
    Q_OBJECT
public:
    explicit CreateExpensePage(QWidget *parent = nullptr);

protected:
    Sender prepare() const override;

private:
    QLineEdit *m_title, *m_vendor, *m_method;
    QPlainTextEdit *m_description, *m_notes;
    QComboBox *m_category, *m_urgency;
};

class RecordOfflinePaymentPage final : public GovernanceFormPage {
    Q_OBJECT
public:
    explicit RecordOfflinePaymentPage(QWidget *parent = nullptr);

protected:
    Sender prepare() const override;

private:
    QLineEdit *m_title, *m_source, *m_reference, *m_receivedBy;
    QPlainTextEdit *m_description;
    QComboBox *m_category, *m_method;
};

} // namespace kelmar::expenses
