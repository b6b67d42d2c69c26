// A one-line label that cuts its text with an ellipsis when it is wider than the label; `text()`
// stays the full text, `displayedText()` is what is painted.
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
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kelmar
