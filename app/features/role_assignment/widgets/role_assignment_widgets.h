// The leadership view kit: stateless cards, meters, tiles and badges that the hub, its dialog and
// comparison sheet, and the member review draw scored records with. Scores take one of three
// band colours (green from 80, amber from 62, red below).
//
// Object names for tests: "leadershipStatCard", "leadershipFilterChip" (property "selected"),
// "leadershipSearchBar", "leadershipTab" (property "tab"), "LeadershipMemberCard" (property
// "memberId") with "memberCardCompare", "memberCardAssign", "memberCardCreateVote",
// "memberCardScore", "memberCardConfidence"; "LeadershipInsightsPanel" with "insightsAssign",
// "insightsCreateVote", "insightsRecommendedBadge", "leadershipMetricGrid" (property
// "arrangement": "column", "rows" or "flow"), "leadershipTimelineTile", "leadershipHistoryTile";
// "LeadershipComparisonView" with "comparisonColumn"; "LeadershipEmptyState" with
// "emptyStateTitle", "emptyStateAction".
#pragma once

#include "features/role_assignment/models/leadership_records.h"
#include "features/shared/widgets/meeting_hero_card.h"
#include "features/shared/widgets/meetings_shell.h"

#include <QColor>
#include <QFrame>
#include <QPushButton>

#include <array>
#include <functional>

class QHBoxLayout;
class QLabel;
class QLineEdit;

namespace kelmar::role_assignment {

namespace leadership_colors {
inline const QColor green{0x10, 0xB9, 0x81};
inline const QColor amber{0xF5, 0x9E, 0x0B};
inline const QColor red{0xEF, 0x44, 0x44};
inline const QColor accent{0x7C, 0x3A, 0xED};
inline const QColor violet{0x8B, 0x5C, 0xF6};
QColor muted(); // of the current theme
} // namespace leadership_colors

// The window widths at which the metric grid changes arrangement.
constexpr int leadershipMediumWidth = 760;
constexpr int leadershipWideWidth = 1180;

// A 0-100 score: green from 80, amber from 62, red below (and for a value that is not a number).
QColor bandColor(double score);
// A 0-1 value as a whole percentage ("68%"); a 0-100 score likewise.
QString percentText(double fraction);
QString scoreText(double score);
// The trimmed name's first character in upper case, "?" when nothing is left.
QString safeInitial(const QString &name);
QString trendWord(LeadershipTrendDirection trend);
QColor trendColor(LeadershipTrendDirection trend);
// Green from 70, amber below.
QColor confidenceColor(double confidence);
// "Mar 2025", "Joined recently" without a date.
QString joinedText(const std::optional<QDateTime> &createdAt);
// "Mar 5, 2025 • 2:30 PM"
QString stampText(const QDateTime &time);

class LeadershipStatCard : public QFrame {
    Q_OBJECT
public:
    LeadershipStatCard(const QString &label, const QString &value, const QString &caption,
                       const QString &icon, const QColor &accent, QWidget *parent = nullptr);
};

class LeadershipFilterChip : public QPushButton {
    Q_OBJECT
public:
    LeadershipFilterChip(const QString &label, bool selected, std::function<void()> onTap,
                         QWidget *parent = nullptr);
    bool isSelectedChip() const { return m_selected; }

private:
    bool m_selected;
};

// The search field with its clear button; the field is the caller's.
QWidget *leadershipSearchBar(QLineEdit *field, std::function<void(const QString &)> onChanged);

class LeadershipRoleTabBar : public QWidget {
    Q_OBJECT
public:
    LeadershipRoleTabBar(LeadershipFilterTab current,
                         std::function<void(LeadershipFilterTab)> onSelect,
                         QWidget *parent = nullptr);
};

struct LeadershipMemberCardActions {
    std::function<void()> onCompare;
    std::function<void()> onOpen;
    std::function<void()> onAssign;
    std::function<void()> onCreateVote;
};

class LeadershipMemberCard : public QFrame {
    Q_OBJECT
public:
    LeadershipMemberCard(const LeadershipMemberRecord &member, LeadershipRole targetRole,
                         bool selectedForComparison, LeadershipMemberCardActions actions,
                         QWidget *parent = nullptr);

    // Shows another member (or the same one afresh) in this card, as a new card would.
    void setMember(const LeadershipMemberRecord &member, LeadershipRole targetRole,
                   bool selectedForComparison, LeadershipMemberCardActions actions);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    LeadershipMemberCardActions m_actions;
    QHBoxLayout *m_head = nullptr;
    QWidget *m_avatar = nullptr;
    QString m_avatarUrl;
    QLabel *m_name = nullptr;
    QLabel *m_score = nullptr;
    QLabel *m_roleLine = nullptr;
    QPushButton *m_compare = nullptr;
    std::array<QLabel *, 4> m_pills{};
    QLabel *m_summary = nullptr;
    QWidget *m_meter = nullptr;
    QLabel *m_trust = nullptr;
    QLabel *m_trend = nullptr;
    QLabel *m_confidence = nullptr;
};

class LeadershipInsightsPanel : public QFrame {
    Q_OBJECT
public:
    // `windowWidth` decides the metric grid's arrangement.
    LeadershipInsightsPanel(const LeadershipMemberRecord &member, LeadershipRole targetRole,
                            const QList<LeadershipHistoryEntry> &history,
                            std::function<void()> onAssign, std::function<void()> onCreateVote,
                            int windowWidth, QWidget *parent = nullptr);
};

struct LeadershipComparisonBundle {
    LeadershipRole targetRole = LeadershipRole::secretary;
    QList<LeadershipMemberRecord> members;
};

class LeadershipComparisonView : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 280;
    explicit LeadershipComparisonView(const LeadershipComparisonBundle &bundle,
                                      QWidget *parent = nullptr);
};

class LeadershipEmptyState : public QFrame {
    Q_OBJECT
public:
    // Without an action label no button is shown.
    LeadershipEmptyState(const QString &title, const QString &message,
                         const QString &actionLabel = {}, std::function<void()> onAction = {},
                         QWidget *parent = nullptr);
};

// The metric grid alone (the insights panel places it).
QWidget *leadershipMetricGrid(const LeadershipMemberRecord &member, int windowWidth);

} // namespace kelmar::role_assignment
