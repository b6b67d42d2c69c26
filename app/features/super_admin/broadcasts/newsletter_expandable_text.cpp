/*
 * Shows a text cut to a number of lines, with a button that switches between the cut and the full
 * form. The text is laid out separately to count its lines at a given width, and relayout() uses
 * that count to choose the label's text and whether the button shows. It runs again on each toggle
 * and each change of width. The height is worked out from the same count, so a parent layout can
 * ask about widths the widget does not have yet.
 */
#include "features/super_admin/broadcasts/newsletter_expandable_text.h"

#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTextLayout>
#include <QVBoxLayout>

namespace kelmar::super_admin {

namespace {

// The lines of `text` laid out at `width`, as (start, length) in the text.
QList<QPair<int, int>> layoutLines(const QString &text, const QFont &font, int width) {
    QList<QPair<int, int>> lines;
    // A line break ends a line: the layout knows it only as the line separator.
    QString laid = text;
    // One character replaces one character, so positions found in the layout are valid in the
    // original text too; collapsedText() relies on this.
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    // A word wider than the line is broken inside, so a long address takes several lines in the
    // count instead of one.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        lines.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    return lines;
}

} // namespace

NewsletterExpandableText::NewsletterExpandableText(QString text, int maxLines, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_maxLines(maxLines) {
    setObjectName(QStringLiteral("newsletterExpandableText"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("newsletterCardBody"));
    // Bodies come from staff but are shown as written, never as markup.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    box->addWidget(m_label);
    m_toggle = new QPushButton(this);
    m_toggle->setObjectName(QStringLiteral("newsletterMore"));
    m_toggle->setFlat(true);
    connect(m_toggle, &QPushButton::clicked, this, [this] {
        m_expanded = !m_expanded;
        relayout(width());
    });
    box->addWidget(m_toggle, 0, Qt::AlignLeft);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // The real width is not known yet. Counting at 200 pixels or more avoids a cut at a tiny
    // width, and resizeEvent() repeats this once the layout has placed the widget.
    relayout(std::max(width(), 200));
}

int NewsletterExpandableText::lineCount(int width) const {
    // Asked on every layout pass of the grid, for each card: the text does not change.
    if (width != m_countedWidth) {
        // One width is remembered, starting from -1 so that the first call counts. The result
        // depends on the label's font too, so it holds only while that font stays the same.
        m_countedWidth = width;
        m_countedLines = linesOf(m_text, m_label->font(), width);
    }
    return m_countedLines;
}

int NewsletterExpandableText::linesOf(const QString &text, const QFont &font, int width) {
    return int(layoutLines(text, font, width).size());
}

QString NewsletterExpandableText::collapsedText(int width) const {
    const QList<QPair<int, int>> lines = layoutLines(m_text, m_label->font(), width);
    if (lines.size() <= m_maxLines)
        return m_text;
    // Needs a limit of at least 1. With a limit of 4 and 7 lines, `head` is lines one to three and
    // `rest` starts at the fourth.
    const int lastStart = lines.at(m_maxLines - 1).first;
    const QString head = m_text.left(lastStart);
    // Stops at the next line break, because the eliding works on a single line: "Hello\nWorld"
    // becomes "Hello …". When the rest is too long for the width, it is cut earlier to make room
    // for the ellipsis.
    const QString rest = m_text.mid(lastStart).section(QLatin1Char('\n'), 0, 0);
    // The last shown line ends in an ellipsis; its own text decides where it is cut.
    return head + m_label->fontMetrics().elidedText(rest + QStringLiteral(" …"), Qt::ElideRight,
                                                    std::max(1, width));
}

QString NewsletterExpandableText::shownText() const {
    return m_label->text();
}

void NewsletterExpandableText::relayout(int width) {
    // The expanded state is kept while the text fits and the button is hidden, so a text that was
    // open is still open when the widget narrows again.
    const bool over = lineCount(width) > m_maxLines;
    m_toggle->setVisible(over);
    m_toggle->setText(m_expanded ? QStringLiteral("Show less") : QStringLiteral("...more"));
    m_label->setText(over && !m_expanded ? collapsedText(width) : m_text);
    updateGeometry();
}

int NewsletterExpandableText::heightForWidth(int width) const {
    // Counted from the full text and not read off the label, whose text was cut for the current
    // width. With a limit of 4, 9 lines and 16 pixels a line, the collapsed text takes 64 pixels
    // and the button's height is added below.
    const int lines = std::min(lineCount(width), m_expanded ? INT_MAX : m_maxLines);
    int h = std::max(1, lines) * m_label->fontMetrics().lineSpacing();
    // isVisible() would be false until the card is on screen; isVisibleTo() tells whether the
    // button will show along with this widget.
    if (m_toggle->isVisibleTo(this))
        h += m_toggle->sizeHint().height();
    return h;
}

QSize NewsletterExpandableText::sizeHint() const {
    const int w = std::max(width(), 200);
    return {w, heightForWidth(w)};
}

void NewsletterExpandableText::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // relayout() can change the widget's height, so reacting to height as well would make it
    // answer its own changes.
    if (event->oldSize().width() != event->size().width())
        relayout(event->size().width());
}

} // namespace kelmar::super_admin
