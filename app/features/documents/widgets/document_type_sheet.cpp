#include "features/documents/widgets/document_type_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/membership_ui.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

QCoro::Task<std::optional<DocumentType>> showDocumentTypeSheet(QWidget *context, QString selected,
                                                               QString subtitle) {
    core::AppNavigator *nav = core::AppNavigator::of(context);
    if (!nav)
        co_return std::nullopt;
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("documentTypeSheet"));
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(20, 12, 20, 20);
    auto *handle = new QWidget;
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(QStringLiteral("background:#D1D5DB;border-radius:2px;"));
    v->addWidget(handle, 0, Qt::AlignHCenter);
    auto *head = new QHBoxLayout;
    auto *folder = new QLabel;
    folder->setPixmap(
        core::MaterialIcons::pixmap(QStringLiteral("folder"), 22, QColor(0x7C, 0x3A, 0xED)));
    head->addWidget(folder);
    head->addWidget(styledLabel(QStringLiteral("Select Document Type"),
                                QStringLiteral("font-size:18px;font-weight:700;"), {}, false),
                    1);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("documentTypeSheetClose"));
    close->setIcon(core::MaterialIcons::icon(QStringLiteral("close"), QColor(0x6B, 0x72, 0x80)));
    close->setAutoRaise(true);
    QObject::connect(close, &QToolButton::clicked, content,
                     [content] { membership_ui::closePopup(content); });
    head->addWidget(close);
    v->addLayout(head);
    v->addWidget(styledLabel(subtitle, QStringLiteral("color:#6B7280;")));
    auto *list = new QWidget;
    auto *lv = new QVBoxLayout(list);
    lv->setContentsMargins(0, 0, 0, 0);
    const QList<DocumentType> &types = document_rules::documentTypes();
    const auto &palette = core::AppTheme::current().palette();
    const QColor surface = palette.surface;
    for (int i = 0; i < types.size(); ++i) {
        const DocumentType &t = types.at(i);
        const bool current = t.value == selected;
        auto *option = new QPushButton;
        option->setObjectName(QStringLiteral("documentTypeOption_") + t.value);
        option->setCheckable(true);
        option->setChecked(current);
        option->setStyleSheet(
            current ? QStringLiteral("QPushButton{background:%1;border:1.5px solid %2;"
                                     "border-radius:12px;text-align:left;}")
                          .arg(tint(t.color, 0.1), t.color.name())
                    : QStringLiteral("QPushButton{background:transparent;border:none;"
                                     "text-align:left;}"));
        auto *h = new QHBoxLayout(option);
        auto *icon = new QLabel;
        icon->setPixmap(core::MaterialIcons::pixmap(t.icon, 20, current ? t.color : Qt::gray));
        h->addWidget(icon);
        auto *texts = new QVBoxLayout;
        texts->addWidget(styledLabel(t.label,
                                     QStringLiteral("font-weight:%1;color:%2;")
                                         .arg(current ? 600 : 500)
                                         .arg(current ? core::readableInk(t.color, surface).name()
                                                      : palette.onSurface.name()),
                                     {}, false));
        texts->addWidget(
            styledLabel(t.description, QStringLiteral("color:#6B7280;font-size:12px;"), {}, false));
        h->addLayout(texts, 1);
        if (current) {
            auto *check = new QLabel;
            check->setPixmap(core::MaterialIcons::pixmap(QStringLiteral("check"), 14, Qt::white));
            check->setFixedSize(22, 22);
            check->setAlignment(Qt::AlignCenter);
            check->setStyleSheet(
                QStringLiteral("background:%1;border-radius:11px;").arg(t.color.name()));
            h->addWidget(check);
        }
        option->setMinimumHeight(64);
        QObject::connect(option, &QPushButton::clicked, content,
                         [content, i] { membership_ui::closePopup(content, i); });
        lv->addWidget(option);
        if (i + 1 < types.size()) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color:#F3F4F6;"));
            lv->addWidget(divider);
        }
    }
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(list);
    v->addWidget(scroll, 1);
    const QVariant answer = co_await nav->showBottomSheet(content);
    if (!answer.isValid())
        co_return std::nullopt;
    const int index = answer.toInt();
    if (index < 0 || index >= types.size())
        co_return std::nullopt;
    co_return types.at(index);
}

} // namespace kelmar::documents
