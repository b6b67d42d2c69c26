/*
 * Draws a searchable list of countries in a bottom sheet and reports the row that is clicked. The
 * sheet is built and handed to the navigator by open; each change of the search text then asks the
 * Setup's search function for rows and rebuilds the list from them. List position and m_results
 * have to stay in step, because a click is turned back into a country by its index alone. A pick
 * goes to the owner's callback first, and then the sheet's route is removed.
 */
#include "core/widgets/country_picker_sheet.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/route.h"
#include "core/theme/app_theme.h"
#include "core/theme/app_typography.h"
#include "core/theme/material_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace kelmar {

namespace {

using core::AppTheme;
using core::AppTypography;
using core::IconStyle;
using core::MaterialIcons;

constexpr int rowHeight = 52;
// Qt::UserRole itself holds the row's code, so the two extra values start one above it. They are
// written in applySearch and read by the delegate.
constexpr int markedRole = Qt::UserRole + 1;
constexpr int flagRole = Qt::UserRole + 2;

QColor withAlpha(QColor c, qreal alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Draws one row: the flag as large text, the name, and for the marked row a light accent
// background, a semi-bold name and a check at the end. Rows are painted only when visible.
class CountryRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override {
        return {option.rect.width(), rowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override {
        const auto &palette = AppTheme::current().palette();
        const bool marked = index.data(markedRole).toBool();
        // In a row 360 wide starting at 0, the background runs from 12 to 347, the flag box starts
        // at 24 and the name at 72. With a check at 313 to 334, the name has to end at 305 instead
        // of 335.
        const QRect r = option.rect.adjusted(12, 2, -12, -2);
        // The view uses one painter for its rows, so pen, brush, font and hints are put back at
        // the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (marked) {
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(CountryPickerSheet::accent, 0.1));
            p->drawRoundedRect(r, 12, 12);
        } else if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(withAlpha(palette.onSurface, 0.04));
            p->drawRoundedRect(r, 12, 12);
        }
        QRect text = r.adjusted(12, 0, -12, 0);
        p->setFont(AppTypography::font(24));
        p->setPen(palette.onSurface);
        p->drawText(QRect(text.left(), text.top(), 36, text.height()), Qt::AlignVCenter,
                    index.data(flagRole).toString());
        text.setLeft(text.left() + 48);
        if (marked) {
            const int size = 22;
            const QRect check(text.right() - size, text.center().y() - size / 2, size, size);
            p->drawPixmap(check,
                          MaterialIcons::pixmap(QStringLiteral("check_circle"), size,
                                                CountryPickerSheet::accent, IconStyle::Filled,
                                                p->device()->devicePixelRatioF()));
            text.setRight(check.left() - 8);
        }
        // The font is set before the name is shortened, because fontMetrics measures with the
        // painter's current font and the semi-bold name needs more room.
        p->setFont(AppTypography::font(15, marked ? QFont::DemiBold : QFont::Normal));
        p->setPen(palette.onSurface);
        p->drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                    p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(),
                                                Qt::ElideRight, text.width()));
        p->restore();
    }
};

} // namespace

const QColor CountryPickerSheet::accent = QColor(0x7C, 0x3A, 0xED);

CountryPickerSheet::CountryPickerSheet(Setup setup, QWidget *parent)
    : QWidget(parent)
    , m_setup(std::move(setup)) {
    setObjectName(QStringLiteral("countryPickerSheet"));
    const auto &palette = AppTheme::current().palette();
    const QColor titleColor = m_setup.titleColor.isValid() ? m_setup.titleColor : palette.onSurface;
    const QColor hintColor = m_setup.hintColor.isValid() ? m_setup.hintColor : palette.mutedText();
    const QString searchBorder = m_setup.searchBorder.isValid()
                                     ? m_setup.searchBorder.name(QColor::HexArgb)
                                     : QStringLiteral("transparent");
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 10, 20, 12);
    column->setSpacing(12);

    auto *handle = new QWidget(this);
    handle->setObjectName(QStringLiteral("countryPickerHandle"));
    handle->setFixedSize(40, 4);
    handle->setAttribute(Qt::WA_StyledBackground);
    handle->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                              .arg(withAlpha(palette.mutedText(), 0.4).name(QColor::HexArgb)));
    column->addWidget(handle, 0, Qt::AlignHCenter);

    auto *title = new QLabel(QStringLiteral("Select Country"), this);
    title->setObjectName(QStringLiteral("countryPickerTitle"));
    title->setFont(AppTypography::font(18, QFont::DemiBold));
    title->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                             .arg(titleColor.name(QColor::HexArgb)));
    column->addWidget(title);

    if (!m_setup.note.isEmpty()) {
        auto *note = new QWidget(this);
        note->setObjectName(QStringLiteral("countryPickerNote"));
        note->setAttribute(Qt::WA_StyledBackground);
        // The id selector keeps the tint on the box itself; a bare rule would also apply to the
        // labels inside. It has to match the object name set above.
        note->setStyleSheet(QStringLiteral("#countryPickerNote { background: %1; border-radius: "
                                           "10px; }")
                                .arg(withAlpha(accent, 0.08).name(QColor::HexArgb)));
        auto *line = new QHBoxLayout(note);
        line->setContentsMargins(12, 10, 12, 10);
        line->setSpacing(10);
        auto *icon = new QLabel(note);
        icon->setPixmap(MaterialIcons::pixmap(QStringLiteral("info_outline"), 18, accent,
                                              IconStyle::Filled, devicePixelRatioF()));
        line->addWidget(icon, 0, Qt::AlignTop);
        auto *text = new QLabel(m_setup.note, note);
        text->setObjectName(QStringLiteral("countryPickerNoteText"));
        text->setWordWrap(true);
        text->setFont(AppTypography::font(13));
        text->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                                .arg(palette.onSurface.name()));
        line->addWidget(text, 1);
        column->addWidget(note);
    }

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("countryPickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search countries..."));
    m_search->addAction(MaterialIcons::icon(QStringLiteral("search"), hintColor),
                        QLineEdit::LeadingPosition);
    QPalette searchPalette = m_search->palette();
    searchPalette.setColor(QPalette::PlaceholderText, hintColor);
    m_search->setPalette(searchPalette);
    m_search->setMinimumHeight(44);
    m_search->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; border: 1px solid transparent; "
                       "border-radius: 12px; padding: 0 8px; color: %2; }"
                       "QLineEdit:focus { border: 2px solid %3; }")
            .arg(withAlpha(palette.onSurface, 0.05).name(QColor::HexArgb), palette.onSurface.name(),
                 accent.name()));
    connect(m_search, &QLineEdit::textChanged, this, &CountryPickerSheet::applySearch);
    column->addWidget(m_search);

    m_body = new QStackedWidget(this);
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("countryPickerList"));
    // The view doesn't take ownership of a delegate, so the list is made its parent and deletes
    // it.
    m_list->setItemDelegate(new CountryRowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Holds because the delegate gives every row the same height; with rows of differing heights
    // this would have to go.
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { pick(m_list->row(item)); });
    m_empty = new QLabel(QStringLiteral("No countries found"), m_body);
    m_empty->setObjectName(QStringLiteral("countryPickerEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setFont(AppTypography::font(14));
    m_empty->setStyleSheet(QStringLiteral("QLabel { background: transparent; color: %1; }")
                               .arg(palette.mutedText().name()));
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    column->addWidget(m_body, 1);

    // Fills the list for the first time. It comes last because applySearch uses the list, the
    // empty label and the stack.
    applySearch(QString());
}

// Rows are added in the order of m_results, which pick relies on: after "guinea" in a
// CountryDropdown the list holds Equatorial Guinea, Guinea, Guinea-Bissau and Papua New Guinea,
// and a click on the third gives index 2. Without a search function the result is empty and the
// notice is shown.
void CountryPickerSheet::applySearch(const QString &text) {
    m_results = m_setup.search ? m_setup.search(text) : QList<CountryRow>{};
    m_list->clear();
    for (const CountryRow &row : std::as_const(m_results)) {
        auto *item = new QListWidgetItem(row.value(QStringLiteral("name")));
        item->setData(Qt::UserRole, row.value(QStringLiteral("code")));
        item->setData(flagRole, row.value(QStringLiteral("emoji")));
        // Asked again on each search, so the mark stays with its country wherever the row ends up.
        item->setData(markedRole, m_setup.isMarked ? m_setup.isMarked(row) : false);
        m_list->addItem(item);
    }
    m_body->setCurrentWidget(m_results.isEmpty() ? static_cast<QWidget *>(m_empty) : m_list);
}

void CountryPickerSheet::pick(int index) {
    if (index < 0 || index >= m_results.size())
        return;
    // A copy, because the callback could lead to a new search that replaces m_results, and the
    // code is needed afterwards.
    const CountryRow row = m_results.at(index);
    if (m_setup.onPick)
        m_setup.onPick(row);
    // Looked up after the callback, so the checks see the state it left behind. If the sheet has
    // no active route with a navigator, the pick is still reported but nothing is closed here.
    core::Route *route = core::Route::of(this);
    if (route && route->isActive() && route->navigator())
        route->navigator()->removeRoute(route, row.value(QStringLiteral("code")));
}

void CountryPickerSheet::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The shape reaches 20 below the widget and the clip cuts it off, so only the top corners look
    // round: for a sheet 560 high it ends at 580 and the lower curves begin at 560.
    path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, cornerRadius), cornerRadius, cornerRadius);
    p.setClipRect(rect());
    p.fillPath(path, m_setup.background);
}

void CountryPickerSheet::open(QWidget *anchor, Setup setup) {
    core::AppNavigator *navigator = core::AppNavigator::of(anchor);
    if (!navigator)
        return;
    // Built only once a navigator is found, since it has no parent that would delete it on an
    // early return.
    auto *sheet = new CountryPickerSheet(std::move(setup));
    // Rounded down: a navigator 801 high gives 560. The height is fixed here, so the sheet doesn't
    // shrink or grow with the number of matching rows.
    sheet->setFixedHeight(int(navigator->height() * heightFactor));
    core::PopupOptions popup;
    popup.surface = false;
    // Dropped on purpose: the sheet reports a pick through its callback, not its result.
    navigator->showBottomSheet(sheet, popup);
}

} // namespace kelmar
