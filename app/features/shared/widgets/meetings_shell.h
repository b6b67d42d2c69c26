// The page frame of the page kit (meetings, voting, leadership, billing, the recovery center and
// the support page): a transparent title bar with an optional back arrow, the title with its
// subtitle when that is not blank, the actions at the right, and the body below. The bar is more
// compact under 720 logical pixels of window width. Without a back action the arrow closes the
// page when the navigator can go back.
#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace kelmar {

class MeetingsShell : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactWidth = 720;

    MeetingsShell(const QString &title, const QString &subtitle, QList<QWidget *> actions,
                  std::function<void()> onBack = {}, bool showBack = true, int titleSpacing = 24,
                  QWidget *parent = nullptr);

    // Replaces the body (the old one is deleted).
    void setBody(QWidget *body);
    // A title that comes from data (a record's name) is shown as plain text.
    void setTitle(const QString &title);
    QWidget *body() const { return m_body; }
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QVBoxLayout *m_layout;
    QHBoxLayout *m_bar;
    QLabel *m_title;
    QWidget *m_body = nullptr;
    int m_titleSpacing;
    bool m_compact = false;
};

// The same frame under the names the other page families know it by.
using BillingShell = MeetingsShell;
using VotingShell = MeetingsShell;
using LeadershipShell = MeetingsShell;

} // namespace kelmar
