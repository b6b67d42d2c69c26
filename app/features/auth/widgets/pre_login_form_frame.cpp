/*
 * Nests a form between stretches inside a scrollable holder, so a large window centres it and a
 * small one scrolls, and makes the labels for such forms.
 */
#include "features/auth/widgets/pre_login_form_frame.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace kelmar::auth {

QScrollArea *buildPreLoginFormFrame(QWidget *form, const QString &holderName,
                                    const QMargins &margins, QWidget *parent) {
    auto *scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // It has no parent yet; setWidget below hands it to the scroll area, which then owns it.
    auto *holder = new QWidget;
    holder->setAttribute(Qt::WA_StyledBackground, true);
    holder->setObjectName(holderName);
    holder->setStyleSheet(QStringLiteral("#%1 { background-color: #F4EDFF; }").arg(holderName));
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(margins);
    outer->addStretch(1);
    form->setMaximumWidth(kPreLoginFormMaxWidth);
    // Centred and as wide as allowed: the stretches take the rest.
    auto *centre = new QHBoxLayout;
    centre->addStretch(1);
    // In 1000 px without margins the form stops at 480 and the stretches share the other 520; in
    // 400 px it takes nearly all.
    centre->addWidget(form, 1000);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(1);
    scroll->setWidget(holder);
    return scroll;
}

QLabel *formLabel(const QString &text, const QString &name, const QFont &font, QWidget *parent,
                  bool muted) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setFont(font);
    l->setWordWrap(true);
    if (muted)
        l->setProperty("muted", true);
    // 29 characters stay on one line, 30 may wrap.
    if (text.size() < 30)
        l->setWordWrap(false);
    return l;
}

} // namespace kelmar::auth
