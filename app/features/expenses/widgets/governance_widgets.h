// The pieces every governance screen is made of: the page frame, the card, the status badge,
// the loading and message views, the record rows of the lists and the review conversation.
//
// Object names: "governanceShell", "governanceCard", "governanceStatusBadge",
// "governanceLoading", "governanceMessage", "governanceTile" (with "tileTitle", "tileSubtitle",
// "tileAmount"), "reviewThread" (with "reviewMessage", "reviewComposer", "sendResponseButton").
#pragma once

#include "core/providers/async_value.h"
#include "features/expenses/models/financial_governance_types.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QFrame>
#include <QLabel>

#include <qcoro/qcorotask.h>

#include <functional>

class QBoxLayout;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kelmar::expenses {

// The governance frame: the kit's page frame on the governance page ground (#0A0C10 in the dark
// theme, #F8FAFF in the light one), its title extra bold.
class FinancialGovernanceShell final : public MeetingsShell {
    Q_OBJECT
public:
    FinancialGovernanceShell(const QString &title, QList<QWidget *> actions,
                             QWidget *parent = nullptr);

protected:
    bool event(QEvent *event) override;

private:
    // The ground of the theme in force; again after every theme switch.
    void applyGround();
};

// A full-width card, corner radius 20, inner spacing 18 on windows at least 700 wide, else 12.
class GovernanceCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int wideWidth = 700;
    explicit GovernanceCard(QWidget *child = nullptr, QWidget *parent = nullptr);
    QVBoxLayout *column() const { return m_column; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applySpacing();
    QVBoxLayout *m_column;
};

class GovernanceStatusBadge final : public QLabel {
    Q_OBJECT
public:
    GovernanceStatusBadge(const QString &label, const QColor &color, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
};

// A governance frame filling `page` (whose layout it becomes).
FinancialGovernanceShell *addGovernanceShell(QWidget *page, const QString &title,
                                             QList<QWidget *> actions = {});
// The loading view, the error's text, or what `build` makes of the data.
QWidget *governanceStateView(
    const core::AsyncValue<FinancialGovernanceDashboardData> &state,
    const std::function<QWidget *(const FinancialGovernanceDashboardData &)> &build);

// A centred spinner-like "loading" view, and a centred text view (errors and empty lists).
QWidget *governanceLoadingView();
QLabel *governanceMessageView(const QString &text);
// A scrolling column of `rows`, 10 pixels apart, inside `margins`.
QWidget *governanceScrollColumn(const QList<QWidget *> &rows, const QMargins &margins);
// A failure's text without its first "Exception: ".
QString governanceErrorText(QString text);
// "2026-03-07" and "2026-03-07 09:05" in local time.
QString _date(const QDateTime &time);
QString _dateTime(const QDateTime &time);

// One record row: a round tinted avatar with an arrow (incoming or outgoing), the title cut with
// an ellipsis, the subtitle, the trailing widget; a press runs `onTap`.
class GovernanceTile final : public QFrame {
    Q_OBJECT
public:
    GovernanceTile(const QString &icon, const QColor &tint, const QString &title,
                   const QString &subtitle, QWidget *trailing, std::function<void()> onTap,
                   QWidget *parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
};

// Opens the details page of a record above `from`'s page.
void openGovernanceDetails(QWidget *from, const QString &recordId,
                           FinancialGovernanceRecordType type);

// The review conversation of one record: the messages (newest first), the composer and "Send
// response".
class ReviewThread final : public QWidget {
    Q_OBJECT
public:
    ReviewThread(FinancialGovernanceRecordType type, QString recordId,
                 QList<FinancialReviewMessage> messages, QWidget *parent = nullptr);
    bool isSending() const { return m_sending; }
    QCoro::Task<> _send();

private:
    FinancialGovernanceRecordType m_type;
    QString m_recordId;
    QPlainTextEdit *m_composer;
    QPushButton *m_send;
    bool m_sending = false;
};

} // namespace kelmar::expenses
