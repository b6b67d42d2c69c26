// Lays its items out like words of text: each at its own size hint, left to right, wrapping to a
// new row when the next one would pass the right edge. The height follows the width.
#pragma once

#include <QLayout>
#include <QList>

namespace kelmar {

class FlowLayout final : public QLayout {
    Q_OBJECT
public:
    explicit FlowLayout(int spacing = 0, QWidget *parent = nullptr);
    ~FlowLayout() override;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    int spacing() const;
    void setSpacing(int spacing) override;

    Qt::Orientations expandingDirections() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QLayoutItem *> m_items;
    int m_spacing = 0;
};

} // namespace kelmar
