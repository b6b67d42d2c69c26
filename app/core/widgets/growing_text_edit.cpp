/*
 * Keeps the field's height fixed to its count of wrapped lines. fit() does all the work and runs
 * again after a change of text, size, font or style, since each can alter the wrapping or the line
 * height.
 */
#include "core/widgets/growing_text_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kelmar::core {

GrowingTextEdit::GrowingTextEdit(int minLines, int maxLines, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_minLines(std::max(1, minLines))
    , m_maxLines(std::max(std::max(1, minLines), maxLines)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, &GrowingTextEdit::fit);
    fit();
}

void GrowingTextEdit::resizeEvent(QResizeEvent *event) {
    QPlainTextEdit::resizeEvent(event);
    fit();
}

void GrowingTextEdit::changeEvent(QEvent *event) {
    QPlainTextEdit::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        fit();
}

void GrowingTextEdit::fit() {
    // The wrapped lines of every block at the present width.
    int lines = 0;
    // A block not yet laid out reports no lines and counts as one.
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    const int shown = std::clamp(lines, m_minLines, m_maxLines);
    // The frame, the style's padding and the document's margin around the text.
    const QMargins around = contentsMargins();
    const int chrome = around.top() + around.bottom() + 2 * frameWidth() +
                       int(std::ceil(2 * document()->documentMargin()));
    const int height = shown * fontMetrics().lineSpacing() + chrome;
    m_lines = shown;
    // A new height brings another resize and so another fit(); leaving an equal height alone ends
    // that cycle.
    if (minimumHeight() != height || maximumHeight() != height)
        setFixedHeight(height);
}

} // namespace kelmar::core
