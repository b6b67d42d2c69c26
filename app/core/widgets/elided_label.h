// A one-line label that cuts its text with an ellipsis when it is wider than the label; `text()`
// stays the full text, `displayedText()` is what is painted, and a cut text shows whole in the
// label's tooltip (unless the label has a tooltip of its own).
#pragma once

#include <QLabel>

namespace kelmar {

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget *parent = nullptr);

    QString displayedText() const;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelmar
