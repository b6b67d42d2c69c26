/*
 * Builds a labelled input box out of ordinary Qt widgets and keeps its border in step with focus
 * and with the message below it. A message arrives through validate() or directly through
 * setErrorText(), which updates the error label and then has updateBoxStyle() pick the border
 * again. Focus changes reach the same styling step through the event filter on the line edit. In
 * tap-only mode that filter also turns mouse releases into tapped().
 */
#include "features/auth/widgets/auth_text_field.h"

#include "core/theme/app_palette.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kelmar::auth {

AuthTextField::AuthTextField(const QString &objectName, const QString &label, const QString &hint,
                             const QString &iconName, QWidget *parent)
    : QWidget(parent)
    , m_labelText(label) {
    setObjectName(objectName);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    m_box = new QWidget(this);
    m_box->setObjectName(objectName + QStringLiteral("Box"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_row = new QHBoxLayout(m_box);
    m_row->setContentsMargins(14, 8, 12, 8);
    m_row->setSpacing(12);

    auto *icon = new QLabel(m_box);
    icon->setFixedSize(20, 20);
    icon->setPixmap(core::MaterialIcons::pixmap(iconName, 20, QColor(0x6B, 0x72, 0x80)));
    m_row->addWidget(icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(label, m_box);
    m_label->setObjectName(objectName + QStringLiteral("Label"));
    m_label->setFont(core::AppTypography::font(12, QFont::Medium));
    m_label->setStyleSheet(QStringLiteral("QLabel { color: #6B7280; background: transparent; }"));
    texts->addWidget(m_label);
    m_edit = new QLineEdit(m_box);
    m_edit->setObjectName(objectName + QStringLiteral("Input"));
    m_edit->setPlaceholderText(hint);
    m_edit->setFont(core::AppTypography::bodyLarge());
    m_edit->setFrame(false);
    m_edit->setStyleSheet(QStringLiteral(
        "QLineEdit, QLineEdit:focus { border: none; padding: 2px 0px; background: transparent;"
        " color: #160D1F; }"));
    // The filter is needed in both modes: it is how focus entering or leaving the input restyles
    // the surrounding box.
    m_edit->installEventFilter(this);
    texts->addWidget(m_edit);
    // A click anywhere on the box (its frame, icon or label) puts the caret in the input.
    m_box->setFocusPolicy(Qt::ClickFocus);
    m_box->setFocusProxy(m_edit);
    m_row->addLayout(texts, 1);
    column->addWidget(m_box);

    m_error = new QLabel(this);
    m_error->setObjectName(objectName + QStringLiteral("Error"));
    m_error->setWordWrap(true);
    m_error->setFont(core::AppTypography::bodySmall());
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #EF4444; padding-left: 12px; }"));
    m_error->hide();
    column->addWidget(m_error);

    // QLineEdit emits textEdited for the user's edits only, so a value put in by setText() does
    // not come out as this signal.
    connect(m_edit, &QLineEdit::textEdited, this, &AuthTextField::textEdited);
    updateBoxStyle();
}

QString AuthTextField::text() const {
    return m_edit->text();
}

void AuthTextField::setText(const QString &text) {
    m_edit->setText(text);
}

// With no validator set the message is empty, so the field passes and a message placed earlier by
// setErrorText() is cleared.
bool AuthTextField::validate() {
    const QString message = m_validator ? m_validator(m_edit->text()) : QString();
    setErrorText(message);
    return message.isEmpty();
}

// Text and visibility are set before the restyle because updateBoxStyle() asks errorText(), which
// reads both.
void AuthTextField::setErrorText(const QString &message) {
    m_error->setText(message);
    m_error->setVisible(m_errorLineReserved || !message.isEmpty());
    updateBoxStyle();
}

// A reserved line is visible while holding no text, so visibility alone does not mean failure;
// callers must test the returned string. A label hidden by an ancestor also gives an empty result.
QString AuthTextField::errorText() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

// Measures a line by putting a sample letter in the label, then restores the text through
// setErrorText(), which now shows the label even when it is empty. The flag has to be set before
// that call.
void AuthTextField::reserveErrorLine() {
    m_errorLineReserved = true;
    // The height a one-line message takes, as the label lays it out.
    const QString shown = m_error->text();
    // Applies the style sheet and font first, so the measured height includes them.
    m_error->ensurePolished();
    m_error->setText(QStringLiteral("X"));
    // The width can still be 0 before the first layout, hence the lower bound of 1.
    m_error->setMinimumHeight(m_error->heightForWidth(qMax(1, m_error->width())));
    setErrorText(shown);
}

// Appended after the text column, whose stretch of 1 pushes the widget to the right end of the
// box.
void AuthTextField::setTrailing(QWidget *widget) {
    widget->setParent(m_box);
    m_row->addWidget(widget, 0, Qt::AlignVCenter);
}

void AuthTextField::setTapOnly(bool tapOnly) {
    m_tapOnly = tapOnly;
    m_edit->setReadOnly(tapOnly);
    m_edit->setCursor(tapOnly ? Qt::PointingHandCursor : Qt::IBeamCursor);
    m_box->setCursor(tapOnly ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // The line edit has had this filter since construction; the box needs it only for taps.
    // Installing it again on a later call does not make it run twice.
    m_box->installEventFilter(this);
}

bool AuthTextField::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        updateBoxStyle();
    // Returning true stops the release here. Otherwise it could travel up to mouseReleaseEvent()
    // and emit tapped() a second time.
    if (m_tapOnly && event->type() == QEvent::MouseButtonRelease &&
        (watched == m_edit || watched == m_box)) {
        emit tapped();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Catches releases that reach the field itself from outside the box, such as a click on the error
// line.
void AuthTextField::mouseReleaseEvent(QMouseEvent *event) {
    if (m_tapOnly) {
        emit tapped();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void AuthTextField::updateBoxStyle() {
    // An error wins over focus, so a focused field with a message keeps the red border. The
    // selector names the box, which keeps the border off its child widgets.
    const bool failed = m_error && !errorText().isEmpty();
    const bool focused = m_edit && m_edit->hasFocus();
    const QString border = failed    ? QStringLiteral("2px solid #EF4444")
                           : focused ? QStringLiteral("2px solid #7C3AED")
                                     : QStringLiteral("1px solid #E5E7EB");
    m_box->setStyleSheet(QStringLiteral("#%1 { background-color: #FFFFFF; border: %2;"
                                        " border-radius: 12px; }")
                             .arg(m_box->objectName(), border));
}

} // namespace kelmar::auth
