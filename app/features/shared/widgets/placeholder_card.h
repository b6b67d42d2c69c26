// A titled card that stands in for a home card whose content is not built yet. One that is
// given a ready callback reports once, after it has first been drawn, as a real card reports
// its first load (below the fold too, where it is never painted).
#pragma once

#include <QFrame>
#include <QString>

#include <functional>

namespace kelmar {

class PlaceholderCard : public QFrame {
    Q_OBJECT
public:
    PlaceholderCard(const QString &objectName, const QString &title,
                    std::function<void()> onInitialLoadComplete = {}, QWidget *parent = nullptr);
    QString title() const { return m_title; }
    bool hasReported() const { return m_reported; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_title;
    std::function<void()> m_onInitialLoadComplete;
    bool m_reported = false;
    bool m_reportScheduled = false;
};

} // namespace kelmar
