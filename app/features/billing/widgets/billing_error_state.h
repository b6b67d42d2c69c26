// The error panel of the billing pages: an amber icon tile, the title in extra-bold type, the
// message in muted text and an optional action, centred on a card surface at most 480 logical
// pixels wide. In less than 260 pixels of height it scrolls and uses smaller sizes.
#pragma once

#include <QWidget>

class QLabel;

namespace kelmar {

class BillingErrorState : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactHeight = 260;
    static constexpr int maxWidth = 480;

    BillingErrorState(const QString &title, const QString &message, QWidget *action = nullptr,
                      QWidget *parent = nullptr);
    bool isCompact() const { return m_compact; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyMetrics();

    QLabel *m_icon;
    QLabel *m_title;
    bool m_compact = false;
};

} // namespace kelmar
