/*
 * Supplies the shared look of the plan console: text formatting, factories for small styled
 * widgets, a hand-painted list row and a layout that wraps its items into equal columns. The
 * factories return new widgets without a parent, so the caller has to place them in a layout or
 * own them. Form fields depend on a naming agreement: fieldBox() names the error label after its
 * input, and showFieldError() finds it by that name. The column layout measures and places with
 * one routine, so the height it announces matches the height it uses.
 */
#include "features/super_admin/plans/plan_console_ui.h"

#include "core/theme/material_icons.h"

#include <QFrame>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace kelmar::super_admin::plan_ui {

// Formats the absolute value and puts the sign before the symbol: -1234.5 with "$" gives
// "-$1,234.50". The sign is dropped when the amount rounds to zero cents, so -0.004 gives "$0.00"
// and not "-$0.00".
QString money(const QString &symbol, double value) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QString digits = english.toString(std::abs(value), 'f', 2);
    return (value < 0 && std::round(value * 100) != 0 ? QStringLiteral("-") : QString()) + symbol +
           digits;
}

// Groups digits the US way whatever the system locale is: 12345 gives "12,345".
QString count(qint64 value) {
    static const QLocale english(QLocale::English, QLocale::UnitedStates);
    return english.toString(value);
}

// Writes a colour as style sheet text with its own opacity, a fraction from 0 to 1: #7C3AED at
// 0.12 gives "rgba(124,58,237,0.12)". The colour's own alpha is ignored.
QString tint(const QColor &color, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(alpha);
}

QFrame *surface(const QString &objectName, int radius, int padding) {
    auto *f = new QFrame;
    f->setObjectName(objectName.isEmpty() ? QStringLiteral("surface") : objectName);
    f->setAttribute(Qt::WA_StyledBackground);
    // Matched by a property: object names may hold blanks, which selectors cannot.
    f->setProperty("consoleSurface", true);
    // QLabel is a QFrame too, so a plain QFrame selector would also draw this border around the
    // labels inside. The property limits it to surfaces, and it is set before the sheet so that
    // the first styling already matches.
    f->setStyleSheet(QStringLiteral("QFrame[consoleSurface=\"true\"]{background:palette(base);"
                                    "border:1px solid rgba(120,120,140,0.25);border-radius:%1px;}")
                         .arg(radius));
    auto *v = new QVBoxLayout(f);
    v->setContentsMargins(padding, padding, padding, padding);
    v->setSpacing(8);
    return f;
}

// Works for panels with a box layout, such as those from surface(). With another layout or none,
// nothing is added and `layout` remains the caller's.
void addLayout(QWidget *panel, QLayout *layout) {
    if (auto *box = qobject_cast<QBoxLayout *>(panel->layout()))
        box->addLayout(layout);
}

QLabel *badge(const QString &text, const QColor &color, const QString &objectName) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setObjectName(objectName.isEmpty() ? QStringLiteral("badge") : objectName);
    l->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;padding:2px 9px;"
                                    "font-size:11px;font-weight:800;")
                         .arg(tint(color, 0.12), color.name()));
    // Maximum keeps the pill at the width of its text when the surrounding layout has room to
    // spare.
    l->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    return l;
}

// Plain text is forced so that markup in a name or message is shown as typed instead of being
// interpreted. An empty name or style leaves the default in place.
QLabel *label(const QString &text, const QString &css, const QString &objectName, bool wrap) {
    auto *l = new QLabel(text);
    if (!objectName.isEmpty())
        l->setObjectName(objectName);
    if (!css.isEmpty())
        l->setStyleSheet(css);
    l->setWordWrap(wrap);
    l->setTextFormat(Qt::PlainText);
    return l;
}

QLabel *iconSquare(const QString &icon, const QColor &color, int size, int glyph) {
    auto *l = new QLabel;
    l->setFixedSize(size, size);
    l->setAlignment(Qt::AlignCenter);
    // The corner radius follows the size by integer division: 38 gives 9 pixels, 40 gives 10.
    l->setStyleSheet(
        QStringLiteral("background:%1;border-radius:%2px;").arg(tint(color, 0.12)).arg(size / 4));
    l->setPixmap(core::MaterialIcons::icon(icon, color).pixmap(glyph, glyph));
    return l;
}

QWidget *progress(const QString &objectName) {
    auto *holder = new QWidget;
    holder->setObjectName(objectName);
    auto *v = new QVBoxLayout(holder);
    auto *bar = new QProgressBar;
    // An equal minimum and maximum of 0 makes the bar show endless activity instead of a
    // percentage.
    bar->setRange(0, 0);
    bar->setMaximumWidth(160);
    v->addStretch();
    v->addWidget(bar, 0, Qt::AlignHCenter);
    v->addStretch();
    return holder;
}

QPushButton *filledButton(const QString &text, const QString &icon, const QString &objectName) {
    auto *b = new QPushButton(core::MaterialIcons::icon(icon, Qt::white), text);
    b->setObjectName(objectName);
    b->setStyleSheet(QStringLiteral("QPushButton{background:#7C3AED;color:white;border-radius:10px;"
                                    "padding:8px 14px;font-weight:700;}"
                                    "QPushButton:disabled{background:#A78BFA;}"));
    return b;
}

// Stacks caption, input and a hidden error label. The input is renamed to `objectName` and the
// label gets that name plus "Error", so "price" pairs with "priceError". The layout also makes the
// box the input's parent, which showFieldError() relies on.
QWidget *fieldBox(const QString &caption, QWidget *input, const QString &objectName) {
    auto *w = new QWidget;
    auto *v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(4);
    input->setObjectName(objectName);
    v->addWidget(label(caption, QStringLiteral("font-weight:600;"), {}, false));
    v->addWidget(input);
    QLabel *error =
        label({}, QStringLiteral("color:#EF4444;font-size:11.5px;"), objectName + "Error");
    error->hide();
    v->addWidget(error);
    return w;
}

// The input must have a parent widget, as it does inside a fieldBox(). No value clears and hides
// the label; an input without a matching label is left alone.
void showFieldError(QWidget *input, const std::optional<QString> &message) {
    if (auto *error = input->parentWidget()->findChild<QLabel *>(input->objectName() + "Error")) {
        error->setText(message.value_or(QString()));
        error->setVisible(message.has_value());
    }
}

ListRow::ListRow(const QString &objectName, QWidget *parent)
    : QWidget(parent) {
    setObjectName(objectName);
    // The fixed policy holds the row at the 62 pixels of sizeHint(), which the paint code's
    // offsets are laid out for.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ListRow::setContent(Content content) {
    m_content = std::move(content);
    // The texts are painted, not held by child widgets, so they are mirrored as properties to stay
    // readable from outside. They are taken from m_content because `content` has been moved from.
    setProperty("title", m_content.title);
    setProperty("detail", m_content.detail);
    setProperty("endText", m_content.endText);
    setProperty("endDetail", m_content.endDetail);
    setProperty("badge", m_content.badge);
    update();
}

QSize ListRow::sizeHint() const {
    return {400, 62};
}

// Paints from both ends towards the middle: the icon on the left, then the badge or end texts on
// the right, and last the title and detail in what remains. At 62 pixels high the icon starts at y
// 12, the upper line fills 10 to 31 and the lower one starts at 33.
void ListRow::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor text = palette().color(QPalette::WindowText);
    const QColor muted(0x5A, 0x6B, 0x7C);
    const int h = height();
    const int square = 38;
    const QRect icon(0, (h - square) / 2, square, square);
    QColor tinted = m_content.iconColor;
    tinted.setAlphaF(0.12);
    p.setPen(Qt::NoPen);
    p.setBrush(tinted);
    p.drawRoundedRect(icon, 10, 10);
    p.drawPixmap(icon.x() + 9, icon.y() + 9,
                 core::MaterialIcons::pixmap(m_content.icon, 20, m_content.iconColor));

    // The right edge still free; each part drawn on the right moves it left by its own width plus
    // a 12 pixel gap.
    int right = width();
    QFont small = font();
    // The app's fonts are sized in pixels, where the point size reads -1.
    if (font().pixelSize() > 0)
        small.setPixelSize(qMax(1, qRound(font().pixelSize() * 0.85)));
    else
        small.setPointSizeF(font().pointSizeF() * 0.85);
    // A badge takes the place of the end texts, so a row shows one or the other. A 42 pixel text
    // gives a 60 pixel pill; in a 400 pixel row it starts at 340 and the free edge moves to 328.
    if (!m_content.badge.isEmpty()) {
        QFont bold = small;
        bold.setBold(true);
        const QFontMetrics fm(bold);
        const int w = fm.horizontalAdvance(m_content.badge) + 18;
        const QRect pill(right - w, (h - 22) / 2, w, 22);
        QColor fill = m_content.badgeColor;
        fill.setAlphaF(0.12);
        p.setBrush(fill);
        p.drawRoundedRect(pill, 11, 11);
        p.setFont(bold);
        p.setPen(m_content.badgeColor);
        p.drawText(pill, Qt::AlignCenter, m_content.badge);
        right = pill.left() - 12;
    } else if (!m_content.endText.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        // The wider of the two lines sets the width of the block, so neither is cut off. endDetail
        // is drawn only together with endText.
        const int w = std::max(QFontMetrics(bold).horizontalAdvance(m_content.endText),
                               QFontMetrics(small).horizontalAdvance(m_content.endDetail));
        p.setFont(bold);
        p.setPen(text);
        p.drawText(QRect(right - w, 10, w, h / 2 - 10), Qt::AlignRight | Qt::AlignBottom,
                   m_content.endText);
        p.setFont(small);
        p.setPen(muted);
        p.drawText(QRect(right - w, h / 2 + 2, w, h / 2 - 12), Qt::AlignRight | Qt::AlignTop,
                   m_content.endDetail);
        right -= w + 12;
    }
    const int left = square + 12;
    // Clamped at 0 because a wide right part can pass the left edge in a narrow row. With the free
    // edge at 328 and the text starting at 50, 278 pixels remain, and longer text is elided.
    const int textWidth = std::max(0, right - left);
    QFont bold = font();
    bold.setBold(true);
    p.setFont(bold);
    p.setPen(text);
    p.drawText(QRect(left, 10, textWidth, h / 2 - 10), Qt::AlignLeft | Qt::AlignBottom,
               QFontMetrics(bold).elidedText(m_content.title, Qt::ElideRight, textWidth));
    p.setFont(small);
    p.setPen(muted);
    p.drawText(QRect(left, h / 2 + 2, textWidth, h / 2 - 12), Qt::AlignLeft | Qt::AlignTop,
               QFontMetrics(small).elidedText(m_content.detail, Qt::ElideRight, textWidth));
    QColor rule = muted;
    rule.setAlphaF(0.2);
    p.setPen(rule);
    p.drawLine(0, h - 1, width(), h - 1);
}

// The thresholds are pairs of minimum width and column count. They must run from the widest to the
// narrowest, and each count must be at least 1 because arrange() divides by it.
ColumnsLayout::ColumnsLayout(QList<QPair<int, int>> thresholds, int gap, QWidget *parent)
    : QLayout(parent)
    , m_thresholds(std::move(thresholds))
    , m_gap(gap) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves the items of a custom layout to the subclass. Only the items are deleted here;
// the widgets belong to their parent.
ColumnsLayout::~ColumnsLayout() {
    while (QLayoutItem *item = takeAt(0))
        delete item;
}

// The first threshold that fits wins. With {1000, 3} and {600, 2}, a width of 700 gives 2 columns
// and 400 falls through to 1.
int ColumnsLayout::columnsFor(int width) const {
    for (const auto &[from, columns] : m_thresholds)
        if (width >= from)
            return columns;
    return 1;
}

void ColumnsLayout::addItem(QLayoutItem *item) {
    m_items << item;
}

// Hands the item over to the caller. An index out of range must give null, since loops such as the
// one in the destructor end on it.
QLayoutItem *ColumnsLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items.takeAt(index);
}

int ColumnsLayout::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

QSize ColumnsLayout::minimumSize() const {
    int w = 0;
    // The cap of 260 keeps one wide item from forcing the whole page wide. The height is left at 0
    // because it depends on the width and comes from heightForWidth().
    for (QLayoutItem *item : m_items)
        w = std::max(w, std::min(item->minimumSize().width(), 260));
    return {w, 0};
}

QSize ColumnsLayout::sizeHint() const {
    return {600, heightForWidth(600)};
}

void ColumnsLayout::setGeometry(const QRect &rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Fills row by row and returns the total height; with `apply` false it only measures. At width 620
// with a gap of 20 and 3 columns, a cell is (620 - 40) / 3 = 193 pixels and the second one starts
// at x 213. Left-over pixels stay at the right.
int ColumnsLayout::arrange(const QRect &rect, bool apply) const {
    const int columns = columnsFor(rect.width());
    const int cell = std::max(1, (rect.width() - m_gap * (columns - 1)) / columns);
    int y = rect.y();
    for (int start = 0; start < m_items.size(); start += columns) {
        int rowHeight = 0;
        for (int i = start; i < std::min<int>(start + columns, m_items.size()); ++i) {
            QLayoutItem *item = m_items[i];
            // Wrapped text grows taller as its cell narrows, so items that support it are asked
            // for their height at the actual cell width.
            const int wanted =
                item->hasHeightForWidth() ? item->heightForWidth(cell) : item->sizeHint().height();
            // The tallest item sets the row, and all cells of the row get that height, so
            // neighbouring cards end on one line.
            rowHeight = std::max({rowHeight, wanted, item->minimumSize().height()});
        }
        if (apply) {
            for (int i = start; i < std::min<int>(start + columns, m_items.size()); ++i)
                m_items[i]->setGeometry(
                    QRect(rect.x() + (i - start) * (cell + m_gap), y, cell, rowHeight));
        }
        y += rowHeight + m_gap;
    }
    // Takes off the gap added after the last row: rows of 100 and 80 with a gap of 20 bring y to
    // 220 and give 200. An empty layout returns 0, as the subtraction would go negative.
    return m_items.isEmpty() ? 0 : y - m_gap - rect.y();
}

} // namespace kelmar::super_admin::plan_ui
