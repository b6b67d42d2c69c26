// Pieces the plan, portfolio and platform finance pages share: the dollar format, rounded
// panels, pill badges, a progress indicator, and a layout of equal columns whose count follows
// the width it is given.
#pragma once

#include <QColor>
#include <QLayout>
#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QPushButton;

namespace kelmar::super_admin::plan_ui {

inline const QColor kViolet{0x7C, 0x3A, 0xED};
inline const QColor kGreen{0x10, 0xB9, 0x81};
inline const QColor kRed{0xEF, 0x44, 0x44};
inline const QColor kAmber{0xF5, 0x9E, 0x0B};
inline const QColor kBlue{0x3B, 0x82, 0xF6};

// "$1,234.50": `symbol`, two decimals, thousands separators.
QString money(const QString &symbol, double value);
inline QString usd(double value) {
    return money(QStringLiteral("$"), value);
}
// "12,345".
QString count(qint64 value);
// `color` at `alpha` (0..1) as a style-sheet colour.
QString tint(const QColor &color, double alpha);

// A rounded panel with a thin border and `padding` inside; its layout is vertical.
QFrame *surface(const QString &objectName = {}, int radius = 20, int padding = 18);
// Adds `layout` under the panel's vertical layout (its widgets become the panel's children).
void addLayout(QWidget *panel, QLayout *layout);
QLabel *badge(const QString &text, const QColor &color, const QString &objectName = {});
QLabel *label(const QString &text, const QString &css = {}, const QString &objectName = {},
              bool wrap = true);
// A square tinted in `color` holding the icon in that colour.
QLabel *iconSquare(const QString &icon, const QColor &color, int size, int glyph);
QWidget *progress(const QString &objectName);
QPushButton *filledButton(const QString &text, const QString &icon, const QString &objectName);
// A captioned field named `objectName`, with the label "<objectName>Error" under it that
// showFieldError fills.
QWidget *fieldBox(const QString &caption, QWidget *input, const QString &objectName);
void showFieldError(QWidget *input, const std::optional<QString> &message);

// One list row drawn by itself (no child widgets, so that long lists build and refilter fast): a
// tinted icon square, a bold title over a muted detail line, and at the right either an end
// text over a small muted one or a pill badge. Its texts are also its properties "title",
// "detail", "endText", "endDetail" and "badge".
class ListRow final : public QWidget {
public:
    struct Content {
        QString icon;
        QColor iconColor;
        QString title;
        QString detail;
        QString endText;
        QString endDetail;
        QString badge;
        QColor badgeColor;
    };

    explicit ListRow(const QString &objectName, QWidget *parent = nullptr);
    void setContent(Content content);
    const Content &content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Content m_content;
};

// Items in `columns` equal columns (the first threshold the width reaches, else one column),
// `gap` apart across and down; each row as high as its highest item.
class ColumnsLayout final : public QLayout {
public:
    // {1020, 4}, {620, 2}: four columns from 1020, two from 620, else one.
    ColumnsLayout(QList<QPair<int, int>> thresholds, int gap, QWidget *parent = nullptr);
    ~ColumnsLayout() override;

    int columnsFor(int width) const;
    void addItem(QLayoutItem *item) override;
    int count() const override { return int(m_items.size()); }
    QLayoutItem *itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem *takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize minimumSize() const override;
    QSize sizeHint() const override;
    void setGeometry(const QRect &rect) override;

private:
    int arrange(const QRect &rect, bool apply) const;

    QList<QPair<int, int>> m_thresholds;
    int m_gap;
    QList<QLayoutItem *> m_items;
};

} // namespace kelmar::super_admin::plan_ui
