// A section heading of the page kit: an extra-bold title (20 points, 18 under 600 logical pixels
// of window width) with the muted subtitle under it; the trailing element sits at the right end,
// or under the texts on a narrow window.
#pragma once

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace kelmar {

class SectionTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int narrowWidth = 600;

    SectionTitle(const QString &title, const QString &subtitle, QWidget *trailing = nullptr,
                 QWidget *parent = nullptr);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QBoxLayout *m_layout;
    QLabel *m_title;
    bool m_narrow = false;
};

} // namespace kelmar
