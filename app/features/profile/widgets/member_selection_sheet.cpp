/*
 * Lets the user search a list of members and tick those to appoint, then closes with their ids as
 * its result. The search text and the ticked ids are the state; setSearch() and toggle() change
 * them and call sync(), which rebuilds the rows and the appoint button from them. The row widgets
 * are disposable, so nothing lasting may be kept in them.
 */
#include "features/profile/widgets/member_selection_sheet.h"

#include "core/theme/material_icons.h"
#include "features/profile/widgets/profile_style.h"
#include "features/profile/widgets/profile_texts.h"
#include "features/shared/widgets/membership_ui.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::profile {

MemberSelectionSheet::MemberSelectionSheet(QList<QJsonObject> members, QWidget *parent)
    : QWidget(parent)
    , m_members(std::move(members)) {
    setObjectName(QStringLiteral("memberSelectionSheet"));
    const ProfileColors colors = profileColors(darkTheme());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 12, 20, 16);
    column->setSpacing(12);
    column->addWidget(sheetHandle(), 0, Qt::AlignHCenter);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(iconLabel(QStringLiteral("admin_panel_settings"), 28, kAmber));
    auto *titles = new QVBoxLayout;
    titles->addWidget(textLabel(QStringLiteral("Appoint New Admins"), 18, colors.text, 600));
    titles->addWidget(textLabel(
        QStringLiteral("You must appoint at least one admin before deleting your account"), 13,
        colors.muted));
    header->addLayout(titles, 1);
    column->addLayout(header);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("memberSelectionSearch"));
    m_searchField->setPlaceholderText(QStringLiteral("Search members..."));
    m_searchField->addAction(core::MaterialIcons::icon(QStringLiteral("search"), colors.muted),
                             QLineEdit::LeadingPosition);
    connect(m_searchField, &QLineEdit::textChanged, this,
            [this](const QString &t) { setSearch(t); });
    column->addWidget(m_searchField);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_list = new QWidget;
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(8);
    // The list gets its layout before it is handed over, as QScrollArea needs to show it; the
    // scroll area owns the list from here on.
    scroll->setWidget(m_list);
    column->addWidget(scroll, 1);
    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto *cancel =
        outlinedButton(QStringLiteral("Cancel"), kAccent, QStringLiteral("memberSelectionCancel"));
    connect(cancel, &QPushButton::clicked, this, [this] { membership_ui::closePopup(this); });
    m_appoint = filledButton({}, kAccent, QStringLiteral("memberSelectionAppoint"));
    // The result is a QStringList inside a QVariant, which the opener reads with toStringList().
    // Cancel passes no value, so an empty choice is not sent as a result.
    connect(m_appoint, &QPushButton::clicked, this, [this] {
        if (!m_selected.isEmpty())
            membership_ui::closePopup(this, QVariant(m_selected));
    });
    footer->addWidget(cancel, 1);
    footer->addWidget(m_appoint, 1);
    column->addLayout(footer);
    sync();
}

// Serves both typing and calls from code. If code passes "an" while the field is empty, setText
// emits textChanged and this method runs again with "an"; now the field matches, so the nesting
// ends there.
void MemberSelectionSheet::setSearch(const QString &text) {
    m_search = text;
    if (m_searchField->text() != text)
        m_searchField->setText(text);
    sync();
}

// Ids are kept in the order they were ticked, and that is the order in which the opener has them
// appointed. Unticking and ticking again moves a member to the end.
void MemberSelectionSheet::toggle(const QString &memberId) {
    if (m_selected.contains(memberId))
        m_selected.removeAll(memberId);
    else
        m_selected.append(memberId);
    sync();
}

void MemberSelectionSheet::sync() {
    const ProfileColors colors = profileColors(darkTheme());
    // Empties the layout, including the stretch at its end, which has no widget. Rows go through
    // deleteLater because toggle() is reached from the clicked signal of a checkbox in one of
    // them, and deleting the sender at once would destroy it during its own signal.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    // The filter affects only what is shown. A ticked member hidden by the search stays in
    // m_selected and still counts on the button.
    const QList<QJsonObject> shown = filterMembers(m_members, m_search);
    if (shown.isEmpty()) {
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("memberSelectionEmpty"));
        auto *box = new QVBoxLayout(empty);
        box->addWidget(iconLabel(QStringLiteral("people_outline"), 48, colors.muted), 0,
                       Qt::AlignHCenter);
        auto *text = textLabel(QStringLiteral("No members found"), 15, colors.muted);
        text->setAlignment(Qt::AlignCenter);
        box->addWidget(text);
        m_rows->addWidget(empty);
    }
    for (const QJsonObject &member : shown) {
        const QString id = member.value(QStringLiteral("id")).toString();
        const bool ticked = m_selected.contains(id);
        auto *row = new QFrame;
        row->setObjectName(QStringLiteral("memberSelectionRow_") + id);
        // The unticked row has a transparent border of the same width, so ticking does not shift
        // its content by a pixel.
        row->setStyleSheet(
            ticked ? QStringLiteral("#%1{background:rgba(124,58,237,0.08);border:1px solid "
                                    "rgba(124,58,237,0.4);border-radius:12px;}")
                         .arg(row->objectName())
                   : QStringLiteral("#%1{border:1px solid transparent;border-radius:12px;}")
                         .arg(row->objectName()));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(12, 8, 12, 8);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(textLabel(memberDisplayName(member), 15, colors.text, 500));
        texts->addWidget(textLabel(textOf(member, QStringLiteral("email")), 12, colors.muted));
        line->addLayout(texts, 1);
        auto *box = new QCheckBox;
        box->setObjectName(QStringLiteral("memberSelectionCheck_") + id);
        box->setChecked(ticked);
        // clicked comes from the user's action and not from setChecked, so restoring a tick during
        // a rebuild does not flip the choice.
        connect(box, &QCheckBox::clicked, this, [this, id] { toggle(id); });
        line->addWidget(box);
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top and are not spread over the
    // list.
    m_rows->addStretch();
    // Counts the whole choice: two ticked members give "Appoint (2)". With none ticked the button
    // is disabled as well.
    m_appoint->setText(m_selected.isEmpty()
                           ? QStringLiteral("Appoint ")
                           : QStringLiteral("Appoint (%1)").arg(m_selected.size()));
    m_appoint->setEnabled(!m_selected.isEmpty());
}

// Takes 85% of the window's height, with the fraction cut off: 801 px gives 680.
void MemberSelectionSheet::fitHeight() {
    if (QWidget *window = this->window())
        setFixedHeight(int(window->height() * 0.85));
}

// The height is set on showing, because in the constructor the sheet is not yet placed in the
// window it is measured against.
void MemberSelectionSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    fitHeight();
}

} // namespace kelmar::profile
