/*
 * Builds a bottom sheet in steps and turns the way it closes into an optional index. The caller
 * puts options into list(), ties each to an index with choose, then awaits show. Call show once
 * and last: it either deletes the content or hands it to the navigator, so the sheet cannot be
 * filled or shown again afterwards.
 */
#include "features/shared/widgets/choice_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/material_icons.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

using membership_ui::styledLabel;

ChoiceBottomSheet::ChoiceBottomSheet(const QString &objectName, const QString &icon,
                                     const QString &title, const QString &closeName,
                                     const QString &subtitle)
    : m_content(new QWidget) {
    m_content->setObjectName(objectName);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(20, 12, 20, 20);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#D1D5DB;border-radius:2px;"));
    m_column->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    auto *mark = new QLabel;
    mark->setPixmap(core::MaterialIcons::pixmap(icon, 22, QColor(0x7C, 0x3A, 0xED)));
    head->addWidget(mark);
    head->addWidget(
        styledLabel(title, QStringLiteral("font-size:18px;font-weight:700;"), {}, false), 1);
    auto *close = new QToolButton;
    close->setObjectName(closeName);
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), QColor(0x6B, 0x72, 0x80)));
    close->setAutoRaise(true);
    // The lambda captures the content widget and not `this`, because the click may come after the
    // ChoiceBottomSheet object is gone. As the connection's context, the widget also ends the
    // connection when it is destroyed.
    QWidget *content = m_content;
    QObject::connect(close, &QToolButton::clicked, content,
                     [content] { membership_ui::closePopup(content); });
    head->addWidget(close);
    m_column->addLayout(head);
    if (!subtitle.isEmpty())
        m_column->addWidget(styledLabel(subtitle, QStringLiteral("color:#6B7280;")));
    m_listHost = new QWidget;
    m_list = new QVBoxLayout(m_listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
}

void ChoiceBottomSheet::choose(QPushButton *option, int index) const {
    option->setMinimumHeight(64);
    QWidget *content = m_content;
    QObject::connect(option, &QPushButton::clicked, content,
                     [content, index] { membership_ui::closePopup(content, index); });
}

QCoro::Task<std::optional<int>> ChoiceBottomSheet::show(QWidget *context, int count) {
    QWidget *content = m_content;
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav) {
        delete content;
        co_return std::nullopt;
    }
    // Only the options scroll; the handle, head and subtitle stay in place above them.
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(m_listHost);
    m_column->addWidget(scroll, 1);
    auto showTask = nav->showBottomSheet(content);
    const QVariant result = co_await showTask;
    bool ok = false;
    const int index = result.toInt(&ok);
    // A sheet closed without a choice gives an invalid QVariant, which toInt turns into 0 with
    // `ok` false; without these tests that would read as the first option. With a count of 3, a
    // result of 2 is returned and 3 gives none.
    if (!result.isValid() || !ok || index < 0 || index >= count)
        co_return std::nullopt;
    co_return index;
}

} // namespace kelmar
