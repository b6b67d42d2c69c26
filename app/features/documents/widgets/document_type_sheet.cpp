/*
 * Fills a bottom sheet with one checkable button per entry of documentTypes() and turns the picked
 * position back into that entry. The button index is the only link between the two, so the order
 * in which rows are added has to stay the order of the list. chooseDocumentType wraps the sheet
 * for a form and hands over the result only while the form still exists.
 */
#include "features/documents/widgets/document_type_sheet.h"

#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "features/documents/widgets/documents_ui.h"
#include "features/shared/widgets/choice_sheet.h"
#include "features/shared/widgets/membership_ui.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::documents {

using membership_ui::styledLabel;

QCoro::Task<std::optional<DocumentType>> showDocumentTypeSheet(QWidget *context, QString selected,
                                                               QString subtitle) {
    ChoiceBottomSheet sheet(QStringLiteral("documentTypeSheet"), QStringLiteral("folder"),
                            QStringLiteral("Select Document Type"),
                            QStringLiteral("documentTypeSheetClose"), subtitle);
    QVBoxLayout *lv = sheet.list();
    const QList<DocumentType> &types = document_rules::documentTypes();
    const auto &palette = core::AppTheme::current().palette();
    const QColor surface = palette.surface;
    for (int i = 0; i < types.size(); ++i) {
        const DocumentType &t = types.at(i);
        // A selected value that matches no type leaves every row plain and unchecked.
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
        // The type colour is passed through readableInk for text on the surface, while the icon,
        // border and check badge use it unchanged.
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
        // The position registered here is what show() yields later, and it is used below to index
        // types.
        sheet.choose(option, i);
        lv->addWidget(option);
        // Dividers stand between rows only: of seven types, the row at i = 6 gets none, because 6
        // + 1 is not below 7.
        if (i + 1 < types.size()) {
            auto *divider = new QFrame;
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(QStringLiteral("color:#F3F4F6;"));
            lv->addWidget(divider);
        }
    }
    auto showTask = sheet.show(context, int(types.size()));
    const std::optional<int> index = co_await showTask;
    if (!index)
        co_return std::nullopt;
    // The entry is returned by value, so the caller keeps no reference into the list.
    co_return types.at(*index);
}

// The strings and the callback are taken by value because a coroutine outlives the call that
// started it, and references could dangle while the sheet is open.
QCoro::Task<> chooseDocumentType(QPointer<QWidget> page, QString selected, QString subtitle,
                                 std::function<void(const DocumentType &)> take) {
    auto showTask = showDocumentTypeSheet(page, selected, subtitle);
    const std::optional<DocumentType> chosen = co_await showTask;
    // The QPointer turns null if the page was destroyed during the wait, so a callback that
    // captures the page is not run after that.
    if (chosen && page)
        take(*chosen);
}

} // namespace kelmar::documents
