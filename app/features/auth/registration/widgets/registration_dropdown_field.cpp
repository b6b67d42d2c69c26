/*
 * Shows a one-of-many choice as a tappable box and lets the user change it in a dialog. A tap
 * starts openDialog(), a coroutine that hands the widget from buildDialog() to the navigator and
 * waits for its result. An OptionRow ends that wait by popping the dialog with its value; the
 * close and Cancel buttons pop it with none. The chosen value is stored in m_value, sync() redraws
 * the box, and valueChanged tells the owner. The error shown by validate() is kept in the label
 * itself, and sync() reads it from there to pick the border.
 */
#include "features/auth/registration/widgets/registration_dropdown_field.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

// One row of the option dialog; a tap on an enabled row closes the dialog with its value.
class OptionRow : public QWidget {
public:
    // `current` only affects the look (tick and bold text), whereas `enabled` also decides whether
    // a tap does anything. The row copies the option's value, so it does not depend on the option
    // list afterwards.
    OptionRow(const RegistrationOption &option, bool current, bool enabled, QWidget *parent)
        : QWidget(parent)
        , m_value(option.value)
        , m_enabled(enabled) {
        setObjectName(QStringLiteral("optionRow"));
        setProperty("optionValue", option.value);
        setCursor(enabled ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 10, 12, 10);
        auto *check = new QLabel(this);
        // The fixed size holds the tick's place in rows without one, so the labels of all rows
        // line up.
        check->setFixedSize(22, 22);
        if (current)
            check->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check_circle"), 22,
                                                         QColor(0x7C, 0x3A, 0xED)));
        row->addWidget(check);
        auto *text = new QLabel(option.label, this);
        text->setObjectName(QStringLiteral("optionLabel"));
        text->setFont(core::AppTypography::font(15, current ? QFont::Bold : QFont::Normal));
        row->addWidget(text, 1);
        if (!enabled) {
            auto *later = new QLabel(QStringLiteral("(Edit Later)"), this);
            later->setObjectName(QStringLiteral("editLater"));
            later->setFont(core::AppTypography::bodySmall());
            row->addWidget(later);
            // The effect fades the whole row, its labels included, to half opacity.
            auto *fade = new QGraphicsOpacityEffect(this);
            fade->setOpacity(0.5);
            setGraphicsEffect(fade);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Taken even on a disabled row, so the tap does not travel on to the widgets behind it.
        event->accept();
        if (!m_enabled)
            return;
        // Popping with the value is what resumes openDialog(); the row itself changes nothing in
        // the field.
        if (auto *nav = core::AppNavigator::of(this))
            nav->pop(m_value);
    }

private:
    QString m_value;
    bool m_enabled;
};

} // namespace

// Options and hint are moved into members because each opening builds the dialog anew from them.
// With useEnabledMarks false, the options' `enabled` flags are ignored and every row can be
// chosen.
RegistrationDropdownField::RegistrationDropdownField(const QString &objectName, const QString &icon,
                                                     const QString &label,
                                                     QList<RegistrationOption> options,
                                                     QString modalHintText, bool useEnabledMarks,
                                                     QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_label(label)
    , m_options(std::move(options))
    , m_hint(std::move(modalHintText))
    , m_useEnabled(useEnabledMarks) {
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_box = new QWidget(this);
    m_box->setObjectName(objectName + QStringLiteral("Box"));
    m_box->setAttribute(Qt::WA_StyledBackground, true);
    m_box->setMinimumHeight(56);
    auto *row = new QHBoxLayout(m_box);
    row->setContentsMargins(14, 8, 12, 8);
    row->setSpacing(12);
    auto *leading = new QLabel(m_box);
    leading->setPixmap(core::MaterialIcons::pixmap(icon, 20, QColor(0x6B, 0x72, 0x80)));
    row->addWidget(leading);
    m_text = new QLabel(m_box);
    m_text->setObjectName(objectName + QStringLiteral("Text"));
    m_text->setFont(core::AppTypography::bodyLarge());
    row->addWidget(m_text, 1);
    auto *arrow = new QLabel(m_box);
    arrow->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("arrow_drop_down"), 24,
                                                 QColor(0x6B, 0x72, 0x80)));
    row->addWidget(arrow);
    column->addWidget(m_box);
    m_error = new QLabel(this);
    m_error->setObjectName(objectName + QStringLiteral("Error"));
    m_error->setFont(core::AppTypography::bodySmall());
    m_error->setStyleSheet(QStringLiteral("QLabel { color: #EF4444; padding-left: 12px; }"));
    // Hidden explicitly, so that showing the field later does not bring up the empty label with
    // it. sync() also reads this flag, and a label not hidden would mean a red border.
    m_error->hide();
    column->addWidget(m_error);
    // Comes last because it writes to the box, the text and the error label.
    sync();
}

// Sets the value silently: valueChanged is not emitted, so a caller that keeps its own copy must
// update that copy itself. No check is made that the value belongs to an option.
void RegistrationDropdownField::setValue(const QString &value) {
    m_value = value;
    sync();
}

// The label's visibility has to change before sync(), which derives the border from it.
bool RegistrationDropdownField::validate() {
    const bool ok = !m_value.isEmpty();
    m_error->setText(ok ? QString() : m_label + QStringLiteral(" is required"));
    m_error->setVisible(!ok);
    sync();
    return ok;
}

// Uses isHidden() rather than isVisible(): the latter is also false while a parent is hidden,
// which would lose the message on a page not currently shown.
QString RegistrationDropdownField::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

// The returned task is dropped on purpose of the event handler's signature: the coroutine starts
// at once and carries on by itself after this function returns.
void RegistrationDropdownField::mouseReleaseEvent(QMouseEvent *event) {
    event->accept();
    openDialog();
}

// Returns a widget without a parent, which the caller must hand on. It is built for each opening,
// so the tick reflects the current m_value.
QWidget *RegistrationDropdownField::buildDialog() {
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("optionDialog"));
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 16, 20, 16);
    column->setSpacing(12);
    auto *header = new QHBoxLayout;
    auto *icon = new QLabel(dialog);
    icon->setPixmap(core::MaterialIcons::pixmap(m_icon, 24, QColor(0x7C, 0x3A, 0xED)));
    header->addWidget(icon);
    auto *title = new QLabel(m_label, dialog);
    title->setObjectName(QStringLiteral("optionDialogTitle"));
    title->setFont(core::AppTypography::font(18, QFont::DemiBold));
    header->addWidget(title, 1);
    auto *close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("optionDialogClose"));
    close->setAutoRaise(true);
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), QColor(0x6B, 0x72, 0x80)));
    // The navigator is looked up at the click, since the dialog is not yet attached to one while
    // it is being built. Popping without a value reads as "nothing chosen" in openDialog().
    connect(close, &QToolButton::clicked, dialog, [dialog] {
        if (auto *nav = core::AppNavigator::of(dialog))
            nav->pop();
    });
    header->addWidget(close);
    column->addLayout(header);
    if (!m_hint.isEmpty()) {
        auto *info = new QLabel(m_hint, dialog);
        info->setObjectName(QStringLiteral("optionDialogHint"));
        info->setWordWrap(true);
        info->setStyleSheet(QStringLiteral("QLabel { background-color: #EDE4FF; color: #35134A;"
                                           " border-radius: 10px; padding: 10px 12px; }"));
        column->addWidget(info);
    }
    auto *scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    for (const RegistrationOption &o : std::as_const(m_options))
        rows->addWidget(new OptionRow(o, o.value == m_value, !m_useEnabled || o.enabled, list));
    // Takes up spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("optionDialogCancel"));
    cancel->setProperty("variant", QStringLiteral("text"));
    connect(cancel, &QPushButton::clicked, dialog, [dialog] {
        if (auto *nav = core::AppNavigator::of(dialog))
            nav->pop();
    });
    column->addWidget(cancel, 0, Qt::AlignRight);
    return dialog;
}

// Everything after the wait goes through `self`, because the field may be destroyed while the
// dialog is open. A dismissed dialog gives an invalid QVariant and leaves the value alone;
// choosing the current value again emits nothing.
QCoro::Task<> RegistrationDropdownField::openDialog() {
    QPointer<RegistrationDropdownField> self(this);
    // Checked before the dialog is built, as a parentless dialog would otherwise be left with no
    // one to take it.
    auto *nav = core::AppNavigator::of(this);
    if (!nav)
        co_return;
    QWidget *dialog = buildDialog();
    const QSize window = nav->size();
    dialog->setFixedWidth(int(window.width() * 0.9));
    dialog->setMaximumHeight(int(window.height() * 0.7));
    // The minimum is capped by the maximum. A window 1000 high allows 480 to 700; one 500 high
    // gives 350 for both, so the height is then fixed.
    dialog->setMinimumHeight(std::min(int(window.height() * 0.7), 480));
    auto shown = nav->showDialog(dialog);
    const QVariant result = co_await shown;
    if (!self || !result.isValid())
        co_return;
    const QString chosen = result.toString();
    if (chosen == self->m_value)
        co_return;
    self->m_value = chosen;
    self->sync();
    emit self->valueChanged(chosen);
}

// Looks up the label for the current value. An empty value, or one that matches no option, shows
// the field's own label in grey.
void RegistrationDropdownField::sync() {
    QString shown;
    for (const RegistrationOption &o : std::as_const(m_options))
        if (o.value == m_value)
            shown = o.label;
    const bool empty = shown.isEmpty();
    m_text->setText(empty ? m_label : shown);
    m_text->setStyleSheet(QStringLiteral("QLabel { color: %1; background: transparent; }")
                              .arg(empty ? QStringLiteral("#9CA3AF") : QStringLiteral("#160D1F")));
    const bool failed = !m_error->isHidden();
    // The selector names the box by its object name, so the border does not spread to the labels
    // inside it.
    m_box->setStyleSheet(QStringLiteral("#%1 { background-color: white; border: %2;"
                                        " border-radius: 12px; }")
                             .arg(m_box->objectName(), failed
                                                           ? QStringLiteral("2px solid #EF4444")
                                                           : QStringLiteral("1px solid #E5E7EB")));
}

} // namespace kelmar
