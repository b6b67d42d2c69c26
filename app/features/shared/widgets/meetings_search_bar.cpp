/*
 * Wraps a line edit, the caller's or a new one, and passes its text changes on. Typing, setText
 * from code and the clear button all arrive through textChanged, where the button's visibility is
 * updated before the caller's action runs.
 */
#include "features/shared/widgets/meetings_search_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace kelmar {

MeetingsSearchBar::MeetingsSearchBar(QLineEdit *field,
                                     std::function<void(const QString &)> onChanged,
                                     QWidget *parent)
    : QWidget(parent)
    , m_field(field ? field : new QLineEdit) {
    setObjectName(QStringLiteral("meetingsSearchBar"));
    // A QWidget subclass does not paint the border of its style sheet without this attribute.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 4, 8, 4);
    layout->addWidget(new QLabel(QStringLiteral("🔍")));
    m_field->setPlaceholderText(QStringLiteral("Search meetings, venues, hosts, or agenda..."));
    m_field->setFrame(false);
    // The layout parents the field, so one that the caller passed in is deleted with the bar.
    layout->addWidget(m_field, 1);
    auto *clear = new QToolButton;
    clear->setObjectName(QStringLiteral("searchClearButton"));
    clear->setText(QStringLiteral("✕"));
    clear->setAutoRaise(true);
    // A passed field may already hold text, and no signal reports that, so the first state is read
    // directly.
    clear->setVisible(!m_field->text().isEmpty());
    layout->addWidget(clear);
    setStyleSheet(QStringLiteral("QWidget#meetingsSearchBar{border:1px solid palette(mid);"
                                 "border-radius:16px;}"));
    connect(m_field, &QLineEdit::textChanged, this, [clear, onChanged](const QString &text) {
        clear->setVisible(!text.isEmpty());
        if (onChanged)
            onChanged(text);
    });
    // Clearing the field emits textChanged with the empty text, which calls the action.
    connect(clear, &QToolButton::clicked, m_field, &QLineEdit::clear);
}

} // namespace kelmar
