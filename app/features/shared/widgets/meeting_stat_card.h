// A statistic tile of the page kit: the icon in a tinted box, the value on one line (cut with an
// ellipsis), and the title and the caption below.
#pragma once

#include <QColor>
#include <QFrame>

class QLabel;

namespace kelmar {

class MeetingStatCard : public QFrame {
    Q_OBJECT
public:
    MeetingStatCard(const QString &title, const QString &value, const QString &icon,
                    const QColor &accent, const QString &caption, QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideValue();

    QLabel *m_value;
    QString m_fullValue;
};

using VotingStatCard = MeetingStatCard;

} // namespace kelmar
