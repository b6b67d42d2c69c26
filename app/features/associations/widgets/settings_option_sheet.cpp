/*
 * Builds a list of options as a bottom sheet and turns the user's tap into an optional index.
 * Control starts in show(), which creates the sheet, hands it to the navigator and suspends until
 * a result comes back. The constructor lays out the whole content from the spec, and its click
 * handlers report through close(), which pops the sheet with a QVariant. show() then resumes and
 * maps that value to an index or to nothing. The sheet keeps no copy of the spec, so the row index
 * is the one link between a tap and the caller's list.
 */
#include "features/associations/widgets/settings_option_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelmar::associations {

using core::AppTheme;
using core::MaterialIcons;

namespace {

QLabel *iconLabel(QWidget *parent, const QString &name, int size, const QColor &color) {
    auto *l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(name, size, color));
    l->setFixedSize(size, size);
    return l;
}

} // namespace

// The spec is taken by value because the coroutine suspends while the sheet is open. The copy in
// its frame is still there for the range check afterwards, whereas a reference could dangle.
QCoro::Task<std::optional<int>> SettingsOptionSheet::show(QWidget *context,
                                                          OptionSheetSpec sheetSpec) {
    core::AppNavigator *navigator = core::AppNavigator::of(context);
    if (!navigator)
        co_return std::nullopt;
    core::PopupOptions popup;
    // paintEvent() fills the background with its own rounded shape, so the popup is asked for no
    // surface.
    popup.surface = false;
    auto *sheet = new SettingsOptionSheet(sheetSpec);
    const QVariant result = co_await navigator->showBottomSheet(sheet, popup);
    // The close button pops an empty QVariant, which ends here as "nothing chosen".
    if (!result.isValid() || result.isNull())
        co_return std::nullopt;
    bool ok = false;
    const int index = result.toInt(&ok);
    // With three rows, 0 to 2 pass; 3, -1 or a value that is not a number gives nothing, so a
    // returned index fits the list that was passed in.
    if (!ok || index < 0 || index >= sheetSpec.rows.size())
        co_return std::nullopt;
    co_return index;
}

SettingsOptionSheet::SettingsOptionSheet(const OptionSheetSpec &sheetSpec, QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("settingsOptionSheet"));
    const auto &palette = AppTheme::current().palette();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 10, 0, 16);
    column->setSpacing(0);

    auto *handle = new QFrame(this);
    handle->setFixedSize(40, 4);
    handle->setStyleSheet(
        QStringLiteral("background:%1;border-radius:2px;").arg(palette.divider.name()));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(12);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->setSpacing(12);
    header->addWidget(iconLabel(this, sheetSpec.icon, 24, palette.primary));
    auto *title = new QLabel(sheetSpec.title, this);
    title->setObjectName(QStringLiteral("optionSheetTitle"));
    QFont tf = title->font();
    tf.setPointSize(14);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    auto *closeButton = new QPushButton(this);
    closeButton->setObjectName(QStringLiteral("optionSheetClose"));
    closeButton->setIcon(MaterialIcons::icon(QStringLiteral("close"), palette.mutedText()));
    closeButton->setFlat(true);
    closeButton->setCursor(Qt::PointingHandCursor);
    connect(closeButton, &QPushButton::clicked, this, [this] { close(QVariant()); });
    header->addWidget(closeButton);
    column->addLayout(header);

    if (!sheetSpec.subtitle.isEmpty()) {
        auto *line = new QLabel(sheetSpec.subtitle, this);
        line->setObjectName(QStringLiteral("optionSheetSubtitle"));
        line->setContentsMargins(20, 6, 20, 0);
        line->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
        column->addWidget(line);
    }
    column->addSpacing(8);

    // Created without a parent; QScrollArea::setWidget() below takes ownership.
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (int i = 0; i < sheetSpec.rows.size(); ++i) {
        const OptionSheetRow &r = sheetSpec.rows.at(i);
        // The accent colours the badge and, on the current row, the label and the check mark as
        // well.
        const QColor accent = r.accent.isValid() ? r.accent : palette.primary;
        auto *row = new QPushButton(list);
        row->setObjectName(QStringLiteral("optionRow_%1").arg(i));
        row->setFlat(true);
        row->setCursor(Qt::PointingHandCursor);
        // The 44 pixel badge and the 8 pixel margins above and below it add up to 60.
        row->setMinimumHeight(60);
        row->setProperty("current", r.current);
        // The button has no text of its own, since its labels are child widgets, so assistive
        // tools need the name set here.
        row->setAccessibleName(r.label);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(20, 8, 20, 8);
        line->setSpacing(14);
        auto *badge = new QLabel(row);
        badge->setFixedSize(44, 44);
        badge->setAlignment(Qt::AlignCenter);
        QColor tint = accent;
        tint.setAlphaF(r.current ? 0.18 : 0.08);
        // The tint is translucent and must be written as #AARRGGBB; plain name() drops the alpha
        // and would paint the badge solid.
        badge->setStyleSheet(
            QStringLiteral("background:%1;border-radius:10px;").arg(tint.name(QColor::HexArgb)));
        if (!r.leadingIcon.isEmpty())
            badge->setPixmap(MaterialIcons::pixmap(r.leadingIcon, 24, accent));
        else
            badge->setText(r.leadingText);
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = new QLabel(r.label, row);
        label->setObjectName(QStringLiteral("optionRowLabel"));
        QFont lf = label->font();
        lf.setBold(r.current);
        label->setFont(lf);
        if (r.current)
            label->setStyleSheet(QStringLiteral("color:%1;").arg(accent.name()));
        auto *sub = new QLabel(r.subtitle, row);
        sub->setObjectName(QStringLiteral("optionRowSubtitle"));
        QFont sf = sub->font();
        sf.setPointSize(9);
        sub->setFont(sf);
        sub->setStyleSheet(QStringLiteral("color:%1;").arg(palette.mutedText().name()));
        texts->addWidget(label);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        if (r.current) {
            auto *check = iconLabel(row, QStringLiteral("check_circle"), 22, accent);
            check->setObjectName(QStringLiteral("optionRowCheck"));
            line->addWidget(check);
        }
        // Lets clicks on the labels reach the row button beneath them. It has to run after the
        // check mark is added, or that label would be left out.
        for (QLabel *child : row->findChildren<QLabel *>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The index is captured by value, as the loop variable is gone when the click arrives.
        connect(row, &QPushButton::clicked, this, [this, i] { close(i); });
        rows->addWidget(row);
        // Dividers go between rows: three rows get two, a single row gets none.
        if (i + 1 < sheetSpec.rows.size()) {
            auto *divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet(
                QStringLiteral("color:%1;margin:0 20px;").arg(palette.divider.name()));
            rows->addWidget(divider);
        }
    }
    auto *scroll = new QScrollArea(this);
    scroll->setWidget(list);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // 16777215 is the largest size Qt allows a widget, so a tall sheet has no limit of its own.
    // Otherwise seven rows of 60 already fill the 420 pixels and their dividers make the list
    // scroll.
    scroll->setMaximumHeight(sheetSpec.tall ? 16777215 : 420);
    column->addWidget(scroll, 1);
    setMinimumWidth(420);
}

// Pops the sheet, which resumes show() with the result; without a navigator it does nothing. It
// hides QWidget::close(), so a call inside this class needs an argument.
void SettingsOptionSheet::close(const QVariant &result) {
    if (core::AppNavigator *navigator = core::AppNavigator::of(this))
        navigator->pop(result);
}

void SettingsOptionSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &palette = AppTheme::current().palette();
    // Rounded top corners only: the sheet sits on the window's bottom edge.
    const QRectF r = rect();
    // The rectangle is stretched 24 pixels past the bottom edge. At a height of 300 it ends at
    // 324, so the lower corner arcs start at 300 and are clipped away.
    QPainterPath path;
    path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
    p.fillPath(path, palette.surface);
}

} // namespace kelmar::associations
