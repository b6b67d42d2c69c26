/*
 * Shows a chosen time zone as a tappable card and lets the user pick another from a bottom sheet.
 * A tap runs handleTap, which awaits showSheet; that builds the sheet, gives it to the navigator
 * and waits for the id that closeSheet passes as the route's result. The pick is only reported
 * through m_onChanged: the field keeps its value until the owner calls setValue. One table,
 * options, stands behind the label, the sheet's rows and the check of ids.
 */
#include "core/widgets/timezone_bottom_sheet_field.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"
#include "core/widgets/elided_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelmar {

namespace {

constexpr int fieldRadius = 12;
constexpr int sheetRadius = 24;
constexpr int dividerInset = 20;
constexpr int badgeSize = 48;

using core::AppTheme;
using core::AppTypography;
using core::IconStyle;
using core::MaterialIcons;

// Style sheet form of a colour, with the alpha as a fraction from 0 to 1: the opaque accent
// becomes rgba(124,58,237,1).
QString colorCss(const QColor &c) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(c.alphaF());
}

// Replaces the alpha rather than scaling it, so a colour that was already translucent simply takes
// the new value.
QColor tinted(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

QLabel *iconLabel(QWidget *parent, const QString &name, int size, const QColor &color) {
    auto *label = new QLabel(parent);
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    label->setPixmap(
        MaterialIcons::pixmap(name, size, color, IconStyle::Filled, parent->devicePixelRatioF()));
    return label;
}

// The transparent background lets the card or sheet painted underneath show through around the
// text.
QLabel *textLabel(QWidget *parent, const QString &text, const QFont &font, const QColor &color) {
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setStyleSheet(
        QStringLiteral("QLabel { background: transparent; color: %1; }").arg(colorCss(color)));
    return label;
}

// A square tile holding the globe icon in the accent colour.
QLabel *globeTile(QWidget *parent, int size) {
    auto *tile = new QLabel(parent);
    tile->setFixedSize(size, size);
    tile->setAlignment(Qt::AlignCenter);
    tile->setPixmap(MaterialIcons::pixmap(QStringLiteral("public"), size / 2,
                                          TimezoneBottomSheetField::accent, IconStyle::Filled,
                                          parent->devicePixelRatioF()));
    tile->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                            .arg(colorCss(tinted(TimezoneBottomSheetField::accent, 0.12))));
    return tile;
}

// A row that reports a click released over it.
class TapRow final : public QWidget {
public:
    TapRow(QWidget *parent, std::function<void()> onTap)
        : QWidget(parent)
        , m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override {
        // The widget pressed keeps receiving the mouse until the release, even outside its bounds,
        // so the position is checked: a press dragged off the row cancels the tap. The callback
        // comes last because it may close the sheet that owns this row.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
            m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

// The sheet's panel: the theme surface with rounded top corners.
class SheetPanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The shape runs 24 pixels past the bottom edge and the clip cuts that part off, so the
        // lower corners come out square: at a height of 500 it ends at 524, with its lower curves
        // from 500 down.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, sheetRadius), sheetRadius,
                            sheetRadius);
        p.setClipRect(rect());
        p.fillPath(path, AppTheme::current().palette().surface);
    }
};

void closeSheet(QWidget *sheet, const QVariant &result) {
    core::Route *route = core::Route::of(sheet);
    // A sheet with no route, or one whose route is no longer active, is left alone. The result
    // given here is what the await in showSheet returns.
    if (route && route->isActive() && route->navigator())
        route->navigator()->removeRoute(route, result);
}

} // namespace

// Must be an id in options(): refresh dereferences its lookup without a check.
const QString TimezoneBottomSheetField::fallbackId = QStringLiteral("Africa/Lagos");
const QColor TimezoneBottomSheetField::accent = QColor(0x7C, 0x3A, 0xED);

// Built on first use and kept for the life of the process, so references into it stay valid. The
// offsets are display text that nothing here computes with; buildSheet relies on their shape, a
// sign and two-digit hours in the first three characters.
const QList<TimezoneOption> &TimezoneBottomSheetField::options() {
    static const QList<TimezoneOption> list = {
        {"UTC", "UTC (Coordinated Universal Time)", "+00:00"},
        {"America/New_York", "Eastern Time (ET)", "-05:00"},
        {"America/Chicago", "Central Time (CT)", "-06:00"},
        {"America/Denver", "Mountain Time (MT)", "-07:00"},
        {"America/Los_Angeles", "Pacific Time (PT)", "-08:00"},
        {"Europe/London", "London (GMT)", "+00:00"},
        {"Europe/Paris", "Central European Time (CET)", "+01:00"},
        {"Europe/Moscow", "Moscow Time (MSK)", "+03:00"},
        {"Asia/Dubai", "Gulf Standard Time (GST)", "+04:00"},
        {"Asia/Kolkata", "Indian Standard Time (IST)", "+05:30"},
        {"Asia/Shanghai", "China Standard Time (CST)", "+08:00"},
        {"Asia/Tokyo", "Japan Standard Time (JST)", "+09:00"},
        {"Australia/Sydney", "Australian Eastern Time (AET)", "+10:00"},
        {"Pacific/Auckland", "New Zealand Time (NZT)", "+12:00"},
        {"Africa/Lagos", "West Africa Time (WAT)", "+01:00"},
        {"Africa/Johannesburg", "South African Standard Time (SAST)", "+02:00"},
    };
    return list;
}

// A known id comes back unchanged, anything else becomes fallbackId.
QString TimezoneBottomSheetField::normalizedValue(const QString &value) {
    return optionForValue(value) ? value : fallbackId;
}

// Ids match exactly, case included: "utc" finds nothing. The result is a copy, so callers may keep
// it across an await.
std::optional<TimezoneOption> TimezoneBottomSheetField::optionForValue(const QString &value) {
    if (value.isNull())
        return std::nullopt;
    for (const TimezoneOption &option : options()) {
        if (option.id == value)
            return option;
    }
    return std::nullopt;
}

TimezoneBottomSheetField::TimezoneBottomSheetField(QString value,
                                                   std::function<void(const QString &)> onChanged,
                                                   QString caption, QString sheetTitle,
                                                   QString sheetSubtitle, bool enabled,
                                                   QWidget *parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_onChanged(std::move(onChanged))
    , m_caption(std::move(caption))
    , m_sheetTitle(std::move(sheetTitle))
    , m_sheetSubtitle(std::move(sheetSubtitle))
    , m_enabled(enabled) {
    setObjectName(QStringLiteral("timezoneField"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(m_enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAttribute(Qt::WA_Hover);
    const auto &palette = AppTheme::current().palette();

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    row->addWidget(globeTile(this, 40));

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_captionLabel = textLabel(this, m_caption, AppTypography::font(12), palette.mutedText());
    m_captionLabel->setObjectName(QStringLiteral("timezoneFieldCaption"));
    m_valueLabel = new ElidedLabel(this);
    m_valueLabel->setFont(AppTypography::font(15, QFont::Bold));
    m_valueLabel->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                                    .arg(colorCss(palette.onSurface)));
    m_valueLabel->setObjectName(QStringLiteral("timezoneFieldLabel"));
    texts->addWidget(m_captionLabel);
    texts->addWidget(m_valueLabel);
    // The stretch of 1 gives the texts all the spare width, which keeps the arrow at the right
    // edge.
    row->addLayout(texts, 1);

    auto *arrow =
        iconLabel(this, QStringLiteral("keyboard_arrow_down_rounded"), 24, palette.mutedText());
    arrow->setObjectName(QStringLiteral("timezoneFieldArrow"));
    row->addWidget(arrow);

    // Only reachable if a caller ever passes false: shown dimmed and inert.
    if (!m_enabled)
        setEnabled(false);
    refresh();
}

// Stores the value as given, even one not in the table, and doesn't call m_onChanged, so an owner
// may call this from its own callback without a loop.
void TimezoneBottomSheetField::setValue(const QString &value) {
    m_value = value;
    refresh();
}

void TimezoneBottomSheetField::refresh() {
    // value_or evaluates its argument even when the value is found, so the fallback is looked up
    // on each call and has to exist each time.
    const TimezoneOption current = optionForValue(m_value).value_or(*optionForValue(fallbackId));
    m_valueLabel->setText(current.label);
}

void TimezoneBottomSheetField::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &palette = AppTheme::current().palette();
    p.setPen(QPen(palette.divider, 1));
    p.setBrush(palette.surface);
    // Half a pixel in, so the one-pixel border falls on whole pixels instead of being blurred
    // across two and cut at the edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fieldRadius, fieldRadius);
}

void TimezoneBottomSheetField::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (!m_enabled || event->button() != Qt::LeftButton ||
        !rect().contains(event->position().toPoint()))
        return;
    // The returned task is dropped, but the coroutine has already started and goes on by itself
    // until the sheet closes.
    handleTap();
}

QCoro::Task<> TimezoneBottomSheetField::handleTap() {
    // The field may be deleted while the sheet is open, so no member is touched after the await
    // until `self` is checked.
    QPointer<TimezoneBottomSheetField> self(this);
    const std::optional<TimezoneOption> picked = co_await showSheet();
    if (!self || !picked)
        co_return;
    // Picking the option already chosen is reported as well; there is no comparison with m_value.
    if (m_onChanged)
        m_onChanged(picked->id);
}

QCoro::Task<std::optional<TimezoneOption>> TimezoneBottomSheetField::showSheet() {
    core::AppNavigator *navigator = core::AppNavigator::of(this);
    // Checked before the sheet is built: the sheet has no parent, so without a navigator to take
    // it nothing would own it.
    if (!navigator)
        co_return std::nullopt;
    core::PopupOptions popup;
    popup.surface = false;
    QWidget *sheet = buildSheet();
    const QVariant result = co_await navigator->showBottomSheet(sheet, popup);
    // The close button sends an empty QVariant, whose string is null, so the lookup gives no
    // option. optionForValue is static, so this line needs nothing from the field, which may be
    // gone by now.
    co_return optionForValue(result.toString());
}

// Returns a panel without a parent, which the caller passes on to the navigator. The rows and the
// close button capture the sheet, not the field, so they don't depend on the field staying alive.
QWidget *TimezoneBottomSheetField::buildSheet() {
    const auto &palette = AppTheme::current().palette();
    auto *sheet = new SheetPanel;
    sheet->setObjectName(QStringLiteral("timezoneSheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 10, 0, 20);
    column->setSpacing(0);

    auto *handle = new QWidget(sheet);
    handle->setObjectName(QStringLiteral("timezoneSheetHandle"));
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(colorCss(tinted(palette.mutedText(), 0.4))));
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(16);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 12, 0);
    header->setSpacing(12);
    header->addWidget(globeTile(sheet, 40));
    auto *title =
        textLabel(sheet, m_sheetTitle, AppTypography::font(20, QFont::Bold), palette.onSurface);
    title->setObjectName(QStringLiteral("timezoneSheetTitle"));
    header->addWidget(title, 1);
    auto *close = new QToolButton(sheet);
    close->setObjectName(QStringLiteral("timezoneSheetClose"));
    close->setIcon(MaterialIcons::icon(QStringLiteral("close"), palette.onSurface));
    close->setIconSize(QSize(22, 22));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close"));
    connect(close, &QToolButton::clicked, sheet, [sheet] { closeSheet(sheet, QVariant()); });
    header->addWidget(close);
    column->addLayout(header);

    auto *subtitle =
        textLabel(sheet, m_sheetSubtitle, AppTypography::font(13), palette.mutedText());
    subtitle->setObjectName(QStringLiteral("timezoneSheetSubtitle"));
    subtitle->setWordWrap(true);
    subtitle->setContentsMargins(20, 6, 20, 12);
    column->addWidget(subtitle);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("timezoneSheetList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const QList<TimezoneOption> &all = options();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const TimezoneOption &option = all.at(i);
        // m_value is read while the sheet is built, not later; ids in the table are unique, so at
        // most one row is marked.
        const bool marked = option.id == m_value;
        const QString id = option.id;
        // The id is captured by value and becomes the route's result; the plain `sheet` pointer
        // holds because the row ends up a descendant of the sheet.
        auto *row = new TapRow(list, [sheet, id] { closeSheet(sheet, id); });
        row->setObjectName(QStringLiteral("timezoneOption"));
        row->setProperty("optionId", option.id);
        row->setProperty("marked", marked);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(20, 10, 20, 10);
        line->setSpacing(14);

        const QColor badgeText = marked ? accent : palette.onSurface;
        // The badge shows hours only, "+05" for "+05:30"; the detail line has the full offset, as
        // in "Asia/Kolkata • GMT+05:30".
        auto *badge = textLabel(row, option.utcOffset.left(3),
                                AppTypography::font(14, QFont::DemiBold), badgeText);
        badge->setObjectName(QStringLiteral("timezoneOptionBadge"));
        badge->setFixedSize(badgeSize, badgeSize);
        badge->setAlignment(Qt::AlignCenter);
        const QColor badgeFill = marked ? tinted(accent, 0.14) : tinted(palette.mutedText(), 0.1);
        // This replaces the style that textLabel set, so the text colour has to be given again.
        badge->setStyleSheet(
            QStringLiteral("QLabel { background: %1; color: %2; border-radius: 12px; }")
                .arg(colorCss(badgeFill), colorCss(badgeText)));
        line->addWidget(badge);

        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *label = textLabel(row, option.label,
                                AppTypography::font(15, marked ? QFont::DemiBold : QFont::Normal),
                                marked ? accent : palette.onSurface);
        label->setObjectName(QStringLiteral("timezoneOptionLabel"));
        auto *detail = textLabel(row, option.id + QStringLiteral(" • GMT") + option.utcOffset,
                                 AppTypography::font(12), palette.mutedText());
        detail->setObjectName(QStringLiteral("timezoneOptionDetail"));
        texts->addWidget(label);
        texts->addWidget(detail);
        line->addLayout(texts, 1);

        if (marked) {
            auto *check = new QLabel(row);
            check->setObjectName(QStringLiteral("timezoneOptionCheck"));
            check->setFixedSize(24, 24);
            check->setAlignment(Qt::AlignCenter);
            check->setPixmap(MaterialIcons::pixmap(QStringLiteral("check"), 16, Qt::white,
                                                   IconStyle::Filled, row->devicePixelRatioF()));
            check->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 12px; }")
                                     .arg(accent.name()));
            line->addWidget(check);
        }
        rows->addWidget(row);

        // Dividers go between rows only: 16 options give 15 of them.
        if (i + 1 < all.size()) {
            auto *divider = new QWidget(list);
            divider->setFixedHeight(1);
            divider->setAttribute(Qt::WA_StyledBackground);
            divider->setStyleSheet(
                QStringLiteral("background: %1;").arg(colorCss(tinted(palette.divider, 0.6))));
            auto *inset = new QHBoxLayout;
            inset->setContentsMargins(dividerInset, 0, dividerInset, 0);
            inset->addWidget(divider);
            rows->addLayout(inset);
        }
    }

    auto *scroll = new QScrollArea(sheet);
    scroll->setObjectName(QStringLiteral("timezoneSheetScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // setWidget takes ownership of the list, which was made without a parent, and wants the list's
    // layout in place beforehand.
    scroll->setWidget(list);
    // Keeps the scroll area and the list from painting a background of their own over the panel's
    // surface.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget "
                                         "{ background: transparent; }"));
    // The sheet takes the height of its content; the navigator caps it to the screen and the
    // list scrolls inside.
    scroll->setMinimumHeight(list->sizeHint().height());
    if (core::AppNavigator *navigator = core::AppNavigator::of(this)) {
        // With a navigator 800 high, room is 720 - 160 = 560. Sixteen rows of at least 68 each
        // (the badge of 48 with margins of 10 above and below) need more, so the minimum becomes
        // 560 and the rest scrolls. A room of zero or less leaves the list's full height as the
        // minimum.
        const int room = int(navigator->height() * 0.9) - 160;
        if (room > 0 && room < list->sizeHint().height())
            scroll->setMinimumHeight(room);
    }
    column->addWidget(scroll, 1);
    return sheet;
}

} // namespace kelmar
