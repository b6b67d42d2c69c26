// The hero banner of the page kit: the badge as a pill in the accent colour, a large title, the
// subtitle and the content below, on a bordered card with less padding and smaller type under
// 600 logical pixels of window width.
#pragma once

#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace kelmar {

class MeetingHeroCard : public QFrame {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;

    MeetingHeroCard(const QString &title, const QString &subtitle, QWidget *content,
                    const QString &badge, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QVBoxLayout *m_layout;
    QLabel *m_title;
    bool m_narrow = false;
};

using VotingHeroCard = MeetingHeroCard;
using LeadershipHeroCard = MeetingHeroCard;

} // namespace kelmar
